#pragma once

namespace tzm {

class TForm1;
struct ListingAnswers;

// The main window's operations, each in the folder of its subsystem. They run on the calling
// thread (a worker, or the GUI thread where noted) and report their own failures.

void RunPricePass(TForm1& form);                // prices/PricePass.cpp
void RunListing(TForm1& form);                  // snipes/ListingOperation.cpp
void RunDelete(TForm1& form);                   // snipes/DeleteOperation.cpp
void RunPurge(TForm1& form);                    // snipes/DeleteOperation.cpp
void RunAdd(TForm1& form);                      // snipes/AddOperation.cpp
void RunEditSequence(TForm1& form);             // snipes/EditOperation.cpp
void RunImport(TForm1& form, bool tovakList);   // snipes/ImportOperation.cpp (GUI thread)
void RunGetSettings(TForm1& form);              // service/SettingsOperation.cpp (GUI thread)
// After the listing that follows a login whose settings request was refused: one box, that the
// login was refused (the listing refused with the same answer; the rows are cleared) or the
// settings message. True for a refused login, whose listing then says nothing itself. Without
// a listing (none ran) the settings message is shown. service/SettingsOperation.cpp
bool SettleLogin(TForm1& form, const ListingAnswers* listing);
// Loads tovak.ini at the first show; true when the file could be opened (GUI thread).
bool LoadCredentialsAtStartup(TForm1& form);    // service/CredentialsStartup.cpp

} // namespace tzm

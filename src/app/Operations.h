#pragma once

#include <string>

namespace tzm {

class TForm1;

// The main window's operations, each in the folder of its subsystem. They run on the calling
// thread (a worker, or the GUI thread where noted) and report their own failures.

void RunPricePass(TForm1& form);                // prices/PricePass.cpp
void RunListing(TForm1& form);                  // snipes/ListingOperation.cpp
// The status text the last listing on this thread left when it failed or was not taken whole;
// empty otherwise. Reading it clears it.
std::string TakeListingProblem();               // snipes/ListingOperation.cpp
void RunDelete(TForm1& form);                   // snipes/DeleteOperation.cpp
void RunPurge(TForm1& form);                    // snipes/DeleteOperation.cpp
void RunAdd(TForm1& form);                      // snipes/AddOperation.cpp
void RunEditSequence(TForm1& form);             // snipes/EditOperation.cpp
void RunImport(TForm1& form, bool tovakList);   // snipes/ImportOperation.cpp (GUI thread)
void RunGetSettings(TForm1& form);              // service/SettingsOperation.cpp (GUI thread)
// Loads tovak.ini at the first show; true when the file could be opened (GUI thread).
bool LoadCredentialsAtStartup(TForm1& form);    // service/CredentialsStartup.cpp

} // namespace tzm

#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "ModalCloser.h"
#include "app/Forms.h"
#include "app/Unit1.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit6.h"
#include "platform/Endpoints.h"
#include "prices/Unit5.h"
#include "service/AppState.h"
#include "service/Unit2.h"
#include "snipes/Unit4.h"
#include "upload/Unit7.h"

namespace tzm::test
{

// The dialogs besides the main window, as bits of ProgramWindowsOptions::dialogs.
enum ProgramDialog : unsigned {
    kForm2 = 1u << 2,
    kForm3 = 1u << 3,
    kForm4 = 1u << 4,
    kForm5 = 1u << 5,
    kForm6 = 1u << 6,
    kForm7 = 1u << 7,
    kAllDialogs = kForm2 | kForm3 | kForm4 | kForm5 | kForm6 | kForm7,
};

// Which windows a test makes and what it replaces in them. By default all seven, as main()
// makes them, with nothing replaced.
struct ProgramWindowsOptions {
    unsigned dialogs = kAllDialogs;
    UploadTimings uploadTimings; // TForm7's
    bool quietPricePass = false; // the price pass does nothing
    bool countListings = false;  // the listing only counts itself in `listings`
    bool declineOffer = false;   // the subscription offer is closed whenever it comes up
    // Close the main window before the windows go, so that its workers end first; otherwise they
    // end when the main window is destroyed, after the dialogs.
    bool closeFirst = true;
};

// The main window and its dialogs, made in main()'s order and destroyed in the reverse order.
// The price timer is kept out of the way (one pass an hour).
struct ProgramWindows {
    explicit ProgramWindows(const Endpoints& endpoints, const ProgramWindowsOptions& options = {});
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // The credentials as the dialog's OK leaves them, without the dialog and without a request.
    void LogIn(const std::string& userName, const std::string& password);
    // Destroys the windows without closing the main window first; the destructor then has
    // nothing left to do.
    void Destroy();
    int OffersShown() const { return offer ? offer->Shown() : 0; }

    AppState state;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TForm3> form3;
    std::unique_ptr<TForm4> form4;
    std::unique_ptr<TForm5> form5;
    std::unique_ptr<TForm6> form6;
    std::unique_ptr<TForm7> form7;
    std::unique_ptr<ModalCloser> offer; // with declineOffer
    std::atomic<int> listings{0};       // with countListings

private:
    bool m_closeFirst;
};

} // namespace tzm::test

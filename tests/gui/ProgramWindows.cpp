/*
 * Builds the windows a test asks for around one shared state and takes them down again. The
 * constructor makes the main window first, because each dialog is handed a pointer or reference to
 * it, then connects the set and finally puts in the replacements. Teardown runs backwards, so no
 * dialog outlives the main window it was given.
 */
#include "ProgramWindows.h"

#include "OperationOverrides.h"
#include "platform/GuiThread.h"
#include "service/FormEncoding.h"

namespace tzm::test
{

ProgramWindows::ProgramWindows(const Endpoints& endpoints, const ProgramWindowsOptions& options)
    : m_closeFirst(options.closeFirst)
{
    ResetGuiShutdown();
    state.RefreshIntervalSeconds = 3600;
    form1 = std::make_unique<TForm1>(state, endpoints);
    if (options.dialogs & kForm2)
        form2 = std::make_unique<TForm2>(state, form1.get());
    if (options.dialogs & kForm3)
        form3 = std::make_unique<TForm3>(endpoints, form1.get());
    if (options.dialogs & kForm4)
        form4 = std::make_unique<TForm4>(state, form1.get());
    if (options.dialogs & kForm5)
        form5 = std::make_unique<TForm5>(*form1);
    if (options.dialogs & kForm6)
        form6 = std::make_unique<TForm6>(endpoints, form1.get());
    if (options.dialogs & kForm7)
        form7 = std::make_unique<TForm7>(state, endpoints, form1.get(), options.uploadTimings);
    // Dialogs left out by the options go in as null pointers.
    ConnectForms({form1.get(), form2.get(), form3.get(), form4.get(), form5.get(), form6.get(),
                  form7.get()});
    // The lambda keeps this, which stays valid because the struct can be neither copied nor moved.
    if (options.countListings)
        tzm::test::OverrideOperation(*form1, tzm::test::Op::Listing, [this] { ++listings; });
    if (options.quietPricePass)
        tzm::test::OverrideOperation(*form1, tzm::test::Op::PricePass, [] {});
    if (options.declineOffer && form6)
        offer = std::make_unique<ModalCloser>(form6.get());
}

ProgramWindows::~ProgramWindows()
{
    // The closer holds on to form6's window, so it goes first.
    offer.reset();
    // form1 is null here if the test already called Destroy().
    if (m_closeFirst && form1)
        form1->close();
    Destroy();
}

void ProgramWindows::LogIn(const std::string& userName, const std::string& password)
{
    form1->LogIn({FormEncode(userName), FormEncode(password)});
}

void ProgramWindows::Destroy()
{
    form7.reset();
    form6.reset();
    form5.reset();
    form4.reset();
    form3.reset();
    form2.reset();
    form1.reset();
}

} // namespace tzm::test

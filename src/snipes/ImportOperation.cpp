#include <string>
#include <string_view>

#include "app/Operations.h"
#include "app/Unit1.h"
#include "platform/MessageBox.h"
#include "service/RequestFrame.h"
#include "service/ServiceSession.h"
#include "snipes/SnipeQueries.h"

namespace tzm
{
namespace
{

constexpr std::string_view kImportedMarker = "OK WATCHLIST IMPORTED";
constexpr std::string_view kImportRefusedFormat = "Could not get item list, error returned: %s";

struct ImportTexts {
    std::string_view running;
    std::string_view done;
};

constexpr ImportTexts kAuctionSiteTexts{"Importing eBay watchlist...",
                                        "Importing eBay watchlist... done"};
constexpr ImportTexts kTovakTexts{"Importing Tovak list...", "Importing Tovak list... done"};

} // namespace

// Runs on the GUI thread, which may wait here for the service lock: no worker waits for this
// thread while it holds that lock, and every request is bounded.
void RunImport(TForm1& form, bool tovakList)
{
    const ImportTexts& texts = tovakList ? kTovakTexts : kAuctionSiteTexts;
    form.DisableControlsButtonClick();
    const std::string query = ImportQuery(form.State().credentials(), tovakList);
    form.PostStatusText(1, std::string(texts.running));

    // No connect step: the GET opens the connection itself.
    HttpResult result;
    {
        auto lease = form.Service().Acquire();
        result = lease.Get(query);
        lease.Disconnect();
    }
    if (!result.ok()) {
        form.PostStatusText(1, TransportFailureText(texts.running, result));
        form.EnableControlsButtonClick();
        return;
    }

    form.Button3Click();
    form.PostStatusText(1, std::string(texts.done));
    form.EnableControlsButtonClick();
    // Judged over a grid that already shows the current list.
    if (!HasMarker(result.body, kImportedMarker))
        ShowError(FormatAnswerMessage(kImportRefusedFormat, result.body, kImportMessageBufferSize));
}

} // namespace tzm

/*
 * Builds the texts that tell a user why an action or a settings request failed. An action's
 * message joins what was tried, the cause reworded to stand in brackets, and a closing sentence on
 * whether anything may have changed. Both public functions pass their text through
 * FormatAnswerMessage as the last step.
 */
#include "service/ActionFailure.h"

#include <cctype>

#include "service/RequestFrame.h"

namespace tzm
{
namespace
{

// A typed item id can be long; the message names it, it does not repeat it whole.
constexpr std::size_t kMostItemIdBytes = 64;

std::string WithItem(std::string_view what, std::string_view itemId)
{
    if (itemId.empty())
        return std::string(what) + " the item";
    std::string text = std::string(what) + " item ";
    // Counted in bytes: an id of 64 stays whole, one of 65 or more becomes its first 61 and three
    // dots, again 64.
    if (itemId.size() > kMostItemIdBytes) {
        text.append(itemId.substr(0, kMostItemIdBytes - 3));
        text += "...";
    } else {
        text.append(itemId);
    }
    return text;
}

std::string ActionText(UserAction action, std::string_view itemId)
{
    // There is no default label, so a compiler can warn about an action without a text; a value
    // outside the enumeration falls through to the general text at the end.
    switch (action) {
    case UserAction::Add:
        return WithItem("Could not add", itemId);
    case UserAction::Edit:
        return WithItem("Could not edit", itemId);
    case UserAction::Delete:
        return WithItem("Could not delete", itemId);
    case UserAction::Purge:
        return "Could not purge completed items";
    case UserAction::ImportWatchlist:
        return "Could not import the eBay watchlist";
    case UserAction::ImportTovakList:
        return "Could not import the Tovak list";
    case UserAction::Login:
        return "Could not log in";
    case UserAction::Upload:
        return "Could not upload snipes";
    }
    return "Could not reach Tovak";
}

// "The server took too long to answer" reads on inside a sentence; "HTTP" stays as it is.
std::string InSentence(std::string_view cause)
{
    std::string text(cause);
    // The caller sets its own closing period after the bracket.
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    // A capital followed by a small letter is taken for an ordinary word. The casts matter because
    // these character functions are undefined for negative char values, which Latin-1 letters can
    // be.
    if (text.size() >= 2 && std::isupper(static_cast<unsigned char>(text[0])) &&
        std::islower(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace

std::string ActionFailureMessage(UserAction action, std::string_view itemId,
                                 const TransportFailure& failure)
{
    std::string text = ActionText(action, itemId) + ": the connection to Tovak failed";
    const std::string cause = InSentence(failure.cause);
    if (!cause.empty())
        text += " (" + cause + ")";
    text += ".";
    // Reading the settings changes nothing, whatever became of the request.
    if (failure.requestSent && action != UserAction::Login)
        text += " Tovak may have carried it out: the list shows what it holds after a refresh.";
    else
        text += " Nothing was changed.";
    // The text goes in as the argument, not as the format, because an item id or a cause may hold
    // a percent sign.
    return FormatAnswerMessage("%s", text);
}

std::string SettingsRefusedMessage(std::string_view refusedMessage, std::string_view answer)
{
    return FormatAnswerMessage(std::string(refusedMessage) + "\n\n%s", answer);
}

} // namespace tzm

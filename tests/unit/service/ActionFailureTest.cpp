/*
 * Pins the wording of the messages for an action whose transfer failed and for refused settings. A
 * failure message is put together from the action, the item id, the cause and a flag for whether
 * the request may have been carried out. Two checks feed in texts of 5000 characters to hold the
 * messages to their length limits.
 */
#include "service/ActionFailure.h"

#include <gtest/gtest.h>

#include <string>

namespace tzm
{
namespace
{

TEST(ActionFailureTest, NamesTheActionTheCauseAndWhetherAnythingChanged)
{
    struct Case {
        UserAction action;
        // Empty for actions that concern no single item. An add without an id is worded as "the
        // item".
        std::string itemId;
        TransportFailure failure;
        std::string message;
    };
    // The flag picks the closing sentence: false gives "Nothing was changed.", true warns that the
    // action may have been carried out. Login is the exception and says "Nothing was changed."
    // even with true.
    const TransportFailure refused{"Could not connect to localhost:4433", false};
    const TransportFailure timedOut{"The server took too long to answer", true};
    // The cause moves into brackets in mid-sentence, so "The server" becomes "the server", while
    // "HTTP 502." keeps its capitals and loses its full stop. An empty cause leaves the brackets
    // out.
    const Case cases[] = {
        {UserAction::Add, "1234", timedOut,
         "Could not add item 1234: the connection to Tovak failed (the server took too long to "
         "answer). Tovak may have carried it out: the list shows what it holds after a refresh."},
        {UserAction::Add, "1234", refused,
         "Could not add item 1234: the connection to Tovak failed (could not connect to "
         "localhost:4433). Nothing was changed."},
        {UserAction::Edit, "55502", refused,
         "Could not edit item 55502: the connection to Tovak failed (could not connect to "
         "localhost:4433). Nothing was changed."},
        {UserAction::Delete,
         "31000001",
         {"The server answered HTTP 500", true},
         "Could not delete item 31000001: the connection to Tovak failed (the server answered "
         "HTTP 500). Tovak may have carried it out: the list shows what it holds after a "
         "refresh."},
        {UserAction::Purge, "", refused,
         "Could not purge completed items: the connection to Tovak failed (could not connect to "
         "localhost:4433). Nothing was changed."},
        {UserAction::ImportWatchlist,
         "",
         {"The server's certificate is not trusted", false},
         "Could not import the eBay watchlist: the connection to Tovak failed (the server's "
         "certificate is not trusted). Nothing was changed."},
        {UserAction::ImportTovakList, "", refused,
         "Could not import the Tovak list: the connection to Tovak failed (could not connect to "
         "localhost:4433). Nothing was changed."},
        // Reading the settings changes nothing, whatever became of the request.
        {UserAction::Login, "", timedOut,
         "Could not log in: the connection to Tovak failed (the server took too long to "
         "answer). Nothing was changed."},
        {UserAction::Upload,
         "",
         {"HTTP 502.", true},
         "Could not upload snipes: the connection to Tovak failed (HTTP 502). Tovak may have "
         "carried it out: the list shows what it holds after a refresh."},
        // An empty item id, and no cause at all.
        {UserAction::Add,
         "",
         {"", false},
         "Could not add the item: the connection to Tovak failed. Nothing was changed."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActionFailureMessage(c.action, c.itemId, c.failure), c.message);
}

TEST(ActionFailureTest, ALongItemIdIsNamedNotRepeated)
{
    const std::string message = ActionFailureMessage(UserAction::Add, std::string(5000, '7'),
                                                     {"The transfer failed", true});
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The id is cut to 61 digits plus three dots, 64 characters in all.
    EXPECT_EQ(message.rfind("Could not add item " + std::string(61, '7') + "...: ", 0), 0u)
        << message;
    // The limit holds for the whole message, with the cause and the closing sentence included.
    EXPECT_LT(message.size(), 1024u);
}

TEST(ActionFailureTest, SettingsRefusalIsOneMessageWithTheAnswerBelow)
{
    // A blank line separates the two texts, and the line break at the end of the answer is kept.
    EXPECT_EQ(SettingsRefusedMessage("Could not get user country, using default",
                                     "ERROR: invalid username or password\n"),
              "Could not get user country, using default\n\nERROR: invalid username or password\n");
    // The limit covers the joined text: after the 7 characters of "Refused" and two line breaks,
    // 1014 of the 5000 characters still fit into 1023.
    EXPECT_EQ(SettingsRefusedMessage("Refused", std::string(5000, 'x')).size(), 1023u);
}

} // namespace
} // namespace tzm

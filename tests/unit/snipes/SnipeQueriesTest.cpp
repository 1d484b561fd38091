/*
 * Pins the exact query strings built for listing, adding, deleting, purging and importing snipes.
 * Whole-string comparisons make the order of the parameters part of the contract, along with their
 * encoding. Where the values hold delimiters, Keys splits the result to show that no extra
 * parameter has appeared. The tests share one set of credentials and the prefix it must yield, and
 * ExampleInput supplies a fresh, filled input that a test can change field by field.
 */
#include "snipes/SnipeQueries.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tzm
{
namespace
{

// These values are already percent-encoded and must reach the query unchanged. Encoding them again
// would turn "%40" into "%2540" and break the match with kPrefix.
const Credentials kCredentials{"jo%40x", "p%26w"};
constexpr const char* kPrefix = "username=jo%40x&password=p%26w";

// The keys of a query in order: what stands before "=" in each "&"-separated piece.
std::vector<std::string> Keys(const std::string& query)
{
    std::vector<std::string> keys;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = query.find('&', start);
        // On the last piece end is npos, so the count is larger than what remains and substr clips
        // it to the end of the string. After a trailing "&", start equals the length, which substr
        // still accepts, giving an empty piece.
        const std::string piece = query.substr(start, end - start);
        // A piece without "=" is kept whole, so "a=1&b" gives "a" and "b". A stray "&" inside a
        // value therefore shows up as an additional key.
        keys.push_back(piece.substr(0, piece.find('=')));
        // Checked after the push so that the last piece is included; an empty query yields one
        // empty key.
        if (end == std::string::npos)
            return keys;
        start = end + 1;
    }
}

AddInput ExampleInput()
{
    AddInput input;
    input.itemId = "123456789";
    input.maxBid = "25.00";
    input.groupIndex = 2;
    input.mainOffset = "8";
    input.mirrorOffset = "10";
    // The semicolon matters to the comment test, which expects it to be sent as a space.
    input.comment = "Great item; must win";
    return input;
}

TEST(ListQueries, MainAndMirror)
{
    // The flag only appends includecomments at the end; the mirror list takes no such flag.
    EXPECT_EQ(MainListQuery(kCredentials, false),
              std::string(kPrefix) + "&listsnipesmain=1&application=-tvm201&notags=1");
    EXPECT_EQ(MainListQuery(kCredentials, true),
              std::string(kPrefix) +
                  "&listsnipesmain=1&application=-tvm201&notags=1&includecomments=1");
    EXPECT_EQ(MirrorListQuery(kCredentials),
              std::string(kPrefix) + "&listsnipesmirror=1&application=-tvm201&notags=1");
}

TEST(AddQuery, ExampleRequest)
{
    // The third argument turns the mirror on, the fourth turns comments on. With the mirror on,
    // bidoffsetmirror carries the input's own "10".
    EXPECT_EQ(AddQuery(kCredentials, ExampleInput(), true, false),
              std::string(kPrefix) +
                  "&itemid=123456789&maxbid=25.00&snipegroup=2&application=-tvm201&notags=1"
                  "&bidoffset=8&bidoffsetmirror=10");
}

TEST(AddQuery, MirrorOffsetIsSixWithoutTheMirror)
{
    // Same input, but with the mirror off its "10" is ignored and a fixed 6 is sent; the parameter
    // itself is not dropped.
    EXPECT_EQ(AddQuery(kCredentials, ExampleInput(), false, false),
              std::string(kPrefix) +
                  "&itemid=123456789&maxbid=25.00&snipegroup=2&application=-tvm201&notags=1"
                  "&bidoffset=8&bidoffsetmirror=6");
}

TEST(AddQuery, CommentOnlyWithComments)
{
    // A comment is encoded differently from the other fields: its spaces become "%20", not "+".
    // The semicolon turns into a space too, so "item; must" has two "%20" in a row.
    EXPECT_EQ(AddQuery(kCredentials, ExampleInput(), true, true),
              std::string(kPrefix) +
                  "&itemid=123456789&maxbid=25.00&snipegroup=2&application=-tvm201&notags=1"
                  "&bidoffset=8&bidoffsetmirror=10&comment=Great%20item%20%20must%20win");

    AddInput input = ExampleInput();
    input.comment = "";
    const std::string withEmpty = AddQuery(kCredentials, input, false, true);
    // Nine is the length of "&comment=", so this proves that the key comes last and is sent even
    // when the comment is empty.
    EXPECT_EQ(withEmpty.substr(withEmpty.size() - 9), "&comment=");
    // With comments off, a filled comment in the input leaves no trace in the query.
    EXPECT_EQ(AddQuery(kCredentials, ExampleInput(), false, false).find("comment"),
              std::string::npos);
}

TEST(AddQuery, GroupsAndEmptyValues)
{
    AddInput input;
    input.groupIndex = 0;
    // Empty fields keep their keys with nothing after "=". The mirror offset stays empty here as
    // well: the 6 applies when the mirror is off, not when the value is blank.
    EXPECT_EQ(AddQuery(kCredentials, input, true, false),
              std::string(kPrefix) + "&itemid=&maxbid=&snipegroup=0&application=-tvm201"
                                     "&notags=1&bidoffset=&bidoffsetmirror=");
    input.groupIndex = 10;
    // The closing "&" pins the whole number; without it a longer one starting with 10 would match
    // as well.
    EXPECT_NE(AddQuery(kCredentials, input, true, false).find("&snipegroup=10&"),
              std::string::npos);
}

TEST(AddQuery, HostileValuesAddNoParameter)
{
    // Order and duplicates both count in this comparison. If the "&" of "1&maxbid=999" got through
    // in the item id, a second "maxbid" would appear right after "itemid".
    const std::vector<std::string> expected = {
        "username",    "password", "itemid",    "maxbid",          "snipegroup",
        "application", "notags",   "bidoffset", "bidoffsetmirror", "comment"};
    for (const std::string hostile : {"1&maxbid=999", "5#", "a b", "x=y", "?q=1&", "%26"}) {
        AddInput input;
        input.itemId = hostile;
        input.maxBid = hostile;
        input.mainOffset = hostile;
        input.mirrorOffset = hostile;
        input.comment = hostile;
        const std::string query = AddQuery(kCredentials, input, true, true);
        EXPECT_EQ(Keys(query), expected) << query;
        // Keys does not notice these characters. A raw "#" would start the fragment of a URL and
        // cut off the parameters after it.
        EXPECT_EQ(query.find_first_of("# ?"), std::string::npos) << query;
    }

    AddInput input = ExampleInput();
    input.itemId = "1&maxbid=999";
    input.maxBid = "a b";
    input.mainOffset = "5#";
    input.mirrorOffset = "x=y";
    // Shows the encoding field by field: "&" becomes "%26", "=" becomes "%3D", "#" becomes "%23"
    // and a space becomes "+".
    EXPECT_EQ(AddQuery(kCredentials, input, true, false),
              std::string(kPrefix) + "&itemid=1%26maxbid%3D999&maxbid=a+b&snipegroup=2"
                                     "&application=-tvm201&notags=1&bidoffset=5%23"
                                     "&bidoffsetmirror=x%3Dy");
}

TEST(DeleteQuery, EncodesTheItemId)
{
    EXPECT_EQ(DeleteQuery(kCredentials, "123456789"),
              std::string(kPrefix) + "&ditemid=123456789&application=-tvm201&notags=1");
    // An empty id is not rejected; the query still carries the key with an empty value.
    EXPECT_EQ(DeleteQuery(kCredentials, ""),
              std::string(kPrefix) + "&ditemid=&application=-tvm201&notags=1");
    // The last value tries to repeat the key of the command itself, which would name a second item
    // to delete.
    for (const char* hostile : {"1&maxbid=999", "5#", "a b", "x=y", "1&ditemid=2"}) {
        const std::string query = DeleteQuery(kCredentials, hostile);
        EXPECT_EQ(Keys(query), (std::vector<std::string>{"username", "password", "ditemid",
                                                         "application", "notags"}))
            << query;
        EXPECT_EQ(query.find_first_of("# "), std::string::npos) << query;
    }
}

TEST(PurgeAndImportQueries, CarryOnlyTheirFlag)
{
    EXPECT_EQ(PurgeQuery(kCredentials),
              std::string(kPrefix) + "&purgecompleted=1&application=-tvm201&notags=1");
    EXPECT_EQ(ImportQuery(kCredentials, false),
              std::string(kPrefix) + "&importwatchlist=1&application=-tvm201&notags=1");
    // The flag swaps the name of the key and leaves its value at 1.
    EXPECT_EQ(ImportQuery(kCredentials, true),
              std::string(kPrefix) + "&importtovaklist=1&application=-tvm201&notags=1");
}

} // namespace
} // namespace tzm

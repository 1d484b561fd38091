/*
 * Checks the payment link built from a host, a payee and a user name. The table compares the whole
 * link for plain and awkward names; the later tests show that a name full of query characters
 * stays inside item_name, and that host and payee follow their arguments.
 */
#include "dialogs/CheckoutUrl.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tzm
{
namespace
{

using namespace std::string_literals;

constexpr const char* kHead =
    "https://pay.example/cgi-bin/webscr?cmd=_xclick&business=payee@tovak.example"
    "&undefined_quantity=1&item_name=Tovak+1+year+Mirror+Service+payment+from+";
constexpr const char* kTail = "+id7309&amount=6.00&currency_code=USD";

struct NameCase {
    std::string userName;
    std::string inUrl; // what stands between "payment+from+" and "+id7309"
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << '"' << c.userName << '"';
}

class CheckoutNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(CheckoutNames, UserNameIsFormEncodedBetweenFixedPieces)
{
    EXPECT_EQ(CheckoutUrl("pay.example", "payee@tovak.example", GetParam().userName),
              kHead + GetParam().inUrl + kTail);
}

// The name is encoded byte by byte: a space becomes "+", so a real plus has to be %2B, and the
// byte 0xE9 gives %E9 rather than a UTF-8 pair. The s suffix keeps all three characters of "a\0b";
// a plain literal would end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckoutNames,
    ::testing::Values(NameCase{"john_doe-1.2", "john_doe-1.2"}, // ordinary names are unchanged
                      NameCase{"", ""}, NameCase{"demo user", "demo+user"},
                      NameCase{"a&b", "a%26b"}, NameCase{"a#b", "a%23b"},
                      NameCase{"Jos\xe9", "Jos%E9"}, NameCase{"50%+", "50%25%2B"},
                      NameCase{"x?y=z/", "x%3Fy%3Dz%2F"}, NameCase{"\xff\x01", "%FF%01"},
                      NameCase{"a\0b"s, "a%00b"}));

// The query's keys and values, split at "&" and "=" (no decoding).
std::multimap<std::string, std::string> QueryOf(const std::string& url)
{
    // A multimap keeps repeated keys, so a second amount brought in by a name would show up.
    std::multimap<std::string, std::string> keys;
    const auto query = url.substr(url.find('?') + 1);
    std::size_t start = 0;
    // With <= an empty last piece counts too: after a trailing "&" start equals the size and one
    // empty pair is added. After the last piece start is size + 1, which ends the loop.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        const auto equals = pair.find('=');
        keys.emplace(pair.substr(0, equals),
                     equals == std::string::npos ? "" : pair.substr(equals + 1));
        start = end + 1;
    }
    return keys;
}

TEST(CheckoutUrl, HostileNameCannotAddParametersOrAFragment)
{
    const std::string url =
        CheckoutUrl("www.paypal.com", "payee@tovak.example", "me&amount=0.01&business=evil#x");
    EXPECT_EQ(url.find('#'), std::string::npos);
    const auto keys = QueryOf(url);
    // In alphabetical order, as the multimap yields them; an added or doubled key changes the
    // list.
    const std::vector<std::string> expectedKeys = {
        "amount", "business", "cmd", "currency_code", "item_name", "undefined_quantity"};
    std::vector<std::string> actualKeys;
    for (const auto& [key, value] : keys)
        actualKeys.push_back(key);
    EXPECT_EQ(actualKeys, expectedKeys);
    EXPECT_EQ(keys.find("amount")->second, "6.00");
    EXPECT_EQ(keys.find("business")->second, "payee@tovak.example");
    EXPECT_EQ(
        keys.find("item_name")->second,
        "Tovak+1+year+Mirror+Service+payment+from+me%26amount%3D0.01%26business%3Devil%23x+id7309");
}

TEST(CheckoutUrl, HostAndPayeeComeFromTheSettings)
{
    // The "@" of the user name is encoded as %40, while the payee's goes in as it is.
    EXPECT_EQ(
        CheckoutUrl("www.paypal.com", "payments@tovak.example", "demo user@tovak"),
        "https://www.paypal.com/cgi-bin/webscr?cmd=_xclick&business=payments@tovak.example"
        "&undefined_quantity=1&item_name=Tovak+1+year+Mirror+Service+payment+from+demo+user%40tovak"
        "+id7309&amount=6.00&currency_code=USD");
}

} // namespace
} // namespace tzm

/*
 * Checks how a remembered login is written as text and read back. The text holds two tokens parted
 * by white space: the scrambled user name, then the password, either as a token from a protection
 * facility or scrambled. The tests build it with CredentialsFileText or by hand with Scramble, and
 * hand it to ParseCredentialsFile with a function that tries to open the password token. The
 * answer of that function picks the path: use the opened password, report why it did not open, or
 * unscramble the token. Loaded values are expected in canonical form encoding and within 255
 * decoded bytes.
 */
#include "service/CredentialsFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "service/FormEncoding.h"

namespace tzm
{
namespace
{

using namespace std::string_literals;

// Stands in for the data-protection facility: knows the tokens it issued, rejects the rest.
class FakeProtection
{
public:
    std::string Protect(const std::string& secret)
    {
        // The map only grows, so its size gives a fresh name each time: the first secret gets
        // "v1.token0", the second "v1.token1".
        const std::string token = "v1.token" + std::to_string(m_tokens.size());
        m_tokens[token] = secret;
        return token;
    }
    UnprotectFunction Unprotect()
    {
        // The lambda keeps a pointer to this object, so the FakeProtection must outlive the
        // function it hands out. Each token is recorded before the lookup, so refused ones show up
        // in the list too.
        return [this](std::string_view token) {
            offered.emplace_back(token);
            OpenedPassword opened;
            const auto it = m_tokens.find(std::string(token));
            if (it != m_tokens.end()) {
                opened.outcome = OpenedPassword::Outcome::Opened;
                opened.password = it->second;
            } else if (token.substr(0, 3) == "v1.") {
                opened.outcome = OpenedPassword::Outcome::NotOpened;
                opened.reason = "the key does not open it";
            }
            return opened;
        };
    }
    std::vector<std::string> offered;

private:
    std::map<std::string, std::string> m_tokens;
};

UnprotectFunction RejectAll()
{
    // A default OpenedPassword means the token is not one of the facility's, so tests using this
    // exercise the scrambled path.
    return [](std::string_view) { return OpenedPassword{}; };
}

// Collects the distinct characters that FormEncode produces for all 256 byte values, so the
// scramble test follows the real encoder rather than a list kept by hand.
std::set<unsigned char> FormAlphabet()
{
    std::set<unsigned char> alphabet;
    std::string all;
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    for (char c : FormEncode(all))
        alphabet.insert(static_cast<unsigned char>(c));
    return alphabet;
}

TEST(Scramble, IsItsOwnInverseOnEveryByte)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // Without this check a Scramble that returned its input unchanged would pass the inverse test
    // below.
    EXPECT_NE(Scramble(all), all);
    EXPECT_EQ(Scramble(Scramble(all)), all);
    EXPECT_EQ(Scramble(""), "");
}

// White space separates the tokens in the file, so an encoded byte that scrambled to a space or
// line break would split its value in two when read back.
TEST(Scramble, NoFormEncodedByteBecomesWhiteSpaceOrNul)
{
    const std::set<unsigned char> alphabet = FormAlphabet();
    // Every letter, digit, "-", ".", "_", "+" and "%": nothing else, nothing missing.
    ASSERT_EQ(alphabet.size(), 26u + 26u + 10u + 5u);
    for (unsigned char c : alphabet) {
        // The result is held as unsigned char because std::isspace and std::isgraph have undefined
        // behaviour for negative values other than EOF, which a plain char may hold.
        const auto s =
            static_cast<unsigned char>(Scramble(std::string(1, static_cast<char>(c)))[0]);
        EXPECT_NE(s, 0) << "byte " << int(c);
        EXPECT_FALSE(std::isspace(s)) << "byte " << int(c) << " scrambles to " << int(s);
        // printable too, so the file stays plain text
        EXPECT_TRUE(std::isgraph(s)) << "byte " << int(c) << " scrambles to " << int(s);
    }
}

TEST(CredentialsFile, TextIsTwoLines)
{
    // Only the user name is scrambled here; the second argument is written as given, so the caller
    // must pass a password that is already protected.
    EXPECT_EQ(CredentialsFileText("john%40mail.example", "v1.abc-_"),
              Scramble("john%40mail.example") + "\nv1.abc-_\n");
    // the user-name line carries no readable name
    EXPECT_EQ(CredentialsFileText("john", "v1.x").find("john"), std::string::npos);
}

TEST(CredentialsFile, ProtectedFileReadsBackUnchanged)
{
    FakeProtection protection;
    const std::string user = FormEncode("John Doe@mail.example");
    // Mixes the bytes that encoding changes: an at sign, a space, a plus, a percent sign and a
    // byte above 127. The encoded form is "p%40ss+w0rd%2B%25%E9", and that is what the facility
    // seals.
    const std::string password = FormEncode("p@ss w0rd+%\xe9");
    const std::string text = CredentialsFileText(user, protection.Protect(password));

    const auto loaded = ParseCredentialsFile(text, protection.Unprotect());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->encodedUserName, user);
    EXPECT_EQ(loaded->encodedPassword, password);
    EXPECT_FALSE(loaded->passwordWasScrambled);
    // only the password line is offered to the facility
    EXPECT_EQ(protection.offered, std::vector<std::string>{"v1.token0"});
}

TEST(CredentialsFile, ScrambledPasswordLineIsReadToo)
{
    FakeProtection protection;
    const std::string user = FormEncode("john");
    const std::string password = FormEncode("secret pass");
    // Both lines are scrambled, and the fake never issued the second one, so it disclaims the
    // token and the parser falls back to unscrambling.
    const std::string text = Scramble(user) + "\n" + Scramble(password) + "\n";

    const auto loaded = ParseCredentialsFile(text, protection.Unprotect());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->encodedUserName, user);
    EXPECT_EQ(loaded->encodedPassword, password);
    EXPECT_TRUE(loaded->passwordWasScrambled);
    // The facility is asked first even for a scrambled password, and it sees the token exactly as
    // it stands in the file.
    EXPECT_EQ(protection.offered, std::vector<std::string>{Scramble(password)});
}

TEST(CredentialsFile, ProtectedPasswordThatDoesNotOpenGivesNoPasswordAndSaysWhy)
{
    // A token the facility knows as its own but cannot open (key missing or another key): the
    // token must never stand in for the password, as the scrambled form would make it.
    FakeProtection protection;
    const std::string user = FormEncode("john");
    // Neither token was issued by this fake, yet both start with "v1.", so both end as NotOpened.
    for (const std::string& token : {"v1.unknown"s, "v1.of-another-key"s}) {
        const auto loaded =
            ParseCredentialsFile(Scramble(user) + "\n" + token + "\n", protection.Unprotect());
        // Loading still succeeds: the user name stays usable, and the empty password comes with a
        // reason. Callers therefore can't take a loaded result as proof that a password is
        // present.
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->encodedUserName, user);
        EXPECT_EQ(loaded->encodedPassword, "");
        EXPECT_FALSE(loaded->passwordWasScrambled);
        EXPECT_EQ(loaded->passwordNotOpened, "the key does not open it");
    }
    // One that opens carries no reason.
    const auto opened = ParseCredentialsFile(CredentialsFileText(user, protection.Protect("pw")),
                                             protection.Unprotect());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->encodedPassword, "pw");
    EXPECT_EQ(opened->passwordNotOpened, std::nullopt);
}

TEST(CredentialsFile, WithoutAFacilityThePasswordIsTakenAsScrambled)
{
    // The braces pass an empty unprotect function, which the parser has to accept without calling
    // it.
    const auto loaded = ParseCredentialsFile(Scramble("u") + "\n" + Scramble("p") + "\n", {});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->encodedPassword, "p");
    EXPECT_TRUE(loaded->passwordWasScrambled);
}

// An empty optional in values means the text must be refused; otherwise the pair holds the encoded
// user name and password expected.
struct TokenCase {
    std::string text;
    std::optional<std::pair<std::string, std::string>> values;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter. Only the
// first 40 characters are printed, to keep messages short.
void PrintTo(const TokenCase& c, std::ostream* os)
{
    *os << '"' << c.text.substr(0, 40) << '"';
}

class TokenTable : public ::testing::TestWithParam<TokenCase>
{
};

TEST_P(TokenTable, ReadsTwoWhiteSpaceDelimitedTokens)
{
    const auto loaded = ParseCredentialsFile(GetParam().text, RejectAll());
    // Presence is compared first and ends the test on a mismatch, so the dereferences below never
    // touch an empty optional on either side.
    ASSERT_EQ(loaded.has_value(), GetParam().values.has_value());
    if (!loaded)
        return;
    EXPECT_EQ(loaded->encodedUserName, GetParam().values->first);
    EXPECT_EQ(loaded->encodedPassword, GetParam().values->second);
}

const std::string kU = Scramble("user");
const std::string kP = Scramble("pass");
const auto kUserPass = std::make_pair("user"s, "pass"s);

// Spaces, tabs, CR, LF, vertical tab and form feed all separate tokens, and tokens after the
// second are ignored. An empty first line isn't an empty user name: the password becomes the only
// token and the text is refused. In the last row the s suffix keeps the embedded NULs, giving
// tokens of two and one NUL. Each NUL unscrambles to byte 0x1F, which is encoded as "%1F".
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenTable,
    ::testing::Values(TokenCase{kU + "\n" + kP + "\n", kUserPass},
                      TokenCase{kU + "\r\n" + kP + "\r\n", kUserPass},
                      TokenCase{kU + "\n" + kP, kUserPass},
                      TokenCase{" \t\n" + kU + " \v\f" + kP, kUserPass},
                      TokenCase{kU + "\n" + kP + "\nextra tokens\n", kUserPass},
                      TokenCase{kU + " " + kP + "\n", kUserPass},
                      // fewer than two tokens (an empty user name or password leaves an empty line)
                      TokenCase{"", std::nullopt}, TokenCase{"\n\n", std::nullopt},
                      TokenCase{" \t\r\n\v\f", std::nullopt}, TokenCase{kU + "\n", std::nullopt},
                      TokenCase{"\n" + kP + "\n", std::nullopt}, TokenCase{kU, std::nullopt},
                      // NUL is a byte of a token like any other
                      TokenCase{"\0\0 \0"s, std::make_pair("%1F%1F"s, "%1F"s)}));

TEST(CredentialsFile, EditedValuesCannotAddQueryKeys)
{
    // "&", "=", "#" and control bytes come back encoded; lower-case hex is normalised.
    const std::string text = Scramble("a&b=c#d") + "\n" + Scramble("%4a%0a") + "\n";
    // Values are decoded and encoded again on loading: "%4a%0a" becomes "J" and a line feed, then
    // "J%0A". An edited file thus can't bring a raw "&" into a query.
    const auto loaded = ParseCredentialsFile(text, RejectAll());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->encodedUserName, "a%26b%3Dc%23d");
    EXPECT_EQ(loaded->encodedPassword, "J%0A");

    // An opened password gets the same treatment. Its space doesn't cut it short, because the text
    // is split into tokens before the password is opened: "x&y z" becomes "x%26y+z".
    FakeProtection protection;
    const auto unprotected = ParseCredentialsFile(
        CredentialsFileText("u", protection.Protect("x&y z")), protection.Unprotect());
    ASSERT_TRUE(unprotected);
    EXPECT_EQ(unprotected->encodedPassword, "x%26y+z");
}

struct LimitCase {
    std::string decoded;  // what the user typed
    std::string expected; // what loading keeps, decoded
};

class LimitTable : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P(LimitTable, KeepsAtMost255DecodedBytes)
{
    // The same encoded text serves as user name and password, so one row checks the limit on both
    // values, and on the protected and the scrambled path.
    const std::string encoded = FormEncode(GetParam().decoded);
    FakeProtection protection;
    const auto loaded = ParseCredentialsFile(
        CredentialsFileText(encoded, protection.Protect(encoded)), protection.Unprotect());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->encodedUserName, FormEncode(GetParam().expected));
    EXPECT_EQ(loaded->encodedPassword, FormEncode(GetParam().expected));

    const auto scrambled =
        ParseCredentialsFile(Scramble(encoded) + "\n" + Scramble(encoded) + "\n", RejectAll());
    ASSERT_TRUE(scrambled);
    EXPECT_EQ(scrambled->encodedPassword, FormEncode(GetParam().expected));
}

const std::string k254(254, 'a');
const std::string k255(255, 'a');

// The limit counts decoded bytes, not encoded ones: 255 at signs take 765 characters and are all
// kept. With 254 letters and "@b", the at sign is byte 255 and stays while the "b" goes. 341 bytes
// of 0xFF encode to exactly 1023 characters. In the last row 200 spaces leave room for 55 of the
// 200 percent signs.
INSTANTIATE_TEST_SUITE_P(
    Cases, LimitTable,
    ::testing::Values(LimitCase{"a", "a"}, LimitCase{k255, k255}, LimitCase{k255 + "b", k255},
                      LimitCase{std::string(1000, 'a'), k255},
                      // three-character codes are kept or dropped whole
                      LimitCase{std::string(255, '@'), std::string(255, '@')},
                      LimitCase{std::string(300, '@'), std::string(255, '@')},
                      LimitCase{k254 + "@b", k254 + "@"}, LimitCase{k255 + "@", k255},
                      LimitCase{std::string(341, '\xff'), std::string(255, '\xff')},
                      LimitCase{std::string(200, ' ') + std::string(200, '%'),
                                std::string(200, ' ') + std::string(55, '%')}));

TEST(CredentialsFile, OverlongTokensAreCutWithoutTrouble)
{
    // Far beyond the 1023-byte encoded limit: one 4 MB line of letters, and one of "%41" codes.
    const std::string longUser(4 << 20, 'u');
    std::string longPassword;
    // About a million three-character codes, 3 MB in all. They come back as 255 plain letters,
    // since "A" needs no code once it has been decoded and encoded again.
    for (int i = 0; i < 1 << 20; ++i)
        longPassword += "%41";
    const auto loaded = ParseCredentialsFile(
        Scramble(longUser) + "\n" + Scramble(longPassword) + "\n", RejectAll());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->encodedUserName, std::string(255, 'u'));
    EXPECT_EQ(loaded->encodedPassword, std::string(255, 'A'));

    // a single huge line is one token only
    EXPECT_FALSE(ParseCredentialsFile(Scramble(longUser), RejectAll()));
}

TEST(CredentialsFile, AnyBytesGiveBoundedCanonicalValues)
{
    // The fixed seed makes a failing round repeatable with the same standard library; the
    // distributions may give other numbers under another one.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 4000);
    for (int round = 0; round < 300; ++round) {
        std::string text(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : text)
            c = static_cast<char>(byte(random));
        // every third round a text of form characters, spaces and NULs only
        if (round % 3 == 0) {
            static const char kSome[] = "%%%4aF+ \n\0A-";
            // Subtracting one leaves out the terminating NUL of the literal, while the NUL written
            // inside it remains one of the choices.
            for (char& c : text)
                c = kSome[static_cast<std::size_t>(byte(random)) % (sizeof kSome - 1)];
        }
        const auto loaded = ParseCredentialsFile(text, RejectAll());
        // A text with fewer than two tokens is a valid outcome here, so the checks apply just to
        // texts that load.
        if (!loaded)
            continue;
        for (const std::string* value : {&loaded->encodedUserName, &loaded->encodedPassword}) {
            const std::string decoded = FormDecode(*value);
            EXPECT_LE(decoded.size(), kCredentialLimit);
            // Encoding the decoded value must give the same text, which rules out raw reserved
            // characters, lower-case hex and needlessly encoded letters.
            EXPECT_EQ(FormEncode(decoded), *value);
        }
    }
}

} // namespace
} // namespace tzm

/*
 * Pins down the form encoding used for credentials in queries. Tables fix single results of
 * FormEncode and FormDecode, and further tests run all 256 byte values through both to check round
 * trips, stability and the set of output characters. Encoding is strict, with one form per byte,
 * while decoding is lenient and passes malformed codes through.
 */
#include "service/FormEncoding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tzm
{
namespace
{

using namespace std::string_literals;

struct EncodeCase {
    std::string text;
    std::string encoded;
};

class FormEncodeTable : public ::testing::TestWithParam<EncodeCase>
{
};

TEST_P(FormEncodeTable, EncodesByteByByte)
{
    EXPECT_EQ(FormEncode(GetParam().text), GetParam().encoded);
}

// Hex digits come out in upper case, and "~" and "*" are encoded although some other encoders
// leave them alone. The s suffix on the NUL row is needed, as the string would otherwise be empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormEncodeTable,
    ::testing::Values(EncodeCase{"", ""}, EncodeCase{" ", "+"}, EncodeCase{"a b", "a+b"},
                      EncodeCase{"@", "%40"}, EncodeCase{"+", "%2B"}, EncodeCase{"%", "%25"},
                      EncodeCase{"~", "%7E"}, EncodeCase{"*", "%2A"}, EncodeCase{"&", "%26"},
                      EncodeCase{"=", "%3D"}, EncodeCase{"\n", "%0A"}, EncodeCase{"\0"s, "%00"},
                      EncodeCase{"\x7f", "%7F"}, EncodeCase{"\x80", "%80"},
                      EncodeCase{"\xe9", "%E9"}, EncodeCase{"\xff", "%FF"},
                      EncodeCase{"Az09-._", "Az09-._"},
                      EncodeCase{"john.doe@mail.example", "john.doe%40mail.example"},
                      EncodeCase{"p w+%", "p+w%2B%25"}));

struct DecodeCase {
    std::string encoded;
    std::string text;
};

class FormDecodeTable : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(FormDecodeTable, DecodesCharacterByCharacter)
{
    EXPECT_EQ(FormDecode(GetParam().encoded), GetParam().text);
}

// Decoding is a single pass from left to right. In "%%41" the first percent sign has no two hex
// digits after it and stays, then "%41" gives "A". "%2541" becomes "%41" and isn't decoded again.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormDecodeTable,
    ::testing::Values(DecodeCase{"", ""}, DecodeCase{"+", " "}, DecodeCase{"a+b", "a b"},
                      DecodeCase{"%4a", "J"}, DecodeCase{"%4A", "J"}, DecodeCase{"%40", "@"},
                      DecodeCase{"%2B", "+"}, DecodeCase{"%25", "%"}, DecodeCase{"%00", "\0"s},
                      DecodeCase{"%ff", "\xff"}, DecodeCase{"%Ff", "\xff"},
                      // a "%" without two hex digits after it stays as it is
                      DecodeCase{"%", "%"}, DecodeCase{"%4", "%4"}, DecodeCase{"abc%2", "abc%2"},
                      DecodeCase{"%G1", "%G1"}, DecodeCase{"%4G", "%4G"}, DecodeCase{"%zz", "%zz"},
                      DecodeCase{"%+", "% "}, DecodeCase{"%%41", "%A"}, DecodeCase{"%41%", "A%"},
                      DecodeCase{"%2541", "%41"}, DecodeCase{"Az09-._~*", "Az09-._~*"}));

std::string AllBytes()
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    return all;
}

TEST(FormEncoding, EveryByteRoundTrips)
{
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string encoded = FormEncode(one);
        // A byte is either kept or replaced by one character, or becomes a percent sign with two
        // hex digits.
        EXPECT_TRUE(encoded.size() == 1 || encoded.size() == 3) << "byte " << b;
        EXPECT_EQ(FormDecode(encoded), one) << "byte " << b;
    }
    const std::string all = AllBytes();
    EXPECT_EQ(FormDecode(FormEncode(all)), all);
}

TEST(FormEncoding, EncodedTextIsStableUnderDecodeAndEncode)
{
    // The credentials loader relies on this: a value the program encoded comes back unchanged.
    const std::string encoded = FormEncode(AllBytes() + "user@example 100%");
    // This direction holds just for text in canonical form: "%4a" would come back as "J".
    EXPECT_EQ(FormEncode(FormDecode(encoded)), encoded);
}

TEST(FormEncoding, OutputUsesOnlyTheFormAlphabet)
{
    std::set<char> seen;
    for (char c : FormEncode(AllBytes()))
        seen.insert(c);
    std::set<char> expected = {'-', '.', '_', '+', '%'};
    for (char c = 'A'; c <= 'Z'; ++c)
        expected.insert(c);
    for (char c = 'a'; c <= 'z'; ++c)
        expected.insert(c);
    for (char c = '0'; c <= '9'; ++c)
        expected.insert(c);
    // Comparing whole sets catches a missing character as well as an unexpected one.
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace tzm

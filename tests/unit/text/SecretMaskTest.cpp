/*
 * Runs MaskSecrets over texts that repeat a password in several spellings: as typed, with "+" or
 * "%20" for a space, fully percent-encoded, or mixed. The table rows share one list of secrets,
 * and each is tried with that list in both orders. Separate tests cover a secret too short to
 * search for and one that contains a percent sign.
 */
#include "text/SecretMask.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tzm
{
namespace
{

struct MaskCase {
    // Used as the test's name suffix, so it must be unique and hold only characters that
    // GoogleTest accepts there, such as letters and digits.
    const char* name;
    std::string text;
    std::string masked;
};

class SecretMaskTable : public ::testing::TestWithParam<MaskCase>
{
};

// The password "s3cret pass&1" as the window holds it: typed and as sent.
const std::vector<std::string> kSecrets = {"s3cret+pass%261", "s3cret pass&1"};

TEST_P(SecretMaskTable, NothingOfThePasswordIsLeft)
{
    EXPECT_EQ(MaskSecrets(GetParam().text, kSecrets), GetParam().masked);
    // The order the secrets are listed in does not matter.
    const std::vector<std::string> reversed(kSecrets.rbegin(), kSecrets.rend());
    EXPECT_EQ(MaskSecrets(GetParam().text, reversed), GetParam().masked);
}

// After the key, a known password is masked to its own end even though it contains "&", so " here"
// survives in DecodedEchoWithSpaces. If more text is attached, as in "s3cret pass&1x", the mask
// runs on to the next "&". An unknown value is masked up to "&" or the line end, spaces included.
INSTANTIATE_TEST_SUITE_P(
    Forms, SecretMaskTable,
    ::testing::Values(
        MaskCase{"AsSent", "ERROR: you sent /api?username=u&password=s3cret+pass%261&ditemid=5",
                 "ERROR: you sent /api?username=u&password=***&ditemid=5"},
        MaskCase{"SpaceAsPercent20", "x password=s3cret%20pass%261&y=1", "x password=***&y=1"},
        MaskCase{"LowerCaseHex", "password=s3cret%20pass%26%31&y", "password=***&y"},
        MaskCase{"EveryBytePercentEncoded", "a %73%33%63%72%65%74%20%70%61%73%73%26%31 b",
                 "a *** b"},
        MaskCase{"DecodedEchoWithSpaces", "password=s3cret pass&1 here", "password=*** here"},
        MaskCase{"DecodedEchoValueEndsAtLine", "password=s3cret pass&1\nnext",
                 "password=***\nnext"},
        MaskCase{"TypedAloneInText", "that is s3cret pass&1, sent", "that is ***, sent"},
        MaskCase{"TypedFirstThenEncoded", "s3cret pass&1 and password=s3cret+pass%261",
                 "*** and password=***"},
        MaskCase{"EncodedFirstThenTyped", "password=s3cret+pass%261 and s3cret pass&1",
                 "password=*** and ***"},
        MaskCase{"KeyInAnyCase", "PassWord=s3cret+pass%261", "PassWord=***"},
        MaskCase{"MixedForms", "got s3cret+pass&%31!", "got ***!"},
        MaskCase{"UnknownValueWithSpacesMaskedToTheAmpersand", "password=other pass here&ditemid=1",
                 "password=***&ditemid=1"},
        MaskCase{"UnknownValueMaskedToTheLineEnd", "password=other pass here\nmore",
                 "password=***\nmore"},
        MaskCase{"KnownPasswordFollowedByMore", "password=s3cret pass&1x&y", "password=***&y"},
        MaskCase{"EmptyValue", "password=&x=1", "password=&x=1"},
        MaskCase{"NoPassword", "ERROR: invalid maximum bid", "ERROR: invalid maximum bid"}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST(SecretMask, ShortSecretsAreNotLookedForOnTheirOwn)
{
    // A three-letter password would mask ordinary words; after the key it is masked still.
    EXPECT_EQ(MaskSecrets("the cat sat, password=cat", {"cat"}), "the cat sat, password=***");
}

TEST(SecretMask, PercentInThePasswordReadEitherWay)
{
    // The listed text is matched as it stands or with its own "%" encoded once more, which gives
    // "50%2525off". It is not decoded itself, so "50%off" is left alone; that form would have to
    // be listed separately.
    const std::vector<std::string> secrets = {"50%25off"};
    EXPECT_EQ(MaskSecrets("a 50%25off b", secrets), "a *** b");
    EXPECT_EQ(MaskSecrets("a 50%2525off b", secrets), "a *** b");
    EXPECT_EQ(MaskSecrets("a 50%off b", secrets), "a 50%off b");
}

} // namespace
} // namespace tzm

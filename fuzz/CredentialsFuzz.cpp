// The credentials file: ParseCredentialsFile over any file text, with a stand-in for the
// data-protection facility that opens every token starting "v1." (to the rest of the token) and
// refuses every token starting "k1." (a token of its own whose key is not there).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "FuzzCheck.h"
#include "service/CredentialsFile.h"
#include "service/FormEncoding.h"

namespace
{

using namespace tzm;

constexpr std::string_view kTokenPrefix = "v1.";
constexpr std::string_view kRefusedPrefix = "k1.";

bool Refused(std::string_view token)
{
    return token.substr(0, kRefusedPrefix.size()) == kRefusedPrefix;
}

std::optional<std::string> Unprotect(std::string_view token)
{
    if (token.substr(0, kTokenPrefix.size()) != kTokenPrefix)
        return std::nullopt;
    return std::string(token.substr(kTokenPrefix.size()));
}

OpenedPassword Open(std::string_view token)
{
    OpenedPassword opened;
    if (const std::optional<std::string> password = Unprotect(token)) {
        opened.outcome = OpenedPassword::Outcome::Opened;
        opened.password = *password;
    } else if (Refused(token)) {
        opened.outcome = OpenedPassword::Outcome::NotOpened;
        opened.reason = "its key is not there";
    }
    return opened;
}

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// What goes into a query: form-encoded, stable, at most kCredentialLimit bytes when decoded.
void CheckQueryValue(const std::string& value)
{
    for (char c : value) {
        FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                   c == '-' || c == '.' || c == '_' || c == '+' || c == '%');
    }
    const std::string decoded = FormDecode(value);
    FUZZ_CHECK(decoded.size() <= kCredentialLimit);
    FUZZ_CHECK(FormEncode(decoded) == value);
}

// The first two white-space-delimited tokens (empty where there is none).
std::pair<std::string_view, std::string_view> FirstTwoTokens(std::string_view text)
{
    std::string_view tokens[2];
    std::size_t position = 0;
    for (auto& token : tokens) {
        while (position < text.size() && IsSpace(text[position]))
            ++position;
        const std::size_t start = position;
        while (position < text.size() && !IsSpace(text[position]))
            ++position;
        token = text.substr(start, position - start);
    }
    return {tokens[0], tokens[1]};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::ExactCopy file(fuzz::AsText(data, size));
    const UnprotectFunction unprotect = Open;

    const std::optional<LoadedCredentials> loaded = ParseCredentialsFile(file.view(), unprotect);
    const auto [userToken, passwordToken] = FirstTwoTokens(file.view());
    FUZZ_CHECK(loaded.has_value() == !passwordToken.empty());
    if (!loaded)
        return 0;
    const std::optional<std::string> opened = Unprotect(passwordToken);
    const bool refused = Refused(passwordToken);
    FUZZ_CHECK(loaded->passwordWasScrambled == (!opened && !refused));
    // A refused token never stands in for the password.
    FUZZ_CHECK(loaded->passwordNotOpened.has_value() == refused);
    if (refused)
        FUZZ_CHECK(loaded->encodedPassword.empty());
    // Both lines keep their first kCredentialLimit bytes, however long or odd the rest is.
    FUZZ_CHECK(FormDecode(loaded->encodedUserName) ==
               FormDecode(Scramble(userToken)).substr(0, kCredentialLimit));
    if (!refused)
        FUZZ_CHECK(
            FormDecode(loaded->encodedPassword) ==
            FormDecode(opened ? *opened : Scramble(passwordToken)).substr(0, kCredentialLimit));
    CheckQueryValue(loaded->encodedUserName);
    CheckQueryValue(loaded->encodedPassword);
    FUZZ_CHECK(!loaded->encodedUserName.empty());

    // What the program writes from these values reads back to the same values, protected...
    const std::string written = CredentialsFileText(
        loaded->encodedUserName, std::string(kTokenPrefix) + loaded->encodedPassword);
    const std::optional<LoadedCredentials> again = ParseCredentialsFile(written, unprotect);
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->encodedUserName == loaded->encodedUserName);
    FUZZ_CHECK(again->encodedPassword == loaded->encodedPassword);
    FUZZ_CHECK(!again->passwordWasScrambled);

    // ...and scrambled, the form of older files (unless the scrambled password happens to look
    // like a protected token, which the real facility then refuses to open).
    const std::string scrambled = Scramble(loaded->encodedPassword);
    if (!scrambled.empty() && scrambled.substr(0, kTokenPrefix.size()) != kTokenPrefix &&
        !Refused(scrambled)) {
        const std::optional<LoadedCredentials> old = ParseCredentialsFile(
            CredentialsFileText(loaded->encodedUserName, scrambled), unprotect);
        FUZZ_CHECK(old);
        FUZZ_CHECK(old->encodedUserName == loaded->encodedUserName);
        FUZZ_CHECK(old->encodedPassword == loaded->encodedPassword);
        FUZZ_CHECK(old->passwordWasScrambled);
    }
    return 0;
}

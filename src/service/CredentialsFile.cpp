#include "service/CredentialsFile.h"

#include "service/FormEncoding.h"

namespace tzm
{
namespace
{

bool IsCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The next white-space-delimited token at or after position, as a formatted read finds it.
std::string_view NextToken(std::string_view text, std::size_t& position)
{
    while (position < text.size() && IsCSpace(text[position]))
        ++position;
    const std::size_t start = position;
    while (position < text.size() && !IsCSpace(text[position]))
        ++position;
    return text.substr(start, position - start);
}

// The value as requests carry it: decoded, cut to kCredentialLimit bytes and encoded again.
// Every byte decodes from at most three characters, so only the first 3 * kCredentialLimit
// characters can reach the kept bytes; the rest of an overlong value is never decoded.
// For a value the program wrote itself this gives the same bytes back.
std::string LimitedEncoded(std::string_view encoded)
{
    std::string decoded = FormDecode(encoded.substr(0, 3 * kCredentialLimit));
    if (decoded.size() > kCredentialLimit)
        decoded.resize(kCredentialLimit);
    return FormEncode(decoded);
}

} // namespace

std::string Scramble(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ kScrambleConstant);
    return out;
}

std::string CredentialsFileText(std::string_view encodedUserName,
                                std::string_view protectedPassword)
{
    std::string text = Scramble(encodedUserName);
    text += '\n';
    text += protectedPassword;
    text += '\n';
    return text;
}

std::optional<LoadedCredentials> ParseCredentialsFile(std::string_view fileText,
                                                      const UnprotectFunction& unprotect)
{
    std::size_t position = 0;
    const std::string_view userToken = NextToken(fileText, position);
    const std::string_view passwordToken = NextToken(fileText, position);
    if (userToken.empty() || passwordToken.empty())
        return std::nullopt;

    LoadedCredentials loaded;
    loaded.encodedUserName = LimitedEncoded(Scramble(userToken.substr(0, 3 * kCredentialLimit)));

    OpenedPassword opened;
    if (unprotect)
        opened = unprotect(passwordToken);
    switch (opened.outcome) {
    case OpenedPassword::Outcome::Opened:
        loaded.encodedPassword = LimitedEncoded(opened.password);
        break;
    case OpenedPassword::Outcome::NotOpened:
        loaded.passwordNotOpened = opened.reason;
        break;
    case OpenedPassword::Outcome::NotAToken:
        loaded.encodedPassword =
            LimitedEncoded(Scramble(passwordToken.substr(0, 3 * kCredentialLimit)));
        loaded.passwordWasScrambled = true;
        break;
    }
    return loaded;
}

} // namespace tzm

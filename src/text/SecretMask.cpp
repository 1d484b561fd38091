#include "text/SecretMask.h"

#include <algorithm>
#include <cctype>

namespace tzm
{
namespace
{

constexpr std::string_view kPasswordKey = "password=";

bool StartsWithKey(std::string_view text, std::size_t at)
{
    if (text.size() - at < kPasswordKey.size())
        return false;
    for (std::size_t i = 0; i < kPasswordKey.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != kPasswordKey[i])
            return false;
    }
    return true;
}

bool EndsValue(char c)
{
    return c == '&' || std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string MaskPasswordValues(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!StartsWithKey(text, i)) {
            out += text[i++];
            continue;
        }
        out.append(text.substr(i, kPasswordKey.size()));
        i += kPasswordKey.size();
        const std::size_t valueStart = i;
        while (i < text.size() && !EndsValue(text[i]))
            ++i;
        if (i > valueStart)
            out += kMaskedSecret;
    }
    return out;
}

void MaskLiteral(std::string& text, std::string_view secret)
{
    if (secret.size() < kShortestMaskedSecret)
        return;
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kMaskedSecret.size()))
        text.replace(at, secret.size(), kMaskedSecret);
}

} // namespace

std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets)
{
    std::string out = MaskPasswordValues(text);
    // Longer secrets first, so that one inside another leaves nothing of the longer one behind.
    std::vector<std::string_view> byLength(secrets.begin(), secrets.end());
    std::sort(byLength.begin(), byLength.end(),
              [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    for (std::string_view secret : byLength)
        MaskLiteral(out, secret);
    return out;
}

} // namespace tzm

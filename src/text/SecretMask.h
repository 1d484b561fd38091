#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tzm
{

inline constexpr std::string_view kMaskedSecret = "***";

// Secrets shorter than this are not looked for on their own: they would mask ordinary words.
inline constexpr std::size_t kShortestMaskedSecret = 4;

// The text with every listed secret and every "password=" value (the key in any case) replaced
// by "***". A secret is found in every form it can come back in: as typed, form-encoded ("+" or
// "%20" for a space) or percent-encoded (any byte as "%XX", either case), forms mixed. A
// "password=" value is the known secret standing there when a space, "&" or the end follows it;
// otherwise everything up to the next "&" or line break, so an unknown password with spaces is
// masked whole. Pure; any thread.
std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets);

} // namespace tzm

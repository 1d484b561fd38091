#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tzm
{

inline constexpr std::string_view kMaskedSecret = "***";

// The text with every "password=" value (up to the next "&", white space or the end; the key in
// any case) and every occurrence of a listed secret replaced by "***". Secrets shorter than
// kShortestMaskedSecret bytes are not looked for: they would mask ordinary words.
inline constexpr std::size_t kShortestMaskedSecret = 4;
std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets);

} // namespace tzm

#pragma once

#include <string>
#include <string_view>

namespace tzm
{

inline constexpr std::size_t kCommentEncodeLimit = 256;

// Encodes at most the first 256 bytes of an 8-bit comment for the add request: letters, digits,
// ( ) * , - . / ! $ are kept; "+" is kept as "%2B" (a plain one would arrive as a space); a space
// becomes "%20"; a run of other bytes becomes one "%20" when the last non-space byte before it was
// kept (or it starts the text), and nothing otherwise.
std::string EncodeComment(std::string_view comment);

} // namespace tzm

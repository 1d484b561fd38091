#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tzm
{

inline constexpr std::size_t kCommentEncodeLimit = 256;

// Encodes at most the first 256 bytes of an 8-bit comment for the add request: letters, digits,
// ( ) * , - . / ! $ are kept; "+" is kept as "%2B" (a plain one would arrive as a space); a space
// becomes "%20"; a run of other bytes becomes one "%20" when the last non-space byte before it was
// kept (or it starts the text), and nothing otherwise.
std::string EncodeComment(std::string_view comment);

// The characters EncodeComment keeps as they are, as the user is told.
inline constexpr std::string_view kCommentKeptText =
    "letters A-Z and a-z, digits 0-9, space and ( ) * + , - . / ! $";

// A stretch of the typed comment that does not arrive as typed: a run of other bytes that
// becomes one space or is dropped, or everything past the length cut.
struct CommentChange {
    enum class Kind { BecomesSpace, Dropped, Cut };
    std::size_t begin = 0; // byte offsets in the 8-bit comment
    std::size_t end = 0;
    Kind kind = Kind::Dropped;
};

// What EncodeComment and its cut change in a comment, in order; empty when it arrives as typed.
// Pure; any thread.
std::vector<CommentChange> FindCommentChanges(std::string_view comment);

// The note that names the changed characters (each given once, in the order they first occur, as
// the caller writes them) and the cut; empty when neither. One line.
std::string CommentChangesNote(const std::vector<std::string>& changedCharacters, bool cut);

} // namespace tzm

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tzm
{

// Separator between the fields of the clock and listing answers.
inline constexpr std::string_view kFieldSeparator = "|#!#|";
inline constexpr std::string_view kApplicationKey = "&application=-tvm201";
inline constexpr std::string_view kNoTagsKey = "&notags=1";

// Buffer sizes the missing-marker messages are composed in (the imports use the larger one).
inline constexpr std::size_t kMessageBufferSize = 1024;
inline constexpr std::size_t kImportMessageBufferSize = 4096;

// The credentials as they go into a query: already form-encoded, pasted unchanged.
struct Credentials {
    std::string encodedUserName;
    std::string encodedPassword;
};

// "https://" + host + (":" + port unless 443) + "/tvm1.php?" + query.
std::string ServiceUrl(std::string_view host, int port, std::string_view query);
// "https://" + host + (":" + port unless 443) + "/uploadforprocessing.php".
std::string UploadUrl(std::string_view host, int port);

// "getcurrenttime=1&application=-tvm201&notags=1"
std::string ClockQuery();

// "username=" U "&password=" P + ownKeys + ["&application=-tvm201"] + "&notags=1" + trailingKeys.
// ownKeys and trailingKeys are written as given ("&key=value..."); callers encode values.
std::string AuthenticatedQuery(const Credentials& credentials, std::string_view ownKeys,
                               bool withApplication = true, std::string_view trailingKeys = {});

// Plain, case-sensitive substring test.
bool HasMarker(std::string_view answer, std::string_view marker);

// Formats a missing-marker message: the answer replaces the first "%s" of format. The result is
// cut so that it fits bufferSize bytes including a terminating NUL; a cut message ends in "...".
std::string FormatAnswerMessage(std::string_view format, std::string_view answer,
                                std::size_t bufferSize = kMessageBufferSize);

// Walks an answer field by field. The first field starts after the first separator; each field
// ends before the next separator. Next() gives nothing once no further separator ends a field.
class FieldCursor
{
public:
    explicit FieldCursor(std::string_view text, std::size_t position = 0);
    // Moves to just after the next separator at or after the position; false if there is none.
    bool SkipToNextSeparator();
    // The field from the position up to the next separator; moves past that separator.
    std::optional<std::string_view> Next();
    std::size_t Position() const { return m_position; }

private:
    std::string_view m_text;
    std::size_t m_position;
};

// Whole-number reading as the service's numbers are read: leading white space skipped, optional
// sign, decimal digits up to the first other character; no digits give 0. Saturates at the
// 32-bit limits instead of overflowing.
std::int32_t ReadWholeNumber(std::string_view text);

// Strict conversion: an optionally signed decimal integer and nothing else, within 32 bits.
std::optional<std::int32_t> StrictToInt(std::string_view text);

} // namespace tzm

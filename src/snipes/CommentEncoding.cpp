#include "snipes/CommentEncoding.h"

namespace tzm
{
namespace
{

bool IsKept(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= '(' && c <= '/') || c == '!' || c == '$';
}

} // namespace

std::string EncodeComment(std::string_view comment)
{
    const std::string_view taken = comment.substr(0, kCommentEncodeLimit);
    std::string out;
    out.reserve(taken.size() * 3);
    // Whether the last byte other than a space was kept: a run of dropped bytes collapses to
    // one "%20" only after a kept byte (or at the start).
    bool lastKept = true;
    for (char ch : taken) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '+') {
            // The service decodes a plain "+" as a space; the sign itself must arrive.
            out += "%2B";
            lastKept = true;
        } else if (IsKept(c)) {
            out += ch;
            lastKept = true;
        } else if (c == ' ') {
            out += "%20";
        } else {
            if (lastKept)
                out += "%20";
            lastKept = false;
        }
    }
    return out;
}

} // namespace tzm

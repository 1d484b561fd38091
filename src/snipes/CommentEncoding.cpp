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

std::vector<CommentChange> FindCommentChanges(std::string_view comment)
{
    std::vector<CommentChange> changes;
    const std::string_view taken = comment.substr(0, kCommentEncodeLimit);
    // The same walk as EncodeComment's: a run of other bytes is one change.
    bool lastKept = true;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const auto c = static_cast<unsigned char>(taken[i]);
        if (c == '+' || IsKept(c)) {
            lastKept = true;
        } else if (c != ' ') {
            const bool extends = !changes.empty() && changes.back().end == i;
            if (extends) {
                changes.back().end = i + 1;
            } else {
                changes.push_back(
                    {i, i + 1,
                     lastKept ? CommentChange::Kind::BecomesSpace : CommentChange::Kind::Dropped});
            }
            lastKept = false;
        }
    }
    if (comment.size() > taken.size())
        changes.push_back({taken.size(), comment.size(), CommentChange::Kind::Cut});
    return changes;
}

std::string CommentChangesNote(const std::vector<std::string>& changedCharacters, bool cut)
{
    if (changedCharacters.empty() && !cut)
        return {};
    std::string note;
    if (!changedCharacters.empty()) {
        note = "Not kept in the comment:";
        for (const std::string& character : changedCharacters)
            note += " \"" + character + "\"";
        note += " (each run becomes one space or is left out).";
    }
    if (cut) {
        if (!note.empty())
            note += ' ';
        note += "Only the first " + std::to_string(kCommentEncodeLimit) + " characters are sent.";
    }
    note += " Kept: ";
    note += kCommentKeptText;
    note += '.';
    return note;
}

} // namespace tzm

/*
 * Turns the byte ranges that FindCommentChanges reports into a note for the user. The ranges index
 * the typed text directly because its 8-bit form has one byte per UTF-16 unit, and each changed
 * character is named once.
 */
#include "snipes/CommentNote.h"

#include <algorithm>
#include <string>

#include "text/Latin1.h"

namespace tzm
{
namespace
{

// A character as the note names it: control characters as escapes, so the note stays one line.
std::string CharacterName(const QString& character)
{
    // The character must not be empty, as its first unit is read unchecked.
    const char16_t code = character.at(0).unicode();
    if (character.size() == 1 && (code < 0x20 || (code >= 0x7F && code <= 0x9F))) {
        static const char kHex[] = "0123456789ABCDEF";
        // Codes here are at most 0x9F, so two hex digits are enough: a tab becomes \x09.
        return std::string("\\x") + kHex[code >> 4] + kHex[code & 0xF];
    }
    return character.toStdString();
}

} // namespace

CommentNote NoteCommentChanges(const QString& typed)
{
    CommentNote result;
    result.changes = FindCommentChanges(ToLatin1(typed));
    std::vector<std::string> names;
    bool cut = false;
    for (const CommentChange& change : result.changes) {
        if (change.kind == CommentChange::Kind::Cut) {
            cut = true;
            // Text past the length cut is reported only as cut; its characters are not named.
            continue;
        }
        const auto end = static_cast<qsizetype>(
            std::min<std::size_t>(change.end, static_cast<std::size_t>(typed.size())));
        for (auto i = static_cast<qsizetype>(change.begin); i < end; ++i) {
            // A character beyond the basic plane is two units: named whole.
            const qsizetype length = typed.at(i).isHighSurrogate() && i + 1 < end ? 2 : 1;
            const std::string name = CharacterName(typed.mid(i, length));
            // A linear search keeps the names in the order they first occur, which a sorted set
            // would lose.
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
            // Steps over the second unit of a pair, which would otherwise be named again as half a
            // character.
            i += length - 1;
        }
    }
    result.note = QString::fromStdString(CommentChangesNote(names, cut));
    return result;
}

QString CommentFieldTip(const CommentNote& note)
{
    if (!note.note.isEmpty())
        return note.note;
    return QStringLiteral("Sent with the snipe. Kept as typed: %1; other characters become a "
                          "space or are left out, and only the first %2 characters are sent.")
        .arg(QString::fromLatin1(kCommentKeptText.data(),
                                 static_cast<qsizetype>(kCommentKeptText.size())))
        .arg(kCommentEncodeLimit);
}

} // namespace tzm

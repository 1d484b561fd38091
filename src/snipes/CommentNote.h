#pragma once

#include <QString>

#include <vector>

#include "snipes/CommentEncoding.h"

namespace tzm
{

// What a typed comment loses on its way to the service, before it is sent: the changes by
// position (one 8-bit byte per UTF-16 unit, as the add converts the text, so positions are the
// text's own) and a note naming the changed characters as typed; an empty note when the comment
// arrives as typed. Pure; any thread.
struct CommentNote {
    std::vector<CommentChange> changes;
    QString note;
};
CommentNote NoteCommentChanges(const QString& typed);

// The tooltip of a comment field: the note, or which characters are kept.
QString CommentFieldTip(const CommentNote& note);

} // namespace tzm

/*
 * Underlines the parts of a comment that will not be sent as typed and explains them in the
 * tooltip, again after each change of the text.
 */
#include "snipes/CommentField.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTextCharFormat>

#include "snipes/CommentNote.h"

namespace tzm
{
namespace
{

void MarkChanges(QLineEdit* field)
{
    const CommentNote note = NoteCommentChanges(field->text());
    field->setToolTip(CommentFieldTip(note));
    field->setAccessibleDescription(note.note);

    // A line edit takes extra formats only as input-method attributes, placed from the cursor.
    QTextCharFormat marked;
    marked.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    marked.setUnderlineColor(QColor(Qt::red));
    QList<QInputMethodEvent::Attribute> attributes;
    const int cursor = field->cursorPosition();
    for (const CommentChange& change : note.changes) {
        // Starts count from the cursor, so a change at 5 with the cursor at 8 starts at -3.
        attributes.append(QInputMethodEvent::Attribute(
            QInputMethodEvent::TextFormat, static_cast<int>(change.begin) - cursor,
            static_cast<int>(change.end - change.begin), marked));
    }
    // Sent even with no attributes, so that marks of the previous text go away; the empty preedit
    // string leaves the text itself alone.
    QInputMethodEvent event(QString(), attributes);
    QCoreApplication::sendEvent(field, &event);
}

} // namespace

void FollowCommentChanges(QLineEdit* field)
{
    QObject::connect(field, &QLineEdit::textChanged, field, [field] { MarkChanges(field); });
    MarkChanges(field);
}

} // namespace tzm

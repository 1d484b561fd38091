/*
 * Handles the "&" marks in label texts and ties a label to its field.
 */
#include "desktop/Mnemonics.h"

#include <QLabel>
#include <QWidget>

namespace tzm
{

QString WithoutMnemonics(const QString& labelText)
{
    QString shown;
    shown.reserve(labelText.size());
    for (qsizetype i = 0; i < labelText.size(); ++i) {
        // Skips the mark and takes the next character as it is, so "&&" yields one "&"; a lone "&"
        // at the very end stays.
        if (labelText[i] == QLatin1Char('&') && i + 1 < labelText.size())
            ++i;
        shown += labelText[i];
    }
    return shown;
}

QString AccessibleNameFromLabel(const QString& labelText)
{
    QString name = WithoutMnemonics(labelText).trimmed();
    while (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

void BindLabel(QLabel* label, QWidget* field, QChar letter)
{
    QString text = label->text();
    // A text that already has an "&" is left alone, so binding twice adds no second mark. If the
    // letter, matched by case, does not occur, buddy and name are still set.
    if (!text.contains(QLatin1Char('&'))) {
        const qsizetype at = text.indexOf(letter);
        if (at >= 0)
            text.insert(at, QLatin1Char('&'));
        label->setText(text);
    }
    label->setBuddy(field);
    field->setAccessibleName(AccessibleNameFromLabel(text));
}

} // namespace tzm

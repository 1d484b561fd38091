#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tzm
{

// A label's text as the user sees it: mnemonic marks taken out ("&&" stays one "&").
QString WithoutMnemonics(const QString& labelText);

// What a screen reader calls a field, from its label's text: the shown text without a trailing
// colon and spaces ("Max &Bid:" reads "Max Bid").
QString AccessibleNameFromLabel(const QString& labelText);

// Makes the label the field's buddy with `letter` (the first place it occurs in the label's
// text) as its mnemonic, so Alt+letter moves to the field, and names the field after the label.
void BindLabel(QLabel* label, QWidget* field, QChar letter);

} // namespace tzm

#pragma once

#include <QStringList>

class QComboBox;

namespace tzm
{

// The six bid offsets as list entries.
QStringList OffsetChoiceTexts();

// What the user's settings make of a pair of offset lists (the main window's and the edit
// dialog's). With the mirror service both hold the six offsets with nothing selected and the
// mirror list is enabled; without it the main list holds "6" and the mirror list "N/A",
// disabled, each selected. GUI thread.
void ShowOffsetChoices(QComboBox* mainList, QComboBox* mirrorList, bool mirrorEnabled);

} // namespace tzm

/*
 * Fills a pair of offset combo boxes, either with the shared choices and no selection or with one
 * fixed entry each, turning the Latin-1 constants into Qt strings on the way.
 */
#include "snipes/OffsetLists.h"

#include <QComboBox>

#include "service/SettingsAnswer.h"
#include "text/Latin1.h"

namespace tzm
{
namespace
{

void FillOffsets(QComboBox* box, const QStringList& entries, int selected)
{
    box->clear();
    box->addItems(entries);
    // Set last, since clearing and adding entries can move the current index; -1 leaves nothing
    // selected.
    box->setCurrentIndex(selected);
}

} // namespace

QStringList OffsetChoiceTexts()
{
    QStringList list;
    for (auto choice : kOffsetChoices)
        list << FromLatin1(choice);
    return list;
}

void ShowOffsetChoices(QComboBox* mainList, QComboBox* mirrorList, bool mirrorEnabled)
{
    if (mirrorEnabled) {
        const QStringList choices = OffsetChoiceTexts();
        FillOffsets(mirrorList, choices, -1);
        mirrorList->setEnabled(true);
        FillOffsets(mainList, choices, -1);
        return;
    }
    FillOffsets(mirrorList, {QStringLiteral("N/A")}, 0);
    mirrorList->setEnabled(false);
    FillOffsets(mainList, {QStringLiteral("6")}, 0);
}

} // namespace tzm

#include <string>

#include "app/Operations.h"
#include "app/Unit1.h"
#include "display/ActionReport.h"
#include "service/RequestFrame.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{
namespace
{

constexpr std::string_view kRestoredText =
    "The edit was not applied: the snipe keeps its previous values.";
constexpr std::string_view kNotRestoredFormat =
    "The edit was not applied, and the snipe could not be added back with its previous values, "
    "API returned: %s";
constexpr std::string_view kNotRestoredPrefix =
    "The edit was not applied, and the snipe could not be added back with its previous values: ";

thread_local EditInProgress* t_edit = nullptr;

class EditScope
{
public:
    explicit EditScope(EditInProgress& edit) : m_previous(t_edit) { t_edit = &edit; }
    ~EditScope() { t_edit = m_previous; }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    EditInProgress* m_previous;
};

} // namespace

EditInProgress* CurrentEdit()
{
    return t_edit;
}

// The service has no edit: a refused or failed add after the delete would lose the snipe, so
// it goes back as the listing showed it.
void RestoreAfterFailedEdit(TForm1& form, const GridRow& original)
{
    const RequestResult restored = SendAdd(form, AddInputFromRow(original, form.State()));
    switch (restored.outcome) {
    case RequestOutcome::Accepted:
        ReportError(std::string(kRestoredText));
        break;
    case RequestOutcome::Refused:
        ReportError(FormatAnswerMessage(kNotRestoredFormat, restored.answer));
        break;
    case RequestOutcome::Failed:
        ReportError(FormatAnswerMessage(std::string(kNotRestoredPrefix) + "%s", restored.failure));
        break;
    }
}

void RunEditSequence(TForm1& form)
{
    EditInProgress edit;
    const EditScope scope(edit);
    form.Button5Click(); // the snipe the dialog showed
    form.Button9Click(); // the edited values, which the dialog put into the input row
    form.Button3Click();
}

} // namespace tzm

#include <string>

#include "app/Operations.h"
#include "app/Unit1.h"
#include "platform/MessageBox.h"
#include "service/RequestFrame.h"
#include "snipes/EditRestore.h"
#include "snipes/SnipeOperations.h"

namespace tzm
{
namespace
{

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

// The snipe goes back as the listing showed it (EditNeedsRestore says when).
void RestoreAfterFailedEdit(TForm1& form, const EditInProgress& edit)
{
    const RequestResult restored = SendAdd(form, AddInputFromRow(*edit.chosen, form.State()));
    ShowError(EditRestoreMessage(edit.deleted.value_or(RequestOutcome::Failed), restored));
}

void RunEditSequence(TForm1& form)
{
    EditInProgress edit;
    // The delete, the add and any restore go out with the credentials of one login.
    edit.login = form.State().login();
    if (ChosenUnderAnotherLogin(form, form.TakeChosenSnipe(), edit.login))
        return;
    const EditScope scope(edit);
    form.Button5Click(); // the snipe the dialog showed
    form.Button9Click(); // the edited values, which the dialog put into the input row
    form.Button3Click();
}

} // namespace tzm

#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "service/Unit2.h"

namespace tzm::test
{

// Signs in as the user does in the credentials dialog: both values typed over what the dialog
// held, "Remember my login" set as asked, OK clicked. What follows (settings, a refresh) runs
// as after a real click; the caller waits for what it needs. GUI thread.
inline void SignInWithDialog(TForm2& dialog, const QString& userName, const QString& password,
                             bool remember = false)
{
    dialog.Edit1->setText(userName);
    dialog.Edit2->setText(password);
    dialog.CheckBox1->setChecked(remember);
    dialog.Button1->click();
}

} // namespace tzm::test

// The main window's side of the operations: what they read from it and what they change in it.

#include "app/Unit1.h"

#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "service/ActionReport.h"
#include "service/CredentialsStartup.h"
#include "service/SettingsFetch.h"
#include "service/SettingsOperation.h"
#include "service/Unit2.h"
#include "snipes/ColumnLayout.h"
#include "snipes/OffsetLists.h"
#include "snipes/SnipeOperations.h"
#include "text/Latin1.h"

namespace tzm
{
namespace
{

constexpr int kPlainGridTop = 64;
constexpr int kCommentsGridTop = 88;

} // namespace

std::optional<AddInput> TForm1::TakeInputRow()
{
    const bool comments = m_state.CommentsEnabled.load();
    AddInput input;
    const bool taken = RunOnGui(this, [&] {
        input.itemId = ToLatin1(Edit1->text());
        input.maxBid = ToLatin1(Edit2->text());
        input.groupIndex = ComboBox1->currentIndex();
        // A list without a selection shows no text, and the request carries an empty value.
        input.mainOffset = ToLatin1(ComboBox2->currentText());
        input.mirrorOffset = ToLatin1(ComboBox3->currentText());
        if (comments)
            input.comment = ToLatin1(Edit3->text());
    });
    if (!taken)
        return std::nullopt;
    return input;
}

void TForm1::SelectAfterNextListing(const std::string& itemId)
{
    RunOnGui(this, [&] { m_selectAfterListing = FromLatin1(itemId); });
}

std::optional<GridRow> TForm1::ListedRow(const std::string& itemId)
{
    std::optional<GridRow> listed;
    RunOnGui(this, [&] {
        const QString id = FromLatin1(itemId);
        for (int r = 1; r < m_grid->GridRowCount(); ++r) {
            const GridRow* row = m_grid->Row(r);
            if (row != nullptr && row->cells[GridColumn::ItemId] == id) {
                listed = *row;
                return;
            }
        }
    });
    return listed;
}

void TForm1::ResetInputRow()
{
    RunOnGui(this, [this] {
        Edit1->clear();
        Edit2->setText(QStringLiteral("0.00"));
        Edit3->clear();
        ComboBox1->setCurrentIndex(0);
    });
}

std::string TForm1::ShowUserSettings(const UserSettings& settings)
{
    // Comments off takes away what an earlier account's answer showed: the account cannot
    // store a comment, so a field for one would only lose what is typed into it.
    std::string note;
    if (!settings.commentsEnabled) {
        note = HideComments();
    } else {
        SetGridTop(kCommentsGridTop);
        Label5->show();
        Edit3->show();
        m_grid->SetColumnCount(kGridColumnsWithComments);
        m_grid->SetHeader(GridColumn::Comment, FromLatin1(kGridHeaders[GridColumn::Comment]));
        // Widths the user dragged stay; the rule gives the rest.
        ApplyColumnLayout();
    }

    ShowOffsetChoices(ComboBox2, ComboBox3, settings.mirrorEnabled);
    // The edit dialog's selection is set when it opens.
    emit offsetChoicesChanged(settings.mirrorEnabled);
    if (settings.mirrorEnabled) {
        ComboBox2->setCurrentIndex(OffsetChoiceIndex(settings.defaultOffsetMain));
        ComboBox3->setCurrentIndex(OffsetChoiceIndex(settings.defaultOffsetMirror));
    }
    return note;
}

std::string TForm1::HideComments()
{
    if (Edit3->isHidden())
        return {};
    const QString typed = Edit3->text();
    Edit3->clear();
    Label5->hide();
    Edit3->hide();
    m_grid->SetColumnCount(kGridColumnsPlain);
    SetGridTop(kPlainGridTop);
    if (typed.isEmpty())
        return {};
    return kCommentClearedText + ToLatin1(typed);
}

std::string TForm1::ShowStartSettings()
{
    m_state.setAuctionHost(StartAuctionHost(m_endpoints));
    m_state.setDefaultOffsets("6", "6");
    m_state.CommentsEnabled = false;
    m_state.MirrorEnabled = false;
    UserSettings none;
    none.defaultOffsetMain = "6";
    none.defaultOffsetMirror = "6";
    return ShowUserSettings(none);
}

std::string TForm1::LoginRefused(std::uint64_t login)
{
    if (m_state.loginNumber() != login)
        return {};
    m_grid->Clear();
    m_hintText.clear();
    std::string note = ShowStartSettings();
    emit credentialsDialogRequested();
    return note;
}

void TForm1::OfferMirrorSubscription()
{
    emit mirrorOfferDue();
}

void TForm1::StartLogin(const QString& note)
{
    ++m_loginsStarted;
    m_runner->StartLogin(ToLatin1(note));
}

void TForm1::StartImport(bool tovakList)
{
    m_runner->StartImport(tovakList);
}

bool TForm1::LoadCredentialsAtStartup()
{
    return UseStartupLogin(LoadStartupLogin(m_state));
}

bool TForm1::UseStartupLogin(const std::optional<StartupLogin>& login)
{
    if (!login)
        return false;
    emit credentialsLoaded(FromLatin1(login->userName), FromLatin1(login->password));
    if (!login->notOpenedReason.empty()) {
        SetStatusText(1, QString::fromStdString(login->notOpenedReason));
        return false;
    }
    return true;
}

void TForm1::CredentialsEntered(const QString& rememberNote)
{
    // The dialog put the new credentials to use: nothing of the previous account stays.
    ForgetPreviousAccount();
    if (!m_state.hasCredentials()) {
        // Nothing to log in with: the earlier login ends, its settings go, and the dialog asks
        // again. The runner says "Log in first".
        const std::string note = ShowStartSettings();
        if (!note.empty())
            ShowError(note);
        StartLogin(rememberNote);
        emit credentialsDialogRequested();
        return;
    }
    StartLogin(rememberNote);
}

void TForm1::StartEdit(const SnipeEdit& edit)
{
    Edit1->setText(edit.itemId);
    Edit2->setText(edit.maxBid);
    ComboBox1->setCurrentIndex(edit.groupIndex);
    ComboBox2->setCurrentIndex(edit.mainOffsetIndex);
    ComboBox3->setCurrentIndex(edit.mirrorOffsetIndex);
    Edit3->setText(edit.comment);
    // The worker deletes the snipe the dialog showed, whatever is selected when it gets there.
    SetChosenSnipe(edit.chosen);
    m_runner->RequestEdit();
}

} // namespace tzm

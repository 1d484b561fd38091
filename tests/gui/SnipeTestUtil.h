#pragma once

// Shared by the snipe-list tests against tovak-sandbox: the windows an operation reaches, with
// the helpers those tests use beside them (the error-box recorder, the sandbox's endpoints and
// service log, files, running an operation on a worker thread).

#include <QComboBox>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>
#include <vector>

#include "ErrorRecorder.h"
#include "GuiTestUtil.h"
#include "ProgramWindows.h"
#include "SandboxEndpoints.h"
#include "SandboxProcess.h"
#include "TestFiles.h"
#include "platform/Endpoints.h"
#include "snipes/SnipeGridModel.h"

// Readable failure output for texts of the window.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tzm::test
{

// The main window and the edit dialog, built as main() builds them. The price pass is kept
// quiet, the subscription offer is left out.
struct SnipeWindows : ProgramWindows {
    explicit SnipeWindows(const Endpoints& endpoints) : ProgramWindows(endpoints, Options()) {}
    SnipeWindows(const Endpoints& endpoints, const ProgramWindowsOptions& options)
        : ProgramWindows(endpoints, options)
    {
    }

    static ProgramWindowsOptions Options()
    {
        ProgramWindowsOptions options;
        options.dialogs = kForm4;
        options.quietPricePass = true;
        return options;
    }

    // What the settings retrieval sets for an account with or without comments and mirror.
    void Settings(bool comments, bool mirror)
    {
        state.CommentsEnabled = comments;
        state.MirrorEnabled = mirror;
        if (comments)
            form1->MResize();
        const QStringList all{"3", "6", "8", "10", "12", "15"};
        for (QComboBox* box :
             {form1->ComboBox2, form1->ComboBox3, form4->ComboBox2, form4->ComboBox3}) {
            box->clear();
            if (mirror)
                box->addItems(all);
        }
        if (!mirror) {
            for (QComboBox* box : {form1->ComboBox2, form4->ComboBox2})
                box->addItem("6");
            for (QComboBox* box : {form1->ComboBox3, form4->ComboBox3}) {
                box->addItem("N/A");
                box->setEnabled(false);
            }
        }
        form1->ComboBox2->setCurrentIndex(mirror ? 2 : 0);
        form1->ComboBox3->setCurrentIndex(mirror ? 1 : 0);
    }

    SnipeGridModel& Grid() { return form1->Grid(); }
    // The grid row that shows an item id, 0 when none does.
    int RowOf(const QString& itemId)
    {
        for (int r = 1; r < Grid().GridRowCount(); ++r) {
            if (Grid().Cell(r, 0) == itemId)
                return r;
        }
        return 0;
    }
    std::vector<QString> ItemIds()
    {
        std::vector<QString> ids;
        for (int r = 1; r < Grid().GridRowCount(); ++r)
            ids.push_back(Grid().Cell(r, 0));
        return ids;
    }
    bool ControlsEnabled() const
    {
        return form1->Button1->isEnabled() && form1->Button4->isEnabled() &&
               form1->Button6->isEnabled() && form1->Edit1->isEnabled();
    }
    // Nothing asked for and nothing under way: every pending flag down, the controls back and
    // the settings/import worker without a job.
    bool Idle()
    {
        return state.AddRequested == 0 && state.RefreshRequested == 0 &&
               state.DeleteRequested == 0 && state.PurgeRequested == 0 &&
               state.EditRequested == 0 && ControlsEnabled() && !form1->SettingsOrImportPending();
    }
};

} // namespace tzm::test

#pragma once

// Shared by the snipe-list tests against tovak-sandbox: the windows an operation reaches, with
// the helpers those tests use beside them (the error-box recorder, the sandbox's endpoints and
// service log, files, running an operation on a worker thread).

#include <QString>

#include <string>
#include <vector>

#include "ErrorRecorder.h"
#include "GuiTestUtil.h"
#include "ProgramWindows.h"
#include "QStringPrinter.h"
#include "SandboxEndpoints.h"
#include "SandboxProcess.h"
#include "TestFiles.h"
#include "platform/Endpoints.h"
#include "service/SettingsAnswer.h"
#include "snipes/SnipeGridModel.h"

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

    // What a settings answer for an account with or without comments and mirror sets, through
    // the window's own steps; with the mirror the offsets 8 and 6 are the account's defaults.
    void Settings(bool comments, bool mirror)
    {
        UserSettings settings;
        settings.defaultOffsetMain = mirror ? "8" : "6";
        settings.defaultOffsetMirror = "6";
        settings.commentsEnabled = comments;
        settings.mirrorEnabled = mirror;
        state.setDefaultOffsets(settings.defaultOffsetMain, settings.defaultOffsetMirror);
        state.CommentsEnabled = comments;
        state.MirrorEnabled = mirror;
        form1->ShowUserSettings(settings);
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

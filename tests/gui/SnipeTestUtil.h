#pragma once

// Shared by the snipe-list tests against tovak-sandbox: the windows an operation reaches, the
// error-box recorder, the service requests of the sandbox's log, and running an operation on a
// worker thread while the GUI thread keeps serving hand-offs.

#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestUtil.h"
#include "SandboxProcess.h"
#include "app/AppState.h"
#include "app/Unit1.h"
#include "platform/Endpoints.h"
#include "platform/GuiThread.h"
#include "platform/Latin1.h"
#include "platform/MessageBox.h"
#include "service/FormEncoding.h"
#include "snipes/Unit4.h"

// Readable failure output for texts of the window.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tzm::test
{

// Collects the texts of the error box instead of showing it; Hook runs on the GUI thread when
// a box would come up, so a test can look at the window at that moment.
class ErrorRecorder
{
public:
    ErrorRecorder()
    {
        SetErrorRecorder([this](const std::string& text) {
            std::function<void(const std::string&)> hook;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_texts.push_back(text);
                hook = m_hook;
            }
            if (hook)
                hook(text);
        });
    }
    ~ErrorRecorder() { SetErrorRecorder({}); }
    std::vector<std::string> Texts() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.clear();
    }
    void Hook(std::function<void(const std::string&)> hook)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hook = std::move(hook);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::function<void(const std::string&)> m_hook;
};

inline Endpoints EndpointsOf(SandboxProcess& sandbox)
{
    const EndpointsLoad load = LoadEndpoints(sandbox.configFile());
    EXPECT_TRUE(load.endpoints.has_value()) << load.error;
    return load.endpoints.value_or(Endpoints{});
}

// The service requests of the log, as their targets (passwords masked by the sandbox).
inline std::vector<std::string> ServiceTargets(SandboxProcess& sandbox)
{
    std::vector<std::string> targets;
    for (const auto& entry : sandbox.Log()) {
        if (entry.target.rfind("/tvm1.php", 0) == 0)
            targets.push_back(entry.target);
    }
    return targets;
}

inline std::vector<SandboxProcess::LoggedRequest> ServiceLog(SandboxProcess& sandbox)
{
    std::vector<SandboxProcess::LoggedRequest> out;
    for (auto& entry : sandbox.Log()) {
        if (entry.target.rfind("/tvm1.php", 0) == 0)
            out.push_back(entry);
    }
    return out;
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// Runs work on a thread of its own, as a worker would, and serves the GUI thread meanwhile.
inline bool RunOnWorker(const std::function<void()>& work,
                        std::chrono::milliseconds deadline = std::chrono::seconds(60))
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const bool finished = WaitUntil([&] { return done.load(); }, deadline);
    worker.join();
    return finished;
}

// The main window and the edit dialog, built as main() builds them. The price pass is kept
// quiet, the subscription offer is left out.
struct SnipeWindows {
    explicit SnipeWindows(const Endpoints& endpoints)
    {
        ResetGuiShutdown();
        state.RefreshIntervalSeconds = 3600;
        form1 = std::make_unique<TForm1>(state, endpoints);
        form4 = std::make_unique<TForm4>(*form1);
        Forms forms;
        forms.Form1 = form1.get();
        forms.Form4 = form4.get();
        form1->SetForms(forms);
        form1->SetOperationOverride(TForm1::Operation::PricePass, [] {});
    }
    ~SnipeWindows()
    {
        form1->close(); // the workers end before the windows go
        form4.reset();
        form1.reset();
    }

    void LogIn(const std::string& userName, const std::string& password)
    {
        state.setCredentials({FormEncode(userName), FormEncode(password)});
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

    AppState state;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm4> form4;
};

} // namespace tzm::test

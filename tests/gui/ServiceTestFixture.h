#pragma once

// Shared by the service-access tests: a private working directory and key folder, the windows
// the credentials and settings steps touch, and recorders for the error box and the
// subscription offer.

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GuiTestUtil.h"
#include "SandboxProcess.h"
#include "app/AppState.h"
#include "app/Unit1.h"
#include "dialogs/Unit6.h"
#include "platform/Endpoints.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "service/Unit2.h"
#include "snipes/Unit4.h"

namespace tzm::test
{

// The working directory (where tovak.ini lives) and XDG_DATA_HOME (where the protection key
// lives) point at fresh temporary folders for the object's life.
class TempEnvironment
{
public:
    TempEnvironment()
    {
        m_oldCwd = QDir::currentPath();
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        EXPECT_TRUE(m_work.isValid() && m_data.isValid());
        QDir::setCurrent(m_work.path());
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
    }
    ~TempEnvironment()
    {
        QDir::setCurrent(m_oldCwd);
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_oldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    std::string WorkDir() const { return m_work.path().toStdString(); }
    std::string DataHome() const { return m_data.path().toStdString(); }
    std::string IniPath() const { return WorkDir() + "/tovak.ini"; }

private:
    QTemporaryDir m_work;
    QTemporaryDir m_data;
    QString m_oldCwd;
    QByteArray m_oldDataHome;
    bool m_hadDataHome = false;
};

// Collects the texts of the error box instead of showing it.
class ErrorLog
{
public:
    ErrorLog()
    {
        SetErrorRecorder([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_texts.push_back(text);
        });
    }
    ~ErrorLog() { SetErrorRecorder({}); }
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

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// Counts how often a dialog came up modally and closes it each time, like a user who
// declines the offer.
class ModalCloser
{
public:
    explicit ModalCloser(QDialog* dialog) : m_dialog(dialog)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_dialog != nullptr && QApplication::activeModalWidget() == m_dialog) {
                ++m_shown;
                m_dialog->reject();
            }
        });
        m_timer.start(10);
    }
    int Shown() const { return m_shown; }

private:
    QDialog* m_dialog;
    QTimer m_timer;
    int m_shown = 0;
};

// The main window with the dialogs the service steps reach, built as main() builds them.
// The listing and the price pass are replaced by counters, so that a refresh request shows up
// without other areas' requests.
struct Windows {
    explicit Windows(const Endpoints& endpoints, bool withOffer = true)
    {
        ResetGuiShutdown();
        state.RefreshIntervalSeconds = 3600; // keep the price timer out of the way
        form1 = std::make_unique<TForm1>(state, endpoints);
        form2 = std::make_unique<TForm2>(*form1);
        form4 = std::make_unique<TForm4>(*form1);
        if (withOffer)
            form6 = std::make_unique<TForm6>(*form1);
        Forms forms;
        forms.Form1 = form1.get();
        forms.Form2 = form2.get();
        forms.Form4 = form4.get();
        forms.Form6 = form6.get();
        form1->SetForms(forms);
        form1->SetOperationOverride(TForm1::Operation::Listing, [this] { ++listings; });
        form1->SetOperationOverride(TForm1::Operation::PricePass, [] {});
        if (form6)
            offer = std::make_unique<ModalCloser>(form6.get());
    }
    ~Windows()
    {
        offer.reset();
        form6.reset();
        form4.reset();
        form2.reset();
        form1.reset();
    }
    bool ControlsEnabled() const
    {
        return form1->Button1->isEnabled() && form1->Button4->isEnabled() &&
               form1->Edit1->isEnabled() && form1->ComboBox2->isEnabled();
    }
    int OffersShown() const { return offer ? offer->Shown() : 0; }

    AppState state;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TForm4> form4;
    std::unique_ptr<TForm6> form6;
    std::unique_ptr<ModalCloser> offer;
    std::atomic<int> listings{0};
};

// Accounts for the settings and credentials tests; the sandbox reads this with --data.
struct TestAccount {
    const char* userName;
    const char* password;
};
inline constexpr TestAccount kBoth{"both user", "both pass"};           // comments, mirror, 10 / 3
inline constexpr TestAccount kPlain{"plain user", "plain pass"};        // neither, main offset 7
inline constexpr TestAccount kComments{"comment user", "comment pass"}; // comments only, 12
inline constexpr TestAccount kMirror{"mirror user", "mirror pass"};     // mirror only, 7 / 15
inline constexpr TestAccount kEvilHost{"evil user", "evil pass"};       // host "evil/host?x"
inline constexpr TestAccount kLongHost{"long user", "long pass"};       // a 200-byte host field
// Every byte the form encoding treats specially, and a Latin-1 letter, in both values.
inline constexpr TestAccount kSpecial{"Zoë o'Neil+1@100% x", "p@ss +%é&#="};

inline std::string ServiceTestDataJson()
{
    const std::string longHost(200, 'a');
    return R"({"items": [], "accounts": [
  {"username": "both user", "password": "both pass", "offsetMain": 10, "offsetMirror": 3,
   "comments": true, "mirror": true},
  {"username": "plain user", "password": "plain pass", "offsetMain": 7, "offsetMirror": 6},
  {"username": "comment user", "password": "comment pass", "offsetMain": 12, "offsetMirror": 8,
   "comments": true},
  {"username": "mirror user", "password": "mirror pass", "offsetMain": 7, "offsetMirror": 15,
   "mirror": true},
  {"username": "evil user", "password": "evil pass", "auctionHost": "evil/host?x", "mirror": true},
  {"username": "long user", "password": "long pass", "auctionHost": ")" +
           longHost + R"(", "mirror": true},
  {"username": "Zoë o'Neil+1@100% x", "password": "p@ss +%é&#=", "mirror": true}
]})";
}

inline Endpoints SandboxEndpoints(SandboxProcess& sandbox)
{
    const EndpointsLoad load = LoadEndpoints(sandbox.configFile());
    EXPECT_TRUE(load.endpoints.has_value()) << load.error;
    return load.endpoints.value_or(Endpoints{});
}

inline void WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

inline std::string ReadTextFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The service requests of the log (the auction site's page requests left out).
inline std::vector<SandboxProcess::LoggedRequest> ServiceRequests(SandboxProcess& sandbox)
{
    std::vector<SandboxProcess::LoggedRequest> out;
    for (auto& entry : sandbox.Log()) {
        if (entry.target.rfind("/tvm1.php", 0) == 0)
            out.push_back(entry);
    }
    return out;
}

} // namespace tzm::test

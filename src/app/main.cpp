/*
 * Starts the desktop client: it answers the information options, sets up Qt, reads the command
 * line into a set of endpoints, builds the windows and hands control to the event loop. main()
 * does the steps that can end the program early, while Run() owns the objects that live as long as
 * the event loop. The shared state and the endpoints are created once and handed to the forms that
 * take them. Failures caught here end in an exit code, with the reason on standard error and,
 * where ReportFatal() is used, in a message box too.
 */
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QMenu>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/Forms.h"
#include "app/SnipeNotifier.h"
#include "app/Unit1.h"
#include "desktop/AppIdentity.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit6.h"
#include "history/HistorySettingsDialog.h"
#include "platform/Endpoints.h"
#include "platform/ProcessProtection.h"
#include "prices/Unit5.h"
#include "service/AppState.h"
#include "service/Unit2.h"
#include "snipes/Unit4.h"
#include "upload/Unit7.h"

namespace
{

constexpr int kExitUsage = 2;
constexpr int kExitFatal = 1;

constexpr const char* kUsage = "usage: tovak-manager [--config FILE] [--xdg-data]";

// The man page is made from this text (help2man).
constexpr const char* kHelp = R"(
Tovak Zeradad Manager: the desktop client for Tovak, the service that places eBay bids a few
seconds before each auction ends ("snipes") from a main and, for subscribers, a mirror server.
It lists your snipes with their state on both servers, adds, edits, deletes and purges them,
imports watchlists and uploads a backup file.

Options:
  --config FILE  an INI file that overrides where the program's peers are ([service] host, port,
                 ca_file; [auction] us_host, us_default_host, german_host, port; [links]
                 payment_host, payee_account, support_address, upload_referer); a missing or
                 malformed file, or an unknown key, stops the program (exit code 2)
  --xdg-data     keep tovak.ini and tovak_logo.tif in $XDG_DATA_HOME/tovak-manager
                 (~/.local/share/tovak-manager) instead of the working directory; the desktop
                 entry starts the program so
  --help         this text
  --version      the program's version

Files:
  tovak.ini       the remembered login ("Remember my login"), in the working directory; the
                  password in it is protected with a key kept in the desktop's keyring, or
                  where no keyring answers, in $XDG_DATA_HOME/tovak-manager/key
  tovak_logo.tif  the service's logo, shown by About and the subscription offer when present

Exit codes:
  0   the window was closed
  1   a fatal error
  2   a bad option or endpoints file
  70  a background worker had not stopped a few seconds after the window closed
)";

// --help and --version answer without a display, before Qt is set up.
bool AnswerInfoOption(int argc, char** argv, int& exitCode)
{
    // Looks at each position in turn, so --help is answered even where it stands as the value of
    // --config, and the leftmost match decides between help and version. exitCode is written only
    // when the result is true.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s\n%s", kUsage, kHelp);
            exitCode = 0;
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tovak-manager %s\n", tzm::kAppVersion);
            exitCode = 0;
            return true;
        }
    }
    return false;
}

// Needs a living QApplication for the message box. The text goes to standard error first, so it is
// already there while exec() waits for the user to close the box.
void ReportFatal(const QString& message)
{
    std::fprintf(stderr, "tovak-manager: %s\n", message.toLocal8Bit().constData());
    QMessageBox box(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok);
    box.exec();
}

int Run(QApplication& app, const tzm::Endpoints& endpoints)
{
    // The order of these locals is also their lifetime: they are destroyed in reverse, so state
    // outlives the forms that were given it, and form1 outlives the forms and the dialog that were
    // given its address.
    tzm::AppState state;
    tzm::TForm1 form1(state, endpoints);
    tzm::TForm2 form2(state, &form1);
    tzm::TForm3 form3(endpoints, &form1);
    tzm::TForm4 form4(state, &form1);
    tzm::TForm5 form5(form1);
    tzm::TForm6 form6(endpoints, &form1);
    tzm::TForm7 form7(state, endpoints, &form1);
    // Takes the addresses of the seven forms, so it has to follow the last of their constructors.
    tzm::ConnectForms({&form1, &form2, &form3, &form4, &form5, &form6, &form7});
    tzm::SnipeNotifier notifier(form1, QDBusConnection::sessionBus());
    tzm::history::HistorySettingsDialog historySettings(&form1);
    QObject::connect(form1.Settings1->addAction(QStringLiteral("&History")), &QAction::triggered,
                     &historySettings, &tzm::history::HistorySettingsDialog::ShowNonModal);
    form1.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    tzm::ProtectProcessMemory();
    int infoExit = 0;
    if (AnswerInfoOption(argc, argv, infoExit))
        return infoExit;
    QApplication app(argc, argv);
    tzm::SetUpAppIdentity(app);
    QApplication::setQuitOnLastWindowClosed(true);

    // The options are --config FILE and --xdg-data (Qt's own were taken out of argv above).
    tzm::Endpoints endpoints;
    bool dataFolder = false;
    for (int i = 1; i < argc; ++i) {
        // As the last argument, "--config" has no FILE after it, fails this test and ends in the
        // unknown-option branch with exit code 2. When it is given twice, the later file replaces
        // the whole set of endpoints.
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
            const tzm::EndpointsLoad load = tzm::LoadEndpoints(argv[++i]);
            if (!load.endpoints) {
                std::fprintf(stderr, "tovak-manager: %s\n", load.error.c_str());
                return kExitUsage;
            }
            endpoints = *load.endpoints;
        } else if (std::strcmp(argv[i], "--xdg-data") == 0) {
            dataFolder = true;
        } else {
            std::fprintf(stderr, "tovak-manager: unknown option %s\n%s\n", argv[i], kUsage);
            return kExitUsage;
        }
    }
    // After --config, whose FILE is named relative to where the program was started.
    if (dataFolder) {
        // An empty text means success. Otherwise the text is shown and the program ends with 1
        // before a form exists.
        const std::string failure = tzm::EnterUserDataFolder();
        if (!failure.empty()) {
            ReportFatal(QString::fromStdString(failure));
            return kExitFatal;
        }
    }

    // app is declared outside the try block, so it still exists when a handler opens the message
    // box, while unwinding has already destroyed the forms.
    try {
        return Run(app, endpoints);
    } catch (const std::exception& e) {
        ReportFatal(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ReportFatal(QString());
    }
    return kExitFatal;
}

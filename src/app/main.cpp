#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "service/AppState.h"
#include "app/Forms.h"
#include "app/Unit1.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit6.h"
#include "platform/Endpoints.h"
#include "prices/Unit5.h"
#include "service/Unit2.h"
#include "snipes/Unit4.h"
#include "upload/Unit7.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFatal = 1;

void ReportFatal(const QString& message)
{
    std::fprintf(stderr, "tovak-manager: %s\n", message.toLocal8Bit().constData());
    QMessageBox box(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok);
    box.exec();
}

int Run(QApplication& app, const tzm::Endpoints& endpoints)
{
    tzm::AppState state;
    tzm::TForm1 form1(state, endpoints);
    tzm::TForm2 form2(state, &form1);
    tzm::TForm3 form3(endpoints, &form1);
    tzm::TForm4 form4(state, &form1);
    tzm::TForm5 form5(form1);
    tzm::TForm6 form6(endpoints, &form1);
    tzm::TForm7 form7(state, endpoints, &form1);
    tzm::ConnectForms({&form1, &form2, &form3, &form4, &form5, &form6, &form7});
    form1.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString());
    QApplication::setQuitOnLastWindowClosed(true);
    // The windows are laid out for Tahoma 8 pt; where it is missing, a condensed face keeps the
    // labels inside their places.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Arial")});

    // The only option is --config FILE (Qt's own options were taken out of argv above).
    tzm::Endpoints endpoints;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
            const tzm::EndpointsLoad load = tzm::LoadEndpoints(argv[++i]);
            if (!load.endpoints) {
                std::fprintf(stderr, "tovak-manager: %s\n", load.error.c_str());
                return kExitUsage;
            }
            endpoints = *load.endpoints;
        } else {
            std::fprintf(stderr, "tovak-manager: unknown option %s\nusage: tovak-manager [--config FILE]\n",
                         argv[i]);
            return kExitUsage;
        }
    }

    try {
        return Run(app, endpoints);
    } catch (const std::exception& e) {
        ReportFatal(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ReportFatal(QString());
    }
    return kExitFatal;
}

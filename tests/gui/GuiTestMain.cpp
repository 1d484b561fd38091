#include <QApplication>
#include <gtest/gtest.h>

#include "desktop/AppIdentity.h"

// Widget tests need one QApplication for the whole run; ctest sets the offscreen platform with
// a 1280 x 900 screen, and so does a run by hand.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", TZM_OFFSCREEN_PLATFORM);
    QApplication app(argc, argv);
    // The icon and the fonts the program sets up for itself.
    tzm::SetUpAppIdentity(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#pragma once

#include <QIcon>

#include <string>

class QApplication;

namespace tzm
{

// The name of the desktop entry, the icon and the AppStream file: one id for all three.
inline constexpr const char* kAppId = TZM_APP_ID;
inline constexpr const char* kAppVersion = TZM_VERSION;
// The program's name, which is also its windows' class (WM_CLASS on X11): the desktop entry's
// StartupWMClass names it, so that a dock joins the running window to its launcher.
inline constexpr const char* kProgramName = "tovak-manager";

// The program's icon in every size it is drawn in (16 to 256 pixels).
QIcon AppIcon();

// Gives every window the program's icon, names the program, ties the windows to the desktop
// entry, and picks the face that stands in for Tahoma, which the windows are laid out for.
void SetUpAppIdentity(QApplication& app);

// Makes the program's own folder in the user's data home (UserDataFolder; private to the user)
// and makes it the working directory, where the program keeps tovak.ini and finds its logo.
// Empty on success, otherwise what failed.
std::string EnterUserDataFolder();

} // namespace tzm

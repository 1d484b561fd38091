#pragma once

#include <optional>
#include <string>

namespace tzm
{

class AppState;
struct CredentialsLoad;

// The status bar while the keyring is asked for the remembered login (it may prompt for its
// unlock): at start-up, and at OK with "Remember my login" ticked.
inline constexpr const char* kKeyringWaitAtStart =
    "Opening the remembered login: waiting for the keyring...";
inline constexpr const char* kKeyringWaitAtOk = "Remembering the login: waiting for the keyring...";

// The remembered login as the credentials dialog shows it: decoded 8-bit text, as typed.
struct StartupLogin {
    std::string userName;
    std::string password;
    // Not empty when the remembered password could not be opened: why. Nothing was put to use
    // then, and the dialog must ask.
    std::string notOpenedReason;
};

// Loads tovak.ini at the first show and puts its pair to use. Nothing when the file cannot be
// opened or lacks a value (the dialog then asks); a login with a notOpenedReason when the
// password line could not be opened.
// Blocking: never on the GUI thread once the window shows (the keyring may prompt).
std::optional<StartupLogin> LoadStartupLogin(AppState& state);
// The same over a file already read (LoadCredentialsFile, on a CredentialsWorker); GUI thread.
std::optional<StartupLogin> ApplyStartupLogin(AppState& state, const CredentialsLoad& load);

} // namespace tzm

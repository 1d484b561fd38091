#pragma once

#include <optional>
#include <string>

namespace tzm
{

class AppState;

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
std::optional<StartupLogin> LoadStartupLogin(AppState& state);

} // namespace tzm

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
};

// Loads tovak.ini at the first show and puts its pair to use. Nothing when the file cannot be
// opened or lacks a value (the dialog then asks).
std::optional<StartupLogin> LoadStartupLogin(AppState& state);

} // namespace tzm

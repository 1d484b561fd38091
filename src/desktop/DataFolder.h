#pragma once

#include <string>
#include <string_view>

namespace tzm
{

// The program's own folder in the user's data home: $XDG_DATA_HOME/tovak-manager, or
// HOME/.local/share/tovak-manager when XDG_DATA_HOME is unset or not an absolute path (the XDG
// base directory rule). Empty when neither gives an absolute path.
std::string UserDataFolder(std::string_view xdgDataHome, std::string_view home);

} // namespace tzm

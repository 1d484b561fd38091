#include "desktop/DataFolder.h"

namespace tzm
{

std::string UserDataFolder(std::string_view xdgDataHome, std::string_view home)
{
    std::string base;
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/')
        base = xdgDataHome;
    else if (!home.empty() && home.front() == '/')
        base = std::string(home) + "/.local/share";
    else
        return {};
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/tovak-manager";
}

} // namespace tzm

/*
 * Picks the folder from the two strings alone, without touching the disk: the first base that
 * starts with a slash wins, otherwise the result is empty.
 */
#include "desktop/DataFolder.h"

namespace tzm
{

std::string UserDataFolder(std::string_view xdgDataHome, std::string_view home)
{
    auto withoutTrailingSlashes = [](std::string_view path) {
        // A base of "/" becomes empty here, so the result still starts with one slash.
        while (!path.empty() && path.back() == '/')
            path.remove_suffix(1);
        return std::string(path);
    };
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/')
        return withoutTrailingSlashes(xdgDataHome) + "/tovak-manager";
    if (!home.empty() && home.front() == '/')
        return withoutTrailingSlashes(home) + "/.local/share/tovak-manager";
    return {};
}

} // namespace tzm

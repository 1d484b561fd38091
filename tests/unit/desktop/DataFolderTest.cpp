/*
 * Checks the choice of the data folder through one table: an absolute XDG_DATA_HOME wins,
 * otherwise .local/share under an absolute HOME is used, and with neither the result is empty.
 * Both values are passed as arguments, so the test sets no environment variables.
 */
#include <gtest/gtest.h>

#include <string>

#include "desktop/DataFolder.h"

namespace
{

struct FolderCase {
    const char* xdgDataHome;
    const char* home;
    const char* expected;
};

class DataFolders : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P(DataFolders, FollowTheXdgRule)
{
    const FolderCase& c = GetParam();
    EXPECT_EQ(tzm::UserDataFolder(c.xdgDataHome, c.home), c.expected)
        << "XDG_DATA_HOME=" << c.xdgDataHome << " HOME=" << c.home;
}

// A trailing slash must not be doubled: "/data/" gives "/data/tovak-manager", and "/" gives
// "/tovak-manager".
INSTANTIATE_TEST_SUITE_P(
    Table, DataFolders,
    ::testing::Values(FolderCase{"/data", "/home/u", "/data/tovak-manager"},
                      FolderCase{"/data/", "/home/u", "/data/tovak-manager"},
                      FolderCase{"", "/home/u", "/home/u/.local/share/tovak-manager"},
                      FolderCase{"", "/home/u/", "/home/u/.local/share/tovak-manager"},
                      // A relative XDG_DATA_HOME is to be ignored.
                      FolderCase{"data", "/home/u", "/home/u/.local/share/tovak-manager"},
                      FolderCase{"/", "/home/u", "/tovak-manager"}, FolderCase{"", "relative", ""},
                      FolderCase{"x", "", ""}));

} // namespace

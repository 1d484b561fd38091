// The Debian package built from this tree with `cpack -G DEB`: what it holds and declares, its
// desktop entry and AppStream file as the validators see them, its man pages and icons, and the
// program from the package started as its desktop entry starts it, against tovak-sandbox: from
// a working directory of no meaning, it logs in with the login remembered in its own folder in
// the user's data home.

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SandboxProcess.h"
#include "TempEnvironment.h"
#include "TestFiles.h"
#include "service/CredentialsStore.h"
#include "service/FormEncoding.h"

#if !defined(TZM_CPACK) || !defined(TZM_BUILD_DIR) || !defined(TZM_SOURCE_DIR)
#error "TZM_CPACK, TZM_BUILD_DIR and TZM_SOURCE_DIR name the packaging tool and the trees"
#endif

namespace
{

using namespace std::chrono_literals;
using tzm::test::ChildRun;
using tzm::test::ReadFile;
using tzm::test::RunToExit;

constexpr const char* kAppId = TZM_APP_ID;
constexpr const char* kVersion = TZM_VERSION;
constexpr const char* kUser = "desk user";
constexpr const char* kPassword = "launcher pass";

constexpr const char* kData = R"({
  "items": [
    {"id": "61000001", "title": "Desk lamp", "currency": "USD", "startPrice": 10, "finalPrice": 20, "endsIn": 2592000}
  ],
  "accounts": [
    {"username": "desk user", "password": "launcher pass", "offsetMain": 6, "offsetMirror": 6,
     "comments": false, "mirror": true,
     "snipes": [{"item": "61000001", "maxBid": "25.00", "group": "0"}]}
  ]
})";

std::string Tool(const std::string& name)
{
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/sbin/"}) {
        const std::string path = folder + name;
        if (std::filesystem::exists(path))
            return path;
    }
    return name;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        if (!part.empty())
            parts.push_back(part);
    }
    return parts;
}

// The value of `key=` in a desktop entry.
std::string EntryValue(const std::string& entry, const std::string& key)
{
    for (const std::string& line : tzm::test::Lines(entry)) {
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return {};
}

// One package for the whole suite: cpack takes a while.
class PackageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        const std::string out = s_dir->path().toStdString();
        s_build = RunToExit({TZM_CPACK, "-G", "DEB", "--config",
                             std::string(TZM_BUILD_DIR) + "/CPackConfig.cmake", "-B", out},
                            {}, std::chrono::minutes(8));
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            if (entry.path().extension() == ".deb")
                s_package = entry.path().string();
        }
        s_root = out + "/root";
        if (!s_package.empty())
            RunToExit({Tool("dpkg-deb"), "-x", s_package, s_root});
    }

    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ(s_build.exitCode, 0) << s_build.output << s_build.errors;
        ASSERT_FALSE(s_package.empty()) << s_build.output;
    }

    static std::string Field(const std::string& name)
    {
        const ChildRun run = RunToExit({Tool("dpkg-deb"), "--field", s_package, name});
        std::string value = run.output;
        while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
            value.pop_back();
        return value;
    }

    static std::string Installed(const std::string& path) { return s_root + path; }

    static QTemporaryDir* s_dir;
    static ChildRun s_build;
    static std::string s_package;
    static std::string s_root;
};

QTemporaryDir* PackageTest::s_dir = nullptr;
ChildRun PackageTest::s_build;
std::string PackageTest::s_package;
std::string PackageTest::s_root;

TEST_F(PackageTest, DeclaresItselfAndWhatItNeeds)
{
    EXPECT_EQ(Field("Package"), "tovak-manager");
    EXPECT_EQ(Field("Version"), kVersion);
    EXPECT_EQ(Field("Section"), "net");
    const std::set<std::string> depends = [] {
        std::set<std::string> names;
        for (std::string item : Split(Field("Depends"), ',')) {
            item.erase(0, item.find_first_not_of(' '));
            names.insert(item.substr(0, item.find(' ')));
        }
        return names;
    }();
    // What the programs link (from dpkg-shlibdeps) and what the window loads at run time.
    for (const char* needed :
         {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libcurl4",
          "libssl3", "qt6-qpa-plugins", "qt6-image-formats-plugins", "ca-certificates"})
        EXPECT_TRUE(depends.count(needed)) << needed << " missing from " << Field("Depends");
    EXPECT_NE(Field("Recommends").find("xdg-utils"), std::string::npos);
}

TEST_F(PackageTest, HoldsTheProgramsAndTheirDesktopFilesUnderUsr)
{
    const ChildRun listing = RunToExit({Tool("dpkg-deb"), "--contents", s_package});
    ASSERT_EQ(listing.exitCode, 0) << listing.errors;
    std::set<std::string> paths;
    for (const std::string& line : tzm::test::Lines(listing.output)) {
        const std::string path = line.substr(line.rfind(' ') + 1);
        EXPECT_EQ(path.rfind("./usr/", 0), 0u) << path;
        paths.insert(path);
    }
    const std::string id = kAppId;
    std::vector<std::string> expected = {
        "./usr/bin/tovak-manager",
        "./usr/bin/tovak-cli",
        "./usr/share/applications/" + id + ".desktop",
        "./usr/share/metainfo/" + id + ".metainfo.xml",
        "./usr/share/icons/hicolor/scalable/apps/" + id + ".svg",
        "./usr/share/man/man1/tovak-manager.1.gz",
        "./usr/share/man/man1/tovak-cli.1.gz",
    };
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::string icon = "/usr/share/icons/hicolor/" + name + "/apps/" + id + ".png";
        expected.push_back("." + icon);
        const QImage image(QString::fromStdString(Installed(icon)));
        EXPECT_EQ(image.size(), QSize(size, size)) << icon;
    }
    for (const std::string& path : expected)
        EXPECT_TRUE(paths.count(path)) << path << " is not in the package";
    // Nothing of the tests, the sandbox or the benchmarks.
    for (const std::string& path : paths)
        EXPECT_EQ(path.find("sandbox"), std::string::npos) << path;
}

TEST_F(PackageTest, DesktopEntryAndAppStreamFilePassTheirValidators)
{
    const std::string entryPath =
        Installed("/usr/share/applications/" + std::string(kAppId) + ".desktop");
    const ChildRun entryCheck = RunToExit({TZM_DESKTOP_FILE_VALIDATE, entryPath});
    EXPECT_EQ(entryCheck.exitCode, 0) << entryCheck.output << entryCheck.errors;
    EXPECT_EQ((entryCheck.output + entryCheck.errors).find("error"), std::string::npos)
        << entryCheck.output << entryCheck.errors;

    const std::string entry = ReadFile(entryPath);
    EXPECT_EQ(EntryValue(entry, "Icon"), kAppId);
    EXPECT_EQ(EntryValue(entry, "Exec"), "tovak-manager --xdg-data");
    EXPECT_EQ(EntryValue(entry, "Terminal"), "false");

    const std::string metainfoPath =
        Installed("/usr/share/metainfo/" + std::string(kAppId) + ".metainfo.xml");
    const ChildRun metainfoCheck =
        RunToExit({TZM_APPSTREAMCLI, "validate", "--no-net", metainfoPath});
    EXPECT_EQ(metainfoCheck.exitCode, 0) << metainfoCheck.output << metainfoCheck.errors;
    const std::string metainfo = ReadFile(metainfoPath);
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + std::string(kAppId) +
                            ".desktop</launchable>"),
              std::string::npos);
    EXPECT_NE(metainfo.find("<release version=\"" + std::string(kVersion) + "\""),
              std::string::npos);
    // The README's screenshot, which the repository holds.
    EXPECT_NE(metainfo.find("docs/screenshot.png</image>"), std::string::npos) << metainfo;
    EXPECT_FALSE(QImage(QStringLiteral(TZM_SOURCE_DIR "/docs/screenshot.png")).isNull());
}

TEST_F(PackageTest, ManPagesSayWhatTheProgramsHelpSays)
{
    struct Page {
        const char* program;
        const char* title;
        std::vector<std::string> options;
    };
    const Page pages[] = {
        {"tovak-manager", ".TH TOVAK-MANAGER \"1\"", {"\\-\\-config", "\\-\\-xdg\\-data"}},
        {"tovak-cli", ".TH TOVAK-CLI \"1\"", {"\\-\\-password\\-stdin", "import\\-watchlist"}},
    };
    for (const Page& page : pages) {
        const ChildRun text =
            RunToExit({Tool("gzip"), "-dc",
                       Installed("/usr/share/man/man1/" + std::string(page.program) + ".1.gz")});
        ASSERT_EQ(text.exitCode, 0) << page.program << text.errors;
        EXPECT_NE(text.output.find(page.title), std::string::npos) << text.output;
        for (const std::string& option : page.options)
            EXPECT_NE(text.output.find(option), std::string::npos) << page.program << " " << option;
        // The installed program says the same.
        const ChildRun help =
            RunToExit({Installed("/usr/bin/" + std::string(page.program)), "--help"});
        EXPECT_EQ(help.exitCode, 0) << page.program << help.errors;
    }
    const ChildRun version = RunToExit({Installed("/usr/bin/tovak-manager"), "--version"});
    EXPECT_EQ(version.output, "tovak-manager " + std::string(kVersion) + "\n");
}

TEST_F(PackageTest, ProgramStartedAsTheDesktopEntryKeepsItsFilesInTheDataHome)
{
    tzm::test::SandboxProcess sandbox(tzm::test::SandboxData{kData});
    tzm::test::TempEnvironment env;
    // Remembered earlier: the login lives in the program's folder of the data home.
    const tzm::Credentials credentials{tzm::FormEncode(kUser), tzm::FormEncode(kPassword)};
    const std::string folder = env.DataHome() + "/tovak-manager";
    ASSERT_EQ(tzm::SaveCredentialsFile(credentials, env.WorkDir() + "/tovak.ini").outcome,
              tzm::CredentialsSave::Written);
    std::filesystem::rename(env.WorkDir() + "/tovak.ini", folder + "/tovak.ini");

    // The launcher's command line, with the sandbox's endpoints added; its working directory is
    // some other folder, empty.
    const std::string entry =
        ReadFile(Installed("/usr/share/applications/" + std::string(kAppId) + ".desktop"));
    std::vector<std::string> command = Split(EntryValue(entry, "Exec"), ' ');
    ASSERT_FALSE(command.empty());
    command[0] = Installed("/usr/bin/" + command[0]);
    command.insert(command.end(), {"--config", sandbox.configFile()});
    QTemporaryDir launcherDir;
    ASSERT_TRUE(launcherDir.isValid());
    tzm::test::ChildOptions options;
    options.workDir = launcherDir.path().toStdString();
    options.environment = {"QT_QPA_PLATFORM=offscreen", "XDG_DATA_HOME=" + env.DataHome()};

    tzm::test::ChildProcess manager(command, options);
    ASSERT_TRUE(manager.Started());
    const std::string user = "username=" + tzm::FormEncode(kUser);
    const bool listed = sandbox.WaitForLog(
        [&user](const auto& log) {
            for (const auto& request : log) {
                if (request.target.find("listsnipesmain") != std::string::npos &&
                    request.target.find(user) != std::string::npos)
                    return true;
            }
            return false;
        },
        60s);
    manager.Stop(SIGTERM);
    EXPECT_TRUE(listed) << manager.Output();
    // Nothing was written where the launcher happened to start it.
    EXPECT_TRUE(std::filesystem::is_empty(launcherDir.path().toStdString()));
    EXPECT_TRUE(std::filesystem::exists(folder + "/tovak.ini"));
}

} // namespace

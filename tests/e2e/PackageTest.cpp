// The Debian package built from this tree with `cpack -G DEB`: what it holds and declares, its
// desktop entry and AppStream file as the validators see them, its copyright and changelog, what
// lintian finds, its man pages and icons, and the program from the package started as its
// desktop entry starts it, against tovak-sandbox: from a working directory of no meaning, it
// logs in with the login remembered in its own folder in the user's data home; on an X server
// its window's class is the one the desktop entry names.

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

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
constexpr const char* kDebianVersion = TZM_DEBIAN_VERSION;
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
    EXPECT_EQ(Field("Version"), kDebianVersion);
    EXPECT_EQ(std::string(kDebianVersion).rfind(std::string(kVersion) + "-", 0), 0u)
        << "the program's version with the package's revision";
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
        "./usr/share/doc/tovak-manager/copyright",
        "./usr/share/doc/tovak-manager/changelog.Debian.gz",
        "./usr/share/lintian/overrides/tovak-manager",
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
    // The desktop's notification settings list the program by this key.
    EXPECT_EQ(EntryValue(entry, "X-GNOME-UsesNotifications"), "true");

    // Infos ("I:") and pedantic hints ("P:") are allowed; warnings and errors are not.
    const std::string metainfoPath =
        Installed("/usr/share/metainfo/" + std::string(kAppId) + ".metainfo.xml");
    const ChildRun metainfoCheck =
        RunToExit({TZM_APPSTREAMCLI, "validate", "--pedantic", "--no-net", metainfoPath});
    EXPECT_EQ(metainfoCheck.exitCode, 0) << metainfoCheck.output << metainfoCheck.errors;
    for (const std::string& line : tzm::test::Lines(metainfoCheck.output + metainfoCheck.errors))
        EXPECT_TRUE(line.rfind("W:", 0) != 0 && line.rfind("E:", 0) != 0) << line;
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

// The paragraphs of a Debian control-style file (the copyright file), each as its lines.
std::vector<std::vector<std::string>> Paragraphs(const std::string& text)
{
    std::vector<std::vector<std::string>> paragraphs(1);
    for (const std::string& line : tzm::test::Lines(text + "\n")) {
        if (line.empty()) {
            if (!paragraphs.back().empty())
                paragraphs.emplace_back();
        } else {
            paragraphs.back().push_back(line);
        }
    }
    if (paragraphs.back().empty())
        paragraphs.pop_back();
    return paragraphs;
}

// The value of a field of one paragraph, without its continuation lines.
std::string FieldOf(const std::vector<std::string>& paragraph, const std::string& name)
{
    for (const std::string& line : paragraph) {
        if (line.rfind(name + ": ", 0) == 0)
            return line.substr(name.size() + 2);
    }
    return {};
}

TEST_F(PackageTest, StatesItsLicenceInTheTreeTheAppStreamFileAndTheCopyrightFile)
{
    // The whole GNU GPL version 3 at the root of the tree, as Debian ships it.
    const std::string licence = ReadFile(TZM_SOURCE_DIR "/LICENSE");
    EXPECT_EQ(licence.rfind("                    GNU GENERAL PUBLIC LICENSE\n"
                            "                       Version 3, 29 June 2007\n",
                            0),
              0u)
        << licence.substr(0, 200);
    // base-files holds it on every Debian system.
    EXPECT_EQ(licence, ReadFile("/usr/share/common-licenses/GPL-3"));

    const std::string metainfo =
        ReadFile(Installed("/usr/share/metainfo/" + std::string(kAppId) + ".metainfo.xml"));
    EXPECT_NE(metainfo.find("<project_license>GPL-3.0-or-later</project_license>"),
              std::string::npos);

    // The copyright file in Debian's machine-readable format: the header, then paragraphs of
    // files with their licence, each licence named there spelt out in a paragraph of its own.
    const std::string copyright = ReadFile(Installed("/usr/share/doc/tovak-manager/copyright"));
    const auto paragraphs = Paragraphs(copyright);
    ASSERT_GE(paragraphs.size(), 3u) << copyright;
    EXPECT_EQ(FieldOf(paragraphs[0], "Format"),
              "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    EXPECT_EQ(FieldOf(paragraphs[0], "Upstream-Name"), "tovak-manager");
    std::set<std::string> named;
    std::set<std::string> spelt;
    std::string licenceOfAll;
    for (std::size_t i = 1; i < paragraphs.size(); ++i) {
        const std::string files = FieldOf(paragraphs[i], "Files");
        const std::string name = FieldOf(paragraphs[i], "License");
        EXPECT_FALSE(name.empty()) << "paragraph " << i;
        if (files.empty()) {
            spelt.insert(name);
            continue;
        }
        EXPECT_FALSE(FieldOf(paragraphs[i], "Copyright").empty()) << files;
        named.insert(name);
        if (files == "*")
            licenceOfAll = name;
    }
    EXPECT_EQ(licenceOfAll, "GPL-3+");
    for (const std::string& name : named)
        EXPECT_TRUE(spelt.count(name)) << name << " is named but not spelt out";
    EXPECT_NE(copyright.find("either version 3\n of the License, or (at your option) any later "
                             "version."),
              std::string::npos);
    EXPECT_NE(copyright.find("\"/usr/share/common-licenses/GPL-3\""), std::string::npos);
}

TEST_F(PackageTest, ItsChangelogNamesThisVersionAndItsMaintainer)
{
    const std::string doc = Installed("/usr/share/doc/tovak-manager/");
    const ChildRun text = RunToExit({Tool("gzip"), "-dc", doc + "changelog.Debian.gz"});
    ASSERT_EQ(text.exitCode, 0) << text.errors;
    // Compressed without a name or time stamp (gzip -n), so that a rebuild gives the same bytes.
    const std::string gz = ReadFile(doc + "changelog.Debian.gz");
    ASSERT_GE(gz.size(), 10u);
    EXPECT_EQ(gz[3] & 0x08, 0) << "a file name is stored";
    EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << "a time stamp is stored";

    const std::string plain = s_dir->path().toStdString() + "/changelog";
    {
        std::FILE* file = std::fopen(plain.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.output.data(), 1, text.output.size(), file);
        std::fclose(file);
    }
    // dpkg's own reader of changelogs.
    const auto parsed = [&plain](const char* field) {
        const ChildRun run = RunToExit({TZM_DPKG_PARSECHANGELOG, "-l", plain, "-S", field});
        std::string value = run.output;
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    };
    EXPECT_EQ(parsed("Source"), "tovak-manager");
    EXPECT_EQ(parsed("Version"), kDebianVersion);
    EXPECT_EQ(parsed("Maintainer"), Field("Maintainer"));
    EXPECT_FALSE(parsed("Date").empty());
    EXPECT_FALSE(parsed("Changes").empty());
}

// lintian takes 7 to 12 s on this package (`time lintian tovak-manager_2.0.1-1_amd64.deb`,
// with the machine's two cores idle or busy).
TEST_F(PackageTest, LintianFindsNoErrors)
{
    const ChildRun run = RunToExit({TZM_LINTIAN, s_package}, {}, std::chrono::minutes(5));
    ASSERT_NE(run.exitCode, -1) << run.errors;
    for (const std::string& line : tzm::test::Lines(run.output + run.errors))
        EXPECT_NE(line.rfind("E:", 0), 0u) << line;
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

// An Xvfb of the test's own. Its display is chosen through the lock files that xvfb-run and
// other X servers honour (Xvfb's -displayfd writes none, so another server on the machine could
// take the same display); a number taken meanwhile makes Xvfb end, and the next is tried.
class XServer
{
public:
    XServer()
    {
        const int first = 200 + static_cast<int>(getpid() % 100);
        for (int number = first; number < first + 20 && m_display.empty(); ++number) {
            const std::string display = ":" + std::to_string(number);
            if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
                continue;
            m_server = std::make_unique<tzm::test::ChildProcess>(std::vector<std::string>{
                TZM_XVFB, display, "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (std::chrono::steady_clock::now() < deadline) {
                if (RunToExit({TZM_XPROP, "-display", display, "-root", "WM_NAME"}).exitCode == 0) {
                    m_display = display;
                    break;
                }
                if (m_server->Output().find("already active") != std::string::npos)
                    break;
                std::this_thread::sleep_for(50ms);
            }
            if (m_display.empty())
                m_output += m_server->Output();
        }
    }

    // Empty when no server could be started.
    const std::string& Display() const { return m_display; }
    std::string Output() const { return m_output; }

private:
    std::unique_ptr<tzm::test::ChildProcess> m_server;
    std::string m_display;
    std::string m_output;
};

// A dock joins a running window to its launcher by the window's class (WM_CLASS on X11): the
// installed program's main window on an X server of its own, as xprop reads it.
TEST_F(PackageTest, WindowClassIsTheOneTheDesktopEntryNames)
{
    const std::string entry =
        ReadFile(Installed("/usr/share/applications/" + std::string(kAppId) + ".desktop"));
    const std::string startupClass = EntryValue(entry, "StartupWMClass");
    ASSERT_FALSE(startupClass.empty());

    tzm::test::SandboxProcess sandbox(tzm::test::SandboxData{kData});
    tzm::test::TempEnvironment env;
    XServer server;
    const std::string display = server.Display();
    ASSERT_FALSE(display.empty()) << server.Output();

    tzm::test::ChildOptions options;
    options.environment = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display,
                           "XDG_DATA_HOME=" + env.DataHome()};
    tzm::test::ChildProcess manager(
        {Installed("/usr/bin/tovak-manager"), "--xdg-data", "--config", sandbox.configFile()},
        options);
    ASSERT_TRUE(manager.Started());
    ChildRun property;
    const auto windowDeadline = std::chrono::steady_clock::now() + 60s;
    do {
        property = RunToExit(
            {TZM_XPROP, "-display", display, "-name", "Tovak Zeradad Manager", "WM_CLASS"});
        if (property.exitCode == 0 && property.output.find("WM_CLASS(") != std::string::npos)
            break;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < windowDeadline);
    manager.Stop(SIGTERM);

    // WM_CLASS(STRING) = "instance", "class"
    std::vector<std::string> names;
    for (std::size_t open = property.output.find('"'); open != std::string::npos;) {
        const std::size_t close = property.output.find('"', open + 1);
        if (close == std::string::npos)
            break;
        names.push_back(property.output.substr(open + 1, close - open - 1));
        open = property.output.find('"', close + 1);
    }
    ASSERT_EQ(names.size(), 2u) << property.output << property.errors << manager.Output();
    // Docks match either of the two, depending on the desktop.
    EXPECT_EQ(names[1], startupClass) << "the class";
    EXPECT_EQ(names[0], startupClass) << "the instance";
}

} // namespace

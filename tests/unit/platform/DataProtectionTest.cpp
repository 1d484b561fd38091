/*
 * Checks how secrets are sealed into text tokens and opened again with a key kept in a file in the
 * user's data folder. The fixture gives each of its tests an empty temporary data home and a
 * session bus address where nothing listens, so the first Protect() makes the key file and later
 * calls read it from disk. Tests then damage, move or remove that file between calls and look at
 * the token, the reported problem and the file itself. NoteKeyFileUse() is driven through a list
 * of users kept beside the key, and SealToken() and OpenToken() are tried directly with keys made
 * in memory.
 */
#include "platform/DataProtection.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tzm
{
namespace
{

namespace fs = std::filesystem;
using test::ReadFile;

// mkdtemp() overwrites the six X's in place, so the pattern has to be a writable string of our
// own. A failure gives an empty string, which SetUp() turns into a failed test.
std::string MakeTempDir()
{
    std::string pattern = (fs::temp_directory_path() / "tzm-dp-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

// Gives the permission bits alone. The value for a failed stat(), 0xFFFF, lies above the largest
// possible result, 07777, so a missing file cannot compare equal to an expected mode.
unsigned Mode(const std::string& path)
{
    struct stat info {
    };
    if (stat(path.c_str(), &info) != 0)
        return 0xFFFF;
    // st_mode also holds the file type: a private regular file reads 0100600 and comes out as
    // 0600.
    return info.st_mode & 07777;
}

// Restores an environment variable when the test ends.
class EnvGuard
{
public:
    // Keeps the name as a bare pointer, so the text must outlive the guard; the fixture passes
    // literals.
    explicit EnvGuard(const char* name) : m_name(name)
    {
        if (const char* value = std::getenv(name)) {
            m_had = true;
            // The value is copied because a later setenv() may invalidate what getenv() returned.
            m_value = value;
        }
    }
    // m_had tells a variable that was unset from one that was set to an empty value; the first is
    // removed again rather than left empty.
    ~EnvGuard()
    {
        if (m_had)
            setenv(m_name, m_value.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_value;
};

// The guards are members, so they save the environment before SetUp() changes it and put it back
// after TearDown() has removed the folder.
class DataProtectionTest : public ::testing::Test
{
protected:
    // The data home is only named here, not created: making it, with private modes, is part of
    // what the tests check.
    void SetUp() override
    {
        m_root = MakeTempDir();
        // A fatal failure here keeps the test body from running; with an empty root the paths
        // would start at the file system's root.
        ASSERT_FALSE(m_root.empty());
        m_dataHome = m_root + "/data";
        UseDataHome(m_dataHome);
        // No session bus, so no keyring: these are the key file's tests.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_root + "/no-bus").c_str(), 1);
    }
    void TearDown() override
    {
        // The error_code overloads keep a failed cleanup from throwing. The owner's rights are
        // added first, since a folder without them could not be emptied.
        std::error_code ignored;
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_root, ignored);
    }
    // Tests call this halfway through to switch folders, and rely on the next Protect() or
    // Unprotect() reading the variable anew.
    void UseDataHome(const std::string& dir) { setenv("XDG_DATA_HOME", dir.c_str(), 1); }
    // Built from m_dataHome, not from the environment: after UseDataHome() with another folder it
    // still names the first one.
    std::string KeyDir() const { return m_dataHome + "/tovak-manager"; }
    std::string KeyFile() const { return KeyDir() + "/key"; }

    EnvGuard m_xdg{"XDG_DATA_HOME"};
    EnvGuard m_home{"HOME"};
    EnvGuard m_bus{"DBUS_SESSION_BUS_ADDRESS"};
    std::string m_root;
    std::string m_dataHome;
};

TEST_F(DataProtectionTest, RoundTripsSecretsOfEveryShape)
{
    // The binary secret is built with its length, 6, because it starts with a NUL that would
    // otherwise end it at once.
    const std::vector<std::string> secrets = {
        "s3cret+pass",          "", "%40%2B%25+a", std::string("\x00\xff\x80 \n\t", 6),
        std::string(1023, 'x'),
    };
    for (const std::string& secret : secrets) {
        const auto token = Protect(secret).token;
        ASSERT_TRUE(token.has_value()) << secret.size();
        const auto back = Unprotect(*token).Secret();
        ASSERT_TRUE(back.has_value()) << secret.size();
        EXPECT_EQ(*back, secret);
    }
}

TEST_F(DataProtectionTest, TokenIsOneWordWithPrefix)
{
    // The secret has 22 characters, so the sealed data is 50 bytes. That makes (200 + 2) / 3 = 67
    // characters, and 70 with the prefix.
    const auto token = Protect("a password with spaces").token;
    ASSERT_TRUE(token.has_value());
    // A search that may start no later than position 0 can only match at the front, so this means
    // "starts with".
    EXPECT_EQ(token->rfind("v1.", 0), 0u);
    for (char c : token->substr(3)) {
        // The cast matters: isalnum() is undefined for a negative char.
        const bool base64url = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        EXPECT_TRUE(base64url) << "unexpected character " << int(c);
    }
    // nonce (12) + secret (22) + tag (16) bytes in base64url without padding
    EXPECT_EQ(token->size(), 3u + (50 * 4 + 2) / 3);
}

// Equal tokens here would mean that one nonce had been used twice under the same key.
TEST_F(DataProtectionTest, SameSecretGivesFreshTokens)
{
    const auto first = Protect("same").token;
    const auto second = Protect("same").token;
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
}

TEST_F(DataProtectionTest, KeyCreatedPrivateOnFirstUse)
{
    EXPECT_FALSE(fs::exists(KeyFile()));
    EXPECT_FALSE(Unprotect("v1.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA").Secret().has_value());
    EXPECT_FALSE(fs::exists(KeyFile())) << "opening a token must not make a key";

    ASSERT_TRUE(Protect("x").token.has_value());
    EXPECT_EQ(Mode(m_dataHome), 0700u);
    EXPECT_EQ(Mode(KeyDir()), 0700u);
    EXPECT_EQ(Mode(KeyFile()), 0600u);
    EXPECT_EQ(fs::file_size(KeyFile()), 32u);
    // No temporary file is left beside the key and its (empty, private) list of users.
    EXPECT_EQ(std::distance(fs::directory_iterator(KeyDir()), fs::directory_iterator()), 2);
    EXPECT_EQ(Mode(KeyFile() + ".users"), 0600u);
    EXPECT_EQ(ReadFile(KeyFile() + ".users"), "");

    // The bytes are compared, not just the file's presence: a key made anew by the second call
    // would leave earlier tokens unopenable.
    const std::string key = ReadFile(KeyFile());
    ASSERT_TRUE(Protect("y").token.has_value());
    EXPECT_EQ(ReadFile(KeyFile()), key) << "the key is made once";
}

TEST_F(DataProtectionTest, FallsBackToHomeWhenDataHomeUnsetOrRelative)
{
    const std::string home = m_root + "/home";
    ASSERT_TRUE(fs::create_directory(home));
    setenv("HOME", home.c_str(), 1);
    // The cast gives all three list elements the type const char*; a bare nullptr would stop the
    // list's type from being deduced. The first round makes the key under HOME and the next two
    // find it there.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        if (xdg)
            setenv("XDG_DATA_HOME", xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        const auto token = Protect("pw").token;
        ASSERT_TRUE(token.has_value());
        EXPECT_EQ(Unprotect(*token).Secret().value_or("<none>"), "pw");
    }
    EXPECT_EQ(Mode(home + "/.local/share/tovak-manager/key"), 0600u);
    // A relative value taken as it stands would have made this folder in the working directory.
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(DataProtectionTest, RejectsChangedTokens)
{
    const auto made = Protect("hunter2 hunter2").token;
    ASSERT_TRUE(made.has_value());
    // The secret is 15 bytes, so the body holds 43 bytes in 58 characters and the token has 61.
    // Positions 3 to 18 hold the nonce, 19 to 38 the cipher text and 39 to 60 the tag, with a
    // character shared where the last two meet.
    const std::string token = *made;
    ASSERT_TRUE(Unprotect(token).Secret().has_value());

    std::vector<std::string> bad;
    // One changed character anywhere: prefix, nonce, cipher text, tag, and the very last one.
    for (std::size_t pos :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{10},
          std::size_t{20}, token.size() / 2, token.size() - 5, token.size() - 1}) {
        std::string changed = token;
        // Two replacement letters are needed, or a position that already holds A would stay as it
        // was.
        changed[pos] = changed[pos] == 'A' ? 'B' : 'A';
        bad.push_back(changed);
    }
    {
        // 43 bytes leave four unused bits in the last character: a spelling that decodes to the
        // same bytes is still not ours.
        const std::string alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string changed = token;
        // Flipping the lowest bit of the letter's index touches an unused bit only: Q (16) becomes
        // R (17), and both decode to the same last byte.
        changed.back() = alphabet[alphabet.find(changed.back()) ^ 1];
        bad.push_back(changed);
    }
    // 57 characters is no possible base64 length. Four fewer than the whole leaves 54, or 40
    // bytes, which still has room for a nonce and a tag, so that one must fail on its content.
    bad.push_back(token.substr(0, token.size() - 1));
    bad.push_back(token.substr(0, token.size() - 4));
    // 37 characters carry at most 27 whole bytes, one short of the 28 that nonce and tag take.
    bad.push_back(token.substr(0, 3 + 37)); // shorter than nonce and tag
    bad.push_back(token + "A");
    bad.push_back(token + "AAAA");
    bad.push_back(token + "=");
    bad.push_back(token + " ");
    bad.push_back(" " + token);
    bad.push_back("V1." + token.substr(3));
    bad.push_back("v2." + token.substr(3));
    bad.push_back("k1." + token.substr(3)); // names the keyring, which is not there
    bad.push_back(token.substr(3));
    for (const std::string& candidate : bad)
        EXPECT_FALSE(Unprotect(candidate).Secret().has_value()) << candidate;
}

TEST_F(DataProtectionTest, RejectsGarbage)
{
    // With a key in place, a refusal below cannot be put down to a missing key file.
    ASSERT_TRUE(Protect("make the key").token.has_value());
    const std::vector<std::string> garbage = {
        "",
        "v1.",
        "v1",
        "v1.====",
        "v1.@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@",
        "v1.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
        "v1.AAAAAAAAAAAAAAAAAAAA+AAAAAAAAAAAAAAAAAAA", // "+" belongs to plain base64 only
        "v1.AAAAAAAAAAAAAAAAAAAA AAAAAAAAAAAAAAAAAAA",
        "dGhpcyBpcyBub3Qgb3Vycw",
        "%2Bscrambled%25",
        std::string("v1.\0AAAA", 8),
        "v1." + std::string(5000, 'A'),
    };
    for (const std::string& candidate : garbage)
        EXPECT_FALSE(Unprotect(candidate).Secret().has_value()) << candidate;
}

TEST_F(DataProtectionTest, TokenOfAnotherKeyNotAccepted)
{
    const auto token = Protect("secret").token;
    ASSERT_TRUE(token.has_value());

    const std::string other = m_root + "/other";
    UseDataHome(other);
    EXPECT_FALSE(Unprotect(*token).Secret().has_value()) << "no key there yet";
    ASSERT_TRUE(Protect("something").token.has_value());
    EXPECT_FALSE(Unprotect(*token).Secret().has_value()) << "another key";

    // Back in the first folder the old token opens, so the failures above came from the key and
    // left neither the token nor the first key changed.
    UseDataHome(m_dataHome);
    EXPECT_EQ(Unprotect(*token).Secret().value_or("<none>"), "secret");
}

// A damaged key file must be left as it is. Replacing it would look like a repair but would make
// each token sealed with the old key impossible to open, even after the user restored the file.
TEST_F(DataProtectionTest, UnsafeOrDamagedKeyFileIsNeitherUsedNorReplaced)
{
    const auto token = Protect("secret").token;
    ASSERT_TRUE(token.has_value());
    const std::string key = ReadFile(KeyFile());

    struct Damage {
        const char* what;
        unsigned mode;
        std::string content;
    };
    const std::vector<Damage> damages = {
        {"readable by group", 0640, key}, {"readable by others", 0604, key},
        {"writable by group", 0620, key}, {"too short", 0600, key.substr(0, 31)},
        {"too long", 0600, key + "x"},    {"empty", 0600, ""},
    };
    for (const Damage& damage : damages) {
        {
            // The inner block closes the stream, so the bytes are on file before the mode is set
            // and the key is read. Each mode in the table leaves the owner write access, which the
            // next round needs to open the file again.
            std::ofstream out(KeyFile(), std::ios::binary | std::ios::trunc);
            out << damage.content;
        }
        fs::permissions(KeyFile(), static_cast<fs::perms>(damage.mode));
        EXPECT_FALSE(Unprotect(*token).Secret().has_value()) << damage.what;
        EXPECT_FALSE(Protect("new").token.has_value()) << damage.what;
        EXPECT_EQ(ReadFile(KeyFile()), damage.content) << damage.what;
        EXPECT_EQ(Mode(KeyFile()), damage.mode) << damage.what;
    }

    {
        std::ofstream out(KeyFile(), std::ios::binary | std::ios::trunc);
        out << key;
    }
    fs::permissions(KeyFile(), static_cast<fs::perms>(0600));
    EXPECT_EQ(Unprotect(*token).Secret().value_or("<none>"), "secret");
}

TEST_F(DataProtectionTest, KeyThatIsNotARegularFileIsNotUsed)
{
    ASSERT_TRUE(fs::create_directories(KeyFile()));
    EXPECT_FALSE(Protect("x").token.has_value());

    // Removes the empty folder that stood in for the key; its parent stays, ready to hold the
    // link.
    fs::remove(KeyFile());
    const std::string elsewhere = m_root + "/elsewhere";
    {
        std::ofstream out(elsewhere, std::ios::binary);
        // The link's target would pass as a key by itself, 32 bytes with mode 0600, so only the
        // link can be the reason for the refusal.
        out << std::string(32, 'k');
    }
    fs::permissions(elsewhere, static_cast<fs::perms>(0600));
    fs::create_symlink(elsewhere, KeyFile());
    EXPECT_FALSE(Protect("x").token.has_value()) << "a symbolic link is not followed";
}

TEST_F(DataProtectionTest, KeyFolderThatCannotBeMadeGivesNothing)
{
    const std::string blocked = m_root + "/blocked";
    {
        std::ofstream out(blocked);
        out << "a file where a folder should be";
    }
    UseDataHome(blocked);
    EXPECT_FALSE(Protect("x").token.has_value());
    EXPECT_FALSE(Unprotect("v1.AAAA").Secret().has_value());
}

// Every token that is ours yet does not open says why, for the user; a text that is no token
// of ours says nothing (the credentials loader then reads the old scrambled form).
TEST_F(DataProtectionTest, UnprotectSaysWhyAKeyFileTokenDoesNotOpen)
{
    const auto token = Protect("secret").token;
    ASSERT_TRUE(token.has_value());
    const std::string key = ReadFile(KeyFile());
    // Creates the file anew when an earlier case removed it, and sets the mode last, after the
    // stream is closed, so the process's umask has no say in it.
    const auto writeKey = [this](const std::string& bytes, unsigned mode) {
        {
            std::ofstream out(KeyFile(), std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        fs::permissions(KeyFile(), static_cast<fs::perms>(mode));
    };
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string token;
        UnprotectOutcome outcome;
        std::string problem;
    };
    // The cases run in order on one key file. The case with a missing file really removes it, and
    // each later case that depends on the key writes it first. The foreign key is 32 private
    // bytes, so it passes the checks on the file and fails on the token alone.
    const std::vector<Case> cases = {
        {"opens", [] {}, *token, UnprotectOutcome::Opened, ""},
        {"key file missing", [this] { fs::remove(KeyFile()); }, *token, UnprotectOutcome::NotOpened,
         "the key file is missing"},
        {"another key", [&] { writeKey(std::string(32, 'o'), 0600); }, *token,
         UnprotectOutcome::NotOpened, "the key file's key does not open it"},
        {"key readable by others", [&] { writeKey(key, 0644); }, *token,
         UnprotectOutcome::NotOpened, "the key file is not private to you or is damaged"},
        {"key cut short", [&] { writeKey(key.substr(0, 16), 0600); }, *token,
         UnprotectOutcome::NotOpened, "the key file is not private to you or is damaged"},
        {"a keyring token without a keyring", [&] { writeKey(key, 0600); },
         "k1." + token->substr(3), UnprotectOutcome::NotOpened,
         "no keyring answers on the session bus"},
        {"scrambled text", [] {}, "%2Bscrambled", UnprotectOutcome::NotAToken, ""},
        {"prefix without a token's body", [] {}, "v1.AAAA", UnprotectOutcome::NotAToken, ""},
    };
    for (const Case& c : cases) {
        c.arrange();
        const UnprotectResult result = Unprotect(c.token);
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_EQ(result.problem, c.problem) << c.what;
        // The secret must stay empty for each outcome other than Opened.
        EXPECT_EQ(result.secret, c.outcome == UnprotectOutcome::Opened ? "secret" : "") << c.what;
    }
}

TEST_F(DataProtectionTest, ProtectSaysWhyItCannot)
{
    const ProtectResult made = Protect("x");
    ASSERT_TRUE(made.token.has_value());
    EXPECT_EQ(made.source, KeySource::KeyFile);
    EXPECT_EQ(made.problem, "");

    fs::permissions(KeyFile(), static_cast<fs::perms>(0640));
    const ProtectResult unsafe = Protect("x");
    EXPECT_FALSE(unsafe.token.has_value());
    EXPECT_EQ(unsafe.problem, "the key file is not private to you or is damaged");

    const std::string blocked = m_root + "/blocked";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is used as a data home.
    std::ofstream(blocked) << "a file where a folder should be";
    UseDataHome(blocked);
    const ProtectResult noFolder = Protect("x");
    EXPECT_FALSE(noFolder.token.has_value());
    EXPECT_EQ(noFolder.problem, "the key file's folder cannot be made");
}

TEST_F(DataProtectionTest, TokenSourceIsReadFromAWellFormedTokenOnly)
{
    const auto token = Protect("secret").token;
    ASSERT_TRUE(token.has_value());
    // The body is 34 bytes in 46 characters. Dropping one leaves 45, a length base64 cannot have,
    // so the shortened text below is refused for its form. The source is read from prefix and form
    // without opening anything: the same body under k1. counts as a keyring token.
    const std::string body = token->substr(3);
    EXPECT_EQ(TokenSource(*token), KeySource::KeyFile);
    EXPECT_EQ(TokenSource("k1." + body), KeySource::Keyring);
    for (const std::string& text :
         {"v2." + body, "K1." + body, body, "k1." + body + "=", "k1." + body.substr(1),
          std::string("k1."), std::string("v1.AAAA"), std::string()})
        EXPECT_EQ(TokenSource(text), std::nullopt) << text;
}

// The key file's list of the credentials files that use it: the key goes with the last one,
// and only then.
TEST_F(DataProtectionTest, KeyFileGoesWithItsLastListedUser)
{
    const std::string list = KeyFile() + ".users";
    std::vector<std::string> asked;
    std::set<std::string> using_;
    // Answers from using_ and notes each question, so the test sees who was asked and also when
    // nobody was.
    const KeyFileStillUsed stillUses = [&](const std::string& file) {
        asked.push_back(file);
        return using_.count(file) > 0;
    };

    // A file that never used the key file: nothing to do, nothing made.
    EXPECT_FALSE(NoteKeyFileUse("/w/a/tovak.ini", false, stillUses));
    EXPECT_FALSE(fs::exists(KeyDir()));

    ASSERT_TRUE(Protect("x").token.has_value());
    EXPECT_FALSE(NoteKeyFileUse("/w/a/tovak.ini", true, stillUses));
    EXPECT_FALSE(NoteKeyFileUse("/w/b/tovak.ini", true, stillUses));
    EXPECT_FALSE(NoteKeyFileUse("/w/a/tovak.ini", true, stillUses)) << "listed once";
    // Noting a file again moves it to the end: a, then b, then a once more leaves b before a.
    EXPECT_EQ(ReadFile(list), "/w/b/tovak.ini\n/w/a/tovak.ini\n");
    EXPECT_EQ(Mode(list), 0600u);
    EXPECT_TRUE(asked.empty()) << "a new user asks nobody";

    // a stops; b still holds a key-file token: the key stays.
    using_ = {"/w/b/tovak.ini"};
    EXPECT_FALSE(NoteKeyFileUse("/w/a/tovak.ini", false, stillUses));
    // The file that stops is not asked about itself; only the others on the list are.
    EXPECT_EQ(asked, std::vector<std::string>{"/w/b/tovak.ini"});
    EXPECT_TRUE(fs::exists(KeyFile()));
    EXPECT_EQ(ReadFile(list), "/w/b/tovak.ini\n");

    // a uses it again; b was deleted by hand meanwhile. When a stops, nothing uses the key.
    EXPECT_FALSE(NoteKeyFileUse("/w/a/tovak.ini", true, stillUses));
    using_.clear();
    // True means the key was removed. b is still listed, but the callback no longer vouches for
    // it, so no user is left and both files go.
    EXPECT_TRUE(NoteKeyFileUse("/w/a/tovak.ini", false, stillUses));
    EXPECT_FALSE(fs::exists(KeyFile()));
    EXPECT_FALSE(fs::exists(list));

    // A key file without a list (made before lists) may serve unknown files: kept for good.
    ASSERT_TRUE(Protect("x").token.has_value());
    fs::remove(list);
    EXPECT_FALSE(NoteKeyFileUse("/w/a/tovak.ini", true, stillUses));
    EXPECT_FALSE(NoteKeyFileUse("/w/a/tovak.ini", false, stillUses));
    EXPECT_TRUE(fs::exists(KeyFile()));
    // The star stands for users nobody knows of. It outlasts the coming and going of a listed file
    // and keeps the key, although the callback would deny every file by now.
    EXPECT_EQ(ReadFile(list), "*\n");

    // A list that is a symbolic link is not used.
    fs::remove(list);
    const std::string elsewhere = m_root + "/elsewhere";
    std::ofstream(elsewhere) << "";
    fs::create_symlink(elsewhere, list);
    EXPECT_FALSE(NoteKeyFileUse("/w/a/tovak.ini", false, stillUses));
    EXPECT_TRUE(fs::exists(KeyFile()));
    EXPECT_EQ(ReadFile(elsewhere), "");
}

ProtectionKey KeyOf(unsigned char fill)
{
    // All bytes are alike, so keys made from different fill values differ everywhere.
    ProtectionKey key;
    key.fill(fill);
    return key;
}

TEST(SealTokenTest, OpensOnlyWithSameKeyAndAssociatedData)
{
    const ProtectionKey key = KeyOf(1);
    // The associated data is bound to the token but not stored in it: whoever opens the token must
    // supply the same bytes again.
    const auto token = SealToken(key, "1000\nabcdef", "pass");
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(OpenToken(key, "1000\nabcdef", *token).value_or("<none>"), "pass");

    struct Case {
        const char* what;
        ProtectionKey key;
        std::string associatedData;
    };
    // Each case changes one thing and leaves the rest right, so each input is shown to matter by
    // itself; the second differs in a single last letter.
    const std::vector<Case> cases = {
        {"other user id", key, "1001\nabcdef"},  {"other machine id", key, "1000\nabcdeg"},
        {"no machine id", key, "1000\n"},        {"empty associated data", key, ""},
        {"other key", KeyOf(2), "1000\nabcdef"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(OpenToken(c.key, c.associatedData, *token).has_value()) << c.what;
}

} // namespace
} // namespace tzm

#include "platform/DataProtection.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::string MakeTempDir()
{
    std::string pattern = (fs::temp_directory_path() / "tzm-dp-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

unsigned Mode(const std::string& path)
{
    struct stat info {
    };
    if (stat(path.c_str(), &info) != 0)
        return 0xFFFF;
    return info.st_mode & 07777;
}

// Restores an environment variable when the test ends.
class EnvGuard
{
public:
    explicit EnvGuard(const char* name) : m_name(name)
    {
        if (const char* value = std::getenv(name)) {
            m_had = true;
            m_value = value;
        }
    }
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

class DataProtectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = MakeTempDir();
        ASSERT_FALSE(m_root.empty());
        m_dataHome = m_root + "/data";
        UseDataHome(m_dataHome);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_root, ignored);
    }
    void UseDataHome(const std::string& dir) { setenv("XDG_DATA_HOME", dir.c_str(), 1); }
    std::string KeyDir() const { return m_dataHome + "/tovak-manager"; }
    std::string KeyFile() const { return KeyDir() + "/key"; }

    EnvGuard m_xdg{"XDG_DATA_HOME"};
    EnvGuard m_home{"HOME"};
    std::string m_root;
    std::string m_dataHome;
};

TEST_F(DataProtectionTest, RoundTripsSecretsOfEveryShape)
{
    const std::vector<std::string> secrets = {
        "s3cret+pass",          "", "%40%2B%25+a", std::string("\x00\xff\x80 \n\t", 6),
        std::string(1023, 'x'),
    };
    for (const std::string& secret : secrets) {
        const auto token = Protect(secret);
        ASSERT_TRUE(token.has_value()) << secret.size();
        const auto back = Unprotect(*token);
        ASSERT_TRUE(back.has_value()) << secret.size();
        EXPECT_EQ(*back, secret);
    }
}

TEST_F(DataProtectionTest, TokenIsOneWordWithPrefix)
{
    const auto token = Protect("a password with spaces");
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->rfind("v1.", 0), 0u);
    for (char c : token->substr(3)) {
        const bool base64url = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        EXPECT_TRUE(base64url) << "unexpected character " << int(c);
    }
    // nonce (12) + secret (22) + tag (16) bytes in base64url without padding
    EXPECT_EQ(token->size(), 3u + (50 * 4 + 2) / 3);
}

TEST_F(DataProtectionTest, SameSecretGivesFreshTokens)
{
    const auto first = Protect("same");
    const auto second = Protect("same");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
}

TEST_F(DataProtectionTest, KeyCreatedPrivateOnFirstUse)
{
    EXPECT_FALSE(fs::exists(KeyFile()));
    EXPECT_FALSE(Unprotect("v1.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA").has_value());
    EXPECT_FALSE(fs::exists(KeyFile())) << "opening a token must not make a key";

    ASSERT_TRUE(Protect("x").has_value());
    EXPECT_EQ(Mode(m_dataHome), 0700u);
    EXPECT_EQ(Mode(KeyDir()), 0700u);
    EXPECT_EQ(Mode(KeyFile()), 0600u);
    EXPECT_EQ(fs::file_size(KeyFile()), 32u);
    // No temporary file is left beside the key.
    EXPECT_EQ(std::distance(fs::directory_iterator(KeyDir()), fs::directory_iterator()), 1);

    const std::string key = ReadFile(KeyFile());
    ASSERT_TRUE(Protect("y").has_value());
    EXPECT_EQ(ReadFile(KeyFile()), key) << "the key is made once";
}

TEST_F(DataProtectionTest, FallsBackToHomeWhenDataHomeUnsetOrRelative)
{
    const std::string home = m_root + "/home";
    ASSERT_TRUE(fs::create_directory(home));
    setenv("HOME", home.c_str(), 1);
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        if (xdg)
            setenv("XDG_DATA_HOME", xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        const auto token = Protect("pw");
        ASSERT_TRUE(token.has_value());
        EXPECT_EQ(Unprotect(*token).value_or("<none>"), "pw");
    }
    EXPECT_EQ(Mode(home + "/.local/share/tovak-manager/key"), 0600u);
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(DataProtectionTest, RejectsChangedTokens)
{
    const auto made = Protect("hunter2 hunter2");
    ASSERT_TRUE(made.has_value());
    const std::string token = *made;
    ASSERT_TRUE(Unprotect(token).has_value());

    std::vector<std::string> bad;
    // One changed character anywhere: prefix, nonce, cipher text, tag, and the very last one.
    for (std::size_t pos :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{10},
          std::size_t{20}, token.size() / 2, token.size() - 5, token.size() - 1}) {
        std::string changed = token;
        changed[pos] = changed[pos] == 'A' ? 'B' : 'A';
        bad.push_back(changed);
    }
    {
        // 43 bytes leave four unused bits in the last character: a spelling that decodes to the
        // same bytes is still not ours.
        const std::string alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string changed = token;
        changed.back() = alphabet[alphabet.find(changed.back()) ^ 1];
        bad.push_back(changed);
    }
    bad.push_back(token.substr(0, token.size() - 1));
    bad.push_back(token.substr(0, token.size() - 4));
    bad.push_back(token.substr(0, 3 + 37)); // shorter than nonce and tag
    bad.push_back(token + "A");
    bad.push_back(token + "AAAA");
    bad.push_back(token + "=");
    bad.push_back(token + " ");
    bad.push_back(" " + token);
    bad.push_back("V1." + token.substr(3));
    bad.push_back("v2." + token.substr(3));
    bad.push_back(token.substr(3));
    for (const std::string& candidate : bad)
        EXPECT_FALSE(Unprotect(candidate).has_value()) << candidate;
}

TEST_F(DataProtectionTest, RejectsGarbage)
{
    ASSERT_TRUE(Protect("make the key").has_value());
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
        EXPECT_FALSE(Unprotect(candidate).has_value()) << candidate;
}

TEST_F(DataProtectionTest, TokenOfAnotherKeyNotAccepted)
{
    const auto token = Protect("secret");
    ASSERT_TRUE(token.has_value());

    const std::string other = m_root + "/other";
    UseDataHome(other);
    EXPECT_FALSE(Unprotect(*token).has_value()) << "no key there yet";
    ASSERT_TRUE(Protect("something").has_value());
    EXPECT_FALSE(Unprotect(*token).has_value()) << "another key";

    UseDataHome(m_dataHome);
    EXPECT_EQ(Unprotect(*token).value_or("<none>"), "secret");
}

TEST_F(DataProtectionTest, UnsafeOrDamagedKeyFileIsNeitherUsedNorReplaced)
{
    const auto token = Protect("secret");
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
            std::ofstream out(KeyFile(), std::ios::binary | std::ios::trunc);
            out << damage.content;
        }
        fs::permissions(KeyFile(), static_cast<fs::perms>(damage.mode));
        EXPECT_FALSE(Unprotect(*token).has_value()) << damage.what;
        EXPECT_FALSE(Protect("new").has_value()) << damage.what;
        EXPECT_EQ(ReadFile(KeyFile()), damage.content) << damage.what;
        EXPECT_EQ(Mode(KeyFile()), damage.mode) << damage.what;
    }

    {
        std::ofstream out(KeyFile(), std::ios::binary | std::ios::trunc);
        out << key;
    }
    fs::permissions(KeyFile(), static_cast<fs::perms>(0600));
    EXPECT_EQ(Unprotect(*token).value_or("<none>"), "secret");
}

TEST_F(DataProtectionTest, KeyThatIsNotARegularFileIsNotUsed)
{
    ASSERT_TRUE(fs::create_directories(KeyFile()));
    EXPECT_FALSE(Protect("x").has_value());

    fs::remove(KeyFile());
    const std::string elsewhere = m_root + "/elsewhere";
    {
        std::ofstream out(elsewhere, std::ios::binary);
        out << std::string(32, 'k');
    }
    fs::permissions(elsewhere, static_cast<fs::perms>(0600));
    fs::create_symlink(elsewhere, KeyFile());
    EXPECT_FALSE(Protect("x").has_value()) << "a symbolic link is not followed";
}

TEST_F(DataProtectionTest, KeyFolderThatCannotBeMadeGivesNothing)
{
    const std::string blocked = m_root + "/blocked";
    {
        std::ofstream out(blocked);
        out << "a file where a folder should be";
    }
    UseDataHome(blocked);
    EXPECT_FALSE(Protect("x").has_value());
    EXPECT_FALSE(Unprotect("v1.AAAA").has_value());
}

ProtectionKey KeyOf(unsigned char fill)
{
    ProtectionKey key;
    key.fill(fill);
    return key;
}

TEST(SealTokenTest, OpensOnlyWithSameKeyAndAssociatedData)
{
    const ProtectionKey key = KeyOf(1);
    const auto token = SealToken(key, "1000\nabcdef", "pass");
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(OpenToken(key, "1000\nabcdef", *token).value_or("<none>"), "pass");

    struct Case {
        const char* what;
        ProtectionKey key;
        std::string associatedData;
    };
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

/*
 * Seals short secrets into printable tokens with AES-256-GCM and opens them again, under a key
 * from the keyring or from a private key file in the user's data folder. A token is a
 * three-character prefix followed by the base64url of nonce, cipher text and tag. Protect picks
 * the key source and has SealToken record it in the prefix; Unprotect reads the prefix and asks
 * that source alone. Both bind the token to the user id and machine id, so it does not open
 * elsewhere. NoteKeyFileUse keeps a list of files beside the key and deletes the key once that
 * list is empty.
 */
#include "platform/DataProtection.h"

#include <QByteArray>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tzm
{

namespace
{

// The prefix is the only record of where a token's key lives. Both prefixes must stay distinct and
// exactly kPrefixSize long, because the token is cut at that fixed place; changing one makes
// tokens already stored unrecognisable.
constexpr std::string_view kKeyFilePrefix = "v1.";
constexpr std::string_view kKeyringPrefix = "k1.";
constexpr std::size_t kPrefixSize = 3;
// The line of key.users that stands for files nobody listed (a key file older than the list).
constexpr std::string_view kUnknownUsers = "*";
// 12 bytes is GCM's default nonce length, so no call has to set it. Nonce and tag add 28 bytes: a
// 20-byte secret becomes 48 bytes, 64 base64url characters and a token of 67.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Far above any credential; keeps every length inside an int for the EVP calls.
constexpr std::size_t kMaxSecretSize = 1 << 20;

// Lets every early return in the cipher code release the context, which also clears the key
// schedule held inside it.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Wipes a buffer that held key or plain text when it goes out of scope.
template <typename Buffer> struct Wipe {
    // A reference, so the Wipe must be declared after its buffer: locals die in reverse order, and
    // the bytes are then cleared while the buffer still exists.
    Buffer& buffer;
    ~Wipe()
    {
        if (!buffer.empty())
            OPENSSL_cleanse(buffer.data(), buffer.size());
    }
};

// Takes HOME when it is absolute, else the account's passwd entry, else gives an empty string. A
// relative folder is refused because the key's place would then depend on the working directory.
std::string HomeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    struct passwd entry {
    };
    struct passwd* found = nullptr;
    // getpwuid_r puts the strings of the entry in this buffer, so pw_dir is valid only while
    // scratch lives; the return copies it out.
    std::vector<char> scratch(16384);
    if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not an absolute path.
std::string DataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    std::string home = HomeDirectory();
    if (home.empty())
        return {};
    return home + "/.local/share";
}

std::string KeyDirectory()
{
    // An empty base is passed on as empty; appending to it would name a folder at the file
    // system's root.
    std::string base = DataHome();
    return base.empty() ? std::string() : base + "/tovak-manager";
}

// Creates the missing folders of an absolute path, each private to the user.
bool MakeDirectories(const std::string& path)
{
    // Starts behind the leading slash and grows the path one part at a time: "/home/a/x" tries
    // "/home", "/home/a", then the whole path, where find gives npos.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        struct stat info {
        };
        // Trying mkdir first leaves no gap between a check and the creation. When it fails, a
        // folder already there is accepted, also through a symbolic link, and keeps the
        // permissions it has.
        if (mkdir(part.c_str(), 0700) != 0 &&
            (stat(part.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// Missing is the one state that may lead to a new key. Unusable must stay apart from it: replacing
// a key that exists but looks wrong would make every token sealed with it unreadable.
enum class KeyState { Missing, Unusable, NoFolder, Loaded };

KeyState LoadKey(const std::string& path, ProtectionKey& key)
{
    // O_NOFOLLOW makes a symbolic link in place of the key fail with an error other than ENOENT,
    // so it counts as Unusable and not as Missing.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? KeyState::Missing : KeyState::Unusable;
    struct stat info {
    };
    // The checks use the open descriptor, so they hold for the very file that is read, whatever
    // happens to its name. Any group or other permission bit disqualifies it: 0600 passes, 0640
    // leaves 040 and fails. The size must match the key exactly.
    bool usable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == getuid() &&
                  (info.st_mode & 077) == 0 && info.st_size == static_cast<off_t>(key.size());
    std::size_t got = 0;
    // read may deliver less than asked, so it goes on from where it stopped. An end of file before
    // the key is full means the file shrank after the size check.
    while (usable && got < key.size()) {
        const ssize_t n = read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            usable = false;
        else
            got += static_cast<std::size_t>(n);
    }
    close(fd);
    // A partly read key is wiped, so callers find key bytes only with Loaded.
    if (!usable)
        OPENSSL_cleanse(key.data(), key.size());
    return usable ? KeyState::Loaded : KeyState::Unusable;
}

// write may take only part of the data, so the rest is offered again. After a failure the part
// already written stays in the file.
bool WriteAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes a fresh key next to its final name and links it into place, so that no reader ever
// sees a half-written key and a key made meanwhile by another process is never replaced. Its
// (empty) list of users comes first: a key without a list is taken for one made before lists.
KeyState CreateKey(const std::string& directory, const std::string& path, ProtectionKey& key)
{
    // There is no O_TRUNC: if another process made the list first and already entered a file, its
    // lines survive.
    const int list =
        open((path + ".users").c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (list < 0)
        return KeyState::Unusable;
    close(list);
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        return KeyState::Unusable;
    // The temporary file sits in the key's own folder because a hard link cannot cross file
    // systems.
    std::string temp = directory + "/key.XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return KeyState::Unusable;
    // Mode, contents and fsync come before the link, so the final name never appears before its
    // bytes have been handed to the disk.
    const bool written =
        fchmod(fd, 0600) == 0 && WriteAll(fd, key.data(), key.size()) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    // link fails with EEXIST when the name is taken, where rename would silently replace the other
    // key.
    const bool linked = written && closed && link(temp.c_str(), path.c_str()) == 0;
    // Saved at once, since unlink may change errno. It means something only if link was really
    // tried, hence the test of written and closed below.
    const int linkError = errno;
    unlink(temp.c_str());
    if (linked)
        return KeyState::Loaded;
    OPENSSL_cleanse(key.data(), key.size());
    // Another process won the race. Its key is loaded in place of ours, so that both seal with the
    // same one.
    if (written && closed && linkError == EEXIST)
        return LoadKey(path, key);
    return KeyState::Unusable;
}

// The key is filled only when the result is Loaded. With createIfMissing false nothing is created
// on the disk.
KeyState ObtainKey(bool createIfMissing, ProtectionKey& key)
{
    const std::string directory = KeyDirectory();
    if (directory.empty())
        return KeyState::NoFolder;
    const std::string path = directory + "/key";
    KeyState state = LoadKey(path, key);
    if (state == KeyState::Missing && createIfMissing) {
        if (!MakeDirectories(directory))
            return KeyState::NoFolder;
        state = CreateKey(directory, path, key);
    }
    return state;
}

std::string KeyFileProblem(KeyState state)
{
    switch (state) {
    case KeyState::Missing:
        return "the key file is missing";
    case KeyState::NoFolder:
        return "the key file's folder cannot be made";
    case KeyState::Unusable:
        return "the key file is not private to you or is damaged";
    case KeyState::Loaded:
        break;
    }
    return {};
}

// These bytes are authenticated but not stored in the token, so sealing and opening must rebuild
// them identically. User 1000 with a machine id file of "ab12" and a newline gives "1000\nab12";
// without the file it is "1000\n". Any change to this format makes existing tokens fail their tag
// check.
std::string AssociatedData()
{
    std::string data = std::to_string(getuid()) + "\n";
    std::ifstream file("/etc/machine-id", std::ios::binary);
    std::string id;
    if (file) {
        char buffer[256];
        file.read(buffer, sizeof buffer);
        id.assign(buffer, static_cast<std::size_t>(file.gcount()));
    }
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    // Trimming both ends keeps a trailing newline in the file from deciding whether a token opens.
    std::size_t begin = 0;
    std::size_t end = id.size();
    while (begin < end && isSpace(id[begin]))
        ++begin;
    while (end > begin && isSpace(id[end - 1]))
        --end;
    return data + id.substr(begin, end - begin);
}

const auto kBase64Options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

bool IsBase64UrlText(std::string_view text)
{
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    // Four characters carry three bytes; two left over carry one byte and three carry two, but a
    // single one holds just 6 bits and can end no valid text. The shortest body, 28 bytes, takes
    // 38 characters, and 38 % 4 is 2.
    return text.size() % 4 != 1;
}

std::string_view PrefixOf(KeySource source)
{
    return source == KeySource::Keyring ? kKeyringPrefix : kKeyFilePrefix;
}

// The decoded body of a token: nothing unless it is the one canonical base64url spelling (a
// changed unused bit must not pass either) of at least a nonce and a tag.
std::optional<QByteArray> TokenBody(std::string_view token)
{
    if (token.size() < kPrefixSize)
        return std::nullopt;
    const std::string_view text = token.substr(kPrefixSize);
    // Bounds the work before decoding: 2 MiB of text decodes to at most 1.5 MiB, which still fits
    // the int lengths of the EVP calls.
    if (text.size() > kMaxSecretSize * 2 || !IsBase64UrlText(text))
        return std::nullopt;
    const QByteArray encoded(text.data(), static_cast<qsizetype>(text.size()));
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, kBase64Options | QByteArray::AbortOnBase64DecodingErrors);
    // Encoding again and comparing catches unused bits: "AA" and "AB" both decode to one zero
    // byte, but only "AA" comes back, so "AB" would be refused.
    if (!decoded ||
        decoded.decoded.size() <
            static_cast<qsizetype>(kNonceSize) + static_cast<qsizetype>(kTagSize) ||
        decoded.decoded.toBase64(kBase64Options) != encoded)
        return std::nullopt;
    return decoded.decoded;
}

struct FileCloser {
    int fd;
    ~FileCloser()
    {
        if (fd >= 0)
            close(fd);
    }
};

// Reads from the descriptor's current position and replaces lines only after the whole read
// succeeded. Empty lines are dropped and a last line without a newline counts: "a\n\nb" gives "a"
// and "b".
bool ReadLines(int fd, std::vector<std::string>& lines)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    lines.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

} // namespace

// Checks the whole shape, not just the prefix, but uses no key: a result says the text is a
// well-formed token, not that it can be opened.
std::optional<KeySource> TokenSource(std::string_view token)
{
    const std::string_view prefix = token.substr(0, kPrefixSize);
    if (prefix != kKeyFilePrefix && prefix != kKeyringPrefix)
        return std::nullopt;
    if (!TokenBody(token))
        return std::nullopt;
    return prefix == kKeyringPrefix ? KeySource::Keyring : KeySource::KeyFile;
}

std::optional<std::string> SealToken(const ProtectionKey& key, std::string_view associatedData,
                                     std::string_view secret, KeySource source)
{
    if (secret.size() > kMaxSecretSize || associatedData.size() > kMaxSecretSize)
        return std::nullopt;
    // One buffer laid out as nonce, cipher text, tag, which is the order OpenToken cuts it in.
    std::vector<unsigned char> sealed(kNonceSize + secret.size() + kTagSize);
    Wipe<std::vector<unsigned char>> wipeSealed{sealed};
    unsigned char* nonce = sealed.data();
    unsigned char* cipherText = nonce + kNonceSize;
    unsigned char* tag = cipherText + secret.size();
    // Every seal needs a fresh nonce, because GCM loses both secrecy and authenticity when one
    // repeats under the same key. Sealing the same secret twice therefore gives different tokens.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1)
        return std::nullopt;

    CipherContext ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    // An update with a null output feeds the associated data, which has to come before any of the
    // secret.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(associatedData.data()),
                          static_cast<int>(associatedData.size())) != 1)
        return std::nullopt;
    if (!secret.empty() && (EVP_EncryptUpdate(ctx.get(), cipherText, &length,
                                              reinterpret_cast<const unsigned char*>(secret.data()),
                                              static_cast<int>(secret.size())) != 1 ||
                            length != static_cast<int>(secret.size())))
        return std::nullopt;
    // GCM writes no bytes in the final step, so tag only serves as a valid address there. The tag
    // can be fetched only after that step.
    if (EVP_EncryptFinal_ex(ctx.get(), tag, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) != 1)
        return std::nullopt;

    const QByteArray raw(reinterpret_cast<const char*>(sealed.data()),
                         static_cast<qsizetype>(sealed.size()));
    const QByteArray encoded = raw.toBase64(kBase64Options);
    return std::string(PrefixOf(source)) + encoded.toStdString();
}

std::optional<std::string> OpenToken(const ProtectionKey& key, std::string_view associatedData,
                                     std::string_view token)
{
    if (!TokenSource(token) || associatedData.size() > kMaxSecretSize)
        return std::nullopt;
    // TokenSource has already accepted this body, so it holds a value of at least 28 bytes and the
    // subtraction for cipherSize cannot wrap.
    const std::optional<QByteArray> body = TokenBody(token);
    const auto* raw = reinterpret_cast<const unsigned char*>(body->constData());
    const std::size_t cipherSize = static_cast<std::size_t>(body->size()) - kNonceSize - kTagSize;
    const unsigned char* nonce = raw;
    const unsigned char* cipherText = raw + kNonceSize;
    const unsigned char* tag = cipherText + cipherSize;

    std::string plain(cipherSize, '\0');
    Wipe<std::string> wipePlain{plain};
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(associatedData.data()),
                          static_cast<int>(associatedData.size())) != 1)
        return std::nullopt;
    // What this writes is not yet authenticated; it must not leave the function before the final
    // step has checked the tag.
    if (cipherSize > 0 &&
        (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                           cipherText, static_cast<int>(cipherSize)) != 1 ||
         length != static_cast<int>(cipherSize)))
        return std::nullopt;
    unsigned char tail[16];
    // The expected tag must be set before the final call, which compares it and fails for a wrong
    // key, other associated data or a changed byte.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                            const_cast<unsigned char*>(tag)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), tail, &length) != 1)
        return std::nullopt;
    // A separate copy is returned because wipePlain clears plain on the way out.
    std::string result = plain;
    return result;
}

// Either token is set, or problem says why not. Each path that fails returns before a token
// exists.
ProtectResult Protect(std::string_view secret, const KeyringCancel* cancel)
{
    ProtectResult result;
    const KeyringKeys keyring = ObtainKeyringKey(cancel);
    if (keyring.status == KeyringStatus::Found) {
        result.source = KeySource::Keyring;
        // Sealing uses the first key only, while Unprotect tries every key the keyring hands back.
        result.token = SealToken(keyring.keys.front(), AssociatedData(), secret, result.source);
        if (!result.token)
            result.problem = "it could not be sealed";
        return result;
    }
    // CannotStore goes on to the key file just as NoKeyring does, but is remembered so that both
    // reasons are told if the key file fails too.
    const bool keyringRefused = keyring.status == KeyringStatus::CannotStore;
    if (keyring.status != KeyringStatus::NoKeyring && !keyringRefused) {
        // A keyring that stays locked or fails is said so, never passed over for the key file:
        // the user may unlock it next time.
        result.source = KeySource::Keyring;
        result.keyringLocked = keyring.status == KeyringStatus::Locked;
        result.problem = KeyringProblem(keyring);
        return result;
    }
    // No keyring, or one that cannot hold a key of ours: the key file takes it.
    ProtectionKey key{};
    Wipe<ProtectionKey> wipeKey{key};
    const KeyState state = ObtainKey(true, key);
    if (state != KeyState::Loaded) {
        result.problem = KeyFileProblem(state);
        if (keyringRefused)
            result.problem = KeyringProblem(keyring) + "; " + result.problem;
        return result;
    }
    result.token = SealToken(key, AssociatedData(), secret, KeySource::KeyFile);
    if (!result.token)
        result.problem = "it could not be sealed";
    return result;
}

// Text that is not a token returns at once with the default outcome. From there on it is NotOpened
// with a problem, until a key really opens it.
UnprotectResult Unprotect(std::string_view token, const KeyringCancel* cancel)
{
    UnprotectResult result;
    const std::optional<KeySource> source = TokenSource(token);
    if (!source)
        return result;
    result.outcome = UnprotectOutcome::NotOpened;
    std::optional<std::string> opened;
    if (*source == KeySource::Keyring) {
        const KeyringKeys keyring = LookUpKeyringKeys(cancel);
        if (keyring.status != KeyringStatus::Found) {
            result.problem = KeyringProblem(keyring);
            return result;
        }
        // The token does not say which of the keys sealed it. Trying them in turn works because a
        // wrong key fails the tag check instead of yielding false text.
        for (const ProtectionKey& key : keyring.keys) {
            opened = OpenToken(key, AssociatedData(), token);
            if (opened)
                break;
        }
        if (!opened)
            result.problem = "the keyring's key does not open it";
    } else {
        // A key made now could not open anything, so only an existing key is read.
        ProtectionKey key{};
        Wipe<ProtectionKey> wipeKey{key};
        const KeyState state = ObtainKey(false, key);
        if (state != KeyState::Loaded) {
            result.problem = KeyFileProblem(state);
            return result;
        }
        opened = OpenToken(key, AssociatedData(), token);
        if (!opened)
            result.problem = "the key file's key does not open it";
    }
    if (opened) {
        result.outcome = UnprotectOutcome::Opened;
        result.secret = std::move(*opened);
    }
    return result;
}

// Waits without limit for an exclusive lock on a file of its own, apart from the key and its list.
// The folder is not created here; when it is absent or locking fails, m_fd is left as it was.
KeyFileLock::KeyFileLock()
{
    const std::string directory = KeyDirectory();
    if (directory.empty())
        return;
    const int fd = open((directory + "/lock").c_str(),
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return;
    int locked = 0;
    while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        close(fd);
        return;
    }
    m_fd = fd;
}

KeyFileLock::~KeyFileLock()
{
    // Closing the descriptor gives up the flock, so no explicit unlock is needed.
    if (m_fd >= 0)
        close(m_fd);
}

// With uses true, enters file in the list; with false, removes it and also drops the other files
// that stillUses no longer confirms. True comes back only when the key file itself was deleted.
bool NoteKeyFileUse(const std::string& file, bool uses, const KeyFileStillUsed& stillUses)
{
    const std::string directory = KeyDirectory();
    if (directory.empty())
        return false;
    const std::string keyPath = directory + "/key";
    const std::string listPath = keyPath + ".users";
    struct stat info {
    };
    const bool keyThere = lstat(keyPath.c_str(), &info) == 0;
    if (!keyThere && !uses)
        return false;

    bool older = false;
    // A missing list is made here only beside an existing key. O_EXCL lets just one process create
    // it, and that one marks it as older.
    int fd = open(listPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && keyThere) {
        fd = open(listPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        older = fd >= 0;
    }
    if (fd < 0)
        return false;
    const FileCloser closer{fd};
    std::vector<std::string> lines;
    // The lock is taken before reading, so reading, changing and rewriting the list form one step
    // for others who lock it. It ends when closer closes the descriptor.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid() ||
        flock(fd, LOCK_EX) != 0 || !ReadLines(fd, lines))
        return false;
    if (older)
        lines.assign(1, std::string(kUnknownUsers));

    // Removing the name first keeps it from appearing twice. From "a" and "b", using "a" leaves
    // "b", "a"; no longer using "a", with "b" unconfirmed, leaves nothing and the key goes.
    lines.erase(std::remove(lines.begin(), lines.end(), file), lines.end());
    if (uses) {
        lines.push_back(file);
    } else {
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&stillUses](const std::string& other) {
                                       // The unknown-users line is exempt, so a key that had no
                                       // list is never deleted here. An unset stillUses confirms
                                       // none of the other files.
                                       return other != kUnknownUsers &&
                                              (!stillUses || !stillUses(other));
                                   }),
                    lines.end());
    }
    if (lines.empty()) {
        // No credentials file is known to use the key any more.
        const bool removed = unlink(keyPath.c_str()) == 0;
        unlink(listPath.c_str());
        return removed;
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    // Rewritten in place, so the locked file stays the one under this name. Reading left the
    // offset at the old end; without the seek the new text would start behind a gap of zero bytes.
    if (ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0)
        WriteAll(fd, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return false;
}

} // namespace tzm

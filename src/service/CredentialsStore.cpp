#include "service/CredentialsStore.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DataProtection.h"

namespace tzm
{
namespace
{

// A descriptor of a regular file of this user opened for reading; -1 otherwise. A symbolic link
// at the name is not followed (a link to /etc/passwd would send its first two words to the
// service), and O_NONBLOCK keeps a FIFO planted under the name from blocking the start-up.
int OpenRegularFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ReadUpTo(int fd, std::size_t limit, std::string& out)
{
    out.clear();
    std::vector<char> buffer(limit);
    std::size_t total = 0;
    while (total < limit) {
        const ssize_t got = ::read(fd, buffer.data() + total, limit - total);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    out.assign(buffer.data(), total);
    return true;
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool ReadFileText(const std::string& path, std::string& text)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    const bool read = ReadUpTo(fd, kCredentialsReadLimit, text);
    ::close(fd);
    return read;
}

std::string DirectoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with its folder resolved, as the key file's list of users names it.
std::string AbsolutePath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(DirectoryOf(path).c_str(), resolved) == nullptr)
        return {};
    const std::string folder = resolved;
    return (folder == "/" ? "" : folder) + "/" + BaseNameOf(path);
}

// Whether the file at path holds a password token of the key file.
bool HoldsKeyFileToken(const std::string& path)
{
    std::string text;
    if (!ReadFileText(path, text))
        return false;
    std::optional<KeySource> source;
    ParseCredentialsFile(text, [&source](std::string_view token) {
        source = TokenSource(token);
        return OpenedPassword{};
    });
    return source == KeySource::KeyFile;
}

void NoteKeyFile(const std::string& path, bool uses)
{
    const std::string absolute = AbsolutePath(path);
    if (!absolute.empty())
        NoteKeyFileUse(absolute, uses, HoldsKeyFileToken);
}

// Holds the folder of the credentials file locked (flock) against saves of other processes
// while a save or removal runs, so that the temporary files found meanwhile are leftovers.
class FolderLock
{
public:
    explicit FolderLock(const std::string& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// Whether name is base + "." + six letters or digits, as mkostemp makes them.
bool IsTemporaryName(const std::string& name, const std::string& base)
{
    if (name.size() != base.size() + 7 || name.compare(0, base.size(), base) != 0 ||
        name[base.size()] != '.')
        return false;
    for (std::size_t i = base.size() + 1; i < name.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

// Removes the temporary files of saves that never reached their rename (a process killed while
// saving): each holds a protected password. Only under the folder lock, where no save runs.
void RemoveLeftovers(const FolderLock& lock, const std::string& base)
{
    if (!lock.Held())
        return;
    const int fd = ::dup(lock.Fd());
    if (fd < 0)
        return;
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        struct stat info {
        };
        if (IsTemporaryName(name, base) &&
            ::fstatat(lock.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::getuid())
            leftovers.push_back(name);
    }
    ::closedir(folder);
    for (const std::string& name : leftovers)
        ::unlinkat(lock.Fd(), name.c_str(), 0);
}

} // namespace

bool CredentialsFileOpens(const std::string& path)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

CredentialsLoad LoadCredentialsFile(const std::string& path, const KeyringCancel* cancel)
{
    CredentialsLoad load;
    std::string text;
    if (!ReadFileText(path, text))
        return load;
    load.opened = true;
    load.loaded = ParseCredentialsFile(text, [cancel](std::string_view token) {
        const UnprotectResult result = Unprotect(token, cancel);
        OpenedPassword opened;
        switch (result.outcome) {
        case UnprotectOutcome::Opened:
            opened.outcome = OpenedPassword::Outcome::Opened;
            opened.password = result.secret;
            break;
        case UnprotectOutcome::NotOpened:
            opened.outcome = OpenedPassword::Outcome::NotOpened;
            opened.reason = result.problem;
            break;
        case UnprotectOutcome::NotAToken:
            break;
        }
        return opened;
    });
    if (load.loaded && load.loaded->passwordNotOpened)
        load.statusText =
            "The remembered password could not be opened: " + *load.loaded->passwordNotOpened + ".";
    return load;
}

CredentialsSaveResult SaveCredentialsFile(const Credentials& credentials, const std::string& path,
                                          const KeyringCancel* cancel)
{
    CredentialsSaveResult result;
    // Until this file is listed as a user of the key file, no other save or forget may remove
    // the key its token was sealed with.
    auto keyFileLock = std::make_unique<KeyFileLock>();
    ProtectResult protection = Protect(credentials.encodedPassword, cancel);
    if (protection.token && protection.source == KeySource::KeyFile && !keyFileLock->Held()) {
        // The key file's folder was made just now: seal again under its lock.
        keyFileLock = std::make_unique<KeyFileLock>();
        protection = Protect(credentials.encodedPassword, cancel);
    }
    if (!protection.token) {
        result.outcome = CredentialsSave::NotProtected;
        result.problem = protection.problem;
        result.keyringLocked = protection.keyringLocked;
        return result;
    }
    const std::string text = CredentialsFileText(credentials.encodedUserName, *protection.token);
    {
        const FolderLock lock(DirectoryOf(path));
        RemoveLeftovers(lock, BaseNameOf(path));
        std::string temporary = path + ".XXXXXX";
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return result;
        const bool written =
            ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
            ::unlink(temporary.c_str());
            return result;
        }
    }
    result.outcome = CredentialsSave::Written;
    NoteKeyFile(path, protection.source == KeySource::KeyFile);
    return result;
}

bool RemoveCredentialsFile(const std::string& path)
{
    bool gone = false;
    {
        const FolderLock lock(DirectoryOf(path));
        RemoveLeftovers(lock, BaseNameOf(path));
        gone = ::unlink(path.c_str()) == 0 || errno == ENOENT;
    }
    if (gone) {
        const KeyFileLock keyFileLock;
        NoteKeyFile(path, false);
    }
    return gone;
}

RememberResult RememberCredentials(const Credentials& credentials, bool remember,
                                   const std::string& path, const KeyringCancel* cancel)
{
    RememberResult result;
    if (!remember) {
        RemoveCredentialsFile(path);
        return result;
    }
    const CredentialsSaveResult saved = SaveCredentialsFile(credentials, path, cancel);
    result.outcome = saved.outcome;
    if (saved.outcome == CredentialsSave::Written)
        return result;
    struct stat info {
    };
    const bool hadFile = ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
    const bool keep = saved.outcome == CredentialsSave::NotProtected && saved.keyringLocked;
    const bool forgot = hadFile && !keep && RemoveCredentialsFile(path);
    // A file that cannot be written is not reported; a password that cannot be protected is,
    // because the user asked for something that did not happen.
    if (saved.outcome == CredentialsSave::NotProtected) {
        result.notRemembered = true;
        result.statusText =
            "Login not remembered: the password could not be protected (" + saved.problem + ").";
        if (forgot)
            result.statusText += " The earlier remembered login was forgotten.";
        else if (keep && hadFile)
            result.statusText += " The earlier remembered login was kept.";
    }
    return result;
}

} // namespace tzm

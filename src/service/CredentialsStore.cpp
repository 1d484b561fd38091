#include "service/CredentialsStore.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DataProtection.h"

namespace tzm
{
namespace
{

// A descriptor of a regular file opened for reading; -1 otherwise. O_NONBLOCK keeps a FIFO
// planted under the name from blocking the start-up.
int OpenRegularFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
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

} // namespace

bool CredentialsFileOpens(const std::string& path)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

CredentialsLoad LoadCredentialsFile(const std::string& path)
{
    CredentialsLoad load;
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return load;
    std::string text;
    const bool read = ReadUpTo(fd, kCredentialsReadLimit, text);
    ::close(fd);
    if (!read)
        return load;
    load.opened = true;
    load.loaded =
        ParseCredentialsFile(text, [](std::string_view token) { return Unprotect(token); });
    return load;
}

CredentialsSave SaveCredentialsFile(const Credentials& credentials, const std::string& path)
{
    const std::optional<std::string> protectedPassword = Protect(credentials.encodedPassword);
    if (!protectedPassword)
        return CredentialsSave::NotProtected;
    const std::string text = CredentialsFileText(credentials.encodedUserName, *protectedPassword);

    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return CredentialsSave::NotWritten;
    const bool written =
        ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return CredentialsSave::NotWritten;
    }
    return CredentialsSave::Written;
}

bool RemoveCredentialsFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace tzm

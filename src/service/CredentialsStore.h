#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "service/CredentialsFile.h"
#include "service/RequestFrame.h"

namespace tzm
{

// tovak.ini in the working directory.
inline const std::string kCredentialsPath{kCredentialsFileName};

// Only this much of the file is read: a file we wrote is a few kilobytes at most, and the two
// tokens of anything larger are not credentials.
inline constexpr std::size_t kCredentialsReadLimit = 64 * 1024;

// Whether the file can be opened for reading: it exists, is a regular file and is readable.
bool CredentialsFileOpens(const std::string& path = kCredentialsPath);

struct CredentialsLoad {
    bool opened = false;                     // false: missing, unreadable or not a file
    std::optional<LoadedCredentials> loaded; // nothing when the file holds no two tokens
};

// Reads the file and takes the password line through Unprotect(), falling back to the
// scrambled form.
CredentialsLoad LoadCredentialsFile(const std::string& path = kCredentialsPath);

enum class CredentialsSave {
    Written,
    NotProtected, // the password could not be protected: nothing was written
    NotWritten,   // the file could not be created or written; an earlier file is left as it was
};

// Writes both lines (user name scrambled, password protected) to a temporary file beside the
// target with mode 0600 and renames it over the target, so a reader never sees half a file.
CredentialsSave SaveCredentialsFile(const Credentials& credentials,
                                    const std::string& path = kCredentialsPath);

// Deletes the file; a missing file is no error. False only when a file is there and stays.
bool RemoveCredentialsFile(const std::string& path = kCredentialsPath);

} // namespace tzm

#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "service/CredentialsFile.h"
#include "service/RequestFrame.h"

namespace tzm
{

class KeyringCancel;

// tovak.ini in the working directory.
inline const std::string kCredentialsPath{kCredentialsFileName};

// Only this much of the file is read: a file we wrote is a few kilobytes at most, and the two
// tokens of anything larger are not credentials.
inline constexpr std::size_t kCredentialsReadLimit = std::size_t{64} * 1024;

// Whether the file can be opened for reading: a regular file of this user, reached without
// following a symbolic link at its name, and readable.
bool CredentialsFileOpens(const std::string& path = kCredentialsPath);

struct CredentialsLoad {
    bool opened = false;                     // false: missing, unreadable or not the user's file
    std::optional<LoadedCredentials> loaded; // nothing when the file holds no two tokens
    // When the remembered password did not open (loaded->passwordNotOpened): the status text
    // that says why. Then nothing may be sent: the credentials dialog asks again.
    std::string statusText;
};

// Reads the file (opened as CredentialsFileOpens says) and takes the password line through
// Unprotect(): a token of the keyring or of the key file, or else the old scrambled form.
// The keyring may wait for its unlock prompt: never on the GUI thread (CredentialsWorker.h);
// cancel ends the wait.
CredentialsLoad LoadCredentialsFile(const std::string& path = kCredentialsPath,
                                    const KeyringCancel* cancel = nullptr);

enum class CredentialsSave {
    Written,
    NotProtected, // the password could not be protected: nothing was written
    NotWritten,   // the file could not be created or written; an earlier file is left as it was
};

struct CredentialsSaveResult {
    CredentialsSave outcome = CredentialsSave::NotWritten;
    std::string problem;        // NotProtected: why, for the user ("the keyring stayed locked")
    bool keyringLocked = false; // NotProtected: the user declined to unlock the keyring
};

// Protects the password (with the keyring's key when a keyring answers, else with the key
// file), writes both lines (user name scrambled) to a temporary file beside the target with mode
// 0600 and renames it over the target, so a reader never sees half a file. Temporary files that
// an earlier save left behind (killed before its rename) are removed first. A key file that no
// credentials file uses any more afterwards is removed (NoteKeyFileUse).
CredentialsSaveResult SaveCredentialsFile(const Credentials& credentials,
                                          const std::string& path = kCredentialsPath,
                                          const KeyringCancel* cancel = nullptr);

// Deletes the file and the leftover temporary files of earlier saves; a missing file is no
// error. False only when a file is there and stays.
bool RemoveCredentialsFile(const std::string& path = kCredentialsPath);

struct RememberResult {
    CredentialsSave outcome = CredentialsSave::Written; // Written also for "forgotten as asked"
    std::string statusText; // what the status bar says about it; empty: nothing to say
    // The login was asked to be remembered and was not: statusText goes into a box the user
    // answers as well, since the status bar's next text would hide it.
    bool notRemembered = false;
};

// The credentials dialog's OK: remember (save) or forget (remove) the login. When the new login
// cannot be remembered, an earlier file is removed as well: it holds another login, with which
// the next start would log in. Only a declined unlock of the keyring keeps it: the user chose to
// keep the keyring closed this time, not to forget what it holds.
RememberResult RememberCredentials(const Credentials& credentials, bool remember,
                                   const std::string& path = kCredentialsPath,
                                   const KeyringCancel* cancel = nullptr);

} // namespace tzm

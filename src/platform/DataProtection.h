#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/KeyStore.h"

namespace tzm
{

// Per-user protection of a secret: AES-256-GCM under a random 256-bit key, with the user id and
// /etc/machine-id as associated data. The key comes from one of two places, and the token names
// the one that made it, so that either can open it later:
// - "k1." + base64url(nonce|ciphertext|tag): the key kept in the desktop's keyring (KeyStore.h),
//   used whenever a Secret Service answers on the session bus and can store a key;
// - "v1." + base64url(nonce|ciphertext|tag): the key file $XDG_DATA_HOME/tovak-manager/key
//   (folder 0700, file 0600, made on first use), the fallback where no keyring answers or the
//   keyring cannot take a key (no default collection).
// A token is one word without white space. A key file of the wrong size, not a regular file, or
// readable by group or others, is never used nor replaced.
// Blocking (the keyring may prompt the user to unlock it); any thread but the GUI thread.

enum class KeySource { KeyFile, Keyring };

struct ProtectResult {
    std::optional<std::string> token; // nothing when the secret could not be protected
    KeySource source = KeySource::KeyFile;
    std::string problem;        // without a token: why, for the user ("the keyring stayed locked")
    bool keyringLocked = false; // without a token: the user declined to unlock the keyring
};
// cancel: for the keyring's calls (KeyStore.h).
ProtectResult Protect(std::string_view secret, const KeyringCancel* cancel = nullptr);

enum class UnprotectOutcome {
    Opened,    // secret holds what was protected
    NotAToken, // not one of our tokens at all: the caller may read it another way
    NotOpened, // one of our tokens that did not open: problem says why, for the user
};
struct UnprotectResult {
    UnprotectOutcome outcome = UnprotectOutcome::NotAToken;
    std::string secret;
    std::string problem;

    std::optional<std::string> Secret() const
    {
        return outcome == UnprotectOutcome::Opened ? std::optional<std::string>(secret)
                                                   : std::nullopt;
    }
};
UnprotectResult Unprotect(std::string_view token, const KeyringCancel* cancel = nullptr);

// The key source a token names, or nothing when the text does not have a token's shape (the
// prefix, then the one canonical base64url spelling of at least a nonce and a tag).
std::optional<KeySource> TokenSource(std::string_view token);

// The key file is kept while any credentials file holds one of its tokens. The files that do are
// listed beside it (key.users, 0600). `file` (an absolute path) now holds (uses) or no longer
// holds (!uses) a key-file token. When it stops, every other listed file is asked through
// stillUses, and the key file and its list are removed once none is left. A key file made before
// the list existed is kept for good: the files of other folders that use it are unknown.
// True when the key file was removed.
using KeyFileStillUsed = std::function<bool(const std::string& file)>;
bool NoteKeyFileUse(const std::string& file, bool uses, const KeyFileStillUsed& stillUses);

// Holds the key file's folder locked against every other process and thread that changes the key
// file or its list (flock on "lock" beside the key; made when missing). A save holds it from
// protecting the secret until its file is listed, so that the key it sealed with cannot be
// removed in between; a forget holds it while it updates the list. Blocks while another holds
// it. Without the folder (no key file yet) it holds nothing and makes no folder. One thread.
class KeyFileLock
{
public:
    KeyFileLock();
    ~KeyFileLock();
    KeyFileLock(const KeyFileLock&) = delete;
    KeyFileLock& operator=(const KeyFileLock&) = delete;

    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The sealing itself, with the key and the associated data given; Protect and Unprotect are these
// over the chosen key and this user's associated data. OpenToken takes either prefix.
std::optional<std::string> SealToken(const ProtectionKey& key, std::string_view associatedData,
                                     std::string_view secret,
                                     KeySource source = KeySource::KeyFile);
std::optional<std::string> OpenToken(const ProtectionKey& key, std::string_view associatedData,
                                     std::string_view token);

} // namespace tzm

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
//   used whenever a Secret Service answers on the session bus;
// - "v1." + base64url(nonce|ciphertext|tag): the key file $XDG_DATA_HOME/tovak-manager/key
//   (folder 0700, file 0600, made on first use), the fallback where no keyring answers.
// A token is one word without white space. A key file of the wrong size, not a regular file, or
// readable by group or others, is never used nor replaced.
// Blocking (the keyring may prompt the user to unlock it); any thread.

enum class KeySource { KeyFile, Keyring };

struct ProtectResult {
    std::optional<std::string> token; // nothing when the secret could not be protected
    KeySource source = KeySource::KeyFile;
    std::string problem; // without a token: why, for the user ("the keyring stayed locked")
};
ProtectResult Protect(std::string_view secret);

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
UnprotectResult Unprotect(std::string_view token);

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

// The sealing itself, with the key and the associated data given; Protect and Unprotect are these
// over the chosen key and this user's associated data. OpenToken takes either prefix.
std::optional<std::string> SealToken(const ProtectionKey& key, std::string_view associatedData,
                                     std::string_view secret,
                                     KeySource source = KeySource::KeyFile);
std::optional<std::string> OpenToken(const ProtectionKey& key, std::string_view associatedData,
                                     std::string_view token);

} // namespace tzm

#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tzm
{

// Per-user protection of a secret: AES-256-GCM under a random key kept in
// $XDG_DATA_HOME/tovak-manager/key (folder 0700, file 0600, made on first use), with the user id
// and /etc/machine-id as associated data. The token is "v1." + base64url(nonce|ciphertext|tag):
// one word, no white space.
// A key file of the wrong size, or readable by group or others, is never used nor replaced:
// both functions then give nothing.
std::optional<std::string> Protect(std::string_view secret);
// Nothing when the token is not one of ours, was tampered with, or was made with another key.
std::optional<std::string> Unprotect(std::string_view token);

// The sealing itself, with the key and the associated data given; Protect and Unprotect are these
// over the stored key and this user's associated data.
using ProtectionKey = std::array<unsigned char, 32>;
std::optional<std::string> SealToken(const ProtectionKey& key, std::string_view associatedData,
                                     std::string_view secret);
std::optional<std::string> OpenToken(const ProtectionKey& key, std::string_view associatedData,
                                     std::string_view token);

} // namespace tzm

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tzm
{

// Typed credentials are at most this many bytes of 8-bit text; loading keeps as much.
inline constexpr std::size_t kCredentialLimit = 255;
// Encoded credentials are at most this many bytes (each byte encodes to at most three).
inline constexpr std::size_t kEncodedCredentialLimit = 1023;
inline constexpr std::string_view kCredentialsFileName = "tovak.ini";

// The one-byte constant of the scrambled form. Chosen so that no byte of any form-encoded
// text scrambles to white space or NUL, so each line reads back as one token.
inline constexpr unsigned char kScrambleConstant = 0x1F;

// XOR with kScrambleConstant; its own inverse.
std::string Scramble(std::string_view text);

// The file's text: scrambled user-name line and protected password line, each ended by "\n".
std::string CredentialsFileText(std::string_view encodedUserName,
                                std::string_view protectedPassword);

// What the data-protection facility made of a password line.
struct OpenedPassword {
    enum class Outcome {
        Opened,    // password holds the protected text
        NotAToken, // not a protected token: the line is taken as scrambled (an old file)
        NotOpened, // a protected token that did not open: reason says why, for the user
    };
    Outcome outcome = Outcome::NotAToken;
    std::string password;
    std::string reason;
};

struct LoadedCredentials {
    std::string encodedUserName;
    // Empty when the password did not open: then nothing may be sent in its place.
    std::string encodedPassword;
    bool passwordWasScrambled = false; // an old file: rewrite it protected at the next OK
    // Set when the password line is a protected token that did not open; why, for the user.
    std::optional<std::string> passwordNotOpened;
};

// Reads the file's text: two white-space-delimited tokens. The password token is first given to
// unprotect (the data-protection facility). A token it does not know is taken as scrambled; a
// token of its own that does not open gives no password at all (never the token in its place).
// Both values come back as FormEncode(FormDecode(value)) with the decoded text cut to
// kCredentialLimit bytes: what the program wrote comes back byte for byte, and an edited file
// cannot put raw "&", "#" or control bytes into a query. A file without two tokens gives nothing.
using UnprotectFunction = std::function<OpenedPassword(std::string_view token)>;
std::optional<LoadedCredentials> ParseCredentialsFile(std::string_view fileText,
                                                      const UnprotectFunction& unprotect);

} // namespace tzm

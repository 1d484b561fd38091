#pragma once

#include <functional>
#include <string>

namespace tzm
{

// Hands an address (8-bit text: http(s) or mailto) to the desktop's opener, never through a
// shell. When nothing opens it (no browser, no mail program, an address of another kind), the
// address is shown in a box titled "Error" with a "Copy link" button, so the click is never
// lost. GUI thread.
void OpenUrl(const std::string& address);

// Tests record the addresses instead (nothing is opened, no box comes up) ...
using ShellRecorder = std::function<void(const std::string& address)>;
void SetShellRecorder(ShellRecorder recorder);
// ... or stand in for the desktop's opener: false means it could not open the address, and
// the box comes up. An empty function restores the desktop's opener.
using ShellOpener = std::function<bool(const std::string& address)>;
void SetShellOpener(ShellOpener opener);

// The box of an address nothing could open: the address as plain text, "Copy link" (puts it on
// the clipboard) and "OK".
inline constexpr const char* kLinkNotOpenedText =
    "The link could not be opened: no program on this computer opened it. Copy it and open it "
    "yourself:";
void ShowLinkBox(const std::string& address);

} // namespace tzm

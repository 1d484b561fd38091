#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tzm
{

// Hands an address (8-bit text: http(s) or mailto) to the desktop's opener, `xdg-open` found on
// PATH, as a child process of our own (never through a shell). The child is started and watched
// off the interface thread. When nothing opens the address (the opener is missing or ends with a
// non-zero status, or the address is of another kind), it is shown in a box titled "Error" with
// a "Copy link" button, so the click is never lost. An opener still running after
// kOpenerGrace counts as having opened it (some wait for the browser). GUI thread.
void OpenUrl(const std::string& address);

inline constexpr std::chrono::milliseconds kOpenerGrace{5000};

// Runs the opener on an address already checked, waiting up to `grace` for its exit status:
// true when it exited with 0 or is still running then (it is reaped in the background). Any
// thread; blocks up to `grace`.
bool RunDesktopOpener(const std::string& encodedAddress, std::chrono::milliseconds grace);

// Tests record the addresses instead (nothing is opened, no box comes up).
using ShellRecorder = std::function<void(const std::string& address)>;
void SetShellRecorder(ShellRecorder recorder);

// The box of an address nothing could open: the address as plain text, "Copy link" (puts it on
// the clipboard) and "OK".
inline constexpr const char* kLinkNotOpenedText =
    "The link could not be opened: no program on this computer opened it. Copy it and open it "
    "yourself:";
void ShowLinkBox(const std::string& address);

} // namespace tzm

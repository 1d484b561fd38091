#pragma once

#include <functional>
#include <string>

namespace tzm {

// Hands an address (8-bit text: http(s) or mailto) to the desktop's opener, never through a
// shell. The result is not examined.
void OpenUrl(const std::string& address);

using ShellRecorder = std::function<void(const std::string& address)>;
void SetShellRecorder(ShellRecorder recorder);

} // namespace tzm

#pragma once

namespace tzm
{

// The password passes through this process's memory, so the process opts out of core dumps and
// of being traced or read by other processes of the same user (PR_SET_DUMPABLE 0, no core file
// size), unless TZM_ALLOW_CORE_DUMPS=1 asks for dumps while debugging. Called first thing in
// main(), before any thread starts; the setting holds for the process's life. False when the
// variable asked to keep dumps or the system refused.
bool ProtectProcessMemory();

} // namespace tzm

#include "platform/ProcessProtection.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

namespace tzm
{

bool ProtectProcessMemory()
{
    const char* allow = std::getenv("TZM_ALLOW_CORE_DUMPS");
    if (allow && std::strcmp(allow, "1") == 0)
        return false;
    // A core handler that pipes dumps elsewhere ignores the size limit, so the flag is what
    // counts; the limit also keeps children started from here from dumping.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

} // namespace tzm

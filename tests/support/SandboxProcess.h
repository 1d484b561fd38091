#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tzm::test
{

struct SandboxOptions {
    std::string dataFile;
    int clockOffset = 0;
    std::string certHost;
    bool selfSigned = false;
    int auctionPort = 0;        // 0: a free port
    std::string certValidity{}; // "expired" or "future": a leaf outside its validity
};

// The sandbox's data as JSON text, written into the sandbox's own directory and read from there.
struct SandboxData {
    std::string json;
};

// One tovak-sandbox process ($TZM_SANDBOX) on free loopback ports, in a temporary directory of
// its own, with its CA file and the client's endpoints file written there. The admin calls go
// over HTTPS to the sandbox's admin interface.
class SandboxProcess
{
public:
    explicit SandboxProcess(SandboxOptions options = {}); // throws std::runtime_error
    // With this data instead of options.dataFile.
    explicit SandboxProcess(const SandboxData& data, SandboxOptions options = {});
    ~SandboxProcess();
    SandboxProcess(const SandboxProcess&) = delete;
    SandboxProcess& operator=(const SandboxProcess&) = delete;

    int servicePort() const { return m_servicePort; }
    int auctionPort() const { return m_auctionPort; }
    std::string caFile() const { return m_tempDir + "/ca.pem"; }
    std::string configFile() const { return m_tempDir + "/endpoints.ini"; }
    std::string tempDir() const { return m_tempDir; }

    struct LoggedRequest {
        std::string method, target, host, userAgent, accept, referer, cookie, contentType;
        long bodySize = 0;
        int remotePort = 0;
        std::int64_t timeMs = 0; // when it arrived, milliseconds since the epoch (system clock)
    };
    std::vector<LoggedRequest> Log();
    void ClearLog();
    void Reset();
    void Fault(const std::string& op, const std::string& kind, int count = 1, int ms = 0);
    void SetClockOffset(int seconds);
    void TimeShift(int seconds);
    // The item's price from now on, live and final ("1450.00"), and its auction's end.
    void SetPrice(const std::string& itemId, const std::string& price);
    void EndAuction(const std::string& itemId, int inSeconds = 0);
    // The final status of the item's snipe in every account, once its auction has ended (the
    // mirror's the same); empty: worked out from the prices again.
    void SetFinalStatus(const std::string& itemId, const std::string& status);
    std::string State(); // raw JSON
    bool WaitForLog(std::function<bool(const std::vector<LoggedRequest>&)> pred,
                    std::chrono::milliseconds deadline);

    // Sends the signal and waits (bounded) for the process to end; its exit code, or -1 when it
    // did not exit normally. The destructor then has nothing left to do.
    int Terminate(int signal);

private:
    void Start(const SandboxData* data);
    std::string AdminCall(const std::string& method, const std::string& path);

    SandboxOptions m_options;
    std::string m_tempDir;
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_servicePort = 0;
    int m_auctionPort = 0;
};

// The service requests of the log (the auction site's page requests left out), and their targets
// (passwords masked by the sandbox).
std::vector<SandboxProcess::LoggedRequest> ServiceLog(SandboxProcess& sandbox);
std::vector<std::string> ServiceTargets(SandboxProcess& sandbox);

// Runs $TZM_SANDBOX with the arguments until it exits (bounded; killed after the deadline).
struct SandboxRun {
    int exitCode = -1; // -1: killed or did not exit normally
    std::string output;
    std::string errors;
};
SandboxRun RunSandboxToExit(const std::vector<std::string>& arguments,
                            std::chrono::milliseconds deadline = std::chrono::seconds(10));

} // namespace tzm::test

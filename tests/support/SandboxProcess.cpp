/*
 * Runs one sandbox program for the tests and steers it over HTTPS. Construction makes a temporary
 * folder, spawns the program with arguments built from the options, and waits for one line on its
 * standard output that tells the two ports. After that the log, the state and the changes to the
 * sandbox go through AdminCall, which records a GoogleTest failure and returns an empty string
 * when a request fails. ServiceLog and ServiceTargets narrow the parsed log down. The process and
 * its folder end with the object.
 */
#include "SandboxProcess.h"

#include "ChildProcess.h"
#include "TestFiles.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tzm::test
{
namespace
{

using Clock = std::chrono::steady_clock;

std::string SandboxBinary()
{
    const char* path = std::getenv("TZM_SANDBOX");
    if (!path || !*path)
        throw std::runtime_error("TZM_SANDBOX is not set (tests get it from ctest)");
    return path;
}

// JSON text back to raw bytes, one per character: U+00E9 becomes the single byte 0xE9, not the two
// of UTF-8. A value that is missing or no string gives an empty string.
std::string Latin1(const QJsonValue& value)
{
    return value.toString().toLatin1().toStdString();
}

} // namespace

SandboxProcess::SandboxProcess(SandboxOptions options) : m_options(std::move(options))
{
    Start(nullptr);
}

SandboxProcess::SandboxProcess(const SandboxData& data, SandboxOptions options)
    : m_options(std::move(options))
{
    Start(&data);
}

// Both constructors end here. When a constructor throws, the destructor does not run, so a failure
// after the folder is made has to remove it, and stop the child and close the pipe if they exist,
// before throwing.
void SandboxProcess::Start(const SandboxData* data)
{
    const std::string binary = SandboxBinary();
    char pattern[] = "/tmp/tzm-sandbox-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot make a temporary directory");
    m_tempDir = pattern;

    // Port 0 leaves the choice to the system, so sandboxes running side by side do not collide;
    // the real ports have to be read back below.
    std::vector<std::string> arguments = {binary,
                                          "--service-port",
                                          "0",
                                          "--auction-port",
                                          std::to_string(m_options.auctionPort),
                                          "--ca-out",
                                          caFile(),
                                          "--write-config",
                                          configFile()};
    if (data != nullptr) {
        const std::string dataFile = m_tempDir + "/data.json";
        if (!WriteFile(dataFile, data->json)) {
            std::filesystem::remove_all(m_tempDir);
            throw std::runtime_error("cannot write the sandbox's data to " + dataFile);
        }
        arguments.insert(arguments.end(), {"--data", dataFile});
    } else if (!m_options.dataFile.empty()) {
        arguments.insert(arguments.end(), {"--data", m_options.dataFile});
    }
    if (m_options.clockOffset != 0)
        arguments.insert(arguments.end(),
                         {"--clock-offset", std::to_string(m_options.clockOffset)});
    if (!m_options.certHost.empty())
        arguments.insert(arguments.end(), {"--cert-host", m_options.certHost});
    if (m_options.selfSigned)
        arguments.push_back("--self-signed");
    if (!m_options.certValidity.empty())
        arguments.insert(arguments.end(), {"--cert-validity", m_options.certValidity});

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        std::filesystem::remove_all(m_tempDir);
        throw std::runtime_error("cannot make a pipe");
    }
    m_pid = detail::Spawn(arguments, -1, pipeFds[1], -1, {pipeFds[0]}, {});
    // The parent's copy of the write end must go: while it is open, a child that dies early would
    // give no end of file, and the read loop would sit out its full deadline.
    close(pipeFds[1]);
    m_stdout = pipeFds[0];
    if (m_pid < 0) {
        close(m_stdout);
        std::filesystem::remove_all(m_tempDir);
        throw std::runtime_error("cannot start " + binary);
    }

    // The one line: "tovak-sandbox service=PORT auction=PORT".
    std::string line;
    // One deadline for the whole line, not for each read: poll gets only the time that is left.
    // The line may arrive in pieces, hence the appending until a newline shows up.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd poller{m_stdout, POLLIN, 0};
        if (left <= 0 || poll(&poller, 1, static_cast<int>(left)) <= 0)
            break;
        char buffer[256];
        const ssize_t got = read(m_stdout, buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    // Leaving the loop early is no error by itself; what counts is that both numbers parse.
    // "tovak-sandbox service=4001 auction=4002" stores the two ports and returns 2.
    if (std::sscanf(line.c_str(), "tovak-sandbox service=%d auction=%d", &m_servicePort,
                    &m_auctionPort) != 2) {
        detail::StopChild(m_pid, SIGKILL, std::chrono::seconds(5));
        m_pid = -1;
        close(m_stdout);
        std::filesystem::remove_all(m_tempDir);
        throw std::runtime_error("tovak-sandbox did not report its ports; it printed: " + line);
    }
}

SandboxProcess::~SandboxProcess()
{
    // The child is told to stop before its folder goes. After Terminate m_pid is -1 and this is
    // skipped.
    if (m_pid > 0)
        detail::StopChild(m_pid, SIGTERM, std::chrono::seconds(10));
    if (m_stdout >= 0)
        close(m_stdout);
    std::error_code ignored;
    std::filesystem::remove_all(m_tempDir, ignored);
}

int SandboxProcess::Terminate(int signal)
{
    if (m_pid <= 0)
        return -1;
    const int code = detail::StopChild(m_pid, signal, std::chrono::seconds(10));
    // Forgetting the pid keeps the destructor, or a second call, from signalling a number the
    // system may have given to another process.
    m_pid = -1;
    return code;
}

std::string SandboxProcess::AdminCall(const std::string& method, const std::string& path)
{
    httplib::SSLClient client("localhost", m_servicePort);
    if (m_options.selfSigned || !m_options.certHost.empty() || !m_options.certValidity.empty()) {
        // The served certificate is made to fail verification; the admin calls still work.
        client.enable_server_certificate_verification(false);
    } else {
        client.set_ca_cert_path(caFile().c_str());
        client.enable_server_certificate_verification(true);
    }
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(std::chrono::seconds(20));
    const auto result =
        method == "GET" ? client.Get(path.c_str()) : client.Post(path.c_str(), "", "text/plain");
    if (!result) {
        ADD_FAILURE() << "admin " << method << " " << path
                      << " failed: " << httplib::to_string(result.error());
        return {};
    }
    if (result->status != 200) {
        ADD_FAILURE() << "admin " << method << " " << path << " answered " << result->status << ": "
                      << result->body;
        return {};
    }
    return result->body;
}

std::vector<SandboxProcess::LoggedRequest> SandboxProcess::Log()
{
    const std::string json = AdminCall("GET", "/__admin/log");
    std::vector<LoggedRequest> entries;
    // After a failed call json is empty, which parses to a null document with an empty array: the
    // result is then an empty list.
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    for (const auto& value : document.array()) {
        const auto object = value.toObject();
        LoggedRequest entry;
        entry.method = Latin1(object["method"]);
        entry.target = Latin1(object["target"]);
        entry.host = Latin1(object["host"]);
        entry.userAgent = Latin1(object["userAgent"]);
        entry.accept = Latin1(object["accept"]);
        entry.referer = Latin1(object["referer"]);
        entry.cookie = Latin1(object["cookie"]);
        entry.contentType = Latin1(object["contentType"]);
        entry.bodySize = static_cast<long>(object["bodySize"].toDouble());
        entry.remotePort = object["remotePort"].toInt();
        // Read as a double because milliseconds since 1970, about 1.8e12, do not fit toInt's 32
        // bits; a double holds whole numbers exactly up to 2^53.
        entry.timeMs = static_cast<std::int64_t>(object["time"].toDouble());
        entries.push_back(std::move(entry));
    }
    return entries;
}

void SandboxProcess::ClearLog()
{
    AdminCall("POST", "/__admin/clear-log");
}

void SandboxProcess::Reset()
{
    AdminCall("POST", "/__admin/reset");
}

void SandboxProcess::Fault(const std::string& op, const std::string& kind, int count, int ms)
{
    // op and kind go into the query as they are, unlike the status in SetFinalStatus, so they must
    // need no escaping.
    AdminCall("POST", "/__admin/fault?op=" + op + "&kind=" + kind +
                          "&count=" + std::to_string(count) + "&ms=" + std::to_string(ms));
}

void SandboxProcess::SetClockOffset(int seconds)
{
    AdminCall("POST", "/__admin/clock?offset=" + std::to_string(seconds));
}

void SandboxProcess::TimeShift(int seconds)
{
    AdminCall("POST", "/__admin/time-shift?seconds=" + std::to_string(seconds));
}

void SandboxProcess::SetPrice(const std::string& itemId, const std::string& price)
{
    AdminCall("POST", "/__admin/price?item=" + itemId + "&price=" + price);
}

void SandboxProcess::EndAuction(const std::string& itemId, int inSeconds)
{
    AdminCall("POST", "/__admin/end?item=" + itemId + "&in=" + std::to_string(inSeconds));
}

void SandboxProcess::SetFinalStatus(const std::string& itemId, const std::string& status)
{
    std::string encoded;
    // Percent-encodes what could break the query: "NOT BID - GROUP WON" becomes
    // "NOT%20BID%20-%20GROUP%20WON". The cast to unsigned char comes first because isalnum is
    // undefined for negative values, which a plain char from 0x80 up can have.
    for (const char c : status) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.') {
            encoded += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            encoded += hex;
        }
    }
    AdminCall("POST", "/__admin/status?item=" + itemId + "&status=" + encoded);
}

std::string SandboxProcess::State()
{
    return AdminCall("GET", "/__admin/state");
}

bool SandboxProcess::WaitForLog(std::function<bool(const std::vector<LoggedRequest>&)> pred,
                                std::chrono::milliseconds deadline)
{
    const auto end = Clock::now() + deadline;
    // The log is looked at before the clock, so pred runs at least once even with a zero deadline,
    // and once more after the last sleep. A round includes a full admin request, so the wait can
    // overrun the deadline by that much.
    while (true) {
        if (pred(Log()))
            return true;
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<SandboxProcess::LoggedRequest> ServiceLog(SandboxProcess& sandbox)
{
    std::vector<SandboxProcess::LoggedRequest> out;
    for (auto& entry : sandbox.Log()) {
        // A prefix test: rfind from position 0 can match only at the start. Log() returned a fresh
        // list, so its entries can be moved out.
        if (entry.target.rfind("/tvm1.php", 0) == 0)
            out.push_back(std::move(entry));
    }
    return out;
}

std::vector<std::string> ServiceTargets(SandboxProcess& sandbox)
{
    std::vector<std::string> targets;
    for (auto& entry : ServiceLog(sandbox))
        targets.push_back(std::move(entry.target));
    return targets;
}

SandboxRun RunSandboxToExit(const std::vector<std::string>& arguments,
                            std::chrono::milliseconds deadline)
{
    std::vector<std::string> command = {SandboxBinary()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Works without a SandboxProcess: no folder is made and no default arguments are added.
    const ChildRun run = RunToExit(command, {}, deadline);
    return {run.exitCode, run.output, run.errors};
}

} // namespace tzm::test

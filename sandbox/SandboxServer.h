#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Certificates.h"
#include "Faults.h"
#include "RequestLog.h"
#include "SandboxData.h"
#include "ServiceState.h"

namespace httplib
{
class Server;
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

namespace tzm::sandbox
{

struct ServerConfig {
    std::string bind = "127.0.0.1";
    int servicePort = 0;
    int auctionPort = 0;
    std::string dataFile; // reread on reset; empty: the built-in seed
    SandboxData data;     // what the run starts with
    std::int64_t clockOffset = 0;
};

// The service (HTTPS: /tvm1.php, /uploadforprocessing.php and the admin interface under
// /__admin/) and the auction site (HTTPS, the same certificate) over one shared state.
class SandboxServer
{
public:
    SandboxServer(ServerConfig config, const TlsIdentity& tls);
    ~SandboxServer();
    SandboxServer(const SandboxServer&) = delete;
    SandboxServer& operator=(const SandboxServer&) = delete;

    // Binds both ports and starts serving; false with the reason in error.
    bool Start(std::string& error);
    int ServicePort() const { return m_servicePort; }
    int AuctionPort() const { return m_auctionPort; }

    // Stops both servers and releases stalled requests. False when the servers did not wind down
    // within the bound (a client holding a connection open); the caller may then just exit.
    bool Stop(std::chrono::milliseconds bound);

    // What an operation answers before any fault is applied.
    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "text/html; charset=UTF-8";
        std::vector<std::string> markers;           // taken out by the nomarker fault
        std::size_t truncateAt = std::string::npos; // where the truncated fault cuts
        std::size_t priceAt = std::string::npos;    // pages: where the price's digits begin
        std::size_t priceLength = 0;
    };

private:
    void Routes();
    void AdminRoutes();
    void Log(const httplib::Request& request);
    void SetSessionCookie(const httplib::Request& request, httplib::Response& response,
                          const char* name, bool secure);
    // kFloodCookies cookies named "flood" + a serial that grows over the sandbox's life.
    void SetFloodCookies(httplib::Response& response);
    void Serve(const std::string& operation, const httplib::Request& request,
               httplib::Response& response, const std::function<Answer()>& produce);
    Answer ServiceAnswer(const std::string& operation, const httplib::Request& request);
    Answer UploadAnswer(const httplib::Request& request);
    Answer PageAnswer(const std::string& itemId, bool german);
    void ServePage(const std::string& operation, const httplib::Request& request,
                   httplib::Response& response, const std::string& itemId, bool german);
    // Waits until a reset or shutdown.
    void WaitForRelease();
    void WaitFor(std::chrono::milliseconds duration);
    void ReleaseWaiters();

    ServerConfig m_config;
    std::unique_ptr<httplib::SSLServer> m_service;
    std::unique_ptr<httplib::SSLServer> m_auction;
    int m_servicePort = 0;
    int m_auctionPort = 0;
    std::thread m_serviceThread;
    std::thread m_auctionThread;

    std::mutex m_mutex; // state, faults and log
    std::unique_ptr<ServiceState> m_state;
    FaultTable m_faults;
    RequestLog m_log;
    std::uint64_t m_floodSerial = 0; // guarded by m_mutex

    std::mutex m_waitMutex;
    std::condition_variable m_waitChanged;
    bool m_stopping = false;
    std::uint64_t m_releases = 0;
    int m_running = 0;
};

} // namespace tzm::sandbox

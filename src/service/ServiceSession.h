#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Endpoints.h"
#include "platform/HttpClient.h"
#include "service/ActionFailure.h"

namespace tzm
{

// The service client (the main window's IdHTTP1; tovak-cli has one too) and the lock that
// keeps its operations apart: at most one service operation runs at a time. The lock is held
// only around network calls; nobody waits for the GUI thread while holding it.
class ServiceSession
{
public:
    explicit ServiceSession(Endpoints endpoints);
    // With other client settings (tests use short bounds); the CA file comes from the endpoints
    // when options names none.
    ServiceSession(Endpoints endpoints, HttpClientOptions options);

    const Endpoints& endpoints() const { return m_endpoints; }

    // Replaces the client with one built from these settings, once no lease is out. The new
    // client starts without cookies; after Cancel() it is cancelled as well.
    void SetClientOptions(HttpClientOptions options);
    HttpClientOptions ClientOptions() const;

    // Exclusive use of the client for the lifetime of the lease.
    class Lease
    {
    public:
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        HttpClient& client() { return *m_client; }
        HttpResult Connect();
        HttpResult Get(std::string_view query); // GET of the endpoint script with this query
        void Disconnect() { m_client->Disconnect(); }
        // Leases are numbered from 1 in the order they are granted, so a result fetched under
        // a higher number reflects a later state of the service.
        std::uint64_t Number() const { return m_number; }

    private:
        friend class ServiceSession;
        Lease(ServiceSession& session);
        ServiceSession* m_session;
        HttpClient* m_client;
        std::unique_lock<std::mutex> m_lock;
        std::uint64_t m_number = 0;
    };
    Lease Acquire();

    // Shutdown: fails the transfer under way and every later one.
    void Cancel();

    // Ends the transfer under way when the lease is held by the thread `holder`, and fails that
    // lease's later transfers; an operation on another thread is not touched. When that lease
    // ends the client is replaced by a new one, without cookies. Any thread; never waits.
    void AbortTransferOf(std::thread::id holder);

private:
    HttpClientOptions WithEndpointsCa(HttpClientOptions options) const;

    Endpoints m_endpoints;
    std::mutex m_mutex; // the lease
    // Guards the client pointer against Cancel() from another thread while it is replaced;
    // never held around a transfer.
    mutable std::mutex m_clientMutex;
    HttpClientOptions m_options;
    std::unique_ptr<HttpClient> m_client;
    bool m_cancelled = false;
    std::thread::id m_holder;          // the lease's thread, while one is out
    bool m_aborted = false;            // the lease's client was cancelled by AbortTransferOf()
    std::uint64_t m_leasesGranted = 0; // under m_mutex
};

// Where progress texts of an operation go (status panel 1); callable from any thread.
using StatusSink = std::function<void(const std::string& text)>;

// What one request to the service came back with; the operations' results extend it.
struct ServiceAnswer {
    bool delivered = false;     // false: the connection or the transfer failed
    std::string answer;         // the Latin-1 answer text when delivered
    std::string failure;        // when not delivered: the status text that said what failed
    TransportFailure transport; // when not delivered: the cause, and whether the GET went out
};

// One single-request operation of the frame: "Connecting to Tovak..." and the connect (unless
// connectStep is false), the progress text, the GET, the close, then afterText. A failure of
// the connection or transfer ends it with a status text that says what failed. `stillWanted`
// is asked once the session is free: false ends it before anything is sent, and says nothing.
ServiceAnswer CallService(ServiceSession& session, const StatusSink& status,
                          std::string_view progressText, std::string_view query,
                          std::string_view afterText = {}, bool connectStep = true,
                          const std::function<bool()>& stillWanted = {});

inline constexpr std::string_view kConnectingText = "Connecting to Tovak...";

// "<what> failed: <reason>" for the status bar.
std::string TransportFailureText(std::string_view what, const HttpResult& result);

// A failed request's cause, and whether it may have reached the service: a connection that
// could not be made (or not secured) carried nothing.
TransportFailure TransportFailureOf(const HttpResult& result);

} // namespace tzm

/*
 * Shares one HTTP client between threads by handing out leases, and runs single requests through
 * it. A lease holds m_mutex for its whole life, while m_clientMutex is held briefly to read, swap
 * or cancel the client. Where both are needed, m_mutex is taken first. Cancelling takes only the
 * second, so it can reach a transfer in progress. CallService() combines these steps: acquire,
 * optional connect, GET, disconnect, then report the outcome.
 */
#include "service/ServiceSession.h"

#include "service/RequestFrame.h"

namespace tzm
{

ServiceSession::ServiceSession(Endpoints endpoints)
    : ServiceSession(std::move(endpoints), HttpClientOptions{})
{
}

ServiceSession::ServiceSession(Endpoints endpoints, HttpClientOptions options)
    : m_endpoints(std::move(endpoints))
{
    // WithEndpointsCa() reads m_endpoints, which the initializer list has already filled.
    m_options = WithEndpointsCa(std::move(options));
    m_client = std::make_unique<HttpClient>(m_options);
}

HttpClientOptions ServiceSession::WithEndpointsCa(HttpClientOptions options) const
{
    if (options.caFile.empty())
        options.caFile = m_endpoints.caFile;
    return options;
}

void ServiceSession::SetClientOptions(HttpClientOptions options)
{
    std::lock_guard<std::mutex> lease(m_mutex);
    options = WithEndpointsCa(std::move(options));
    auto client = std::make_unique<HttpClient>(options);
    // Declared outside the inner block, so the replaced client is destroyed after m_clientMutex is
    // released and cannot hold up Cancel().
    std::unique_ptr<HttpClient> old;
    {
        std::lock_guard<std::mutex> lock(m_clientMutex);
        // A shutdown may have come before this swap; without this the fresh client would work
        // again.
        if (m_cancelled)
            client->Cancel();
        old = std::move(m_client);
        m_client = std::move(client);
        m_options = std::move(options);
    }
}

HttpClientOptions ServiceSession::ClientOptions() const
{
    std::lock_guard<std::mutex> lock(m_clientMutex);
    return m_options;
}

// Members are initialized in declaration order, so m_lock is held before m_number is taken from
// the shared counter. The mutex is not recursive: a thread that holds a lease must not ask for
// another or call SetClientOptions().
ServiceSession::Lease::Lease(ServiceSession& session)
    : m_session(&session), m_client(nullptr), m_lock(session.m_mutex),
      m_number(++session.m_leasesGranted)
{
    // Read under the lease: SetClientOptions() swaps the client only while it holds the lease.
    std::lock_guard<std::mutex> lock(session.m_clientMutex);
    m_client = session.m_client.get();
    session.m_holder = std::this_thread::get_id();
}

ServiceSession::Lease::~Lease()
{
    // Declared before the lock, so the old client is destroyed after m_clientMutex is released.
    // The lease's own m_lock is a member and is released last, so the next lease finds the
    // replacement in place.
    std::unique_ptr<HttpClient> aborted;
    std::lock_guard<std::mutex> lock(m_session->m_clientMutex);
    m_session->m_holder = std::thread::id();
    if (!m_session->m_aborted)
        return;
    m_session->m_aborted = false;
    // The next lease gets a client that is not cancelled, unless shutdown cancelled them all.
    if (!m_session->m_cancelled) {
        aborted = std::move(m_session->m_client);
        m_session->m_client = std::make_unique<HttpClient>(m_session->m_options);
    }
}

HttpResult ServiceSession::Lease::Connect()
{
    return m_client->Connect("https", m_session->m_endpoints.serviceHost,
                             m_session->m_endpoints.servicePort);
}

HttpResult ServiceSession::Lease::Get(std::string_view query)
{
    const auto& e = m_session->m_endpoints;
    return m_client->Get(ServiceUrl(e.serviceHost, e.servicePort, query));
}

ServiceSession::Lease ServiceSession::Acquire()
{
    return Lease(*this);
}

void ServiceSession::Cancel()
{
    std::lock_guard<std::mutex> lock(m_clientMutex);
    m_cancelled = true;
    m_client->Cancel();
}

void ServiceSession::AbortTransferOf(std::thread::id holder)
{
    std::lock_guard<std::mutex> lock(m_clientMutex);
    // With no lease out, m_holder equals the default id, so a default holder must be refused first
    // or it would cancel an idle client.
    if (holder == std::thread::id() || m_holder != holder)
        return;
    m_aborted = true;
    m_client->Cancel();
}

std::string TransportFailureText(std::string_view what, const HttpResult& result)
{
    std::string text(what);
    // Trailing dots go first: "Connecting to Tovak..." becomes "Connecting to Tovak failed: " and
    // the reason.
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text + " failed: " + DescribeHttpError(result);
}

TransportFailure TransportFailureOf(const HttpResult& result)
{
    TransportFailure failure;
    failure.cause = DescribeHttpError(result);
    // Any other kind of error counts as sent, since the request may have gone out before it
    // failed.
    failure.requestSent =
        result.error != HttpErrorKind::Connect && result.error != HttpErrorKind::Tls;
    return failure;
}

// The sink is called without a check, so it must hold a function. Most status calls happen under
// the lease, so it must neither wait for the GUI thread nor use the session.
ServiceAnswer CallService(ServiceSession& session, const StatusSink& status,
                          std::string_view progressText, std::string_view query,
                          std::string_view afterText, bool connectStep,
                          const std::function<bool()>& stillWanted)
{
    ServiceAnswer out;
    HttpResult failed;
    {
        auto lease = session.Acquire();
        // Asked after the wait for the lease, which may have been long. The caller then gets
        // delivered false with an empty failure text, which tells this case from a failed
        // transfer.
        if (stillWanted && !stillWanted())
            return out;
        if (connectStep) {
            status(std::string(kConnectingText));
            HttpResult connected = lease.Connect();
            if (!connected.ok()) {
                lease.Disconnect();
                out.failure = TransportFailureText(kConnectingText, connected);
                out.transport = TransportFailureOf(connected);
                // Only the connect was tried, so no GET went out, whatever kind of error it gave.
                out.transport.requestSent = false;
                status(out.failure);
                return out;
            }
        }
        status(std::string(progressText));
        HttpResult result = lease.Get(query);
        lease.Disconnect();
        if (!result.ok()) {
            failed = std::move(result);
        } else {
            out.delivered = true;
            out.answer = std::move(result.body);
        }
    }
    // The lease has ended here, so the failure text and the last status call do not hold up the
    // next operation.
    if (!out.delivered) {
        out.failure = TransportFailureText(progressText, failed);
        out.transport = TransportFailureOf(failed);
    }
    status(out.delivered ? std::string(afterText) : out.failure);
    return out;
}

} // namespace tzm

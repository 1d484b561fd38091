#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tzm
{

struct HttpClientOptions {
    std::string userAgent = "Mozilla/4.0 (compatible; Tovak Zeradad Manager)";
    std::string accept = "text/html, */*";
    std::string referer; // sent only when not empty
    std::string caFile;  // empty: the system trust store
    // GET answers with a redirect are followed only to https addresses on the host first asked
    // or one of these, at most this many times; 0 follows none (a 3xx fails).
    int maxRedirects = 0;
    std::vector<std::string> redirectHosts;
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds transferTimeout{30000};
    long lowSpeedBytesPerSecond = 1;                          // abort below this rate ...
    std::chrono::seconds lowSpeedTime{15};                    // ... for this long
    std::size_t maxBodyBytes = std::size_t{16} * 1024 * 1024; // larger bodies fail the transfer
    // The cookie jar is bounded as browsers bound theirs: beyond either count the oldest cookies
    // (by when they were first set) are dropped, so that no server can grow it without end.
    std::size_t maxCookiesPerHost = 180;
    std::size_t maxCookies = 3000;
};

enum class HttpErrorKind {
    None,
    Connect,
    Tls,
    Timeout,
    HttpStatus,
    Redirect,
    Transfer,
    Cancelled,
    TooLarge
};

struct HttpResult {
    HttpErrorKind error = HttpErrorKind::None;
    long status = 0;
    std::string body;      // decoded by its declared charset, then converted to Latin-1
    std::string errorText; // for the status bar; never contains the request URL
    bool ok() const { return error == HttpErrorKind::None; }
};

// One HTTP(S) client object: cookies kept in memory for the object's life (bounded, see the
// options), redirects followed only as the options allow (otherwise a 3xx fails), TLS peer and
// host always verified, no proxy from the environment, every transfer
// bounded, HTTP/1.1 with keep-alive. Not thread-safe: callers serialise.
// Cancel() may be called from any thread; it ends the transfer under way within about 100 ms and
// fails every later call at once. A failed result never carries a body.
// Nothing is logged, and no error text contains a URL (service URLs carry the password).
class HttpClient
{
public:
    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Drops any open connection, then proves host:port reachable: TCP connect, and for https the
    // TLS handshake with certificate verification, so that a refused or untrusted server fails
    // here. That probe connection is closed again (libcurl never reuses a connect-only
    // connection for requests); the first request then opens the keep-alive connection that the
    // requests after it share until Disconnect().
    HttpResult Connect(std::string_view scheme, std::string_view host, int port);
    // Also works without Connect(): the request then opens the connection itself.
    HttpResult Get(const std::string& url);
    // Sends the body at once (no "Expect: 100-continue"); contentType carries the boundary.
    HttpResult PostMultipart(const std::string& url, const std::string& contentType,
                             const std::string& body);
    // Closes the connections; cookies stay.
    void Disconnect();

    void Cancel();
    bool Cancelled() const;

    // The jar as it stands, oldest cookie first: the host it belongs to and its name.
    struct StoredCookie {
        std::string host;
        std::string name;
    };
    std::vector<StoredCookie> Cookies();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The body as text: decoded by the charset that contentType declares (none: the bytes are
// Latin-1), then as Latin-1 bytes with every character beyond U+00FF as "?". A body that its
// charset cannot decode, or an unknown charset, keeps its bytes as they are.
std::string DecodeBody(std::string_view bytes, std::string_view contentType);
// The same in the body's own storage: the decoder sees 64 kB at a time and the text is written
// back over the bytes already read, so a page costs about its own size, not several copies.
void DecodeBodyInPlace(std::string& body, std::string_view contentType);

// A short, user-facing description of a failure ("Could not connect to localhost:4433", "The
// server's certificate is not trusted", "The server answered HTTP 500", ...): the result's
// errorText, or a text for its kind. Empty for a success. Never contains a URL.
std::string DescribeHttpError(const HttpResult& result);

} // namespace tzm

#include "platform/HttpClient.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <curl/curl.h>

#include <mutex>

namespace tzm
{

namespace
{

// How long a transfer may wait between two looks at the cancel flag; Cancel() also wakes it.
constexpr int kCancelCheckMs = 100;
// A failed verification whose chain result is X509_V_OK, or the unspecific 1 that libcurl leaves
// after its own host name check, was about the name; chain faults carry OpenSSL's codes from 2 up.
constexpr long kChainVerified = 0;
constexpr long kNameMismatch = 1;

void InitCurlOnce()
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The charset parameter of a Content-Type value, lower-cased; empty when there is none.
std::string CharsetOf(std::string_view contentType)
{
    const std::string lower = AsciiLower(contentType);
    constexpr std::string_view key = "charset";
    for (std::size_t pos = lower.find(key); pos != std::string::npos;
         pos = lower.find(key, pos + 1)) {
        std::size_t before = pos;
        while (before > 0 && IsBlank(lower[before - 1]))
            --before;
        if (before == 0 || lower[before - 1] != ';')
            continue;
        std::size_t i = pos + key.size();
        while (i < lower.size() && IsBlank(lower[i]))
            ++i;
        if (i >= lower.size() || lower[i] != '=')
            continue;
        ++i;
        while (i < lower.size() && IsBlank(lower[i]))
            ++i;
        const bool quoted = i < lower.size() && lower[i] == '"';
        if (quoted)
            ++i;
        std::size_t end = i;
        while (end < lower.size() && lower[end] != ';' && lower[end] != '"' &&
               !(IsBlank(lower[end]) && !quoted))
            ++end;
        return lower.substr(i, end - i);
    }
    return {};
}

bool TakenAsBytes(const std::string& charset)
{
    static const char* const names[] = {"",       "iso-8859-1", "iso8859-1", "iso_8859-1",
                                        "latin1", "latin-1",    "l1",        "us-ascii",
                                        "ascii",  "iso-ir-100", "cp819",     "ibm819"};
    for (const char* name : names)
        if (charset == name)
            return true;
    return false;
}

std::string HostPart(std::string_view host)
{
    if (host.find(':') != std::string_view::npos && host.substr(0, 1) != "[")
        return "[" + std::string(host) + "]";
    return std::string(host);
}

struct Place {
    std::string host;
    std::string hostAndPort;
};

// Where a URL points, for error texts: host and port only, never the path or query.
Place PlaceOf(const std::string& url)
{
    Place place;
    CURLU* parsed = curl_url();
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
            place.host = host;
            place.hostAndPort = host;
            if (curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
                port)
                place.hostAndPort += std::string(":") + port;
        }
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(parsed);
    if (place.host.empty())
        place.host = place.hostAndPort = "the server";
    return place;
}

HttpResult Failure(HttpErrorKind kind, std::string text)
{
    HttpResult result;
    result.error = kind;
    result.errorText = std::move(text);
    return result;
}

HttpResult CancelledResult()
{
    return Failure(HttpErrorKind::Cancelled, "The transfer was cancelled");
}

} // namespace

std::string DecodeBody(std::string_view bytes, std::string_view contentType)
{
    const std::string charset = CharsetOf(contentType);
    if (TakenAsBytes(charset))
        return std::string(bytes);
    QStringDecoder decoder(charset.c_str());
    if (!decoder.isValid())
        return std::string(bytes);
    const QString text =
        decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError())
        return std::string(bytes);
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const uint c : text.toUcs4())
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

struct HttpClient::Impl {
    explicit Impl(HttpClientOptions opts);
    ~Impl();

    bool Configure(CURL* handle);
    CURLM* Multi();
    void DropConnections();
    CURLcode Run(CURL* handle);
    HttpResult Perform(const std::string& url, const std::string* contentType,
                       const std::string* body);
    HttpResult Judge(CURLcode code, long status, long verifyResult, const Place& place) const;

    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    HttpClientOptions options;
    CURLSH* share = nullptr; // cookies, DNS and TLS sessions outlive the connections
    CURL* easy = nullptr;    // the request handle, configured once
    CURLM* multi = nullptr;  // holds the open connections; replaced by Disconnect()
    std::mutex multiMutex;   // guards `multi` against Cancel()'s wake-up from another thread
    std::atomic<bool> cancelled{false};
    std::string received;
    bool tooLarge = false;
};

HttpClient::Impl::Impl(HttpClientOptions opts) : options(std::move(opts))
{
    InitCurlOnce();
    share = curl_share_init();
    if (share) {
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
}

HttpClient::Impl::~Impl()
{
    DropConnections();
    if (easy)
        curl_easy_cleanup(easy);
    if (share)
        curl_share_cleanup(share);
}

size_t HttpClient::Impl::OnBody(char* data, size_t size, size_t count, void* self)
{
    auto* impl = static_cast<Impl*>(self);
    const size_t length = size * count;
    // Refusing the bytes ends the transfer at once; nothing beyond the limit is kept.
    if (length > impl->options.maxBodyBytes - impl->received.size()) {
        impl->tooLarge = true;
        return 0;
    }
    impl->received.append(data, length);
    return length;
}

int HttpClient::Impl::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Impl*>(self)->cancelled.load() ? 1 : 0;
}

bool HttpClient::Impl::Configure(CURL* handle)
{
    bool ok = share != nullptr;
    const auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(handle, option, value) == CURLE_OK;
    };
    set(CURLOPT_SHARE, share);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROXY, "");
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty())
        set(CURLOPT_CAINFO, options.caFile.c_str());
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.transferTimeout.count()));
    set(CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedBytesPerSecond);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.lowSpeedTime.count()));
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    set(CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_USERAGENT, options.userAgent.empty() ? nullptr : options.userAgent.c_str());
    if (!options.referer.empty())
        set(CURLOPT_REFERER, options.referer.c_str());
    // The empty name turns the cookie engine on without reading or writing any file.
    set(CURLOPT_COOKIEFILE, "");
    return ok;
}

CURLM* HttpClient::Impl::Multi()
{
    if (!multi) {
        CURLM* created = curl_multi_init();
        std::lock_guard<std::mutex> lock(multiMutex);
        multi = created;
    }
    return multi;
}

void HttpClient::Impl::DropConnections()
{
    CURLM* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(multiMutex);
        old = multi;
        multi = nullptr;
    }
    if (old)
        curl_multi_cleanup(old);
}

// Drives one transfer to its end, looking at the cancel flag at least every kCancelCheckMs.
CURLcode HttpClient::Impl::Run(CURL* handle)
{
    CURLM* m = Multi();
    if (!m || curl_multi_add_handle(m, handle) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_FAILED_INIT;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(m, &running) != CURLM_OK)
            break;
        bool finished = false;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
                result = message->data.result;
                finished = true;
            }
        }
        if (finished)
            break;
        if (cancelled.load()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (running == 0 || curl_multi_poll(m, nullptr, 0, kCancelCheckMs, nullptr) != CURLM_OK)
            break;
    }
    // Taking a handle out in mid-transfer closes its connection.
    curl_multi_remove_handle(m, handle);
    return result;
}

HttpResult HttpClient::Impl::Judge(CURLcode code, long status, long verifyResult,
                                   const Place& place) const
{
    HttpResult result;
    result.status = status;
    if (code == CURLE_OK) {
        if (status >= 300 && status < 400) {
            result.error = HttpErrorKind::Redirect;
            result.errorText =
                "The server answered with a redirect (HTTP " + std::to_string(status) + ")";
        } else if (status >= 400) {
            result.error = HttpErrorKind::HttpStatus;
            result.errorText = "The server answered HTTP " + std::to_string(status);
        }
        return result;
    }
    const auto fail = [&](HttpErrorKind kind, std::string text) {
        result.error = kind;
        result.errorText = std::move(text);
        return result;
    };
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        if (cancelled.load())
            return fail(HttpErrorKind::Cancelled, "The transfer was cancelled");
        return fail(HttpErrorKind::Transfer, "The transfer failed");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return fail(HttpErrorKind::Connect, "Could not connect to " + place.hostAndPort);
    case CURLE_OPERATION_TIMEDOUT:
        return fail(HttpErrorKind::Timeout, "The server took too long to answer");
    case CURLE_PEER_FAILED_VERIFICATION:
        if (verifyResult == kChainVerified || verifyResult == kNameMismatch)
            return fail(HttpErrorKind::Tls,
                        "The server's certificate is not valid for " + place.host);
        return fail(HttpErrorKind::Tls, "The server's certificate is not trusted");
    case CURLE_SSL_CACERT_BADFILE:
        return fail(HttpErrorKind::Tls, "The trusted certificates could not be read");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return fail(HttpErrorKind::Tls,
                    "The secure connection to " + place.hostAndPort + " could not be made");
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
        if (tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return fail(HttpErrorKind::TooLarge, "The server's answer is too large");
        return fail(HttpErrorKind::Transfer, "The transfer failed");
    case CURLE_GOT_NOTHING:
        return fail(HttpErrorKind::Transfer, "The server closed the connection without answering");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return fail(HttpErrorKind::Transfer,
                    "The connection to " + place.hostAndPort + " broke off");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
        return fail(HttpErrorKind::Transfer, "The server's answer could not be read");
    case CURLE_URL_MALFORMAT:
        return fail(HttpErrorKind::Transfer, "The request could not be made");
    default:
        return fail(HttpErrorKind::Transfer, "The transfer failed");
    }
}

HttpResult HttpClient::Impl::Perform(const std::string& url, const std::string* contentType,
                                     const std::string* body)
{
    if (cancelled.load())
        return CancelledResult();
    if (!easy) {
        easy = curl_easy_init();
        if (!easy || !Configure(easy)) {
            if (easy)
                curl_easy_cleanup(easy);
            easy = nullptr;
            return Failure(HttpErrorKind::Transfer, "The request could not be made");
        }
    }

    curl_slist* headers = nullptr;
    bool ok = true;
    const auto addHeader = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers, line.c_str());
        ok = ok && grown != nullptr;
        if (grown)
            headers = grown;
    };
    // "Accept:" with nothing after it drops the header rather than sending curl's own.
    addHeader(options.accept.empty() ? "Accept:" : "Accept: " + options.accept);
    if (body) {
        addHeader("Content-Type: " + *contentType);
        addHeader("Expect:");
    }
    ok = ok && curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
    if (body) {
        ok = ok &&
             curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                              static_cast<curl_off_t>(body->size())) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body->data()) == CURLE_OK;
    } else {
        ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    }

    received.clear();
    tooLarge = false;
    const CURLcode code = ok ? Run(easy) : CURLE_FAILED_INIT;

    long status = 0;
    long verifyResult = -1;
    char* type = nullptr;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
    HttpResult result = Judge(code, status, verifyResult, PlaceOf(url));
    if (result.ok())
        result.body = DecodeBody(received, type ? type : "");

    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    if (body)
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
    curl_slist_free_all(headers);
    if (received.capacity() > (1u << 20))
        std::string().swap(received);
    else
        received.clear();
    return result;
}

HttpClient::HttpClient(HttpClientOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options)))
{
}

HttpClient::~HttpClient() = default;

HttpResult HttpClient::Connect(std::string_view scheme, std::string_view host, int port)
{
    if (m_impl->cancelled.load())
        return CancelledResult();
    m_impl->DropConnections();

    Place place;
    place.host = HostPart(host);
    place.hostAndPort = place.host + ":" + std::to_string(port);
    const std::string lowerScheme = AsciiLower(scheme);
    if ((lowerScheme != "http" && lowerScheme != "https") || host.empty() || port <= 0 ||
        port > 65535)
        return Failure(HttpErrorKind::Connect, "Could not connect to " + place.hostAndPort);

    CURL* probe = curl_easy_init();
    if (!probe)
        return Failure(HttpErrorKind::Connect, "Could not connect to " + place.hostAndPort);
    const std::string url = lowerScheme + "://" + place.hostAndPort + "/";
    CURLcode code = CURLE_FAILED_INIT;
    if (m_impl->Configure(probe) && curl_easy_setopt(probe, CURLOPT_CONNECT_ONLY, 1L) == CURLE_OK &&
        curl_easy_setopt(probe, CURLOPT_URL, url.c_str()) == CURLE_OK)
        code = m_impl->Run(probe);
    long verifyResult = -1;
    curl_easy_getinfo(probe, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    curl_easy_cleanup(probe);
    return m_impl->Judge(code, 0, verifyResult, place);
}

HttpResult HttpClient::Get(const std::string& url)
{
    return m_impl->Perform(url, nullptr, nullptr);
}

HttpResult HttpClient::PostMultipart(const std::string& url, const std::string& contentType,
                                     const std::string& body)
{
    return m_impl->Perform(url, &contentType, &body);
}

void HttpClient::Disconnect()
{
    m_impl->DropConnections();
}

void HttpClient::Cancel()
{
    m_impl->cancelled.store(true);
    std::lock_guard<std::mutex> lock(m_impl->multiMutex);
    if (m_impl->multi)
        curl_multi_wakeup(m_impl->multi);
}

bool HttpClient::Cancelled() const
{
    return m_impl->cancelled.load();
}

std::string DescribeHttpError(const HttpResult& result)
{
    if (result.ok())
        return {};
    if (!result.errorText.empty())
        return result.errorText;
    switch (result.error) {
    case HttpErrorKind::Connect:
        return "Could not connect to the server";
    case HttpErrorKind::Tls:
        return "The server's certificate is not trusted";
    case HttpErrorKind::Timeout:
        return "The server took too long to answer";
    case HttpErrorKind::HttpStatus:
        return "The server answered HTTP " + std::to_string(result.status);
    case HttpErrorKind::Redirect:
        return "The server answered with a redirect (HTTP " + std::to_string(result.status) + ")";
    case HttpErrorKind::Cancelled:
        return "The transfer was cancelled";
    case HttpErrorKind::TooLarge:
        return "The server's answer is too large";
    case HttpErrorKind::Transfer:
    case HttpErrorKind::None:
        break;
    }
    return "The transfer failed";
}

} // namespace tzm

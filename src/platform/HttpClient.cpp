#include "platform/HttpClient.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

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
// libcurl is built on OpenSSL, whose chain result it reports.
constexpr long kNotYetValid = X509_V_ERR_CERT_NOT_YET_VALID;
constexpr long kExpired = X509_V_ERR_CERT_HAS_EXPIRED;
// How much of a body the decoder sees at a time.
constexpr std::size_t kDecodePiece = 64 * 1024;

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

// The lower-cased host of a URL (and its scheme); empty when it has none.
std::string HostOf(const std::string& url, std::string* scheme = nullptr)
{
    std::string host;
    CURLU* parsed = curl_url();
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK && part)
            host = AsciiLower(part);
        curl_free(part);
        part = nullptr;
        if (scheme && curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part)
            *scheme = AsciiLower(part);
        curl_free(part);
    }
    curl_url_cleanup(parsed);
    return host;
}

// The answers whose Location a browser follows with a GET of the same kind.
bool IsFollowed(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A body of unknown length, gathered in blocks that are each mapped on their own. A growing
// string would hold the old and the new storage at every doubling (twice the page near the end);
// here each block goes back to the system as soon as it has been copied out.
class BlockBuffer
{
public:
    BlockBuffer() = default;
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;
    ~BlockBuffer() { Clear(); }

    std::size_t size() const { return m_size; }

    bool Append(const char* data, std::size_t length)
    {
        while (length > 0) {
            const std::size_t used = m_size % kBlockBytes;
            if (used == 0 && m_size / kBlockBytes == m_blocks.size()) {
                void* block = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (block == MAP_FAILED)
                    return false;
                m_blocks.push_back(static_cast<char*>(block));
            }
            const std::size_t piece = std::min(length, kBlockBytes - used);
            std::memcpy(m_blocks.back() + used, data, piece);
            data += piece;
            length -= piece;
            m_size += piece;
        }
        return true;
    }

    // Appends the whole body to `out` (reserved to its final size first) and empties the buffer.
    void MoveTo(std::string& out)
    {
        out.reserve(out.size() + m_size);
        std::size_t left = m_size;
        for (char*& block : m_blocks) {
            const std::size_t piece = std::min(left, kBlockBytes);
            out.append(block, piece);
            left -= piece;
            munmap(block, kBlockBytes);
            block = nullptr;
        }
        m_blocks.clear();
        m_size = 0;
    }

    void Clear()
    {
        for (char* block : m_blocks)
            if (block)
                munmap(block, kBlockBytes);
        m_blocks.clear();
        m_size = 0;
    }

private:
    static constexpr std::size_t kBlockBytes = 1024 * 1024;
    std::vector<char*> m_blocks;
    std::size_t m_size = 0;
};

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

void DecodeBodyInPlace(std::string& body, std::string_view contentType)
{
    const std::string charset = CharsetOf(contentType);
    if (TakenAsBytes(charset))
        return;
    const auto piece = [&body](std::size_t at) {
        return QByteArrayView(body.data() + at,
                              static_cast<qsizetype>(std::min(kDecodePiece, body.size() - at)));
    };

    // The first reading only checks: a body its charset cannot decode keeps its bytes, and the
    // second reading writes over them.
    QStringDecoder check(charset.c_str());
    if (!check.isValid())
        return;
    for (std::size_t at = 0; at < body.size() && !check.hasError(); at += kDecodePiece) {
        const QString text = check(piece(at)); // the decoder runs when the text is made
        (void)text;
    }
    if (check.hasError())
        return;

    // Every character comes from at least one byte that the decoder has already read, so it can
    // be written back over them. A charset that ever gives more characters than it read (none
    // that a page declares) has the rest kept aside and appended instead.
    QStringDecoder decoder(charset.c_str());
    std::size_t written = 0;
    std::size_t read = 0;
    std::string aside;
    const auto put = [&](char c) {
        if (aside.empty() && written < read)
            body[written++] = c;
        else
            aside.push_back(c);
    };
    bool highSurrogate = false; // a pair may end in the next piece
    for (std::size_t at = 0; at < body.size(); at += kDecodePiece) {
        const QString text = decoder(piece(at));
        read = std::min(body.size(), at + kDecodePiece);
        for (const QChar c : text) {
            const char16_t unit = c.unicode();
            if (highSurrogate) {
                highSurrogate = false;
                put('?'); // beyond U+FFFF, or a lone half
                if (QChar::isLowSurrogate(unit))
                    continue;
            }
            if (QChar::isHighSurrogate(unit))
                highSurrogate = true;
            else
                put(unit <= 0xFF ? static_cast<char>(unit) : '?');
        }
    }
    if (highSurrogate)
        put('?');
    body.resize(written);
    body += aside;
}

std::string DecodeBody(std::string_view bytes, std::string_view contentType)
{
    std::string body(bytes);
    DecodeBodyInPlace(body, contentType);
    return body;
}

struct HttpClient::Impl {
    explicit Impl(HttpClientOptions opts);
    ~Impl();

    bool Configure(CURL* handle);
    CURLM* Multi();
    void DropConnections();
    CURLcode Run(CURL* handle);
    // One request and its answer; a redirect's absolute target goes to location.
    HttpResult Once(const std::string& url, const std::string* contentType, const std::string* body,
                    std::string& location);
    // Follows redirects as the options allow.
    HttpResult Perform(const std::string& url, const std::string* contentType,
                       const std::string* body);
    HttpResult Judge(CURLcode code, long status, long verifyResult, const Place& place) const;

    CURL* JarHandle();
    // The jar as curl lists it, each cookie with the serial of when it was first seen.
    struct JarEntry {
        std::uint64_t serial = 0;
        std::string host;
        std::string name;
        std::string line; // curl's own line, which it takes back as it is
    };
    std::vector<JarEntry> ReadJar();
    // Drops the oldest cookies beyond the per-host and total counts.
    void BoundCookies();

    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    HttpClientOptions options;
    CURLSH* share = nullptr; // cookies, DNS and TLS sessions outlive the connections
    CURL* easy = nullptr;    // the request handle, configured once
    // Reads and rewrites the shared jar. Not the request handle: curl refuses cookies from
    // CURLOPT_COOKIELIST on a handle whose last answer set as many as it takes from one answer.
    CURL* jarHandle = nullptr;
    CURLM* multi = nullptr; // holds the open connections; replaced by Disconnect()
    std::mutex multiMutex;  // guards `multi` against Cancel()'s wake-up from another thread
    std::atomic<bool> cancelled{false};
    std::string received; // a body whose Content-Length was announced, in storage of that size
    BlockBuffer unsized;  // a body without one
    bool tooLarge = false;
    bool sized = false;               // the body's storage was chosen (by its Content-Length)
    bool announced = false;           // ... and the length was announced
    std::size_t setCookieHeaders = 0; // in the answer under way
    std::uint64_t cookieSerial = 0;   // counts the cookies first seen
    std::unordered_map<std::string, std::uint64_t> cookieSerials; // by host, path and name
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
    if (jarHandle)
        curl_easy_cleanup(jarHandle);
    if (share)
        curl_share_cleanup(share);
}

size_t HttpClient::Impl::OnBody(char* data, size_t size, size_t count, void* self)
{
    auto* impl = static_cast<Impl*>(self);
    const size_t length = size * count;
    // Refusing the bytes ends the transfer at once; nothing beyond the limit is kept.
    if (length > impl->options.maxBodyBytes - impl->received.size() - impl->unsized.size()) {
        impl->tooLarge = true;
        return 0;
    }
    // One allocation of the announced size, instead of doubling (and copying) along the way.
    if (!impl->sized) {
        impl->sized = true;
        curl_off_t announced = -1;
        if (impl->easy &&
            curl_easy_getinfo(impl->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                CURLE_OK &&
            announced > 0 && static_cast<std::uint64_t>(announced) <= impl->options.maxBodyBytes) {
            impl->received.reserve(static_cast<std::size_t>(announced));
            impl->announced = true;
        }
    }
    if (impl->announced)
        impl->received.append(data, length);
    else if (!impl->unsized.Append(data, length))
        return 0;
    return length;
}

size_t HttpClient::Impl::OnHeader(char* data, size_t size, size_t count, void* self)
{
    const size_t length = size * count;
    constexpr std::string_view kSetCookie = "set-cookie:";
    if (length >= kSetCookie.size() &&
        AsciiLower(std::string_view(data, kSetCookie.size())) == kSetCookie)
        ++static_cast<Impl*>(self)->setCookieHeaders;
    return length;
}

CURL* HttpClient::Impl::JarHandle()
{
    if (!jarHandle && share) {
        jarHandle = curl_easy_init();
        if (jarHandle && (curl_easy_setopt(jarHandle, CURLOPT_SHARE, share) != CURLE_OK ||
                          curl_easy_setopt(jarHandle, CURLOPT_COOKIEFILE, "") != CURLE_OK)) {
            curl_easy_cleanup(jarHandle);
            jarHandle = nullptr;
        }
    }
    return jarHandle;
}

std::vector<HttpClient::Impl::JarEntry> HttpClient::Impl::ReadJar()
{
    std::vector<JarEntry> jar;
    curl_slist* list = nullptr;
    if (!JarHandle() || curl_easy_getinfo(jarHandle, CURLINFO_COOKIELIST, &list) != CURLE_OK)
        return jar;
    std::unordered_map<std::string, std::uint64_t> seen;
    for (const curl_slist* item = list; item != nullptr; item = item->next) {
        // Netscape fields: domain, tail match, path, secure, expires, name, value.
        std::vector<std::string_view> fields;
        std::string_view rest(item->data);
        while (fields.size() < 6) {
            const std::size_t tab = rest.find('\t');
            if (tab == std::string_view::npos)
                break;
            fields.push_back(rest.substr(0, tab));
            rest.remove_prefix(tab + 1);
        }
        if (fields.size() < 6)
            continue;
        fields.push_back(rest);
        std::string_view domain = fields[0];
        constexpr std::string_view kHttpOnly = "#HttpOnly_";
        if (domain.substr(0, kHttpOnly.size()) == kHttpOnly)
            domain.remove_prefix(kHttpOnly.size());
        if (!domain.empty() && domain.front() == '.')
            domain.remove_prefix(1);
        JarEntry entry;
        entry.host = AsciiLower(domain);
        entry.name = std::string(fields[5]);
        entry.line = item->data;
        const std::string key = entry.host + '\t' + std::string(fields[2]) + '\t' + entry.name;
        const auto known = cookieSerials.find(key);
        entry.serial = known != cookieSerials.end() ? known->second : ++cookieSerial;
        seen.emplace(key, entry.serial);
        jar.push_back(std::move(entry));
    }
    curl_slist_free_all(list);
    // Cookies that expired or that a server removed are forgotten with their serials.
    cookieSerials = std::move(seen);
    std::sort(jar.begin(), jar.end(),
              [](const JarEntry& a, const JarEntry& b) { return a.serial < b.serial; });
    return jar;
}

void HttpClient::Impl::BoundCookies()
{
    std::vector<JarEntry> jar = ReadJar();
    std::map<std::string, std::size_t> perHost;
    for (const JarEntry& entry : jar)
        ++perHost[entry.host];
    bool over = jar.size() > options.maxCookies;
    for (auto& [host, held] : perHost) {
        // From here on: how many of the host's oldest cookies go.
        held = held > options.maxCookiesPerHost ? held - options.maxCookiesPerHost : 0;
        over = over || held > 0;
    }
    if (!over)
        return;

    std::vector<bool> keep(jar.size(), true);
    std::size_t kept = jar.size();
    for (std::size_t i = 0; i < jar.size(); ++i) {
        std::size_t& excess = perHost[jar[i].host];
        if (excess > 0) {
            --excess;
            keep[i] = false;
            --kept;
        }
    }
    for (std::size_t i = 0; i < jar.size() && kept > options.maxCookies; ++i) {
        if (keep[i]) {
            keep[i] = false;
            --kept;
        }
    }
    // curl forgets single cookies only by emptying the jar; the kept ones go back in age order.
    curl_easy_setopt(jarHandle, CURLOPT_COOKIELIST, "ALL");
    for (std::size_t i = 0; i < jar.size(); ++i) {
        if (keep[i])
            curl_easy_setopt(jarHandle, CURLOPT_COOKIELIST, jar[i].line.c_str());
    }
    ReadJar(); // forgets the serials of the dropped cookies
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
    set(CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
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
        if (verifyResult == kExpired)
            return fail(HttpErrorKind::Tls, "The server's certificate has expired");
        if (verifyResult == kNotYetValid)
            return fail(HttpErrorKind::Tls, "The server's certificate is not valid yet");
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

HttpResult HttpClient::Impl::Once(const std::string& url, const std::string* contentType,
                                  const std::string* body, std::string& location)
{
    location.clear();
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

    received = std::string();
    unsized.Clear();
    tooLarge = false;
    sized = false;
    announced = false;
    setCookieHeaders = 0;
    const CURLcode code = ok ? Run(easy) : CURLE_FAILED_INIT;

    long status = 0;
    long verifyResult = -1;
    char* type = nullptr;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
    HttpResult result = Judge(code, status, verifyResult, PlaceOf(url));
    char* redirect = nullptr;
    if (result.error == HttpErrorKind::Redirect &&
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
        location = redirect;
    if (result.ok()) {
        unsized.MoveTo(received);
        DecodeBodyInPlace(received, type ? type : "");
        result.body = std::move(received);
    }
    // Nothing of this answer stays behind in the client.
    received = std::string();
    unsized.Clear();

    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    if (body)
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
    curl_slist_free_all(headers);
    // Any answer, an error or a cut one too, may have set cookies.
    if (setCookieHeaders > 0)
        BoundCookies();
    return result;
}

HttpResult HttpClient::Impl::Perform(const std::string& url, const std::string* contentType,
                                     const std::string* body)
{
    std::string location;
    HttpResult result = Once(url, contentType, body, location);
    if (body || options.maxRedirects <= 0)
        return result;
    const std::string firstHost = HostOf(url);
    for (int followed = 0; result.error == HttpErrorKind::Redirect && IsFollowed(result.status);
         ++followed) {
        if (location.empty())
            return result;
        if (followed == options.maxRedirects)
            return Failure(HttpErrorKind::Redirect, "The server redirected too many times");
        std::string scheme;
        const std::string host = HostOf(location, &scheme);
        // A price read over plain HTTP could have been changed by anyone on the way.
        if (scheme != "https")
            return Failure(HttpErrorKind::Redirect,
                           "The server redirected to an address that is not secure");
        const bool allowed =
            !host.empty() &&
            (host == firstHost ||
             std::any_of(options.redirectHosts.begin(), options.redirectHosts.end(),
                         [&host](const std::string& known) { return AsciiLower(known) == host; }));
        if (!allowed)
            return Failure(HttpErrorKind::Redirect, "The server redirected to another site");
        const std::string next = location;
        result = Once(next, contentType, body, location);
    }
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

std::vector<HttpClient::StoredCookie> HttpClient::Cookies()
{
    std::vector<StoredCookie> cookies;
    for (Impl::JarEntry& entry : m_impl->ReadJar())
        cookies.push_back({std::move(entry.host), std::move(entry.name)});
    return cookies;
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

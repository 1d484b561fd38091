/*
 * Runs two HTTPS servers, one for the service's script calls and the control paths, one for the
 * auction site's pages. Requests other than control ones are logged before routing. Most then go
 * through Serve, which takes a pending fault, calls back for the normal answer and replaces or
 * spoils it. One mutex guards state, faults, log and cookie counter; another guards waiting and
 * shutdown, so a stalled request does not block the rest. Start creates the state before the
 * threads run, and Stop wakes the waiting requests before it joins them.
 */
#include "SandboxServer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include <httplib.h>
#include <sys/socket.h>

#include "ItemPages.h"
#include "QueryString.h"
#include "TextUtil.h"
#include "service/FormEncoding.h"

namespace tzm::sandbox
{
namespace
{

constexpr std::string_view kAdminPrefix = "/__admin/";
constexpr const char* kTextType = "text/html; charset=UTF-8";
// Stalled requests each hold a worker; leave plenty for the rest.
constexpr std::size_t kWorkerThreads = 64;
// httplib refuses a larger body with status 413 by itself; the error handler below then supplies
// the text.
constexpr std::size_t kMaxRequestBody = 2 * 1024 * 1024;

using HandlerResponse = httplib::Server::HandlerResponse;

// Tests prefixes of the numeric address: all of 127.x.x.x, the IPv6 loopback, and the mapped form
// under which an IPv4 client appears on an IPv6 socket.
bool IsLoopbackPeer(const std::string& address)
{
    return address.rfind("127.", 0) == 0 || address == "::1" ||
           address.rfind("::ffff:127.", 0) == 0;
}

// The host part of a Host header ("127.0.0.1:8080", "[::1]:8080", "localhost").
std::string HostOnly(const std::string& header)
{
    // The bracketed form comes first, because an IPv6 address has colons of its own: "[::1]:8080"
    // gives "::1". Without brackets the text ends at the first colon, and a header without one is
    // returned whole.
    if (!header.empty() && header[0] == '[') {
        const auto close = header.find(']');
        return close == std::string::npos ? header : header.substr(1, close - 1);
    }
    return header.substr(0, header.find(':'));
}

// The operation a /tvm1.php query asks for; empty when it names none, "?" when it names several.
std::string OperationOf(const QueryString& query)
{
    // The clock wins over the other keys, so a query with both getcurrenttime and itemid is a
    // clock request and not an ambiguous one.
    if (query.Has("getcurrenttime"))
        return "clock";
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kKeys = {{
        {"listsnipesmain", "listmain"},
        {"listsnipesmirror", "listmirror"},
        {"getsettings", "settings"},
        {"itemid", "add"},
        {"ditemid", "delete"},
        {"purgecompleted", "purge"},
        {"importwatchlist", "importwatchlist"},
        {"importtovaklist", "importtovaklist"},
    }};
    std::string operation;
    for (const auto& [key, name] : kKeys) {
        if (!query.Has(key))
            continue;
        // Two different keys make the request ambiguous. The same key written twice does not,
        // since only its presence is tested.
        if (!operation.empty())
            return "?";
        operation = std::string(name);
    }
    return operation;
}

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Where a cut listing ends: halfway into its last record, or just before the marker line's end.
std::size_t MiddleOfLastRecord(const std::string& body)
{
    // A record begins with the separator at the start of a line. If the last one starts at 100 and
    // the body is 160 bytes long, the cut falls at 100 + 60 / 2 = 130, so the earlier records stay
    // whole.
    const auto lastStart = body.rfind(std::string("\n") + std::string(kSeparator));
    if (lastStart == std::string::npos)
        return body.empty() ? 0 : body.size() - 1;
    const std::size_t start = lastStart + 1;
    return start + (body.size() - start) / 2;
}

void EraseAll(std::string& text, const std::string& what)
{
    // An empty text is found at every position and erasing it changes nothing, so the loop below
    // would not end.
    if (what.empty())
        return;
    // The search goes on at the same position, because the text behind the erased part has moved
    // there; a step forward would miss a second match right next to the first.
    for (auto found = text.find(what); found != std::string::npos; found = text.find(what, found))
        text.erase(found, what.size());
}

// Headers that promise a body, then the connection closes with none of it.
void DropConnection(httplib::Response& response)
{
    response.status = 200;
    // One byte is promised because a length of zero would already be a complete answer, and the
    // client would see no break.
    response.set_content_provider(
        1, kTextType, [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
}

const char* ReasonPhrase(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 500:
        return "Internal Server Error";
    default:
        return "Error";
    }
}

void PlainAnswer(httplib::Response& response, int status, const std::string& text)
{
    response.status = status;
    response.set_content(text, "text/plain; charset=UTF-8");
}

} // namespace

// Prepares both servers with the same certificate, limits and handlers, and registers the routes.
// No port is opened yet; that happens in Start.
SandboxServer::SandboxServer(ServerConfig config, const TlsIdentity& tls)
    : m_config(std::move(config)),
      m_service(std::make_unique<httplib::SSLServer>(tls.leaf, tls.leafKey)),
      m_auction(std::make_unique<httplib::SSLServer>(tls.leaf, tls.leafKey))
{
    for (httplib::Server* server : {static_cast<httplib::Server*>(m_service.get()),
                                    static_cast<httplib::Server*>(m_auction.get())}) {
        // httplib calls this when a server starts to listen and owns the pool it gets, so each of
        // the two servers has its own workers.
        server->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
        server->set_keep_alive_max_count(100);
        // An idle kept-alive connection occupies a worker as well, so it is given up after two
        // seconds.
        server->set_keep_alive_timeout(2);
        // An answer goes out as two writes, headers then body; with Nagle's algorithm the body
        // waits for the client's delayed acknowledgement, some 40 ms a request on a kept-alive
        // connection.
        server->set_tcp_nodelay(true);
        server->set_read_timeout(10, 0);
        server->set_write_timeout(10, 0);
        server->set_payload_max_length(kMaxRequestBody);
        // Not SO_REUSEPORT (the library's default): a second sandbox on a taken port must fail
        // instead of sharing it.
        server->set_socket_options([](socket_t socket) {
            int yes = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        server->set_error_handler([](const httplib::Request&, httplib::Response& response) {
            // httplib calls this handler for statuses from 400 up, including those our own
            // handlers set. Without the test, the text of a control error or of the Status500
            // fault would be overwritten. An answer sent by a provider has an empty body, hence
            // the second condition.
            if (response.body.empty() && !response.content_provider_)
                PlainAnswer(response, response.status,
                            std::to_string(response.status) + " " + ReasonPhrase(response.status) +
                                "\n");
        });
        server->set_exception_handler(
            [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
                PlainAnswer(response, 500, "ERROR: internal error\n");
            });
    }
    Routes();
    AdminRoutes();
}

SandboxServer::~SandboxServer()
{
    // Does nothing more if Stop has already ended the threads, as they are then no longer
    // joinable.
    Stop(std::chrono::seconds(5));
}

// Builds the entry without the lock and holds it only for the insertion. The password values are
// masked here, before the target is stored, so the log's JSON does not need to do it.
void SandboxServer::Log(const httplib::Request& request)
{
    LogEntry entry;
    entry.method = request.method;
    entry.target = MaskPasswords(request.target);
    entry.host = request.get_header_value("Host");
    entry.userAgent = request.get_header_value("User-Agent");
    entry.accept = request.get_header_value("Accept");
    entry.referer = request.get_header_value("Referer");
    entry.cookie = request.get_header_value("Cookie");
    entry.contentType = request.get_header_value("Content-Type");
    // This runs before routing, when httplib has not read the body yet, so the size is taken from
    // the header. The length of the body is only the fallback when ParseInteger yields nothing.
    entry.bodySize =
        static_cast<long>(ParseInteger(request.get_header_value("Content-Length"), 0, 1LL << 40)
                              .value_or(static_cast<std::int64_t>(request.body.size())));
    entry.timeMs = NowMs();
    entry.remotePort = request.remote_port;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.Add(std::move(entry));
}

// Gives a new random value only to a client that sends no cookie of that name. The value is not
// stored on this side, so whatever value a client sends back counts as a session.
void SandboxServer::SetSessionCookie(const httplib::Request& request, httplib::Response& response,
                                     const char* name, bool secure)
{
    const std::string cookies = request.get_header_value("Cookie");
    if (cookies.find(std::string(name) + "=") != std::string::npos)
        return;
    std::string cookie = std::string(name) + "=" + RandomHex(16) + "; Path=/; HttpOnly";
    if (secure)
        cookie += "; Secure";
    response.set_header("Set-Cookie", cookie);
}

// Reserves a block of kFloodCookies numbers under the lock and writes the cookies without it.
// Answers built at the same time therefore get different names, and each flood brings cookies the
// client has not seen before instead of replacing earlier ones.
void SandboxServer::SetFloodCookies(httplib::Response& response)
{
    std::uint64_t first = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        first = m_floodSerial;
        m_floodSerial += kFloodCookies;
    }
    for (int i = 0; i < kFloodCookies; ++i) {
        // The longest possible name is 5 letters, 20 digits and the closing null, 26 bytes. The
        // width of 8 is a minimum, so larger numbers are not cut.
        char name[32];
        std::snprintf(name, sizeof name, "flood%08llu",
                      static_cast<unsigned long long>(first + static_cast<std::uint64_t>(i)));
        // httplib keeps headers in a multimap and set_header adds to it, so the cookies pile up
        // instead of replacing one another.
        response.set_header("Set-Cookie", std::string(name) + "=" + RandomHex(16) + "; Path=/");
    }
}

void SandboxServer::Routes()
{
    const auto logUnlessAdmin = [this](const httplib::Request& request, httplib::Response&) {
        // Control requests stay out of the log, so reading the log does not change it. Returning
        // Unhandled lets httplib go on to the registered routes.
        if (request.path.rfind(kAdminPrefix, 0) != 0)
            Log(request);
        return HandlerResponse::Unhandled;
    };
    m_service->set_pre_routing_handler(logUnlessAdmin);

    m_service->Get(
        "/tvm1.php", [this](const httplib::Request& request, httplib::Response& response) {
            // Set before Serve, so that answers replaced or spoiled by a fault carry the cookie
            // too; only the Cookies fault removes it again.
            SetSessionCookie(request, response, "tvmsession", true);
            const std::string operation = OperationOf(QueryString::FromTarget(request.target));
            // A request without a clear operation is answered right here and never reaches Serve,
            // so it does not use up a pending fault.
            if (operation.empty()) {
                response.set_content("ERROR: unknown operation\n", kTextType);
                return;
            }
            if (operation == "?") {
                response.set_content("ERROR: more than one operation in one request\n", kTextType);
                return;
            }
            Serve(operation, request, response, [&] { return ServiceAnswer(operation, request); });
        });
    m_service->Post("/uploadforprocessing.php",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        SetSessionCookie(request, response, "tvmsession", true);
                        Serve("upload", request, response, [&] { return UploadAnswer(request); });
                    });

    // The auction site. Item pages by number are matched by hand: a regular expression over a
    // path of thousands of characters could exhaust the stack.
    m_auction->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            Log(request);
            static constexpr std::string_view kItemPath = "/itm/";
            // The "/itm/ws/" paths are left to the registered route further down. Without the
            // exception, "/itm/ws/eBayISAPI.dll" would be tested as an item number here, rejected
            // for its slash only by chance of its form.
            if (request.method == "GET" && request.path.rfind(kItemPath, 0) == 0 &&
                request.path.rfind("/itm/ws/", 0) != 0) {
                const std::string itemId = request.path.substr(kItemPath.size());
                // "/itm/" alone and deeper paths such as "/itm/1/2" match no registered route
                // either and end as 404.
                if (itemId.empty() || itemId.find('/') != std::string::npos)
                    return HandlerResponse::Unhandled;
                // The fault name is the same for both hosts on this path; only the page shown
                // depends on the host.
                ServePage("page-de-itm", request, response, itemId,
                          HostOnly(request.get_header_value("Host")) == "127.0.0.1");
                // Handled tells httplib that the response is complete, so no route is looked up.
                return HandlerResponse::Handled;
            }
            return HandlerResponse::Unhandled;
        });
    const auto viewItem = [this](const char* usOperation, const char* germanOperation) {
        return [this, usOperation, germanOperation](const httplib::Request& request,
                                                    httplib::Response& response) {
            const auto query = QueryString::FromTarget(request.target);
            const auto itemId = query.Get("item");
            // A key without "=" counts as present, so "?ViewItem&item=123" passes. An item number
            // that does not exist is not an error here; PageAnswer makes a page for it.
            if (!query.Has("ViewItem") || !itemId) {
                PlainAnswer(response, 400, "400 Bad Request\n");
                return;
            }
            const bool german = HostOnly(request.get_header_value("Host")) == "127.0.0.1";
            ServePage(german ? germanOperation : usOperation, request, response, *itemId, german);
        };
    };
    m_auction->Get("/itm/ws/eBayISAPI.dll", viewItem("page-us", "page-de"));
    m_auction->Get("/ebaymotors/ws/eBayISAPI.dll", viewItem("page-motors", "page-motors"));
    // The page a browser opens: no fault reaches it.
    m_auction->Get("/ws/eBayISAPI.dll", viewItem("", ""));
}

void SandboxServer::AdminRoutes()
{
    using Handler =
        std::function<void(const httplib::Request&, httplib::Response&, const QueryString&)>;
    // Wraps a control handler so that the peer's address is tested before anything else is done.
    // The parameters come from the query of the target, also for POST; a form body is not looked
    // at. The handler is copied into the wrapper, which outlives this function.
    const auto admin = [](Handler handler) {
        return [handler](const httplib::Request& request, httplib::Response& response) {
            if (!IsLoopbackPeer(request.remote_addr)) {
                PlainAnswer(response, 403, "403 Forbidden\n");
                return;
            }
            handler(request, response, QueryString::FromTarget(request.target));
        };
    };
    m_service->Get("/__admin/log", admin([this](const httplib::Request&,
                                                httplib::Response& response, const QueryString&) {
                       std::lock_guard<std::mutex> lock(m_mutex);
                       response.set_content(m_log.ToJson(), "application/json");
                   }));
    m_service->Get("/__admin/state", admin([this](const httplib::Request&,
                                                  httplib::Response& response, const QueryString&) {
                       std::lock_guard<std::mutex> lock(m_mutex);
                       response.set_content(m_state->StateJson(), "application/json");
                   }));
    m_service->Post(
        "/__admin/clear-log",
        admin([this](const httplib::Request&, httplib::Response& response, const QueryString&) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_log.Clear();
            PlainAnswer(response, 200, "OK\n");
        }));
    m_service->Post(
        "/__admin/reset",
        admin([this](const httplib::Request&, httplib::Response& response, const QueryString&) {
            // The data is read again at each reset, so an edited file takes effect. This happens
            // before the lock is taken and before anything is cleared: a file that no longer loads
            // leaves state, faults and log as they were.
            const DataLoad load = m_config.dataFile.empty() ? ParseData(DemoDataJson())
                                                            : LoadDataFile(m_config.dataFile);
            if (!load.data) {
                PlainAnswer(response, 500, "ERROR: cannot reload the data: " + load.error + "\n");
                return;
            }
            {
                // All three change under one lock, so no request can meet the new data together
                // with an old fault.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_state->Load(*load.data);
                m_faults.Clear();
                m_log.Clear();
            }
            // Lets stalled requests go on to drop their connections. It locks the other mutex, and
            // by now m_mutex has been given back, so the two are not held together.
            ReleaseWaiters();
            PlainAnswer(response, 200, "OK\n");
        }));
    m_service->Post(
        "/__admin/fault", admin([this](const httplib::Request&, httplib::Response& response,
                                       const QueryString& query) {
            const std::string operation = query.Get("op").value_or("");
            const auto kind = FaultKindFromName(query.Get("kind").value_or(""));
            const auto count = ParseInteger(query.Get("count").value_or("1"), 0, 1000000);
            const auto ms = ParseInteger(query.Get("ms").value_or("0"), 0, 600000);
            // An absent count is read as 1 and an absent ms as 0. An empty optional means the
            // value was not accepted, so one test covers all four parameters and nothing is set
            // unless all are good.
            if (!IsFaultOperation(operation) || !kind || !count || !ms) {
                PlainAnswer(response, 400,
                            "ERROR: expected op=OPERATION&kind=KIND[&count=N][&ms=M]\n");
                return;
            }
            // Both names are valid by now, but the combination is not: such a fault needs an
            // operation whose name starts with "page-".
            if (IsPageOnlyFault(*kind) && operation.rfind("page-", 0) != 0) {
                PlainAnswer(response, 400, "ERROR: that fault is for item pages only\n");
                return;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_faults.Set(operation, Fault{*kind, static_cast<int>(*ms)}, static_cast<int>(*count));
            PlainAnswer(response, 200, "OK\n");
        }));
    m_service->Post("/__admin/clock",
                    admin([this](const httplib::Request&, httplib::Response& response,
                                 const QueryString& query) {
                        const auto offset =
                            ParseInteger(query.Get("offset").value_or(""), -315360000, 315360000);
                        if (!offset) {
                            PlainAnswer(response, 400, "ERROR: expected offset=SECONDS\n");
                            return;
                        }
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_state->SetClockOffset(*offset);
                        PlainAnswer(response, 200, "OK\n");
                    }));
    m_service->Post("/__admin/price",
                    admin([this](const httplib::Request&, httplib::Response& response,
                                 const QueryString& query) {
                        const std::string item = query.Get("item").value_or("");
                        const auto price = ParseAmount(query.Get("price").value_or(""));
                        if (item.empty() || !price || *price <= 0) {
                            PlainAnswer(response, 400, "ERROR: expected item=ID&price=AMOUNT\n");
                            return;
                        }
                        std::lock_guard<std::mutex> lock(m_mutex);
                        if (!m_state->SetPrice(item, *price)) {
                            PlainAnswer(response, 404, "ERROR: no item " + item + "\n");
                            return;
                        }
                        PlainAnswer(response, 200, "OK\n");
                    }));
    m_service->Post(
        "/__admin/end", admin([this](const httplib::Request&, httplib::Response& response,
                                     const QueryString& query) {
            const std::string item = query.Get("item").value_or("");
            // Without "in" the value is 0 seconds; negative values are accepted as well.
            const auto in = ParseInteger(query.Get("in").value_or("0"), -315360000, 315360000);
            if (item.empty() || !in) {
                PlainAnswer(response, 400, "ERROR: expected item=ID[&in=SECONDS]\n");
                return;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_state->SetEndIn(item, *in)) {
                PlainAnswer(response, 404, "ERROR: no item " + item + "\n");
                return;
            }
            PlainAnswer(response, 200, "OK\n");
        }));
    m_service->Post(
        "/__admin/status", admin([this](const httplib::Request&, httplib::Response& response,
                                        const QueryString& query) {
            const std::string item = query.Get("item").value_or("");
            const std::optional<std::string> status = query.Get("status");
            // The mirror reads the main text unless told otherwise.
            const std::string mirror = query.Get("mirror").value_or(status.value_or(""));
            // A status is one field of a listing record: no line breaks, no separator.
            const auto fits = [](const std::string& text) {
                if (text.size() > 100 || text.find(kSeparator) != std::string::npos)
                    return false;
                for (const char c : text) {
                    // The cast is needed where char is signed: a UTF-8 byte such as 0xC3 would be
                    // negative, count as below 0x20 and make the text be refused.
                    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                        return false;
                }
                return true;
            };
            if (item.empty() || !status || !fits(*status) || !fits(mirror)) {
                PlainAnswer(response, 400,
                            "ERROR: expected item=ID&status=TEXT[&mirror=TEXT][&user=NAME]\n");
                return;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            // The result is a number of changed snipes, so 0 means that none matched. An absent
            // user is passed on as an empty optional rather than as an empty name.
            if (m_state->SetFinalStatus(item, query.Get("user"), *status, mirror) == 0) {
                PlainAnswer(response, 404, "ERROR: no snipe of item " + item + "\n");
                return;
            }
            PlainAnswer(response, 200, "OK\n");
        }));
    m_service->Post("/__admin/time-shift",
                    admin([this](const httplib::Request&, httplib::Response& response,
                                 const QueryString& query) {
                        const auto seconds =
                            ParseInteger(query.Get("seconds").value_or(""), -315360000, 315360000);
                        if (!seconds) {
                            PlainAnswer(response, 400, "ERROR: expected seconds=SECONDS\n");
                            return;
                        }
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_state->TimeShift(*seconds);
                        PlainAnswer(response, 200, "OK\n");
                    }));
}

// Faults act at two points. Those in the switch that return replace the answer, and produce is not
// called, so the operation leaves the state alone. Delay and Cookies go on to the normal answer.
// The others change the body after produce has run: an "add" cut short by Truncated has still been
// carried out.
void SandboxServer::Serve(const std::string& operation, const httplib::Request& request,
                          httplib::Response& response, const std::function<Answer()>& produce)
{
    std::optional<Fault> fault;
    // An empty operation means that faults do not apply. The lock covers only the Take, since the
    // waits below would otherwise hold up every other request.
    if (!operation.empty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        fault = m_faults.Take(operation);
    }
    if (fault) {
        switch (fault->kind) {
        case FaultKind::Delay:
            // The wait comes before produce, so the answer shows the state as it is after the
            // delay.
            WaitFor(std::chrono::milliseconds(fault->ms));
            break;
        case FaultKind::Stall:
            // Holds this worker until a reset or a stop, then ends the connection without the
            // promised body.
            WaitForRelease();
            DropConnection(response);
            return;
        case FaultKind::Status500:
            response.status = 500;
            response.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>\n",
                                 kTextType);
            return;
        case FaultKind::Status302: {
            const bool secure = request.ssl != nullptr;
            // Leads back to the host the client asked, under a path that has no route here, so a
            // client that follows it gets 404.
            response.set_redirect((secure ? "https://" : "http://") +
                                      request.get_header_value("Host") + "/moved.html",
                                  302);
            response.set_content("<html><body>Found</body></html>\n", kTextType);
            return;
        }
        case FaultKind::RedirectHttps:
        case FaultKind::RedirectHttp:
        case FaultKind::RedirectForeign:
        case FaultKind::RedirectOtherHost: {
            const std::string port = std::to_string(m_auctionPort);
            const std::string host = HostOnly(request.get_header_value("Host"));
            std::string to = fault->kind == FaultKind::RedirectHttp ? "http://" : "https://";
            if (fault->kind == FaultKind::RedirectForeign)
                to += "auction.invalid";
            else if (fault->kind == FaultKind::RedirectOtherHost)
                to += host == "127.0.0.1" ? "localhost" : "127.0.0.1";
            else
                to += host;
            response.set_redirect(to + ":" + port + request.target, 302);
            response.set_content("<html><body>Found</body></html>\n", kTextType);
            return;
        }
        case FaultKind::Empty:
            response.status = 200;
            response.set_content("", kTextType);
            return;
        case FaultKind::Garbage:
            response.status = 200;
            response.set_content(GarbageBody(), kTextType);
            return;
        case FaultKind::Huge:
            response.status = 200;
            response.set_content(HugeBody(), kTextType);
            return;
        case FaultKind::Markup:
            response.status = 200;
            response.set_content(MarkupBody(), kTextType);
            return;
        case FaultKind::Echo:
            response.status = 200;
            response.set_content("ERROR: you sent " + request.target + "\n", kTextType);
            return;
        case FaultKind::Cookies:
            // Exactly the flood: a session cookie set besides it would be one more than a
            // client takes from one answer.
            response.headers.erase("Set-Cookie");
            SetFloodCookies(response);
            break;
        // The remaining kinds work on the finished body and are handled after produce.
        default:
            break;
        }
    }
    Answer answer = produce();
    // A page without a price has npos here, and replace would throw for it; such a page goes out
    // unchanged.
    if (fault && fault->kind == FaultKind::LongPrice && answer.priceAt != std::string::npos) {
        answer.body.replace(answer.priceAt, answer.priceLength, std::string(kLongPriceBytes, '9'));
    } else if (fault && fault->kind == FaultKind::BigPage) {
        answer.body = PadPage(std::move(answer.body));
    } else if (fault && (fault->kind == FaultKind::BigPageChunked ||
                         fault->kind == FaultKind::BigPageClose)) {
        // httplib calls the provider only after this function has returned, so the body must live
        // on in a shared pointer that the lambda holds.
        auto body = std::make_shared<std::string>(PadPage(std::move(answer.body)));
        // In pieces of 64 kB, as a server that does not know the length ahead sends them.
        const auto provide = [body](std::size_t offset, httplib::DataSink& sink) {
            constexpr std::size_t kPiece = 64 * 1024;
            // For a body of 150000 bytes the calls come with offsets 0, 65536 and 131072 and send
            // 65536, 65536 and 18928 bytes. The last one sees 131072 + 65536 >= 150000 and calls
            // done; without that the answer would have no end.
            if (offset < body->size())
                sink.write(body->data() + offset, std::min(kPiece, body->size() - offset));
            if (offset + kPiece >= body->size())
                sink.done();
            return true;
        };
        response.status = answer.status;
        // Neither form announces a length. The chunked one marks its end in the data, the other is
        // over when the connection closes.
        if (fault->kind == FaultKind::BigPageChunked)
            response.set_chunked_content_provider(answer.contentType, provide);
        else
            response.set_content_provider(answer.contentType, provide);
        return;
    } else if (fault && fault->kind == FaultKind::NoMarker) {
        for (const auto& marker : answer.markers)
            EraseAll(answer.body, marker);
    } else if (fault && fault->kind == FaultKind::Truncated) {
        // The minimum matters because resize beyond the end would add zero bytes. The cut body is
        // sent with its own shorter length, so to HTTP the answer is complete and only its content
        // shows that something is gone.
        answer.body.resize(std::min(answer.truncateAt, answer.body.size()));
    } else if (fault && fault->kind == FaultKind::Reset) {
        auto body = std::make_shared<std::string>(std::move(answer.body));
        // The header announces the whole size but only the first half is sent: of 1000 promised
        // bytes 500 arrive, then returning false makes httplib break off. Unlike Truncated, this
        // is visible as a failed transfer.
        const std::size_t part = body->size() / 2;
        response.status = answer.status;
        response.set_content_provider(
            body->size(), answer.contentType,
            [body, part](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset < part)
                    sink.write(body->data() + offset, part - offset);
                return false;
            });
        return;
    }
    response.status = answer.status;
    response.set_content(answer.body, answer.contentType);
}

// Runs one operation and also notes what Serve needs to spoil the answer: the texts that mark
// success, and a place to cut. The lock is held to the end, because account points into the shared
// state and a reset from another thread could replace it.
SandboxServer::Answer SandboxServer::ServiceAnswer(const std::string& operation,
                                                   const httplib::Request& request)
{
    const auto query = QueryString::FromTarget(request.target);
    Answer answer;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (operation == "clock") {
        answer.body = m_state->ClockAnswer();
        answer.markers = {std::string(kSeparator)};
        // The time stands between the first two separators, and the cut goes through its middle: a
        // time of 10 characters starting at 20 is cut at 25. The clock is answered before the
        // login test, so it needs no account.
        const std::size_t timeStart = answer.body.find(kSeparator) + kSeparator.size();
        const std::size_t timeEnd = answer.body.find(kSeparator, timeStart);
        answer.truncateAt = timeStart + (timeEnd - timeStart) / 2;
        return answer;
    }
    const auto userName = query.Get("username");
    const auto password = query.Get("password");
    // If either parameter is absent, Authenticate is not called, and the client gets the same text
    // as for a wrong password.
    AccountData* account =
        userName && password ? m_state->Authenticate(*userName, *password) : nullptr;
    if (!account) {
        answer.body = "ERROR: invalid username or password\n";
        answer.truncateAt = answer.body.size() / 2;
        return answer;
    }
    if (operation == "settings") {
        answer.body = m_state->SettingsAnswer(*account);
        answer.markers = {"OK "};
    } else if (operation == "listmain") {
        // Comments are included only for the exact value "1"; an absent key or another value lists
        // without them.
        answer.body = m_state->MainListing(*account, query.Get("includecomments") ==
                                                         std::optional<std::string>("1"));
        answer.markers = {"OK MAIN LISTED"};
        // Listings set their own cut inside the last record and return here, so that the general
        // cut at half the body does not overwrite it.
        answer.truncateAt = MiddleOfLastRecord(answer.body);
        return answer;
    } else if (operation == "listmirror") {
        answer.body = m_state->MirrorListing(*account);
        answer.markers = {"OK MIRROR LISTED"};
        answer.truncateAt = MiddleOfLastRecord(answer.body);
        return answer;
    } else if (operation == "add") {
        answer.body = m_state->Add(*account, query);
        answer.markers = {"ADDED"};
    } else if (operation == "delete") {
        answer.body = m_state->Delete(*account, query.Get("ditemid").value_or(""));
        answer.markers = {"DELETED"};
    } else if (operation == "purge") {
        answer.body = m_state->Purge(*account);
        answer.markers = {"COMPLETEDPURGED"};
    } else {
        // The two import operations are what remains of OperationOf's names, and the flag tells
        // them apart. A name added there without a branch here would end up as an import.
        answer.body = m_state->Import(*account, operation == "importtovaklist");
        answer.markers = {"OK WATCHLIST IMPORTED"};
    }
    answer.truncateAt = answer.body.size() / 2;
    return answer;
}

SandboxServer::Answer SandboxServer::UploadAnswer(const httplib::Request& request)
{
    Answer answer;
    answer.markers = {"STATUS OK"};
    // Fills in the shared answer and returns a copy of it. Only a body of the wrong type gets
    // status 400; the later refusals are sent with 200, so the client has to read the text.
    const auto refuse = [&](int status, const std::string& text) {
        answer.status = status;
        answer.body = text;
        answer.truncateAt = text.size() / 2;
        return answer;
    };
    if (!request.is_multipart_form_data())
        return refuse(400, "ERROR: expected a multipart/form-data body\n");
    const auto field = [&](const char* name) -> std::optional<std::string> {
        if (!request.has_file(name))
            return std::nullopt;
        return request.get_file_value(name).content;
    };
    // A missing field is an empty optional, which is unequal to the expected text, so it is
    // refused like a wrong one.
    if (field("interface") != std::optional<std::string>("tvm141upload"))
        return refuse(200, "ERROR: unknown upload interface\n");
    const auto userName = field("username");
    const auto password = field("password");
    std::lock_guard<std::mutex> lock(m_mutex);
    // Multipart fields arrive as raw content, so their form encoding is undone here; in query
    // requests QueryString has already done that. The lock stays until Upload is finished, as
    // account points into the shared state.
    AccountData* account = userName && password
                               ? m_state->Authenticate(FormDecode(*userName), FormDecode(*password))
                               : nullptr;
    if (!account)
        return refuse(200, "ERROR: invalid username or password\n");
    const auto file = field("file");
    if (!file)
        return refuse(200, "ERROR: the upload has no file part\n");
    answer.body = m_state->Upload(*account, *file);
    answer.truncateAt = answer.body.size() / 2;
    return answer;
}

// Copies what the page needs while holding the lock and builds the page after giving it back.
// Price, bids and end therefore belong to the same moment, and other requests do not wait for the
// page text.
SandboxServer::Answer SandboxServer::PageAnswer(const std::string& itemId, bool german)
{
    PageItem pageItem;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto* item = m_state->FindItem(itemId)) {
            found = true;
            pageItem.id = item->id;
            pageItem.title = item->title;
            pageItem.currency = item->currency;
            pageItem.style = item->style;
            pageItem.price = m_state->CurrentPrice(*item);
            pageItem.bids = m_state->BidCount(*item);
            pageItem.ended = m_state->Ended(*item);
            // An auction that ended 60 seconds ago would give -60; the page gets 0 instead.
            pageItem.secondsLeft = std::max<std::int64_t>(0, item->end - m_state->AuctionNow());
            pageItem.endTime = item->end;
            pageItem.usUnavailable = item->usUnavailable;
            pageItem.removed = item->removed;
        }
    }
    Page page =
        ItemPage(found ? &pageItem : nullptr, itemId, german ? PageSite::German : PageSite::Us,
                 "https://127.0.0.1:" + std::to_string(m_auctionPort));
    Answer answer;
    answer.contentType = page.contentType;
    // All labels are listed, not just the one this page uses, so NoMarker works for every style
    // without knowing which label was written.
    for (const auto label : kPriceLabels)
        answer.markers.emplace_back(label);
    // Cuts inside the price: with digits from 500 and a length of 8 the page ends at 504. The
    // minimum of 1 keeps at least one digit when the length is 1, since 1 / 2 is 0. Pages without
    // a price are cut in half.
    answer.truncateAt = page.priceAt != std::string::npos
                            ? page.priceAt + std::max<std::size_t>(1, page.priceLength / 2)
                            : page.body.size() / 2;
    answer.priceAt = page.priceAt;
    answer.priceLength = page.priceLength;
    answer.body = std::move(page.body);
    return answer;
}

void SandboxServer::ServePage(const std::string& operation, const httplib::Request& request,
                              httplib::Response& response, const std::string& itemId, bool german)
{
    SetSessionCookie(request, response, "ebaysession", false);
    Serve(operation, request, response, [&] { return PageAnswer(itemId, german); });
}

// Remembers the release count on entry and waits until it differs. One increment thus frees all
// requests waiting at that time, while one that stalls later waits for the next increment; a plain
// flag would have to be set back at the right moment.
void SandboxServer::WaitForRelease()
{
    std::unique_lock<std::mutex> lock(m_waitMutex);
    const std::uint64_t releases = m_releases;
    m_waitChanged.wait(lock, [&] { return m_stopping || m_releases != releases; });
}

// Only a stop ends the delay early. A reset also notifies this condition, but the predicate is
// still false then, and the wait goes on for the remaining time.
void SandboxServer::WaitFor(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(m_waitMutex);
    m_waitChanged.wait_for(lock, duration, [&] { return m_stopping; });
}

void SandboxServer::ReleaseWaiters()
{
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        ++m_releases;
    }
    m_waitChanged.notify_all();
}

// The order is fixed: both ports are bound first, since the state is given the auction port, which
// may have been chosen by the system; then the state is created; and only then do the threads
// start, so no handler meets a missing state.
bool SandboxServer::Start(std::string& error)
{
    if (!m_service->is_valid() || !m_auction->is_valid()) {
        error = "the TLS server could not be set up";
        return false;
    }
    // A wanted port of 0 lets the system choose. The result is the port really bound, or a value
    // below 1 on failure, which the callers test.
    const auto bind = [&](httplib::Server& server, int wanted) {
        if (wanted == 0)
            return server.bind_to_any_port(m_config.bind);
        return server.bind_to_port(m_config.bind, wanted) ? wanted : -1;
    };
    m_servicePort = bind(*m_service, m_config.servicePort);
    if (m_servicePort <= 0) {
        error =
            "cannot listen on " + m_config.bind + " port " + std::to_string(m_config.servicePort);
        return false;
    }
    m_auctionPort = bind(*m_auction, m_config.auctionPort);
    if (m_auctionPort <= 0) {
        error =
            "cannot listen on " + m_config.bind + " port " + std::to_string(m_config.auctionPort);
        return false;
    }
    m_state = std::make_unique<ServiceState>(m_config.data, m_auctionPort, m_config.clockOffset);
    const auto run = [this](httplib::Server* server) {
        // Blocks until the server is stopped. The count goes down under m_waitMutex because Stop
        // waits on it with that mutex.
        server->listen_after_bind();
        {
            std::lock_guard<std::mutex> lock(m_waitMutex);
            --m_running;
        }
        m_waitChanged.notify_all();
    };
    // Set before the threads exist; a loop that ended at once would otherwise count down from the
    // wrong number.
    m_running = 2;
    m_serviceThread = std::thread(run, m_service.get());
    m_auctionThread = std::thread(run, m_auction.get());
    return true;
}

// Returns true once both loops have ended, also when they were never started or have been stopped
// before, and false if the bound ran out first.
bool SandboxServer::Stop(std::chrono::milliseconds bound)
{
    if (!m_serviceThread.joinable() && !m_auctionThread.joinable())
        return true;
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        // Must come before the servers are stopped: a server's loop ends only when its workers are
        // done, and a stalled or delayed request would keep its worker busy.
        m_stopping = true;
    }
    m_waitChanged.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::unique_lock<std::mutex> lock(m_waitMutex);
    // stop() is a no-op until a server's loop has begun, so it is repeated until both have ended.
    while (m_running > 0) {
        // The loops need this mutex to count themselves out, so it is not held during the stop
        // calls.
        lock.unlock();
        m_service->stop();
        m_auction->stop();
        lock.lock();
        // Waits at most 50 ms before the stop calls are repeated, or less if the deadline comes
        // sooner.
        if (m_waitChanged.wait_until(lock,
                                     std::min(deadline, std::chrono::steady_clock::now() +
                                                            std::chrono::milliseconds(50)),
                                     [&] { return m_running == 0; }))
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            // Threads that still run cannot be joined within the bound, and destroying a joinable
            // std::thread would end the program, so they are detached.
            m_serviceThread.detach();
            m_auctionThread.detach();
            return false;
        }
    }
    lock.unlock();
    m_serviceThread.join();
    m_auctionThread.join();
    return true;
}

} // namespace tzm::sandbox

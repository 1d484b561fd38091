// Fault injection through the admin interface, and hostile input.

#include <algorithm>
#include <csignal>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "SandboxProcess.h"
#include "SandboxTestClient.h"

namespace tzm::test
{
namespace
{

using namespace std::chrono_literals;

// Starts with "&" because it is appended after at least one parameter. The settings query spells
// out notags=1 itself, the two listing queries come ready-made, and the page requests do without
// it.
const std::string kCommon = "&application=-tvm201&notags=1";
// An item whose auction runs for days, so its page keeps its " bid:" label through the test.
const std::string kPageItem = "334512345008";

// Ties an operation to the text that proves it worked. The name does double duty: it is the
// operation passed to Fault() and the key on which Request() picks the request to send.
struct Operation {
    std::string name;
    // Searched for as a substring. A normal answer must contain it, and answers of the garbage,
    // huge, nomarker and markup kinds must not.
    std::string marker;
};

// Markers are not unique: both imports share one and so do the four pages, so a marker shows
// success but not which operation answered. A new entry also needs its own branch in Request(),
// because a name without one falls through to the German /itm/ page.
const std::vector<Operation> kOperations = {
    {"clock", "|#!#|"},
    {"settings", "OK "},
    {"listmain", "OK MAIN LISTED"},
    {"listmirror", "OK MIRROR LISTED"},
    {"add", "ADDED"},
    {"delete", "DELETED"},
    {"purge", "COMPLETEDPURGED"},
    {"importwatchlist", "OK WATCHLIST IMPORTED"},
    {"importtovaklist", "OK WATCHLIST IMPORTED"},
    {"upload", "STATUS OK"},
    {"page-us", " bid:"},
    {"page-motors", " bid:"},
    {"page-de", " bid:"},
    {"page-de-itm", " bid:"},
};

bool IsPage(const std::string& operation)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "page-de" gives 0, "listmain" gives npos.
    return operation.rfind("page-", 0) == 0;
}

// Wider than the " bid:" marker. A page could lose that marker and still show a price under the
// label of an ended or a German auction, which the nomarker check has to rule out.
bool HasAnyPriceLabel(const std::string& page)
{
    // "Verkauft f" stops before the umlaut because its bytes depend on the page's encoding. "
    // bid:" keeps its leading space, so it matches the end of "Current bid:".
    for (const char* label : {" bid:", "Sold For:", "Sold for:", "Aktuelles Gebot:", "Startpreis:",
                              "Erfolgreiches Gebot:", "Verkauft f"}) {
        if (page.find(label) != std::string::npos)
            return true;
    }
    return false;
}

// The test framework builds a new fixture for each test, so each one starts its own sandbox. Armed
// faults, added snipes, the request log and the item counter do not carry over from one test to
// the next.
class Faults : public ::testing::Test
{
protected:
    // One request of the operation, each with what it needs to succeed (a fresh item to add, a
    // snipe to delete).
    Reply Request(const std::string& operation, std::chrono::milliseconds timeout = 20s)
    {
        // The one service operation here that is sent without credentials.
        if (operation == "clock")
            return ServiceGet(m_sandbox, "getcurrenttime=1" + kCommon, timeout);
        if (operation == "settings")
            return ServiceGet(m_sandbox, Credentials() + "&getsettings=1&notags=1", timeout);
        if (operation == "listmain")
            return ServiceGet(m_sandbox, MainListingQuery(), timeout);
        if (operation == "listmirror")
            return ServiceGet(m_sandbox, MirrorListingQuery(), timeout);
        if (operation == "add")
            return ServiceGet(m_sandbox, AddQuery(NextItem()), timeout);
        // Sends two requests. The first counts as an "add", so a fault armed for "delete" stays
        // armed until the second one.
        if (operation == "delete") {
            const std::string item = NextItem();
            // EXPECT rather than ASSERT, because ASSERT returns without a value and this method
            // must return a Reply. The caller's timeout applies to the deletion, not to this
            // preparation.
            EXPECT_EQ(ServiceGet(m_sandbox, AddQuery(item)).body, "ADDED " + item + "\n");
            return ServiceGet(m_sandbox, Credentials() + "&ditemid=" + item + kCommon, timeout);
        }
        if (operation == "purge")
            return ServiceGet(m_sandbox, Credentials() + "&purgecompleted=1" + kCommon, timeout);
        // Both operations are named after their query parameter and differ in nothing else.
        if (operation == "importwatchlist" || operation == "importtovaklist")
            return ServiceGet(
                m_sandbox,
                Credentials() + "&" +
                    (operation == "importwatchlist" ? "importwatchlist" : "importtovaklist") +
                    "=1" + kCommon,
                timeout);
        if (operation == "upload") {
            // Written out by hand so the exact bytes are fixed: a CSV file with one snipe, then
            // the user name, password and interface as separate form fields. The "--b" lines must
            // match the boundary given in the Content-Type below, and "--b--" closes the form.
            const std::string body =
                "--b\r\nContent-Disposition: form-data; name=\"file\"; "
                "filename=\"rquilmoranus.csv\"\r\n"
                "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
                "itemid,maxbid,group,offset,mirroroffset,comment\n514512345017,10.00,0,8,6,\n\r\n"
                "--b\r\nContent-Disposition: form-data; name=\"username\"\r\n\r\n" +
                kDemoUser +
                "\r\n"
                "--b\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n" +
                kDemoPassword +
                "\r\n"
                "--b\r\nContent-Disposition: form-data; "
                "name=\"interface\"\r\n\r\ntvm141upload\r\n--b--\r\n";
            // The upload is a POST, so it sets up its own client instead of going through
            // ServiceGet.
            httplib::SSLClient client("localhost", m_sandbox.servicePort());
            SetUpServiceClient(client, m_sandbox, timeout);
            return ToReply(
                client.Post("/uploadforprocessing.php", body, "multipart/form-data; boundary=b"));
        }
        if (operation == "page-us")
            return PageGet(m_sandbox, "localhost",
                           "/itm/ws/eBayISAPI.dll?ViewItem&item=" + kPageItem, timeout);
        if (operation == "page-motors")
            return PageGet(m_sandbox, "localhost",
                           "/ebaymotors/ws/eBayISAPI.dll?ViewItem&item=" + kPageItem, timeout);
        if (operation == "page-de")
            return PageGet(m_sandbox, "127.0.0.1",
                           "/itm/ws/eBayISAPI.dll?ViewItem&item=" + kPageItem, timeout);
        // Reached by "page-de-itm", and also by a name that matched no branch above.
        return PageGet(m_sandbox, "127.0.0.1", "/itm/" + kPageItem, timeout);
    }

    std::string AddQuery(const std::string& item)
    {
        // The offsets 8 and 6 are the same numbers that the settings answer reports.
        return Credentials() + "&itemid=" + item + "&maxbid=10.00&snipegroup=0" + kCommon +
               "&bidoffset=8&bidoffsetmirror=6";
    }

    // The counter is raised before use, so the numbers run 700000001, 700000002 and so on, without
    // repeats within a test. They have nine digits, so they cannot collide with the twelve-digit
    // items used elsewhere here, and answers that quote them keep the same length.
    std::string NextItem() { return std::to_string(700000000 + ++m_items); }

    SandboxProcess m_sandbox;
    int m_items = 0;
};

// Covers the kinds that take effect without waiting; delay and stall have tests of their own. The
// steps work in pairs: Fault() arms one fault and the next Request() uses it up. A request added
// between the two would take the fault and shift the checks after it.
TEST_F(Faults, EveryImmediateKindOnEveryOperation)
{
    // One sandbox serves the whole list, so an operation runs on whatever state the earlier ones
    // left behind.
    for (const auto& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        // The baseline. It proves that the operation works before anything is broken, and its
        // length is the upper bound for the truncated answer below.
        const Reply normal = Request(operation.name);
        ASSERT_TRUE(normal.ok) << normal.error;
        ASSERT_NE(normal.body.find(operation.marker), std::string::npos) << normal.body;

        m_sandbox.Fault(operation.name, "status500");
        Reply reply = Request(operation.name);
        EXPECT_TRUE(reply.ok && reply.status == 500) << reply.error << reply.status;

        m_sandbox.Fault(operation.name, "status302");
        reply = Request(operation.name);
        // The redirect itself is expected here, so the client must not follow it.
        EXPECT_TRUE(reply.ok && reply.status == 302);
        EXPECT_EQ(reply.headers.count("Location"), 1u);

        m_sandbox.Fault(operation.name, "empty");
        reply = Request(operation.name);
        // An empty body is still a complete answer: ok stays true, unlike with "reset", where the
        // transfer fails.
        EXPECT_TRUE(reply.ok && reply.status == 200 && reply.body.empty()) << reply.body.size();

        m_sandbox.Fault(operation.name, "garbage");
        reply = Request(operation.name);
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.status, 200);
        EXPECT_GE(reply.body.size(), 1024u);
        // A zero byte in the body catches code that treats the answer as a C string and stops
        // there.
        EXPECT_NE(reply.body.find('\0'), std::string::npos);
        EXPECT_EQ(reply.body.find(operation.marker), std::string::npos);
        // Without capitals and "|", neither a status word such as "OK" nor the "|#!#|" separator
        // can turn up in the garbage by chance.
        EXPECT_EQ(reply.body.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ|"), std::string::npos);

        m_sandbox.Fault(operation.name, "huge");
        reply = Request(operation.name);
        ASSERT_TRUE(reply.ok);
        // Exactly 5,242,880 bytes, and they must arrive within the default 20 seconds.
        EXPECT_EQ(reply.body.size(), 5u * 1024 * 1024);
        EXPECT_EQ(reply.body.find(operation.marker), std::string::npos);

        m_sandbox.Fault(operation.name, "nomarker");
        reply = Request(operation.name);
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.status, 200);
        EXPECT_FALSE(reply.body.empty());
        EXPECT_EQ(reply.body.find(operation.marker), std::string::npos)
            << reply.body.substr(0, 200);
        // For a page it is not enough that " bid:" is gone, since another label would still
        // introduce a price.
        if (IsPage(operation.name)) {
            EXPECT_FALSE(HasAnyPriceLabel(reply.body));
        }

        m_sandbox.Fault(operation.name, "truncated");
        reply = Request(operation.name);
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.status, 200);
        // The comparison is with a separate earlier request. That works for "add", whose answer
        // quotes the item number, because NextItem() keeps those numbers at nine digits.
        EXPECT_LT(reply.body.size(), normal.body.size());
        EXPECT_FALSE(reply.body.empty());
        // A last byte other than a newline shows that the cut fell inside a line, not neatly
        // between two.
        EXPECT_NE(reply.body.back(), '\n');

        m_sandbox.Fault(operation.name, "reset");
        reply = Request(operation.name);
        // The reply has to fail as a whole; a partial body must not pass for a complete one.
        EXPECT_FALSE(reply.ok) << "the connection should break in the middle of the body";

        m_sandbox.Fault(operation.name, "markup");
        reply = Request(operation.name);
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body.find(operation.marker), std::string::npos);
        // Tags, an image that points at a local file, an entity, the escape sequence that sets a
        // terminal's title with its closing bell, a carriage return, a zero byte, and the UTF-8
        // form of the control character U+009B. The zero byte needs std::string(1, '\0'), because
        // the literal "\0" would become an empty string, which find() matches in every text.
        const std::vector<std::string> pieces = {
            "<b>",  "<a href=", "<img src=file:///etc/passwd>", "&amp;",   "\x1b]0;",
            "\x07", "\r",       std::string(1, '\0'),           "\xC2\x9B"};
        for (const std::string& piece : pieces)
            EXPECT_NE(reply.body.find(piece), std::string::npos) << piece;

        // The echo repeats what was asked, password and all (only the admin log masks it).
        m_sandbox.Fault(operation.name, "echo");
        reply = Request(operation.name);
        ASSERT_TRUE(reply.ok);
        // The slash is the first character of the request target, so the echo must begin right
        // there.
        EXPECT_EQ(reply.body.rfind("ERROR: you sent /", 0), 0u) << reply.body;
        if (operation.name == "settings") {
            // Compares with the plain password, so it relies on Credentials() sending that
            // password without escapes.
            EXPECT_NE(reply.body.find("password=" + kDemoPassword), std::string::npos)
                << reply.body;
        }

        // Each fault was for one request: the next one is normal again.
        reply = Request(operation.name);
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_NE(reply.body.find(operation.marker), std::string::npos);
    }
}

// The general test shows only that an answer got shorter. This one pins down where the cut falls
// for three formats: a single field, a list of records and a page.
TEST_F(Faults, TruncatedAnswersAreCutInsideARecordOrField)
{
    m_sandbox.Fault("clock", "truncated");
    const std::string clock = Request("clock").body;
    // The prefix is seven characters long, so the time begins at index 7. Stopping here on a
    // mismatch keeps the next two checks from looking at the wrong place.
    ASSERT_EQ(clock.rfind("OK|#!#|", 0), 0u) << clock;
    // Eight characters mean that at least one digit of the time is left. "OK|#!#|12" passes, while
    // "OK|#!#|12|" fails the next check because of the second separator.
    EXPECT_GE(clock.size(), 8u);
    EXPECT_EQ(clock.find_first_not_of("0123456789", 7), std::string::npos)
        << "no second separator: " << clock;

    // Must be fetched before the fault is armed, or this request would use it up.
    const std::string normal = Request("listmain").body;
    m_sandbox.Fault("listmain", "truncated");
    const std::string cut = Request("listmain").body;
    ASSERT_NE(cut.find("OK MAIN LISTED"), std::string::npos);
    // A record begins on a new line with the separator. This is the position of that newline, not
    // of the record's first character.
    const auto lastRecord = cut.rfind("\n|#!#|");
    ASSERT_NE(lastRecord, std::string::npos);
    // The records before the cut are whole; the last one stops in the middle.
    EXPECT_EQ(Records(cut).size(), Records(normal).size() - 1);
    // Starting one past the record's own newline, no further one may follow: the last record is
    // left open.
    EXPECT_EQ(cut.find('\n', lastRecord + 1), std::string::npos);

    m_sandbox.Fault("page-us", "truncated");
    const std::string page = Request("page-us").body;
    // Has to come before page.back() below, which must not be called on an empty string.
    ASSERT_NE(page.find(" bid:"), std::string::npos);
    // The last byte is a digit or a separator, so the page ends within the number, not before it
    // or after its markup.
    EXPECT_NE(std::string("0123456789.,").find(page.back()), std::string::npos)
        << "cut inside the price";
}

TEST_F(Faults, NoMarkerKeepsTheRestOfTheAnswer)
{
    m_sandbox.Fault("listmain", "nomarker");
    const std::string listing = Request("listmain").body;
    EXPECT_EQ(listing.find("OK MAIN LISTED"), std::string::npos);
    // The seed's 16 main snipes are still there; only the closing status line is missing.
    EXPECT_EQ(Records(listing).size(), 16u);
    m_sandbox.Fault("settings", "nomarker");
    // The normal answer begins "OK localhost:". Taking away the three characters of the marker "OK
    // " must leave the rest byte for byte, including the space before the newline.
    EXPECT_EQ(Request("settings").body,
              "localhost:" + std::to_string(m_sandbox.auctionPort()) + " 8 6 t 1 \n");
}

TEST_F(Faults, CountCoversThatManyRequestsOfThatOperationOnly)
{
    // Armed for two requests. The other operations in between must not use up the count: listmain
    // answers 500, 500 and then 200, while listmirror and settings stay at 200.
    m_sandbox.Fault("listmain", "status500", 2);
    EXPECT_EQ(Request("listmirror").status, 200);
    EXPECT_EQ(Request("listmain").status, 500);
    EXPECT_EQ(Request("settings").status, 200);
    EXPECT_EQ(Request("listmain").status, 500);
    EXPECT_EQ(Request("listmain").status, 200);
    // A fault for the German page does not touch the US one.
    m_sandbox.Fault("page-de", "empty");
    // The US page is asked for first, while the German fault is pending. That the German page then
    // comes back empty shows the fault was kept for it.
    EXPECT_FALSE(Request("page-us").body.empty());
    EXPECT_TRUE(Request("page-de").body.empty());
}

TEST_F(Faults, DelayHoldsTheAnswerBack)
{
    // The arguments after the kind are the number of requests and the delay in milliseconds. The
    // client below gives up after 300 ms, a tenth of this delay.
    m_sandbox.Fault("settings", "delay", 1, 3000);
    const Reply late = Request("settings", 300ms);
    EXPECT_FALSE(late.ok) << "a client that waits less than the delay times out";
    // Now 200 ms against the default timeout of 20 seconds, so the answer arrives late but
    // unchanged.
    m_sandbox.Fault("settings", "delay", 1, 200);
    const Reply delayed = Request("settings");
    ASSERT_TRUE(delayed.ok) << delayed.error;
    EXPECT_EQ(delayed.body.rfind("OK localhost:", 0), 0u);
}

TEST_F(Faults, StallHoldsTheConnectionUntilReset)
{
    // Two uses: one for the client that gives up after 500 ms, one for the request left pending
    // below.
    m_sandbox.Fault("settings", "stall", 2);
    EXPECT_FALSE(Request("settings", 500ms).ok);

    // The 60-second timeout is longer than the waits below, so when the request ends within them,
    // the sandbox ended it and not the client. A future from std::async waits in its destructor,
    // so the thread is done with the fixture before the fixture goes away.
    auto pending = std::async(std::launch::async, [this] { return Request("settings", 60s); });
    ASSERT_TRUE(m_sandbox.WaitForLog(
        [](const std::vector<SandboxProcess::LoggedRequest>& log) {
            // Two matches are needed because the request that timed out above is in the log too.
            // Without this wait the reset could run before the pending request had arrived and
            // release nothing.
            return std::count_if(log.begin(), log.end(), [](const auto& entry) {
                       return entry.target.find("getsettings") != std::string::npos;
                   }) == 2;
        },
        10s));
    EXPECT_EQ(pending.wait_for(200ms), std::future_status::timeout) << "no answer while stalled";
    m_sandbox.Reset();
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready)
        << "the reset releases the stalled request";
    EXPECT_FALSE(pending.get().ok) << "released without an answer";
    // The reset leaves no fault behind, so settings answers normally again.
    EXPECT_TRUE(Request("settings").ok);
}

TEST_F(Faults, ShutdownDoesNotWaitForAStalledRequest)
{
    m_sandbox.Fault("page-us", "stall");
    auto pending = std::async(std::launch::async, [this] { return Request("page-us", 60s); });
    // A stalled request is logged on arrival, before it is answered. Waiting for the entry makes
    // sure that the signal meets a request already being held.
    ASSERT_TRUE(m_sandbox.WaitForLog([](const auto& log) { return !log.empty(); }, 10s));
    // Exit code 0 means an orderly end in spite of the held connection, whose client must then see
    // a failure and not an answer.
    EXPECT_EQ(m_sandbox.Terminate(SIGTERM), 0);
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(pending.get().ok);
}

TEST_F(Faults, AdminRefusesMalformedRequests)
{
    httplib::SSLClient client("localhost", m_sandbox.servicePort());
    SetUpServiceClient(client, m_sandbox, 10s);
    // In order: an unknown operation, an unknown kind, a negative delay, a count and an offset
    // that are not numbers, and a time shift without its value. The parameters travel in the query
    // and the POST body is empty.
    for (const std::string path :
         {"/__admin/fault?op=nothing&kind=empty", "/__admin/fault?op=settings&kind=explode",
          "/__admin/fault?op=settings&kind=delay&ms=-5",
          "/__admin/fault?op=settings&kind=empty&count=x", "/__admin/clock?offset=soon",
          "/__admin/time-shift"}) {
        const auto result = client.Post(path.c_str(), "", "text/plain");
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 400) << path;
    }
    const auto unknown = client.Get("/__admin/nothing");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    // Three of the refused requests named settings. A normal answer shows that none of them armed
    // a fault.
    EXPECT_EQ(Request("settings").status, 200);
}

// Sends raw bytes to a port and reads whatever comes back until the peer closes.
std::string RawExchange(int port, const std::string& bytes)
{
    // A plain socket, because an HTTP client would insist on well-formed requests and a TLS
    // handshake.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    // If the connection fails, the result is an empty string, the same as when the peer closes
    // without a word.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Ends the sending side alone. The server sees that no more input will come, while its
        // answer can still be read.
        shutdown(fd, SHUT_WR);
        pollfd poller{fd, POLLIN, 0};
        char buffer[4096];
        // Waits up to ten seconds for each piece, so a silent server ends the loop and does not
        // hang the test.
        while (poll(&poller, 1, 10000) > 0) {
            // Zero means the peer has closed, a negative value is an error. Both end the loop and
            // keep what has arrived so far.
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    return answer;
}

// Each step sends something worse than a client should and expects a specific refusal or at least
// an answer. The requests at the end are the real proof that both servers survived.
TEST_F(Faults, HostileInputGetsAnErrorAnswerAndTheServersStayUp)
{
    // A query longer than the server takes.
    Reply reply = ServiceGet(m_sandbox, "username=" + std::string(9000, 'a') + "&getsettings=1");
    ASSERT_TRUE(reply.ok) << reply.error;
    // 414 is "URI Too Long". The limit lies above the 8002 characters that get an ordinary answer
    // below.
    EXPECT_EQ(reply.status, 414);
    // Long, but within bounds: an ordinary rejection.
    reply =
        ServiceGet(m_sandbox, Credentials(std::string(7000, '%'), "x") + "&getsettings=1&notags=1");
    EXPECT_EQ(reply.body, "ERROR: invalid username or password\n");
    reply = ServiceGet(m_sandbox, "x=" + std::string(8000, 'y'));
    EXPECT_EQ(reply.body, "ERROR: unknown operation\n");
    reply = ServiceGet(m_sandbox, "");
    EXPECT_EQ(reply.body, "ERROR: unknown operation\n");
    reply = ServiceGet(m_sandbox, "&&&==&%%%&getsettings&username=%G1&password=%");
    // A bare "getsettings" without "=" still counts as the operation: the complaint is about the
    // login, not about an unknown operation. The broken escapes %G1 and % must not upset the
    // parser.
    EXPECT_EQ(reply.body, "ERROR: invalid username or password\n");
    reply = ServiceGet(m_sandbox, Credentials() + "&itemid=%00%FF%0A&maxbid=%0D%0A&snipegroup=1e9" +
                                      kCommon + "&bidoffset=99999999999999999999");
    // The group and offset are out of line as well, but the item number is the one reported.
    EXPECT_EQ(reply.body, "ERROR: invalid item number\n");

    httplib::SSLClient client("localhost", m_sandbox.servicePort());
    SetUpServiceClient(client, m_sandbox, 20s);
    // A broken multipart body, a body over the limit, and a plain body.
    auto result =
        client.Post("/uploadforprocessing.php", std::string("--x\r\ngarbage\x01\x02\xff", 16),
                    "multipart/form-data; boundary=x");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    result = client.Post("/uploadforprocessing.php", std::string(3 * 1024 * 1024, 'z'),
                         "multipart/form-data; boundary=z");
    // The body is 3 MiB. A server may refuse it before the client has finished sending, which can
    // break the connection, so a missing result is accepted along with 413.
    EXPECT_TRUE(!result || result->status == 413);
    result = client.Post("/uploadforprocessing.php", std::string(1000, '\0'),
                         "application/octet-stream");
    ASSERT_TRUE(result);
    // A thousand zero bytes under a type that is not multipart.
    EXPECT_EQ(result->status, 400);
    result = client.Post("/tvm1.php", "x", "text/plain");
    ASSERT_TRUE(result);
    // The path that answers GET requests is not found for a POST.
    EXPECT_EQ(result->status, 404);

    // Auction site: a missing item, an unknown path, an item number with markup, a huge path.
    EXPECT_EQ(PageGet(m_sandbox, "localhost", "/itm/ws/eBayISAPI.dll?ViewItem").status, 400);
    EXPECT_EQ(PageGet(m_sandbox, "localhost", "/nothing/here").status, 404);
    reply = PageGet(m_sandbox, "127.0.0.1", "/itm/%3Cscript%3Ealert(1)%3C%2Fscript%3E");
    ASSERT_TRUE(reply.ok);
    // The escapes decode to a script element. If the page repeats the item number, it must not do
    // so as live markup.
    EXPECT_EQ(reply.body.find("<script>alert"), std::string::npos);
    EXPECT_FALSE(HasAnyPriceLabel(reply.body));
    reply = PageGet(m_sandbox, "localhost", "/itm/" + std::string(8100, '7'));
    EXPECT_TRUE(reply.ok);

    // Bytes that are neither TLS nor HTTP.
    std::string junk;
    // The low byte of 7919 is 239, an odd number, so the sequence passes through all 256 byte
    // values before it repeats: 0x00, 0xEF, 0xDE and so on. The junk is the same in each run, so a
    // failure can be reproduced.
    for (int i = 0; i < 5000; ++i)
        junk += static_cast<char>((i * 7919) & 0xFF);
    RawExchange(m_sandbox.servicePort(), junk);
    RawExchange(m_sandbox.auctionPort(), junk);
    // This one is readable HTTP, but sent without TLS and with a 20,000-character Host. The
    // replies to the three raw exchanges are ignored.
    RawExchange(m_sandbox.auctionPort(),
                "GET /itm/1 HTTP/1.1\r\nHost: " + std::string(20000, 'h') + "\r\n\r\n");

    // One request to the service and one to the auction site, both expected to work as usual.
    EXPECT_EQ(Request("settings").status, 200);
    EXPECT_NE(Request("page-de-itm").body.find(" bid:"), std::string::npos);
}

} // namespace
} // namespace tzm::test

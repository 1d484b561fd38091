/*
 * Checks the HTTPS client and its decoding of answer bodies. The decoding tests need no server:
 * they compare DecodeBody() with fixed results and with a simpler decoder written here. The others
 * talk to a sandbox server on this machine: a test may arm a fault by name, makes its calls, then
 * compares the result with the requests the sandbox logged, which shows what was really sent and
 * on which connection. Tests that need another certificate or other data start a sandbox of their
 * own, and one uses a small plain HTTP server.
 */
#include "platform/HttpClient.h"

#include "ClosedPort.h"
#include "SandboxProcess.h"
#include "SandboxSuite.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace tzm
{
namespace
{

using namespace std::chrono_literals;
using test::SandboxOptions;
using test::SandboxProcess;
using Clock = std::chrono::steady_clock;

constexpr const char* kMainUserAgent = "Mozilla/4.0 (compatible; Tovak Zeradad Manager)";
constexpr const char* kUploadUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
constexpr const char* kAccept = "text/html, */*";
// ExpectNoSecretIn() looks for pieces of this text, so a change to the password here must be made
// there too.
constexpr const char* kCredentials = "username=demo+user%40tovak&password=s3cret+pass";

// Uses the steady clock, so a change of the system time during a test cannot spoil a measured
// duration. Fractions of a millisecond are cut off.
std::chrono::milliseconds Since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// ---------------------------------------------------------------------------------------------
// Body decoding

TEST(DecodeBodyTest, DecodesByDeclaredCharsetIntoLatin1)
{
    // The expected text is Latin-1, one byte for each character, with a question mark for a
    // character above 0xFF. Where the charset is absent, unknown or contradicted by the bytes, the
    // body is expected back unchanged.
    struct Case {
        const char* what;
        std::string bytes;
        std::string contentType;
        std::string expected;
    };
    // The three bytes of the euro sign become one question mark and the two bytes of the e acute
    // become the single byte E9.
    const std::string euroE = "\xE2\x82\xAC \xC3\xA9";
    // Texts with NUL bytes are given a length, or they would end at the first one. The literal
    // with the character beyond the BMP is split in two because a hex escape takes in all hex
    // digits that follow, and b is one.
    const std::vector<Case> cases = {
        {"utf-8: euro beyond Latin-1, e acute inside", euroE, "text/html; charset=UTF-8", "? \xE9"},
        {"utf-8 quoted, other parameters", euroE, "text/plain; format=flowed; charset=\"utf-8\"",
         "? \xE9"},
        {"utf-8 with blanks around the equals sign", euroE, "text/html ; charset = utf-8",
         "? \xE9"},
        {"utf-8 character beyond the BMP is one ?",
         "a\xF0\x9F\x98\x80"
         "b",
         "text/plain; charset=utf-8", "a?b"},
        {"utf-8 byte order mark dropped", "\xEF\xBB\xBFok", "text/plain; charset=utf-8", "ok"},
        {"iso-8859-1 bytes unchanged", "M\xE4rklin \x80\xFF", "text/html; charset=ISO-8859-1",
         "M\xE4rklin \x80\xFF"},
        {"latin1 alias", "\xE9", "text/html; charset=latin1", "\xE9"},
        {"windows-1252: euro sign has no Latin-1 byte", "5 \x80 \xE9",
         "text/html; charset=windows-1252", "5 ? \xE9"},
        {"windows-1252 curly quotes", "\x93quoted\x94", "text/html; charset=windows-1252",
         "?quoted?"},
        {"koi8-r known to the decoder", "\xE1", "text/plain; charset=koi8-r", "?"},
        {"utf-16le", std::string("h\0i\0\xE9\0", 6), "text/plain; charset=utf-16le", "hi\xE9"},
        {"no charset: bytes as Latin-1", "\xC2\xA3 12", "text/html", "\xC2\xA3 12"},
        {"no content type at all", "\xC3\xA9", "", "\xC3\xA9"},
        {"charset word inside another parameter is not the charset", "\xC3\xA9",
         "text/plain; xcharset=utf-8", "\xC3\xA9"},
        {"unknown charset keeps the bytes", "\xC3\xA9", "text/plain; charset=no-such-thing",
         "\xC3\xA9"},
        {"invalid utf-8 keeps the bytes", "ok \xFF\xFE \xC3(", "text/plain; charset=utf-8",
         "ok \xFF\xFE \xC3("},
        {"NUL bytes survive", std::string("a\0b", 3), "text/plain; charset=utf-8",
         std::string("a\0b", 3)},
        {"empty body", "", "text/plain; charset=utf-8", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeBody(c.bytes, c.contentType), c.expected) << c.what;
}

// The body through one QString and then UCS-4, as bodies used to be decoded: the decoding in
// 64 kB pieces, written back over the body, must give the same text for any body.
std::string DecodedInOnePiece(std::string_view bytes, const std::string& charset)
{
    // The reference for the test below: it decodes the whole body with one call, so no character
    // can be cut at an edge between pieces.
    QStringDecoder decoder(charset.c_str());
    if (!decoder.isValid())
        return std::string(bytes);
    const QString text =
        decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // One error anywhere discards all the decoded text in favour of the original bytes, not just
    // the part that went wrong.
    if (decoder.hasError())
        return std::string(bytes);
    std::string out;
    // UCS-4 has one element for each character. Walking the QString itself would meet two
    // surrogates for a character beyond the first plane and write two question marks.
    for (const uint c : text.toUcs4())
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

TEST(DecodeBodyTest, PiecewiseInPlaceDecodingGivesTheTextOfOnePiece)
{
    // A fixed seed makes a failure repeatable: with the same standard library each run builds the
    // same bodies.
    std::mt19937 random(20240517);
    // Gives 0 to n - 1. n must be at least 1, since 0 would wrap round to the largest value.
    const auto below = [&random](std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
    };
    // Text of every width: ASCII, Latin-1, the rest of the first plane, and beyond it.
    const auto text = [&](std::size_t characters) {
        QString out;
        for (std::size_t i = 0; i < characters; ++i) {
            // Of ten kinds, five give printable ASCII (0x20 to 0x7E), two Latin-1 (0xA0 to 0xFF),
            // two the range 0x100 to 0xD7FF, which stops just before the surrogates, and one a
            // character from 0x10000 to 0x1FFFF.
            const std::uint32_t kind = below(10);
            char32_t c = kind < 5   ? 0x20 + below(0x5F)
                         : kind < 7 ? 0xA0 + below(0x60)
                         : kind < 9 ? 0x100 + below(0xD700)
                                    : 0x10000 + below(0x10000);
            out += QString::fromUcs4(&c, 1);
        }
        return out;
    };
    // The list mixes fixed widths of one, two and four bytes with charsets whose characters vary
    // in length, as those go wrong most easily at a piece's edge. A charset the encoder does not
    // know leaves the body empty, and both decoders are still compared.
    const char* const charsets[] = {"utf-8",        "utf-16le", "utf-16be",  "utf-32le",
                                    "windows-1252", "koi8-r",   "shift_jis", "euc-jp",
                                    "iso-8859-15",  "gb18030"};
    for (const char* charset : charsets) {
        SCOPED_TRACE(charset);
        QStringEncoder encoder(charset);
        const std::string contentType = std::string("text/html; charset=") + charset;
        // Rounds 0 to 3 use encoded text as it is, round 4 replaces it with random bytes and round
        // 5 spoils one byte. Lengths start near 1, 70,001 or 140,001 characters and reach at most
        // 145,000.
        for (int round = 0; round < 6; ++round) {
            // Long enough for several pieces, so characters straddle the pieces' edges.
            const std::size_t characters = 1 + below(3) * 70000 + below(5000);
            std::string body;
            if (encoder.isValid()) {
                const QByteArray encoded = encoder(text(characters));
                body.assign(encoded.constData(), static_cast<std::size_t>(encoded.size()));
            }
            if (round == 4) // bytes of no charset in particular
                for (char& c : body)
                    c = static_cast<char>(below(256));
            // The offset from the end is at most a third of the size, so the index cannot fall
            // below 0: with 9 bytes it lies between 5 and 8. Where 0xFF is an error, it turns up
            // after earlier pieces were already decoded, and the whole original body must still
            // come back.
            if (round == 5 && !body.empty()) // one bad byte late in the body
                body[body.size() - 1 - below(static_cast<std::uint32_t>(body.size() / 3 + 1))] =
                    static_cast<char>(0xFF);
            EXPECT_EQ(DecodeBody(body, contentType), DecodedInOnePiece(body, charset))
                << "round " << round << ", " << body.size() << " bytes";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Against the sandbox

std::unique_ptr<SandboxProcess> StartSandbox(SandboxOptions options = {})
{
    // The constructor throws when the server does not start. That is recorded as a failure that
    // does not end the test, so callers must check for null before they use the result.
    try {
        return std::make_unique<SandboxProcess>(std::move(options));
    } catch (const std::exception& error) {
        ADD_FAILURE() << "sandbox did not start: " << error.what();
        return nullptr;
    }
}

// The helpers are static because they need only the suite's sandbox, not the state of a single
// test.
class HttpClientTest : public tzm::test::SandboxSuite<HttpClientTest>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SandboxStarted());
        // Tests below count log entries from zero and expect normal answers unless they arm a
        // fault themselves, so they depend on this reset.
        sandbox().Reset();
    }

    // Names the sandbox's CA so that its certificate is accepted. The time limits are wide enough
    // not to interfere; tests about a limit change a copy of these options.
    static HttpClientOptions ServiceOptions()
    {
        HttpClientOptions options;
        options.caFile = sandbox().caFile();
        options.connectTimeout = 5s;
        options.transferTimeout = 20s;
        return options;
    }
    static std::string Base()
    {
        return "https://localhost:" + std::to_string(sandbox().servicePort());
    }
    // This request carries no user name or password, and it is the one that the fault named
    // "clock" acts on.
    static std::string ClockUrl()
    {
        return Base() + "/tvm1.php?getcurrenttime=1&application=-tvm201&notags=1";
    }
    // The keys are appended straight after the credentials, so they have to start with an
    // ampersand.
    static std::string ServiceUrl(const std::string& keys)
    {
        return Base() + "/tvm1.php?" + kCredentials + keys + "&application=-tvm201&notags=1";
    }
    static std::string SettingsUrl()
    {
        return Base() + "/tvm1.php?" + kCredentials + "&getsettings=1&notags=1";
    }

    // Matches any part of path or query and keeps the order of the log, so a test can pick out its
    // own requests from among others.
    static std::vector<SandboxProcess::LoggedRequest> LogOf(const std::string& pathPart)
    {
        std::vector<SandboxProcess::LoggedRequest> found;
        for (auto& entry : sandbox().Log())
            if (entry.target.find(pathPart) != std::string::npos)
                found.push_back(entry);
        return found;
    }

    // The service's URLs carry the credentials in their query. Besides the password itself, this
    // looks for the key name, the script name and the scheme, which would show that a URL had
    // slipped into a message.
    static void ExpectNoSecretIn(const HttpResult& result)
    {
        for (const std::string& text : {result.errorText, DescribeHttpError(result)}) {
            EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
            EXPECT_EQ(text.find("password"), std::string::npos) << text;
            EXPECT_EQ(text.find("tvm1.php"), std::string::npos) << text;
            EXPECT_EQ(text.find("https://"), std::string::npos) << text;
        }
    }
};

TEST_F(HttpClientTest, SendsExactlyTheConfiguredHeaders)
{
    struct Case {
        const char* what;
        std::string userAgent;
        std::string referer;
    };
    const std::vector<Case> cases = {
        {"main window client", kMainUserAgent, ""},
        {"upload tool client", kUploadUserAgent, "https://localhost/"},
    };
    for (const Case& c : cases) {
        sandbox().ClearLog();
        // A new client for each case, as user agent and referer are options fixed when it is made.
        HttpClientOptions options = ServiceOptions();
        options.userAgent = c.userAgent;
        options.accept = kAccept;
        // For the first case this is empty, and the log must then show an empty referer.
        options.referer = c.referer;
        HttpClient client(options);
        ASSERT_TRUE(client.Connect("https", "localhost", sandbox().servicePort()).ok()) << c.what;
        const HttpResult result = client.Get(ClockUrl());
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.errorText;
        EXPECT_EQ(result.status, 200);
        EXPECT_NE(result.body.find("|#!#|"), std::string::npos);

        const auto log = sandbox().Log();
        ASSERT_EQ(log.size(), 1u) << c.what << ": Connect() sends no request of its own";
        EXPECT_EQ(log[0].method, "GET");
        EXPECT_EQ(log[0].target, "/tvm1.php?getcurrenttime=1&application=-tvm201&notags=1");
        EXPECT_EQ(log[0].userAgent, c.userAgent) << c.what;
        EXPECT_EQ(log[0].accept, kAccept) << c.what;
        EXPECT_EQ(log[0].referer, c.referer) << c.what;
        EXPECT_EQ(log[0].host, "localhost:" + std::to_string(sandbox().servicePort()));
    }
}

TEST_F(HttpClientTest, PostsMultipartBodyAtOnce)
{
    HttpClientOptions options = ServiceOptions();
    options.userAgent = kUploadUserAgent;
    options.referer = "https://localhost/";
    HttpClient client(options);
    // The text after "boundary=" in the content type must be exactly this. In the body each
    // separator has two more dashes in front, and the last one two more behind.
    const std::string boundary = "----tzm-test-boundary-0123";
    const std::string body =
        "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"rquilmoranus.csv\"\r\n"
        "Content-Type: text/plain; charset=us-ascii\r\n\r\n\r\n--" +
        boundary +
        "\r\nContent-Disposition: form-data; name=\"username\"\r\n\r\ndemo+user%40tovak\r\n--" +
        boundary +
        "\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\ns3cret+pass\r\n--" +
        boundary +
        "\r\nContent-Disposition: form-data; name=\"interface\"\r\n\r\ntvm141upload\r\n--" +
        boundary + "--\r\n";
    const std::string contentType = "multipart/form-data; boundary=" + boundary;
    const HttpResult result =
        client.PostMultipart(Base() + "/uploadforprocessing.php", contentType, body);
    ASSERT_TRUE(result.ok()) << result.errorText;
    EXPECT_EQ(result.status, 200);

    const auto log = LogOf("/uploadforprocessing.php");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].contentType, contentType);
    // Compares the size the server counted with the size handed over, so a body cut short or
    // altered in length would show.
    EXPECT_EQ(log[0].bodySize, static_cast<long>(body.size()));
    EXPECT_EQ(log[0].userAgent, kUploadUserAgent);
    // No accept value was set in this test's options, so this checks the client's default.
    EXPECT_EQ(log[0].accept, kAccept);
    EXPECT_EQ(log[0].referer, "https://localhost/");

    // A GET after the POST is a plain GET again.
    ASSERT_TRUE(client.Get(ClockUrl()).ok());
    // Looks only at the clock request, since the POST is still in the log. Its size of 0 and empty
    // content type show that nothing of the upload stays behind in the reused client.
    const auto after = LogOf("getcurrenttime");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].method, "GET");
    EXPECT_EQ(after[0].bodySize, 0);
    EXPECT_EQ(after[0].contentType, "");
}

// The sandbox logs the port each request came from. As a client's port belongs to one TCP
// connection, equal ports mean that the connection was reused.
TEST_F(HttpClientTest, ThreeGetsAfterOneConnectShareOneConnection)
{
    HttpClient client(ServiceOptions());
    ASSERT_TRUE(client.Connect("https", "localhost", sandbox().servicePort()).ok());
    ASSERT_TRUE(client.Get(ClockUrl()).ok());
    const HttpResult main = client.Get(ServiceUrl("&listsnipesmain=1"));
    ASSERT_TRUE(main.ok()) << main.errorText;
    EXPECT_NE(main.body.find("OK MAIN LISTED"), std::string::npos);
    const HttpResult mirror = client.Get(ServiceUrl("&listsnipesmirror=1"));
    ASSERT_TRUE(mirror.ok()) << mirror.errorText;
    EXPECT_NE(mirror.body.find("OK MIRROR LISTED"), std::string::npos);

    auto log = sandbox().Log();
    ASSERT_EQ(log.size(), 3u);
    // If the sandbox did not know the port and logged 0 throughout, the comparisons after this
    // would pass without proving anything.
    EXPECT_NE(log[0].remotePort, 0);
    EXPECT_EQ(log[1].remotePort, log[0].remotePort);
    EXPECT_EQ(log[2].remotePort, log[0].remotePort);

    // Disconnect() really closes it: the next request comes on a new connection, and so does
    // the next operation after a fresh Connect().
    client.Disconnect();
    ASSERT_TRUE(client.Get(ClockUrl()).ok());
    // Connect() is called here while the connection of the Get() before it is still open, and must
    // replace it rather than keep it.
    ASSERT_TRUE(client.Connect("https", "localhost", sandbox().servicePort()).ok());
    ASSERT_TRUE(client.Get(ClockUrl()).ok());
    log = sandbox().Log();
    // Entries 0 to 2 came before Disconnect(), entry 3 after it and entry 4 after the fresh
    // Connect(). Connecting adds no entry, hence five.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_NE(log[3].remotePort, log[0].remotePort);
    EXPECT_NE(log[4].remotePort, log[3].remotePort);
}

TEST_F(HttpClientTest, GetWithoutConnectOpensTheConnectionItself)
{
    HttpClient client(ServiceOptions());
    // The first round has to open a connection and leave it open; the second must find and use it.
    for (int i = 0; i < 2; ++i) {
        const HttpResult result = client.Get(ServiceUrl("&importwatchlist=1"));
        ASSERT_TRUE(result.ok()) << result.errorText;
    }
    const auto log = sandbox().Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].remotePort, log[0].remotePort);
}

// The first request has no cookie to send; the answer to it sets one. The second goes over a new
// connection and still carries it, so cookies are kept by the client and survive Disconnect().
TEST_F(HttpClientTest, CookieFromServerComesBackAfterReconnect)
{
    HttpClient client(ServiceOptions());
    ASSERT_TRUE(client.Connect("https", "localhost", sandbox().servicePort()).ok());
    ASSERT_TRUE(client.Get(ClockUrl()).ok());
    client.Disconnect();
    ASSERT_TRUE(client.Connect("https", "localhost", sandbox().servicePort()).ok());
    ASSERT_TRUE(client.Get(ClockUrl()).ok());
    client.Disconnect();

    // Cookies belong to one client object.
    HttpClient other(ServiceOptions());
    ASSERT_TRUE(other.Get(ClockUrl()).ok());

    const auto log = sandbox().Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].cookie, "");
    EXPECT_EQ(log[1].cookie.rfind("tvmsession=", 0), 0u) << log[1].cookie;
    EXPECT_NE(log[1].remotePort, log[0].remotePort);
    EXPECT_EQ(log[2].cookie, "");
}

TEST_F(HttpClientTest, RedirectAndErrorStatusFail)
{
    // The options leave redirects at their default, under which a 302 is reported as an error with
    // its status and not followed.
    struct Case {
        const char* fault;
        HttpErrorKind kind;
        long status;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"status302", HttpErrorKind::Redirect, 302,
         "The server answered with a redirect (HTTP 302)"},
        {"status500", HttpErrorKind::HttpStatus, 500, "The server answered HTTP 500"},
    };
    HttpClient client(ServiceOptions());
    for (const Case& c : cases) {
        sandbox().ClearLog();
        // Without a count the fault spoils one answer: the second Get() in this round is answered
        // normally.
        sandbox().Fault("settings", c.fault);
        const HttpResult result = client.Get(SettingsUrl());
        EXPECT_EQ(result.error, c.kind) << c.fault;
        EXPECT_EQ(result.status, c.status) << c.fault;
        EXPECT_EQ(result.errorText, c.text) << c.fault;
        EXPECT_EQ(DescribeHttpError(result), c.text) << c.fault;
        // The body of an error answer is not passed on, so a caller cannot mistake an error page
        // for data.
        EXPECT_TRUE(result.body.empty()) << c.fault;
        ExpectNoSecretIn(result);
        // The redirect is not followed: the only request is the one that was sent.
        EXPECT_EQ(sandbox().Log().size(), 1u) << c.fault;

        // Uses the same client on purpose: a failed answer must not hinder the request after it.
        const HttpResult next = client.Get(SettingsUrl());
        EXPECT_TRUE(next.ok()) << c.fault << ": " << next.errorText;
        EXPECT_EQ(next.body.rfind("OK ", 0), 0u) << next.body;
    }
}

TEST_F(HttpClientTest, FaultyAnswers)
{
    HttpClient client(ServiceOptions());
    // The undisturbed listing is the measure for the shortened answer and for the one after the
    // broken connection.
    const HttpResult normal = client.Get(ServiceUrl("&listsnipesmain=1"));
    ASSERT_TRUE(normal.ok()) << normal.errorText;

    sandbox().Fault("listmain", "empty");
    HttpResult result = client.Get(ServiceUrl("&listsnipesmain=1"));
    // An empty body with a good status is a success at this level; whether it makes sense is for
    // the caller to judge.
    EXPECT_TRUE(result.ok()) << result.errorText;
    EXPECT_EQ(result.body, "");

    sandbox().Fault("listmain", "truncated");
    result = client.Get(ServiceUrl("&listsnipesmain=1"));
    // The shortened listing also counts as success, since it starts with the usual first line and
    // only its end is lacking. Callers that need the whole listing must check it themselves.
    EXPECT_TRUE(result.ok()) << result.errorText;
    EXPECT_LT(result.body.size(), normal.body.size());
    EXPECT_EQ(result.body.rfind("OK MAIN LISTED\n", 0), 0u);

    // Not UTF-8 although declared so: kept byte for byte rather than failed or replaced.
    sandbox().Fault("listmain", "garbage");
    result = client.Get(ServiceUrl("&listsnipesmain=1"));
    EXPECT_TRUE(result.ok()) << result.errorText;
    EXPECT_GE(result.body.size(), 2048u);
    // The third byte is a NUL, so the expected text needs its length of 4.
    EXPECT_EQ(result.body.substr(0, 4), std::string("\xFF\xFE\x00\xC3", 4));

    sandbox().Fault("listmain", "reset");
    result = client.Get(ServiceUrl("&listsnipesmain=1"));
    EXPECT_EQ(result.error, HttpErrorKind::Transfer);
    // The message names host and port but no path or query, which is where the credentials are.
    EXPECT_EQ(result.errorText, "The connection to localhost:" +
                                    std::to_string(sandbox().servicePort()) + " broke off");
    EXPECT_TRUE(result.body.empty());
    ExpectNoSecretIn(result);

    result = client.Get(ServiceUrl("&listsnipesmain=1"));
    // The broken connection is gone by now, so this call also shows that the client opens another
    // one unasked.
    EXPECT_TRUE(result.ok()) << "the client recovers: " << result.errorText;
    // Prices move between calls; the records stay.
    EXPECT_EQ(std::count(result.body.begin(), result.body.end(), '\n'),
              std::count(normal.body.begin(), normal.body.end(), '\n'));
}

TEST_F(HttpClientTest, BodyOverTheLimitFailsAsTooLarge)
{
    // The answer has 5 * 1024 * 1024 = 5,242,880 bytes. A limit one byte lower must already fail,
    // while 16 MB lets it through whole.
    struct Case {
        std::size_t limit;
        HttpErrorKind kind;
    };
    // The sandbox's huge answer is 5 MB.
    for (const Case c : {Case{1024 * 1024, HttpErrorKind::TooLarge},
                         Case{5 * 1024 * 1024 - 1, HttpErrorKind::TooLarge},
                         Case{16 * 1024 * 1024, HttpErrorKind::None}}) {
        HttpClientOptions options = ServiceOptions();
        options.maxBodyBytes = c.limit;
        HttpClient client(options);
        sandbox().Fault("listmain", "huge");
        const HttpResult result = client.Get(ServiceUrl("&listsnipesmain=1"));
        EXPECT_EQ(result.error, c.kind) << c.limit;
        if (c.kind == HttpErrorKind::None) {
            EXPECT_EQ(result.body.size(), 5u * 1024 * 1024);
        } else {
            EXPECT_EQ(result.errorText, "The server's answer is too large");
            // What had arrived before the limit was passed is dropped, not handed over as a
            // partial answer.
            EXPECT_TRUE(result.body.empty());
        }
    }
}

TEST_F(HttpClientTest, UntrustedCertificateFailsAsTls)
{
    HttpClientOptions options = ServiceOptions();
    options.caFile.clear(); // the system store does not know the sandbox's CA
    HttpClient client(options);
    HttpResult result = client.Connect("https", "localhost", sandbox().servicePort());
    EXPECT_EQ(result.error, HttpErrorKind::Tls);
    EXPECT_EQ(result.errorText, "The server's certificate is not trusted");

    // The failed Connect() does not settle matters for this call: Get() tries to connect by itself
    // and has to meet the same refusal.
    result = client.Get(ServiceUrl("&listsnipesmain=1"));
    EXPECT_EQ(result.error, HttpErrorKind::Tls);
    EXPECT_EQ(result.errorText, "The server's certificate is not trusted");
    ExpectNoSecretIn(result);
    EXPECT_TRUE(sandbox().Log().empty()) << "nothing may be sent to an untrusted server";
}

// A server that answers every connection in plain HTTP, whatever it was sent.
class PlainHttpServer
{
public:
    // Listens on a loopback port picked by the system. If a step fails, the constructor returns
    // early with the port still 0 and no thread running, and the test checks for that.
    PlainHttpServer()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed port asks the kernel for a free one; getsockname() below writes the choice
        // back into this structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_fd, 4) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // Started last, once the socket and port are set. The thread holds a pointer to this
        // object, which therefore must stay in place until the destructor has joined it.
        m_thread = std::thread([this] {
            for (;;) {
                // Waits here between connections. A negative result, as after the destructor's
                // shutdown(), ends the thread.
                const int client = accept(m_fd, nullptr, nullptr);
                if (client < 0)
                    return;
                // One read takes in the start of whatever the client sends. The contents do not
                // matter, so neither the bytes nor the count is looked at.
                char buffer[1024];
                (void)!recv(client, buffer, sizeof buffer, 0);
                // The client may hang up as soon as it sees that this is not TLS. MSG_NOSIGNAL
                // then makes send() fail quietly instead of ending the test program with SIGPIPE.
                const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
                (void)!send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
                close(client);
            }
        });
    }
    // The order matters. shutdown() wakes the thread out of accept(), join() waits for it, and
    // only then is the descriptor closed; closed earlier, its number could be given to another
    // file while the thread still used it.
    ~PlainHttpServer()
    {
        shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        close(m_fd);
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
};

TEST_F(HttpClientTest, HttpsToPlainHttpPortFailsAsTls)
{
    PlainHttpServer plain;
    ASSERT_NE(plain.port(), 0);
    HttpClient client(ServiceOptions());
    const HttpResult result = client.Connect("https", "localhost", plain.port());
    // The TCP connection succeeds and the handshake fails on an answer that is not TLS, so the
    // kind is Tls and not Connect.
    EXPECT_EQ(result.error, HttpErrorKind::Tls);
    EXPECT_EQ(result.errorText, "The secure connection to localhost:" +
                                    std::to_string(plain.port()) + " could not be made");
}

TEST_F(HttpClientTest, MissingCaFileFailsAsTls)
{
    HttpClientOptions options = ServiceOptions();
    // The folder exists but the file does not. The client must report this as a TLS failure when
    // it connects.
    options.caFile = sandbox().tempDir() + "/no-such-ca.pem";
    HttpClient client(options);
    const HttpResult result = client.Connect("https", "localhost", sandbox().servicePort());
    EXPECT_EQ(result.error, HttpErrorKind::Tls);
}

TEST(HttpClientCertificateTest, CertificateRefusedOnTheServiceAndTheAuctionSite)
{
    // A certificate is chosen when the sandbox starts, so each case runs one of its own with the
    // options given here.
    struct Case {
        const char* what;
        SandboxOptions sandbox;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"leaf for another host", SandboxOptions{"", 0, "example.invalid", false},
         "The server's certificate is not valid for localhost"},
        {"self-signed leaf", SandboxOptions{"", 0, "", true},
         "The server's certificate is not trusted"},
        {"expired leaf", SandboxOptions{"", 0, "", false, 0, "expired"},
         "The server's certificate has expired"},
        {"leaf valid from tomorrow", SandboxOptions{"", 0, "", false, 0, "future"},
         "The server's certificate is not valid yet"},
    };
    for (const Case& c : cases) {
        auto sandbox = StartSandbox(c.sandbox);
        ASSERT_NE(sandbox, nullptr) << c.what;
        HttpClientOptions options;
        // The client knows the sandbox's CA, so a refusal comes from what is wrong with the
        // server's own certificate.
        options.caFile = sandbox->caFile();
        HttpClient client(options);
        HttpResult result = client.Connect("https", "localhost", sandbox->servicePort());
        EXPECT_EQ(result.error, HttpErrorKind::Tls) << c.what;
        EXPECT_EQ(result.errorText, c.text) << c.what;
        // Asks again through Get() on the same client: the check must hold when the request opens
        // the connection itself, and the described error must give the same reason.
        result = client.Get("https://localhost:" + std::to_string(sandbox->servicePort()) +
                            "/tvm1.php?getcurrenttime=1&application=-tvm201&notags=1");
        EXPECT_EQ(result.error, HttpErrorKind::Tls) << c.what;
        EXPECT_EQ(DescribeHttpError(result), c.text) << c.what;
        // The item pages are verified alike.
        result = client.Get("https://localhost:" + std::to_string(sandbox->auctionPort()) +
                            "/itm/ws/eBayISAPI.dll?ViewItem&item=254612345001");
        EXPECT_EQ(result.error, HttpErrorKind::Tls) << c.what;
        EXPECT_EQ(result.errorText, c.text) << c.what;
        // The empty log shows that the certificate is checked before a request goes out; a URL
        // with credentials would otherwise have reached the wrong server.
        EXPECT_TRUE(sandbox->Log().empty()) << c.what;
    }
}

TEST_F(HttpClientTest, RedirectsFollowedOnlyToSecureAddressesOfTheSameSites)
{
    const std::string port = std::to_string(sandbox().auctionPort());
    const std::string target = "/itm/ws/eBayISAPI.dll?ViewItem&item=254612345001";
    // count is how many redirects the sandbox gives before it serves the page. With a count of 1
    // the page is asked for twice, with 5 six times. With 6 and a limit of 5 there are also six
    // requests, as the sixth redirect is the one refused.
    struct Case {
        const char* what;
        const char* kind;
        int count;
        int maxRedirects;
        std::vector<std::string> redirectHosts;
        const char* error;              // empty: the page arrives
        std::vector<std::string> hosts; // of the page requests, in order
    };
    const std::string us = "localhost:" + port;
    const std::string german = "127.0.0.1:" + port;
    const std::vector<std::string> sites = {"localhost", "127.0.0.1"};
    const std::vector<Case> cases = {
        {"same host over https", "redirect-https", 1, 5, sites, "", {us, us}},
        {"five in a row", "redirect-https", 5, 5, sites, "", {us, us, us, us, us, us}},
        {"a sixth is refused",
         "redirect-https",
         6,
         5,
         sites,
         "The server redirected too many times",
         {us, us, us, us, us, us}},
        {"another configured host", "redirect-other-host", 1, 5, sites, "", {us, german}},
        {"a host that is not configured",
         "redirect-other-host",
         1,
         5,
         {},
         "The server redirected to another site",
         {us}},
        {"a foreign host",
         "redirect-foreign",
         1,
         5,
         sites,
         "The server redirected to another site",
         {us}},
        {"plain http on the same host",
         "redirect-http",
         1,
         5,
         sites,
         "The server redirected to an address that is not secure",
         {us}},
        {"a client that follows none",
         "redirect-https",
         1,
         0,
         sites,
         "The server answered with a redirect (HTTP 302)",
         {us}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty log and no redirects left over from the case before.
        sandbox().Reset();
        sandbox().Fault("page-us", c.kind, c.count);
        HttpClientOptions options = ServiceOptions();
        options.maxRedirects = c.maxRedirects;
        options.redirectHosts = c.redirectHosts;
        HttpClient client(options);
        const HttpResult result = client.Get("https://localhost:" + port + target);
        if (*c.error == '\0') {
            ASSERT_TRUE(result.ok()) << result.errorText;
            EXPECT_NE(result.body.find("254612345001"), std::string::npos);
        } else {
            // All the refusals share one kind; only the text tells a foreign site, an insecure
            // address and too many hops apart.
            EXPECT_EQ(result.error, HttpErrorKind::Redirect);
            EXPECT_EQ(result.errorText, c.error);
            EXPECT_TRUE(result.body.empty());
        }
        std::vector<std::string> hosts;
        for (const auto& entry : sandbox().Log()) {
            // A redirect must lead to the same path and query, so that only the host can differ
            // between entries.
            EXPECT_EQ(entry.target, target);
            hosts.push_back(entry.host);
        }
        // The list ends with the request whose answer was refused; a redirect that was wrongly
        // followed within the sandbox would add an entry.
        EXPECT_EQ(hosts, c.hosts);
    }
}

TEST_F(HttpClientTest, RefusedConnectionFailsAsConnect)
{
    const int closedPort = test::ClosedPort();
    // A port of 0 means that no closed port was found, and the test would then prove nothing.
    ASSERT_NE(closedPort, 0);
    const std::string place = "localhost:" + std::to_string(closedPort);
    HttpClient client(ServiceOptions());
    HttpResult result = client.Connect("https", "localhost", closedPort);
    EXPECT_EQ(result.error, HttpErrorKind::Connect);
    EXPECT_EQ(result.errorText, "Could not connect to " + place);

    // This URL carries the credentials, yet the message may name only host and port.
    result = client.Get("https://" + place + "/tvm1.php?" + kCredentials + "&listsnipesmain=1");
    EXPECT_EQ(result.error, HttpErrorKind::Connect);
    EXPECT_EQ(result.errorText, "Could not connect to " + place);
    ExpectNoSecretIn(result);
}

TEST_F(HttpClientTest, StalledAnswerHitsTransferTimeout)
{
    HttpClientOptions options = ServiceOptions();
    options.transferTimeout = 1000ms;
    // Set far above the transfer limit, so that the check for slow transfers cannot end the call
    // first and hide what is being tested.
    options.lowSpeedTime = 60s;
    HttpClient client(options);
    ASSERT_TRUE(client.Connect("https", "localhost", sandbox().servicePort()).ok());
    // Armed after Connect(), so the connection is made normally and the time runs out while
    // waiting for the answer.
    sandbox().Fault("clock", "stall");
    const auto start = Clock::now();
    const HttpResult result = client.Get(ClockUrl());
    const auto took = Since(start);
    EXPECT_EQ(result.error, HttpErrorKind::Timeout);
    EXPECT_EQ(result.errorText, "The server took too long to answer");
    // The limit is 1000 ms. The lower bound allows for a timer that fires slightly early; the
    // upper one for a busy machine, and it stays well below the usual 20 s.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 4000ms);
}

TEST_F(HttpClientTest, CancelEndsStalledGetAndEveryLaterCall)
{
    HttpClient client(ServiceOptions()); // 20 s transfer timeout: only Cancel() ends it early
    ASSERT_TRUE(client.Connect("https", "localhost", sandbox().servicePort()).ok());
    sandbox().Fault("clock", "stall");
    // The launch policy forces a thread of its own; a deferred call would not start until get()
    // and there would be nothing to cancel. The future is declared after the client, so it is
    // destroyed first and waits for the call while the client still exists.
    auto pending = std::async(std::launch::async, [&] { return client.Get(ClockUrl()); });
    // Cancelling before the request is on its way would test a different case. Once it is logged,
    // the client can only be waiting for the answer.
    ASSERT_TRUE(sandbox().WaitForLog([](const auto& log) { return !log.empty(); }, 10s))
        << "the request never reached the server";
    // A wait of zero just asks whether the call is done: it must still be held up by the stalled
    // answer.
    EXPECT_EQ(pending.wait_for(0ms), std::future_status::timeout);

    const auto start = Clock::now();
    client.Cancel();
    ASSERT_EQ(pending.wait_for(2s), std::future_status::ready)
        << "Cancel() did not end the transfer";
    const auto took = Since(start);
    const HttpResult result = pending.get();
    EXPECT_EQ(result.error, HttpErrorKind::Cancelled);
    EXPECT_EQ(result.errorText, "The transfer was cancelled");
    EXPECT_LT(took, 500ms);
    EXPECT_TRUE(client.Cancelled());

    // Cancelling is final for this client: Get(), Connect() and PostMultipart() all fail from now
    // on, and at once, without trying the network.
    const auto later = Clock::now();
    EXPECT_EQ(client.Get(ClockUrl()).error, HttpErrorKind::Cancelled);
    EXPECT_EQ(client.Connect("https", "localhost", sandbox().servicePort()).error,
              HttpErrorKind::Cancelled);
    EXPECT_EQ(client.PostMultipart(Base() + "/uploadforprocessing.php", "text/plain", "x").error,
              HttpErrorKind::Cancelled);
    EXPECT_LT(Since(later), 500ms);
    EXPECT_EQ(sandbox().Log().size(), 1u) << "nothing is sent after Cancel()";
}

// The cancelled state does not need a transfer in progress: set on an idle client, it must stop
// the first call as well.
TEST_F(HttpClientTest, CancelBeforeAnyCallFailsAtOnce)
{
    HttpClient client(ServiceOptions());
    EXPECT_FALSE(client.Cancelled());
    client.Cancel();
    EXPECT_TRUE(client.Cancelled());
    EXPECT_EQ(client.Connect("https", "localhost", sandbox().servicePort()).error,
              HttpErrorKind::Cancelled);
    EXPECT_EQ(client.Get(ClockUrl()).error, HttpErrorKind::Cancelled);
    EXPECT_TRUE(sandbox().Log().empty());
}

TEST_F(HttpClientTest, PageDecodedByItsCharset)
{
    // The German site (127.0.0.1) serves ISO-8859-1; the US site UTF-8. Both reach the
    // program as the same Latin-1 bytes.
    HttpClient client(ServiceOptions());
    // One port serves both sites; the host name in the URL decides which of them answers.
    const std::string port = std::to_string(sandbox().auctionPort());
    ASSERT_TRUE(client.Connect("https", "localhost", sandbox().auctionPort()).ok());
    const HttpResult german = client.Get("https://127.0.0.1:" + port +
                                         "/itm/ws/eBayISAPI.dll?ViewItem&item=264712345005");
    ASSERT_TRUE(german.ok()) << german.errorText;
    // In ISO-8859-1 the a umlaut is already the byte E4, so this page passes unchanged. The UTF-8
    // page has C3 A4 there and must be turned into the same single byte; the last check makes sure
    // the pair is gone.
    EXPECT_NE(german.body.find("M\xE4rklin"), std::string::npos);
    const HttpResult us = client.Get("https://localhost:" + port +
                                     "/ebaymotors/ws/eBayISAPI.dll?ViewItem&item=264712345005");
    ASSERT_TRUE(us.ok()) << us.errorText;
    EXPECT_NE(us.body.find("M\xE4rklin"), std::string::npos);
    EXPECT_EQ(us.body.find("M\xC3\xA4rklin"), std::string::npos);
    client.Disconnect();
}

TEST(HttpClientCharsetTest, Utf8AnswerComesBackAsLatin1)
{
    // A writable array, as mkdtemp() fills in the name.
    char dir[] = "/tmp/tzm-http-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string dataFile = std::string(dir) + "/data.json";
    {
        // The stream lives in a block of its own so that the file is written out and closed before
        // the sandbox is told to read it.
        std::ofstream out(dataFile, std::ios::binary);
        // In a raw string the backslashes stay as they are, so the file holds JSON escapes and the
        // test does not depend on this source file's encoding.
        out << R"({"items": [{"id": "990000000001", "title": "Caf\u00e9 cr\u00e8me for 5 \u20ac",
                    "currency": "EUR", "page": "us", "startPrice": 1.00, "finalPrice": 2.00,
                    "endsIn": 7200}],
                   "accounts": [{"username": "u", "password": "p", "offsetMain": 8,
                    "offsetMirror": 6, "comments": false, "mirror": false,
                    "snipes": [{"item": "990000000001", "maxBid": "3.00", "group": "0"}]}]})";
    }
    {
        // The sandbox lives in this block, so it is destroyed before its data file and folder are
        // removed.
        auto sandbox = StartSandbox(SandboxOptions{dataFile, 0, "", false});
        ASSERT_NE(sandbox, nullptr);
        HttpClientOptions options;
        options.caFile = sandbox->caFile();
        HttpClient client(options);
        const HttpResult result = client.Get(
            "https://localhost:" + std::to_string(sandbox->servicePort()) +
            "/tvm1.php?username=u&password=p&listsnipesmain=1&application=-tvm201&notags=1");
        ASSERT_TRUE(result.ok()) << result.errorText;
        // E acute and e grave fit into Latin-1 as E9 and E8; the euro sign does not and becomes a
        // question mark.
        EXPECT_NE(result.body.find("Caf\xE9 cr\xE8me for 5 ?"), std::string::npos) << result.body;
    }
    // The file has to go first, since rmdir() removes only an empty folder.
    std::remove(dataFile.c_str());
    rmdir(dir);
}

} // namespace
} // namespace tzm

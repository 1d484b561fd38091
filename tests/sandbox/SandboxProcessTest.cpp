// The sandbox as a process: its options, TLS identity, request log and cookies.

#include <csignal>
#include <fstream>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "SandboxProcess.h"
#include "SandboxTestClient.h"
#include "TestFiles.h"

namespace tzm::test
{
namespace
{

using namespace std::chrono_literals;

// Compares the configuration file as one string, so the order of sections and keys and the final
// newline count too. Both sections must name the same CA file, while the service and the auction
// site listen on different ports.
TEST(SandboxProcessTest, WritesTheEndpointsFileAndTheCa)
{
    SandboxProcess sandbox;
    const std::string service = std::to_string(sandbox.servicePort());
    EXPECT_EQ(ReadFile(sandbox.configFile()),
              "[service]\nhost=localhost\nport=" + service + "\nca_file=" + sandbox.caFile() +
                  "\n[auction]\nus_host=localhost\nus_default_host=localhost\ngerman_host=127.0.0."
                  "1\nport=" +
                  std::to_string(sandbox.auctionPort()) + "\nca_file=" + sandbox.caFile() +
                  "\n[links]\nupload_referer=https://localhost:" + service + "/\n");
    const std::string ca = ReadFile(sandbox.caFile());
    // The certificate block must start at the first byte, with nothing before it.
    EXPECT_EQ(ca.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
    EXPECT_NE(sandbox.servicePort(), sandbox.auctionPort());
}

TEST(SandboxProcessTest, EndsCleanlyOnSigtermAndSigint)
{
    // A sandbox can end just once, so each signal gets a new process.
    for (const int signal : {SIGTERM, SIGINT}) {
        SandboxProcess sandbox;
        // An idle connection that the client keeps open must not hold the shutdown up for long.
        httplib::SSLClient client("localhost", sandbox.servicePort());
        SetUpServiceClient(client, sandbox, 10s);
        client.set_keep_alive(true);
        // The request is what opens the connection; creating the client alone would leave nothing
        // idle to test. The client is still in scope when the signal is sent, so its connection
        // stays open.
        ASSERT_TRUE(client.Get(("/tvm1.php?" + Credentials() + "&getsettings=1&notags=1").c_str()));
        EXPECT_EQ(sandbox.Terminate(signal), 0) << "signal " << signal;
    }
}

// Checks for a listener with a bare TCP connect. No TLS handshake and no request are needed,
// because the question is whether the process still holds the port.
bool ServicePortAnswers(int port)
{
    // SOCK_CLOEXEC keeps the descriptor out of programs started from this process.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The descriptor is closed either way, so calling this in a loop does not use up descriptors.
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// A test program that dies (an abort, a sanitizer's stop) must not leave its sandbox running:
// the run would wait on it.
TEST(SandboxProcessTest, EndsWithTheTestThatStartedIt)
{
    // Carries the port number from the child, which starts the sandbox, to the parent, which later
    // looks whether it is gone.
    int portPipe[2];
    ASSERT_EQ(pipe(portPipe), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    // The child plays the test that dies. It must leave through _exit and not return, or a second
    // copy of the test program would carry on with the remaining tests.
    if (test == 0) {
        close(portPipe[0]);
        auto* sandbox = new SandboxProcess();
        const int port = sandbox->servicePort();
        const ssize_t written = write(portPipe[1], &port, sizeof port);
        _exit(written == sizeof port ? 0 : 1); // no destructor runs, as in a crash
    }
    // The parent has to give up its copy of the writing end. While it is open, a read from a child
    // that died without writing would never see the end of the pipe.
    close(portPipe[1]);
    int port = 0;
    const ssize_t got = read(portPipe[0], &port, sizeof port);
    close(portPipe[0]);
    int status = 0;
    // Collects the child first, so the checks below can fail without leaving a zombie process
    // behind.
    ASSERT_EQ(waitpid(test, &status, 0), test);
    // A short read would mean that the port number is incomplete and the rest of the test would
    // watch the wrong port.
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof port));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The sandbox needs a moment to notice that its parent is gone, so the port is tried every 20
    // ms for up to ten seconds.
    while (ServicePortAnswers(port) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(ServicePortAnswers(port)) << "the sandbox outlived its test";
}

TEST(SandboxProcessTest, RefusesAnythingButLoopbackAndBadOptions)
{
    // The arguments to start with, and a piece of the error text they must produce. For a bad
    // value that piece is mostly the option's own name.
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--bind", "0.0.0.0"}, "only a loopback address"},
        {{"--bind", "192.168.1.10"}, "only a loopback address"},
        {{"--bind", "example.com"}, "only a loopback address"},
        {{"--service-port", "65536"}, "--service-port"},
        {{"--auction-port", "eighty"}, "--auction-port"},
        {{"--clock-offset", "1.5"}, "--clock-offset"},
        {{"--cert-host", "bad,host"}, "--cert-host"},
        {{"--data", "/nonexistent/data.json"}, "cannot be read"},
        {{"--frobnicate"}, "unknown option"},
    };
    for (const auto& c : cases) {
        const SandboxRun run = RunSandboxToExit(c.arguments);
        // Exit code 2 is what the tests here expect for a sandbox that could not start, whether
        // because of its options, its port or its data.
        EXPECT_EQ(run.exitCode, 2) << c.arguments[0];
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_TRUE(run.output.empty()) << "no ports line on failure";
    }
}

TEST(SandboxProcessTest, BindsTheGivenPortAndFailsWhenItIsTaken)
{
    // Must stay alive while the second process runs, since it is the one occupying the port.
    SandboxProcess first;
    const SandboxRun second =
        RunSandboxToExit({"--service-port", std::to_string(first.servicePort())});
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_NE(second.errors.find("cannot listen"), std::string::npos) << second.errors;
}

TEST(SandboxProcessTest, RejectsABrokenDataFile)
{
    SandboxProcess sandbox; // only for its temporary directory
    const std::string path = sandbox.tempDir() + "/broken.json";
    // Each pair is the file's content and a piece of the expected error. The first is not JSON,
    // the second has a snipe for an item that is not listed, and the last two have one bad field
    // each, which the message must name by its path, such as "items[0].id".
    const std::vector<std::pair<std::string, std::string>> files = {
        {"{ not json", "not JSON"},
        {R"({"items": [], "accounts": [{"username": "a", "password": "b", "snipes": [{"item": "1"}]}]})",
         "no such item"},
        {R"({"items": [{"id": "x1", "title": "t", "currency": "USD"}], "accounts": []})",
         "items[0].id"},
        {R"({"items": [{"id": "1", "title": "t", "currency": "XYZ"}], "accounts": []})",
         "items[0].currency"},
    };
    for (const auto& [json, message] : files) {
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before the sandbox reads it, and opening it again replaces the previous
        // case.
        std::ofstream(path) << json;
        const SandboxRun run = RunSandboxToExit({"--data", path});
        EXPECT_EQ(run.exitCode, 2) << json;
        EXPECT_NE(run.errors.find(message), std::string::npos) << run.errors;
    }
}

// ---------------------------------------------------------------------------------------------
// TLS

httplib::Result TryService(const SandboxProcess& sandbox, const std::string& host,
                           const std::string& caFile, bool verify)
{
    // The host is both the address to connect to and the name checked against the certificate, so
    // the tests can vary it apart from the CA.
    httplib::SSLClient client(host, sandbox.servicePort());
    if (!caFile.empty())
        client.set_ca_cert_path(caFile.c_str());
    // Set explicitly both ways, so a test can repeat a refused connection without the check and
    // show that the certificate was the sole obstacle.
    client.enable_server_certificate_verification(verify);
    // The query from Credentials() is already encoded; encoding it again would change the values.
    client.set_url_encode(false);
    client.set_connection_timeout(5s);
    client.set_read_timeout(10s);
    return client.Get(("/tvm1.php?" + Credentials() + "&getsettings=1&notags=1").c_str());
}

TEST(SandboxTls, AClientTrustingTheCaConnectsByNameAndByAddress)
{
    SandboxProcess sandbox;
    // The certificate has to cover both the name and the numeric address, because the client uses
    // the one for the US site and the other for the German site.
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        const auto result = TryService(sandbox, host, sandbox.caFile(), true);
        ASSERT_TRUE(result) << host << ": " << httplib::to_string(result.error());
        EXPECT_EQ(result->body.rfind("OK ", 0), 0u);
    }
}

TEST(SandboxTls, AClientThatDoesNotTrustTheCaIsRefused)
{
    SandboxProcess sandbox;
    // A second sandbox supplies a CA file that is well formed but belongs to a different run, so
    // the refusal cannot come from an unreadable file.
    SandboxProcess other; // a CA of another run
    auto result = TryService(sandbox, "localhost", other.caFile(), true);
    EXPECT_FALSE(result);
    // The exact error matters: a refused port or a timeout would also give an empty result.
    EXPECT_EQ(result.error(), httplib::Error::SSLServerVerification);
    // With the system's own list of authorities just the failure is checked, not its kind.
    result = TryService(sandbox, "localhost", "/etc/ssl/certs/ca-certificates.crt", true);
    EXPECT_FALSE(result);
}

TEST(SandboxTls, ALeafForAnotherHostFailsHostVerification)
{
    // The third option puts another host into the server's certificate. The CA still matches,
    // which leaves the name as the reason for the refusal.
    SandboxProcess sandbox(SandboxOptions{{}, 0, "other.example", false});
    const auto refused = TryService(sandbox, "localhost", sandbox.caFile(), true);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);
    // The chain itself is good: without the check the same server answers.
    const auto unchecked = TryService(sandbox, "localhost", sandbox.caFile(), false);
    // Connecting without verification shows that the server itself works and that the refusal
    // above came from the check.
    ASSERT_TRUE(unchecked);
    EXPECT_EQ(unchecked->body.rfind("OK ", 0), 0u);
}

TEST(SandboxTls, ASelfSignedLeafFailsEvenWithTheCa)
{
    // The last option makes the server's certificate self-signed. Trusting the sandbox's CA then
    // does not help, because that CA did not sign it.
    SandboxProcess sandbox(SandboxOptions{{}, 0, {}, true});
    const auto refused = TryService(sandbox, "localhost", sandbox.caFile(), true);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);
    EXPECT_TRUE(TryService(sandbox, "localhost", sandbox.caFile(), false));
}

// ---------------------------------------------------------------------------------------------
// Request log and cookies

TEST(SandboxLog, RecordsEveryRequestWithItsHeadersAndMasksPasswords)
{
    SandboxProcess sandbox;
    httplib::SSLClient client("localhost", sandbox.servicePort());
    SetUpServiceClient(client, sandbox, 10s);
    // Needed for the port comparison below: without it each request could open a connection of its
    // own.
    client.set_keep_alive(true);
    const httplib::Headers headers = {
        {"User-Agent", "Mozilla/4.0 (compatible; Tovak Zeradad Manager)"},
        {"Accept", "text/html, */*"},
        {"Referer", "https://localhost/"}};
    ASSERT_TRUE(client.Get("/tvm1.php?getcurrenttime=1&application=-tvm201&notags=1", headers));
    ASSERT_TRUE(client.Get(("/tvm1.php?" + MainListingQuery()).c_str(), headers));
    // The password appears twice with a parameter in between, so masking must not stop after the
    // first one.
    ASSERT_TRUE(client.Get("/tvm1.php?username=a&password=one&x=1&password=two", headers));
    // Goes to the auction site's port through a different client, yet ends up in the same log.
    ASSERT_TRUE(PageGet(sandbox, "127.0.0.1", "/itm/334512345008").ok);

    const auto log = sandbox.Log();
    // Exactly the four requests above. Reading the log does not add an entry of its own.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].target, "/tvm1.php?getcurrenttime=1&application=-tvm201&notags=1");
    EXPECT_EQ(log[0].host, "localhost:" + std::to_string(sandbox.servicePort()));
    EXPECT_EQ(log[0].userAgent, "Mozilla/4.0 (compatible; Tovak Zeradad Manager)");
    EXPECT_EQ(log[0].accept, "text/html, */*");
    EXPECT_EQ(log[0].referer, "https://localhost/");
    // The target is logged as it was sent, still encoded: "+" for the space and %40 for the "@".
    // The password becomes three stars, whatever its length.
    EXPECT_EQ(log[1].target, "/tvm1.php?username=demo+user%40tovak&password=***&listsnipesmain=1&"
                             "application=-tvm201&notags=1&includecomments=1");
    EXPECT_EQ(log[2].target, "/tvm1.php?username=a&password=***&x=1&password=***");
    // One kept-alive connection: one client port.
    EXPECT_EQ(log[0].remotePort, log[1].remotePort);
    EXPECT_EQ(log[1].remotePort, log[2].remotePort);
    // The page request came over another connection, so its client port differs.
    EXPECT_NE(log[3].remotePort, log[0].remotePort);
    EXPECT_EQ(log[3].host, "127.0.0.1:" + std::to_string(sandbox.auctionPort()));
    EXPECT_EQ(log[3].target, "/itm/334512345008");

    sandbox.ClearLog();
    EXPECT_TRUE(sandbox.Log().empty());
}

TEST(SandboxLog, RecordsTheUploadsContentTypeAndSizeButNotItsBody)
{
    SandboxProcess sandbox;
    httplib::SSLClient client("localhost", sandbox.servicePort());
    SetUpServiceClient(client, sandbox, 10s);
    // The body is a form with a password field, so a log that kept bodies would expose it.
    const std::string body = "--q\r\nContent-Disposition: form-data; "
                             "name=\"password\"\r\n\r\nsecret-in-body\r\n--q--\r\n";
    ASSERT_TRUE(client.Post("/uploadforprocessing.php", body, "multipart/form-data; boundary=q"));
    const auto log = sandbox.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].contentType, "multipart/form-data; boundary=q");
    // Counts the whole body as sent, boundary lines included.
    EXPECT_EQ(log[0].bodySize, static_cast<long>(body.size()));
    // Searches the complete state, so the secret must not turn up there in another place either.
    EXPECT_EQ(sandbox.State().find("secret-in-body"), std::string::npos);
}

// Returns an empty string when the header is missing, so callers can test for "no cookie" without
// a separate check.
std::string SetCookie(const Reply& reply)
{
    const auto found = reply.headers.find("Set-Cookie");
    return found == reply.headers.end() ? std::string() : found->second;
}

TEST(SandboxCookies, TheServiceSetsASessionCookieOnceAndLogsItComingBack)
{
    SandboxProcess sandbox;
    const Reply first = ServiceGet(sandbox, "getcurrenttime=1&application=-tvm201&notags=1");
    const std::string cookie = SetCookie(first);
    ASSERT_EQ(cookie.rfind("tvmsession=", 0), 0u) << cookie;
    // Keeps the name=value part before the first semicolon. The attributes after it, such as
    // Secure, are for the client and are not sent back.
    const std::string pair = cookie.substr(0, cookie.find(';'));
    EXPECT_NE(cookie.find("Secure"), std::string::npos);

    const Reply second =
        ServiceGet(sandbox, Credentials() + "&getsettings=1&notags=1", 10s, {{"Cookie", pair}});
    EXPECT_TRUE(SetCookie(second).empty()) << "a client that sends the cookie back gets no new one";
    const auto log = sandbox.Log();
    ASSERT_EQ(log.size(), 2u);
    // A request without a Cookie header is logged with an empty value, and the second entry holds
    // the pair exactly as sent.
    EXPECT_EQ(log[0].cookie, "");
    EXPECT_EQ(log[1].cookie, pair);

    const Reply page =
        PageGet(sandbox, "localhost", "/itm/ws/eBayISAPI.dll?ViewItem&item=334512345008");
    // The auction site uses a cookie name of its own, so the two sessions cannot be confused.
    EXPECT_EQ(SetCookie(page).rfind("ebaysession=", 0), 0u);
}

} // namespace
} // namespace tzm::test

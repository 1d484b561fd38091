// The sandbox's upload reader: a multipart/form-data request to /uploadforprocessing.php, read by
// the HTTP library the sandbox serves with and handled as the sandbox handles it (fields, account,
// backup file into the snipe list). The listing the sandbox then answers must still read back
// whole in the client's parser, however hostile the uploaded file was.
//
// Input: the Content-Type header value up to the first line feed, then the request body.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

#include "FuzzCheck.h"
#include "SandboxData.h"
#include "ServiceState.h"
#include "TextUtil.h"
#include "service/FormEncoding.h"
#include "snipes/ListingParser.h"

namespace
{

using namespace tzm;
using namespace tzm::sandbox;

constexpr std::int64_t kNow = 1'700'000'000;
constexpr int kAuctionPort = 8081;

// A connection that reads the request from memory and swallows the response.
class MemoryStream : public httplib::Stream
{
public:
    explicit MemoryStream(std::string_view request) : m_request(request) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override
    {
        const std::size_t count = m_request.copy(ptr, size, m_position);
        m_position += count;
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 443;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    std::string_view m_request;
    std::size_t m_position = 0;
};

class UploadServer : public httplib::Server
{
public:
    void Handle(std::string_view request)
    {
        MemoryStream stream(request);
        bool closed = false;
        process_request(stream, true, closed, [](httplib::Request&) {});
    }
};

const SandboxData& DemoData()
{
    static const SandboxData data = *ParseData(DemoDataJson()).data;
    return data;
}

bool IsOneLineAnswer(const std::string& answer)
{
    return (answer.rfind("STATUS OK ", 0) == 0 || answer.rfind("ERROR: ", 0) == 0) &&
           answer.find('\n') == answer.size() - 1;
}

// The listings the sandbox writes for the account read back in the client's parser: every snipe
// a row, nothing cut short, each comment as it was stored.
void CheckListingsReadBack(const ServiceState& state, const AccountData& account)
{
    const std::string main = Utf8ToLatin1(state.MainListing(account, true));
    const std::string mirror = Utf8ToLatin1(state.MirrorListing(account));
    const ListingResult listing = ParseListing(main, mirror, true, kNow);
    FUZZ_CHECK(!listing.truncated && !listing.mirrorTruncated);
    FUZZ_CHECK(listing.rows.size() == account.snipes.size());
    for (const SnipeRow& row : listing.rows) {
        const SnipeData* snipe = nullptr;
        for (const SnipeData& candidate : account.snipes) {
            if (candidate.itemId == row.itemId)
                snipe = &candidate;
        }
        FUZZ_CHECK(snipe);
        FUZZ_CHECK(row.maxBid == snipe->maxBid);
        FUZZ_CHECK(row.comment == Utf8ToLatin1(snipe->comment));
        if (account.mirror && row.groupNumber == 0)
            FUZZ_CHECK(row.mirrorOffset.has_value());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::AsText(data, size);
    const std::size_t lineEnd = input.find('\n');
    if (lineEnd == std::string_view::npos)
        return 0;
    std::string_view contentType = input.substr(0, lineEnd);
    if (!contentType.empty() && contentType.back() == '\r')
        contentType.remove_suffix(1);
    if (contentType.find_first_of("\r\n") != std::string_view::npos)
        return 0;
    const std::string_view body = input.substr(lineEnd + 1);

    ServiceState state(DemoData(), kAuctionPort, 0, [] { return kNow; });
    std::optional<std::string> answer;
    AccountData* uploader = nullptr;

    UploadServer server;
    // As the sandbox's upload handler reads the request.
    server.Post("/uploadforprocessing.php", [&](const httplib::Request& request,
                                                httplib::Response& response) {
        const auto field = [&](const char* name) -> std::optional<std::string> {
            if (!request.has_file(name))
                return std::nullopt;
            return request.get_file_value(name).content;
        };
        if (!request.is_multipart_form_data() ||
            field("interface") != std::optional<std::string>("tvm141upload"))
            return;
        const auto userName = field("username");
        const auto password = field("password");
        AccountData* account =
            userName && password ? state.Authenticate(FormDecode(*userName), FormDecode(*password))
                                 : nullptr;
        const auto file = field("file");
        if (!account || !file)
            return;
        uploader = account;
        answer = state.Upload(*account, *file);
        response.set_content(*answer, "text/html; charset=UTF-8");
    });

    std::string request = "POST /uploadforprocessing.php HTTP/1.1\r\nHost: localhost\r\n"
                          "Content-Type: ";
    request += contentType;
    request += "\r\nContent-Length: ";
    request += std::to_string(body.size());
    request += "\r\n\r\n";
    request += body;
    server.Handle(request);

    if (!answer)
        return 0;
    FUZZ_CHECK(IsOneLineAnswer(*answer));
    FUZZ_CHECK(uploader->snipes.size() <= kMaxSnipesPerAccount);
    for (const SnipeData& snipe : uploader->snipes) {
        FUZZ_CHECK(IsItemId(snipe.itemId));
        FUZZ_CHECK(snipe.comment.find(kSeparator) == std::string::npos);
        FUZZ_CHECK(snipe.comment.find_first_of("\r\n") == std::string::npos);
    }
    CheckListingsReadBack(state, *uploader);
    return 0;
}

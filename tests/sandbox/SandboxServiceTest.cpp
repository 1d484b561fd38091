// The service's answers, operation by operation, as the client reads them.

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "SandboxProcess.h"
#include "SandboxState.h"
#include "SandboxTestClient.h"

namespace tzm::test
{
namespace
{

using namespace std::chrono_literals;

// A data file in a directory of its own, removed with the object.
class DataFile
{
public:
    // Builds the directory first and the file inside it second, so path() names a finished file as
    // soon as the constructor returns.
    explicit DataFile(const std::string& json)
    {
        // The buffer is a local char array because mkdtemp overwrites the six trailing X
        // characters in place with a unique suffix. It returns null on failure, which is what the
        // next line tests for.
        char pattern[] = "/tmp/tzm-sandbox-data-XXXXXX";
        m_dir = mkdtemp(pattern) ? pattern : "";
        m_path = m_dir + "/data.json";
        // The stream is a temporary, so it is flushed and closed at the end of this statement. A
        // process started afterwards reads the complete JSON.
        std::ofstream(m_path) << json;
    }
    // Removes the directory with everything in it, so the object must outlive any process that
    // still has to read the file.
    ~DataFile() { std::filesystem::remove_all(m_dir); }
    const std::string& path() const { return m_path; }

private:
    std::string m_dir;
    std::string m_path;
};

// Builds one expected listing record: a separator in front, one after every field, then a newline.
// With S for the separator, {"a", "b"} gives S a S b S. An empty last field still adds its own
// separator, so a record with an empty comment differs from a record that has no comment field.
std::string Line(const std::vector<std::string>& fields)
{
    std::string line = kSeparator;
    for (const auto& field : fields)
        line += field + kSeparator;
    return line + "\n";
}

// Looks a record up by its first field, the item number, and returns a copy of the first match, so
// the result stays valid after the parsed answer is gone. An absent item gives nullopt. Callers
// that dereference the result directly rely on the item being listed.
std::optional<std::vector<std::string>> FindRecord(const std::string& answer, const std::string& id)
{
    for (const auto& record : Records(answer)) {
        // The empty check comes first because record[0] on an empty vector is undefined.
        if (!record.empty() && record[0] == id)
            return record;
    }
    return std::nullopt;
}

// Assembles a multipart/form-data body by hand: the file part first, then the three form fields.
// Values go in unescaped, so none of them may contain the boundary line. The Content-Type header
// sent with the body must name the same boundary, without the two leading dashes added here.
std::string Multipart(const std::string& boundary, const std::string& file, const std::string& user,
                      const std::string& password, const std::string& interface)
{
    std::string body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"rquilmoranus.csv\"\r\n";
    // The doubled CRLF is the blank line that ends the part's headers. Without it the first lines
    // of the CSV would be read as headers.
    body += "Content-Type: text/plain; charset=us-ascii\r\n\r\n";
    body += file + "\r\n";
    // Appends one plain form field to body, which it captures by reference. The CRLF after the
    // value belongs to the next delimiter, not to the value.
    const auto field = [&](const std::string& name, const std::string& value) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                "\"\r\n\r\n" + value + "\r\n";
    };
    field("username", user);
    field("password", password);
    field("interface", interface);
    // The two dashes after the boundary mark the end of the whole body. A parser would otherwise
    // keep waiting for another part.
    body += "--" + boundary + "--\r\n";
    return body;
}

// Posts a body to the upload page over a fresh TLS connection with a 20 second limit. The content
// type is passed separately from the body, so a test can send a request that is not multipart at
// all.
Reply Upload(const SandboxProcess& sandbox, const std::string& body, const std::string& contentType)
{
    httplib::SSLClient client("localhost", sandbox.servicePort());
    SetUpServiceClient(client, sandbox, 20s);
    return ToReply(client.Post("/uploadforprocessing.php", body, contentType.c_str()));
}

// ---------------------------------------------------------------------------------------------
// Exact layouts, on a small data file whose prices do not move.

constexpr const char* kExactData = R"({
  "items": [
    {"id": "1001", "title": "Brass |#!#| sextant\nwith case", "currency": "USD", "startPrice": 50, "finalPrice": 50, "endsIn": 3600},
    {"id": "1002", "title": "Grouped item", "currency": "GBP", "startPrice": 20, "finalPrice": 20, "endsIn": 7200},
    {"id": "1003", "title": "Ended item", "currency": "EUR", "startPrice": 30, "finalPrice": 30, "endsIn": -60}
  ],
  "accounts": [
    {"username": "u s@x", "password": "p w", "auctionHost": "host.example", "offsetMain": 10, "offsetMirror": 3,
     "comments": true, "mirror": true,
     "snipes": [
       {"item": "1001", "maxBid": "75.5", "group": "0", "offsetMain": 12, "offsetMirror": 15, "comment": "first|#!#|comment"},
       {"item": "1002", "maxBid": "19.00", "group": "3/1", "offsetMain": 6, "offsetMirror": 6},
       {"item": "1003", "maxBid": "40.00", "group": "0", "offsetMain": 8, "offsetMirror": 6}
     ]}
  ]
})";

// Every test gets a new fixture object, and so a data file and a sandbox process of its own.
// Changes one test makes to prices, ends or snipes don't reach the next.
class ExactLayouts : public ::testing::Test
{
protected:
    // Must stay declared before m_sandbox. Members are built in declaration order and destroyed in
    // reverse, so the file exists before the process starts and is removed after the process
    // object is gone.
    DataFile m_data{kExactData};
    // The 1000 puts the service clock 1000 seconds ahead of the system clock, and the clock test
    // adds the same number to its bounds.
    SandboxProcess m_sandbox{SandboxOptions{m_data.path(), 1000, {}, false}};
    // The account's names in query form: "+" stands for a space and "%40" for "@", so the user
    // name decodes to the "u s@x" of the data file.
    const std::string m_auth = Credentials("u+s%40x", "p+w");
};

// Brackets the request between two readings of the local clock, so the check holds however long
// the answer takes and needs no tolerance.
TEST_F(ExactLayouts, ClockCarriesServiceTimeBetweenTheFirstTwoSeparators)
{
    const auto before = std::time(nullptr) + 1000;
    const Reply reply = ServiceGet(m_sandbox, "getcurrenttime=1&application=-tvm201&notags=1");
    const auto after = std::time(nullptr) + 1000;
    ASSERT_TRUE(reply.ok) << reply.error;
    ASSERT_EQ(reply.body.rfind("OK|#!#|", 0), 0u) << reply.body;
    // Cuts the number out from between a prefix of 7 characters, "OK|#!#|", and a tail of 6,
    // "|#!#|" plus the newline. A ten-digit time makes a body of 23 characters, and 23 - 7 - 6
    // leaves 10.
    const std::string time = reply.body.substr(7, reply.body.size() - 7 - 6);
    // Puts the answer together again from the extracted text, which also checks the tail that the
    // cut took for granted.
    EXPECT_EQ(reply.body, "OK|#!#|" + time + "|#!#|\n");
    // atoll gives 0 for text that isn't a number, so a malformed time fails the lower bound below.
    const long long seconds = std::atoll(time.c_str());
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

// Compares the whole body, including the space after the last field. The two switches of the
// account are written differently, one as a letter and the other as a digit.
TEST_F(ExactLayouts, SettingsLineHasFiveSpaceSeparatedFields)
{
    const Reply reply = ServiceGet(m_sandbox, m_auth + "&getsettings=1&notags=1");
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.body, "OK host.example 10 3 t 1 \n");
}

// The order follows the end times of the data: 1003 ended a minute ago, 1001 ends in an hour, 1002
// in two. The file lists them in another order, so the sorting is really tested.
TEST_F(ExactLayouts, MainListingRecordsInEndOrderWithAndWithoutComments)
{
    // End times are taken from the sandbox's own state, because they depend on the moment the
    // process started and can't be written as constants.
    const SandboxState state(m_sandbox.State());
    const std::string e1 = state.ServiceEnd("1001"), e2 = state.ServiceEnd("1002"),
                      e3 = state.ServiceEnd("1003");
    const Reply withComments = ServiceGet(m_sandbox, MainListingQuery(m_auth, true));
    ASSERT_TRUE(withComments.ok) << withComments.error;
    // Amounts come back with two decimals, so 75.5 turns into "75.50". Item 1003 closed at 30.00
    // under a maximum of 40.00 and reads WON. Item 1002 stands at 20.00 over a maximum of 19.00,
    // yet its status stays empty while it runs. The title loses its separator and its newline,
    // which leaves two spaces after "Brass" and joins "sextant" to "with".
    EXPECT_EQ(
        withComments.body,
        "OK MAIN LISTED\n" +
            Line({"1003", e3, "30.00", "40.00", "Y", "WON", "Ended item", "0", "EUR", "8", ""}) +
            Line({"1001", e1, "50.00", "75.50", "N", "", "Brass  sextantwith case", "0", "USD",
                  "12", "firstcomment"}) +
            Line({"1002", e2, "20.00", "19.00", "N", "", "Grouped item", "3/1", "GBP", "6", ""}));

    // Asking without comments drops the eleventh field altogether rather than leaving it empty, so
    // these records have ten fields.
    const Reply withoutComments = ServiceGet(m_sandbox, MainListingQuery(m_auth, false));
    EXPECT_EQ(withoutComments.body,
              "OK MAIN LISTED\n" +
                  Line({"1003", e3, "30.00", "40.00", "Y", "WON", "Ended item", "0", "EUR", "8"}) +
                  Line({"1001", e1, "50.00", "75.50", "N", "", "Brass  sextantwith case", "0",
                        "USD", "12"}) +
                  Line({"1002", e2, "20.00", "19.00", "N", "", "Grouped item", "3/1", "GBP", "6"}));
}

TEST_F(ExactLayouts, AdminMovesAPriceAndAnEndOnDemand)
{
    // The price crosses the maximum bid of 75.50: in the listing, on the page, and as the final
    // price once the auction is ended at once.
    m_sandbox.SetPrice("1001", "80.00");
    // A new request is made after every change, since a listing is a snapshot. The optional is
    // dereferenced without a check because 1001 stays in the account throughout this test.
    auto record = *FindRecord(ServiceGet(m_sandbox, MainListingQuery(m_auth)).body, "1001");
    EXPECT_EQ(record[2], "80.00");
    EXPECT_EQ(record[4], "N");
    const Reply page = PageGet(m_sandbox, "localhost", "/itm/ws/eBayISAPI.dll?ViewItem&item=1001");
    EXPECT_NE(page.body.find("US $80.00"), std::string::npos);

    // Called without a number of seconds, this ends the auction at once. The 80.00 set above then
    // counts as the final price, not the finalPrice of 50 from the data file, and 80.00 over 75.50
    // reads OUTBID.
    m_sandbox.EndAuction("1001");
    record = *FindRecord(ServiceGet(m_sandbox, MainListingQuery(m_auth)).body, "1001");
    EXPECT_EQ(record[4], "Y");
    EXPECT_EQ(record[5], "OUTBID");
    EXPECT_EQ(record[2], "80.00");
    // Mirror records carry no current price, so the ended flag and the status sit one place
    // earlier than in the main listing: 3 and 4 instead of 4 and 5.
    const auto mirror = *FindRecord(ServiceGet(m_sandbox, MirrorListingQuery(m_auth)).body, "1001");
    EXPECT_EQ(mirror[3], "Y");
    EXPECT_EQ(mirror[4], "OUTBID");
    // A price below the maximum after the end makes it a win.
    m_sandbox.SetPrice("1001", "70");
    // The status isn't frozen at the end of the auction: it is worked out again from 70 against
    // 75.50.
    EXPECT_EQ((*FindRecord(ServiceGet(m_sandbox, MainListingQuery(m_auth)).body, "1001"))[5],
              "WON");

    // An end in 595 seconds, on the service clock as the listing writes it.
    m_sandbox.EndAuction("1002", 595);
    // The state is read after EndAuction, so it already holds the new end. Both that end and
    // auctionNow come from the same snapshot, which keeps the difference meaningful.
    const SandboxState state(m_sandbox.State());
    // The state is read a moment after the call.
    EXPECT_NEAR(state.Item("1002")["end"].toDouble() - state.Number("auctionNow"), 595, 2);
    EXPECT_EQ((*FindRecord(ServiceGet(m_sandbox, MainListingQuery(m_auth)).body, "1002"))[1],
              state.ServiceEnd("1002"));

    // The refusals are posted through a plain client, because the checks need the HTTP status
    // itself.
    httplib::SSLClient client("localhost", m_sandbox.servicePort());
    SetUpServiceClient(client, m_sandbox, 10s);
    // A missing or malformed parameter gives 400, while a well-formed request for an unknown item
    // gives 404. A negative price counts as malformed.
    const std::pair<const char*, int> refused[] = {
        {"/__admin/price?item=1001", 400},
        {"/__admin/price?item=1001&price=-1", 400},
        {"/__admin/price?price=5.00", 400},
        {"/__admin/end?item=1001&in=soon", 400},
        {"/__admin/end", 400},
        {"/__admin/price?item=999&price=5.00", 404},
        {"/__admin/end?item=999", 404},
    };
    for (const auto& [path, status] : refused) {
        const auto result = client.Post(path, "", "text/plain");
        // The result is empty when no HTTP answer arrived at all, so this has to hold before the
        // status is read through it.
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, status) << path;
    }
}

TEST_F(ExactLayouts, AdminSetsAFinalStatusShownOnceTheAuctionEnds)
{
    // Fetches a fresh main listing on every call and picks the status field, so a check made after
    // an admin call sees the effect of that call.
    const auto mainStatus = [&](const char* item) {
        return (*FindRecord(ServiceGet(m_sandbox, MainListingQuery(m_auth)).body, item))[5];
    };
    // The mirror counterpart: its status is field 4, since mirror records have no price field.
    const auto mirrorStatus = [&](const char* item) {
        return (*FindRecord(ServiceGet(m_sandbox, MirrorListingQuery(m_auth)).body, item))[4];
    };
    // A loss below the max bid: the prices alone would make it a win.
    m_sandbox.SetFinalStatus("1001", "OUTBID");
    EXPECT_EQ(mainStatus("1001"), "") << "shown before the end";
    m_sandbox.EndAuction("1001");
    EXPECT_EQ(mainStatus("1001"), "OUTBID");
    EXPECT_EQ(mirrorStatus("1001"), "OUTBID");
    // It replaces a status the data file set, and a text of any words is kept whole.
    m_sandbox.SetFinalStatus("1003", "NOT BID - SOMETHING NEW");
    EXPECT_EQ(mainStatus("1003"), "NOT BID - SOMETHING NEW");
    // Empty: worked out from the prices again (50.00 under the max of 75.50).
    m_sandbox.SetFinalStatus("1001", "");
    EXPECT_EQ(mainStatus("1001"), "WON");

    httplib::SSLClient client("localhost", m_sandbox.servicePort());
    SetUpServiceClient(client, m_sandbox, 10s);
    // The first call sets different texts for the two servers and must succeed. The rest must
    // change nothing, so the order of the rows matters to the checks after the loop. The encoded
    // texts hold a newline, the field separator and a tab, which are refused in either status.
    const std::pair<const char*, int> answers[] = {
        {"/__admin/status?item=1001&status=WON&mirror=OUTBID&user=u%20s%40x", 200},
        {"/__admin/status?item=1001", 400},
        {"/__admin/status?status=WON", 400},
        {"/__admin/status?item=1001&status=A%0AB", 400},
        {"/__admin/status?item=1001&status=A%7C%23%21%23%7CB", 400},
        {"/__admin/status?item=1001&status=WON&mirror=A%09B", 400},
        {"/__admin/status?item=999&status=WON", 404},
        {"/__admin/status?item=1001&status=WON&user=nobody", 404},
    };
    for (const auto& [path, status] : answers) {
        const auto result = client.Post(path, "", "text/plain");
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, status) << path;
    }
    // Only the first call changed anything: the main and mirror texts apart, for that user.
    EXPECT_EQ(mainStatus("1001"), "WON");
    // Prices alone would give WON here, so OUTBID shows that the mirror parameter of the accepted
    // call took effect and outlived the refused ones.
    EXPECT_EQ(mirrorStatus("1001"), "OUTBID");
}

// Item 1002 belongs to group 3/1 and is therefore absent. The last field is the mirror's own
// offset: 1001 shows 15 here and 12 in the main listing. The records have nine fields, without a
// current price and without a comment, though 1001 has one.
TEST_F(ExactLayouts, MirrorListingHoldsUngroupedSnipesAtMirrorPositions)
{
    const SandboxState state(m_sandbox.State());
    const Reply reply = ServiceGet(m_sandbox, MirrorListingQuery(m_auth));
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.body, "OK MIRROR LISTED\n" +
                              Line({"1003", state.ServiceEnd("1003"), "40.00", "Y", "WON",
                                    "Ended item", "0", "EUR", "6"}) +
                              Line({"1001", state.ServiceEnd("1001"), "75.50", "N", "",
                                    "Brass  sextantwith case", "0", "USD", "15"}));
}

TEST_F(ExactLayouts, OperationAnswers)
{
    // Appended to every query below. It starts with "&", so it can follow the credentials or any
    // other parameter directly.
    const std::string common = "&application=-tvm201&notags=1";
    struct Case {
        const char* what;
        std::string query;
        std::string answer;
    };
    // The cases share one sandbox and run in order. The second add needs the first to have worked,
    // the first delete needs the added item, and the second delete needs it gone. The purge finds
    // 1003 already ended.
    const std::vector<Case> cases = {
        {"add",
         m_auth + "&itemid=1004&maxbid=12.5&snipegroup=0" + common +
             "&bidoffset=8&bidoffsetmirror=6",
         "ADDED 1004\n"},
        {"add again",
         m_auth + "&itemid=1004&maxbid=12.5&snipegroup=0" + common +
             "&bidoffset=8&bidoffsetmirror=6",
         "ERROR: item 1004 is already in your snipe list\n"},
        {"delete", m_auth + "&ditemid=1004" + common, "DELETED\n"},
        {"delete again", m_auth + "&ditemid=1004" + common,
         "ERROR: item 1004 is not in your snipe list\n"},
        {"purge", m_auth + "&purgecompleted=1" + common, "COMPLETEDPURGED\n"},
        {"watchlist without an auction-site account", m_auth + "&importwatchlist=1" + common,
         "ERROR: no eBay account is linked to this Tovak account\n"},
        {"empty Tovak list", m_auth + "&importtovaklist=1" + common, "OK WATCHLIST IMPORTED 0\n"},
        {"no operation", m_auth + common, "ERROR: unknown operation\n"},
        {"two operations", m_auth + "&listsnipesmain=1&purgecompleted=1" + common,
         "ERROR: more than one operation in one request\n"},
    };
    for (const auto& c : cases) {
        const Reply reply = ServiceGet(m_sandbox, c.query);
        ASSERT_TRUE(reply.ok) << c.what << ": " << reply.error;
        // Refusals arrive with status 200 as well, so a client has to read the body to tell
        // success from failure.
        EXPECT_EQ(reply.status, 200) << c.what;
        EXPECT_EQ(reply.body, c.answer) << c.what;
    }
    // The purge took the ended snipe away, from both servers.
    EXPECT_FALSE(FindRecord(ServiceGet(m_sandbox, MainListingQuery(m_auth)).body, "1003"));
    EXPECT_FALSE(FindRecord(ServiceGet(m_sandbox, MirrorListingQuery(m_auth)).body, "1003"));
    // Item 1001 is still running, so the purge must leave it in place.
    EXPECT_TRUE(FindRecord(ServiceGet(m_sandbox, MainListingQuery(m_auth)).body, "1001"));
}

// ---------------------------------------------------------------------------------------------
// The demo seed.

class DemoSeed : public ::testing::Test
{
protected:
    // Built without options, so the sandbox starts from its demo data. Each test has its own
    // process, and time shifts or deletions made in one can't disturb another.
    SandboxProcess m_sandbox;
    const std::string m_common = "&application=-tvm201&notags=1";
};

// The host carries the port this sandbox listens on, so the expected text is put together at run
// time. The two accounts differ in main offset and in both switches, which shows that the settings
// belong to the account and not to the service.
TEST_F(DemoSeed, SettingsPointBothAccountsAtTheSandboxAuctionSite)
{
    const std::string host = "localhost:" + std::to_string(m_sandbox.auctionPort());
    EXPECT_EQ(ServiceGet(m_sandbox, Credentials() + "&getsettings=1&notags=1").body,
              "OK " + host + " 8 6 t 1 \n");
    EXPECT_EQ(
        ServiceGet(m_sandbox, Credentials(kPlainUser, kPlainPassword) + "&getsettings=1&notags=1")
            .body,
        "OK " + host + " 6 6 f 0 \n");
}

// One expected main record, plus the mirror offset where there is one. The prices, titles and end
// times are left out because they move or are read from the state. In kDemoRows mirrorOffset is
// null for the grouped rows, so it must be tested before it is used as text.
struct SeedRow {
    const char* id;
    const char* flag;
    const char* status;
    const char* group;
    const char* currency;
    const char* offset;
    const char* maxBid;
    const char* mirrorOffset; // null: not on the mirror
    const char* comment;
};

// In listing order (by end time).
const std::vector<SeedRow> kDemoRows = {
    {"254612345014", "Y", "OUTBID", "0", "USD", "8", "1200.00", "6", ""},
    {"254612345013", "Y", "WON", "0", "USD", "8", "175.00", "6", ""},
    {"264712345015", "Y", "ENDED", "0", "EUR", "8", "950.00", "6",
     "Seller ended the listing early"},
    {"254612345016", "Y", "CANCELLED - LISTING REMOVED", "0", "USD", "8", "260.00", "6", ""},
    {"254612345001", "N", "", "0", "USD", "8", "300.00", "6", "Birthday present for Dad"},
    {"454512345011", "N", "", "0", "PLN", "10", "150.00", "3", ""},
    {"254612345002", "N", "", "3/1", "USD", "8", "1100.00", nullptr, "Only if the shutter works"},
    {"264712345005", "N", "", "0", "EUR", "8", "189.00", "6", "Nur mit OVP"},
    {"254612345003", "N", "", "3/1", "USD", "8", "450.00", nullptr, ""},
    {"224512345012", "N", "", "0", "EUR", "12", "400.00", "8", "Check the bezel insert"},
    {"184512345004", "N", "", "3/1", "GBP", "6", "160.00", nullptr, ""},
    {"404512345010", "N", "", "0", "CHF", "8", "540.00", "6", "Already above my limit"},
    {"184512345007", "N", "", "0", "GBP", "6", "85.00", "6", ""},
    {"334512345008", "N", "", "2", "AUD", "15", "2500.00", nullptr, ""},
    {"264712345006", "N", "", "2", "EUR", "8", "150.00", nullptr, ""},
    {"304512345009", "N", "", "2", "CAD", "8", "210.00", nullptr, ""},
};

TEST_F(DemoSeed, MainListingShowsEverySnipeOfTheSeed)
{
    // Read before the listing, so a running price can move a little between the two requests. The
    // end times don't move and are compared exactly.
    const SandboxState state(m_sandbox.State());
    const Reply reply = ServiceGet(m_sandbox, MainListingQuery());
    ASSERT_TRUE(reply.ok) << reply.error;
    ASSERT_EQ(reply.body.rfind("OK MAIN LISTED\n", 0), 0u);
    const auto records = Records(reply.body);
    // Stops the test on a different count, because the loop uses the same index for both lists.
    ASSERT_EQ(records.size(), kDemoRows.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& row = kDemoRows[i];
        const auto& record = records[i];
        SCOPED_TRACE(row.id);
        // Guarantees the fields up to index 10 before they are read.
        ASSERT_EQ(record.size(), 11u);
        EXPECT_EQ(record[0], row.id);
        EXPECT_EQ(record[1], state.ServiceEnd(row.id));
        const QJsonObject item = state.Item(row.id);
        EXPECT_EQ(record[6], item["title"].toString().toStdString());
        // The high bid is a plain amount ("1234.56") near the page's price at the time of the
        // state.
        ASSERT_GE(record[2].size(), 4u);
        EXPECT_EQ(record[2].find_first_not_of("0123456789."), std::string::npos) << record[2];
        // The point must be third from the end, which means exactly two decimals: "1234.56" has 7
        // characters and its point at index 4.
        EXPECT_EQ(record[2][record[2].size() - 3], '.');
        const double high = std::atof(record[2].c_str());
        // One percent is the room given for price movement: at 300.00 the two readings may differ
        // by 3.00.
        EXPECT_NEAR(high, item["price"].toString().toDouble(), high * 0.01);
        EXPECT_EQ(record[3], row.maxBid);
        EXPECT_EQ(record[4], row.flag);
        EXPECT_EQ(record[5], row.status);
        EXPECT_EQ(record[7], row.group);
        EXPECT_EQ(record[8], row.currency);
        EXPECT_EQ(record[9], row.offset);
        EXPECT_EQ(record[10], row.comment);
    }
    // One snipe is outbid already: its high bid stands above its maximum bid.
    const auto swiss = FindRecord(reply.body, "404512345010");
    ASSERT_TRUE(swiss);
    EXPECT_GT(std::atof((*swiss)[2].c_str()), std::atof((*swiss)[3].c_str()));
    // The ended ones show their final price.
    EXPECT_EQ((*FindRecord(reply.body, "254612345013"))[2], "142.50");
}

TEST_F(DemoSeed, MirrorHoldsTheUngroupedSnipesOfItsSubscribersOnly)
{
    const Reply mirror = ServiceGet(m_sandbox, MirrorListingQuery());
    ASSERT_TRUE(mirror.ok) << mirror.error;
    ASSERT_EQ(mirror.body.rfind("OK MIRROR LISTED\n", 0), 0u);
    // The expected mirror listing is the main one without the rows that have no mirror offset: 16
    // rows less 6 grouped ones leave 10, in the same end order.
    std::vector<std::string> expected;
    for (const auto& row : kDemoRows) {
        if (row.mirrorOffset)
            expected.push_back(row.id);
    }
    const auto records = Records(mirror.body);
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        ASSERT_EQ(records[i].size(), 9u);
        EXPECT_EQ(records[i][0], expected[i]);
        EXPECT_EQ(records[i][6], "0");
        // Finds the row an expected number came from. The search can't come up empty, because
        // expected was filled from kDemoRows. The comparison is by characters, since one side is a
        // std::string.
        const auto row = std::find_if(kDemoRows.begin(), kDemoRows.end(),
                                      [&](const SeedRow& r) { return expected[i] == r.id; });
        EXPECT_EQ(records[i][2], row->maxBid);
        EXPECT_EQ(records[i][8], row->mirrorOffset);
        EXPECT_EQ(records[i][3], row->flag);
    }
    // The two servers can report different statuses for one snipe: this one reads WON in the main
    // listing.
    EXPECT_EQ((*FindRecord(mirror.body, "254612345013"))[4], "NOT NEEDED - WON ON MAIN");

    // Without the mirror the answer is the marker alone, though the account has ungrouped snipes.
    const Reply plain =
        ServiceGet(m_sandbox, MirrorListingQuery(Credentials(kPlainUser, kPlainPassword)));
    EXPECT_EQ(plain.body, "OK MIRROR LISTED\n");
    EXPECT_EQ(Records(ServiceGet(m_sandbox,
                                 MainListingQuery(Credentials(kPlainUser, kPlainPassword), false))
                          .body)
                  .size(),
              4u);
}

// Sends each of the eight operations with each of the six bad credentials, 48 requests in all, and
// wants the same answer every time. The text doesn't say whether the name or the password was
// wrong.
TEST_F(DemoSeed, WrongCredentialsGetARejectionWithoutAnyMarker)
{
    const std::vector<std::string> operations = {
        "&getsettings=1&notags=1",
        "&listsnipesmain=1" + m_common,
        "&listsnipesmirror=1" + m_common,
        "&itemid=254612345099&maxbid=10.00&snipegroup=0" + m_common +
            "&bidoffset=8&bidoffsetmirror=6",
        "&ditemid=254612345001" + m_common,
        "&purgecompleted=1" + m_common,
        "&importwatchlist=1" + m_common,
        "&importtovaklist=1" + m_common,
    };
    // The near misses matter most: one differs in letter case and one ends in an encoded zero
    // byte, which a comparison that stops at the first zero would take for a match. The last two
    // leave out one of the parameters.
    const std::vector<std::string> credentials = {
        Credentials(kDemoUser, "s3cret+Pass"),
        Credentials(kDemoUser, "s3cret%20pass%00"),
        Credentials("demo%20user@tovak", "plain+pass"), // another account's password
        Credentials("nobody", kDemoPassword),
        "username=" + kDemoUser, // no password at all
        "password=" + kDemoPassword,
    };
    for (const auto& operation : operations) {
        for (const auto& credential : credentials) {
            const Reply reply = ServiceGet(m_sandbox, credential + operation);
            ASSERT_TRUE(reply.ok) << reply.error;
            EXPECT_EQ(reply.body, "ERROR: invalid username or password\n")
                << credential << operation;
        }
    }
    // The same user name spelt with "%20" and a literal "@" decodes to the same account.
    EXPECT_EQ(ServiceGet(m_sandbox, Credentials("demo%20user@tovak", "s3cret%20pass") +
                                        "&getsettings=1&notags=1")
                  .body.substr(0, 3),
              "OK ");
    // Nothing was changed by the rejected requests.
    EXPECT_EQ(Records(ServiceGet(m_sandbox, MainListingQuery()).body).size(), kDemoRows.size());
}

TEST_F(DemoSeed, StatusesTurnFinalOnceAuctionsEnd)
{
    // The first auction ends in four minutes.
    m_sandbox.TimeShift(300);
    auto listing = ServiceGet(m_sandbox, MainListingQuery()).body;
    EXPECT_EQ((*FindRecord(listing, "254612345001"))[4], "Y");
    EXPECT_EQ((*FindRecord(listing, "254612345001"))[5], "WON");
    EXPECT_EQ((*FindRecord(listing, "254612345001"))[2], "262.50");
    EXPECT_EQ((*FindRecord(listing, "454512345011"))[4], "N");
    EXPECT_EQ((*FindRecord(listing, "454512345011"))[5], "");

    // Four days on, everything has ended. Groups win as many items as they need, in end order.
    m_sandbox.TimeShift(4 * 86400);
    listing = ServiceGet(m_sandbox, MainListingQuery()).body;
    // Group 3/1 runs through 254612345002, 254612345003 and 184512345004 in that order: the first
    // is outbid, the second wins, and the third is then not bid on. Group 2 wins with its first
    // item, so its other two are skipped. A lost auction doesn't use up the group's win.
    const std::map<std::string, std::string> expected = {
        {"254612345001", "WON"},
        {"454512345011", "WON"},
        {"254612345002", "OUTBID"},
        {"264712345005", "OUTBID"},
        {"254612345003", "WON"},
        {"224512345012", "WON"},
        {"184512345004", "NOT BID - GROUP WON"},
        {"404512345010", "OUTBID"},
        {"184512345007", "WON"},
        {"334512345008", "WON"},
        {"264712345006", "NOT BID - GROUP WON"},
        {"304512345009", "NOT BID - GROUP WON"},
    };
    for (const auto& [id, status] : expected) {
        const auto record = FindRecord(listing, id);
        ASSERT_TRUE(record) << id;
        EXPECT_EQ((*record)[4], "Y") << id;
        EXPECT_EQ((*record)[5], status) << id;
    }
    const auto mirror = ServiceGet(m_sandbox, MirrorListingQuery()).body;
    EXPECT_EQ((*FindRecord(mirror, "404512345010"))[3], "Y");
    EXPECT_EQ((*FindRecord(mirror, "404512345010"))[4], "OUTBID");

    // The other account's snipe on a shared item has its own outcome.
    const auto plain =
        ServiceGet(m_sandbox, MainListingQuery(Credentials(kPlainUser, kPlainPassword), false))
            .body;
    // This item reads WON for the demo account, so the outcome is worked out per snipe, not per
    // auction.
    EXPECT_EQ((*FindRecord(plain, "254612345013"))[5], "OUTBID");
    EXPECT_EQ((*FindRecord(plain, "254612345023"))[5], "WON");
}

// The seed has 16 snipes, 4 of them ended. The shift of 300 seconds ends one more, so the purge
// must leave 11. Completed covers ended and cancelled auctions too, not just those won or lost.
TEST_F(DemoSeed, PurgeRemovesCompletedSnipesFromBothServers)
{
    m_sandbox.TimeShift(300);
    EXPECT_EQ(ServiceGet(m_sandbox, Credentials() + "&purgecompleted=1" + m_common).body,
              "COMPLETEDPURGED\n");
    const auto main = Records(ServiceGet(m_sandbox, MainListingQuery()).body);
    ASSERT_EQ(main.size(), 11u);
    for (const auto& record : main)
        EXPECT_EQ(record[4], "N") << record[0];
    for (const auto& record : Records(ServiceGet(m_sandbox, MirrorListingQuery()).body))
        EXPECT_EQ(record[3], "N") << record[0];
    // The other account keeps its ended snipe.
    EXPECT_TRUE(FindRecord(
        ServiceGet(m_sandbox, MainListingQuery(Credentials(kPlainUser, kPlainPassword), false))
            .body,
        "254612345013"));
}

TEST_F(DemoSeed, ImportsTurnWatchlistItemsIntoSnipes)
{
    // The second run of the same import finds its items already among the snipes and counts 0, so
    // repeating it is harmless.
    EXPECT_EQ(ServiceGet(m_sandbox, Credentials() + "&importwatchlist=1" + m_common).body,
              "OK WATCHLIST IMPORTED 2\n");
    EXPECT_EQ(ServiceGet(m_sandbox, Credentials() + "&importwatchlist=1" + m_common).body,
              "OK WATCHLIST IMPORTED 0\n");
    // The other import answers with the same WATCHLIST wording, so the text doesn't tell the two
    // apart.
    EXPECT_EQ(ServiceGet(m_sandbox, Credentials() + "&importtovaklist=1" + m_common).body,
              "OK WATCHLIST IMPORTED 2\n");

    const auto main = ServiceGet(m_sandbox, MainListingQuery()).body;
    const auto mirror = ServiceGet(m_sandbox, MirrorListingQuery()).body;
    // Expected maximum bid and currency for the items of both imports, two from each. The number
    // is looked up, so the map's order plays no part.
    const std::map<std::string, std::pair<std::string, std::string>> imported = {
        {"514512345017", {"240.00", "SGD"}},
        {"524512345018", {"400.00", "MYR"}},
        {"534512345019", {"6500.00", "INR"}},
        {"544512345020", {"3500.00", "PHP"}},
    };
    for (const auto& [id, values] : imported) {
        const auto record = FindRecord(main, id);
        ASSERT_TRUE(record) << id;
        EXPECT_EQ((*record)[3], values.first);
        // Imported snipes are ungrouped, and that is why all four must be on the mirror as well.
        EXPECT_EQ((*record)[7], "0");
        EXPECT_EQ((*record)[8], values.second);
        EXPECT_EQ((*record)[9], "8") << "the account's main offset";
        const auto onMirror = FindRecord(mirror, id);
        ASSERT_TRUE(onMirror) << id;
        EXPECT_EQ((*onMirror)[8], "6") << "the account's mirror offset";
    }
    EXPECT_EQ(Records(main).size(), kDemoRows.size() + 4);

    const std::string plain = Credentials(kPlainUser, kPlainPassword);
    // No linked account is an error for the watchlist, while an empty list of the other kind is a
    // success with a count of 0.
    EXPECT_EQ(ServiceGet(m_sandbox, plain + "&importwatchlist=1" + m_common).body,
              "ERROR: no eBay account is linked to this Tovak account\n");
    EXPECT_EQ(ServiceGet(m_sandbox, plain + "&importtovaklist=1" + m_common).body,
              "OK WATCHLIST IMPORTED 0\n");
}

TEST_F(DemoSeed, AddPutsUngroupedSnipesOnBothServersAndGroupedOnesOnTheMainOnly)
{
    // The offsets of 10 and 3 differ from the account's 8 and 6, so the listings show whether the
    // request's values were used. The tail is appended as it stands and must therefore be
    // percent-encoded and begin with "&".
    const auto add = [&](const std::string& id, const std::string& group, const std::string& tail) {
        return ServiceGet(m_sandbox, Credentials() + "&itemid=" + id +
                                         "&maxbid=25.00&snipegroup=" + group + m_common +
                                         "&bidoffset=10&bidoffsetmirror=3" + tail)
            .body;
    };
    EXPECT_EQ(add("514512345017", "0", "&comment=Great%20item%20%20must%20win"),
              "ADDED 514512345017\n");
    EXPECT_EQ(add("524512345018", "4", "&comment=%20grouped"), "ADDED 524512345018\n");

    const auto main = ServiceGet(m_sandbox, MainListingQuery()).body;
    const auto ungrouped = FindRecord(main, "514512345017");
    ASSERT_TRUE(ungrouped);
    EXPECT_EQ((*ungrouped)[3], "25.00");
    EXPECT_EQ((*ungrouped)[7], "0");
    EXPECT_EQ((*ungrouped)[9], "10");
    // The two spaces in the middle of the comment must survive as they were sent.
    EXPECT_EQ((*ungrouped)[10], "Great item  must win");
    EXPECT_EQ((*FindRecord(main, "524512345018"))[7], "4");

    const auto mirror = ServiceGet(m_sandbox, MirrorListingQuery()).body;
    ASSERT_TRUE(FindRecord(mirror, "514512345017"));
    EXPECT_EQ((*FindRecord(mirror, "514512345017"))[8], "3");
    EXPECT_FALSE(FindRecord(mirror, "524512345018"));

    // A number the data does not know becomes an auction of its own, with a page.
    EXPECT_EQ(add("987654321", "0", ""), "ADDED 987654321\n");
    const auto made = FindRecord(ServiceGet(m_sandbox, MainListingQuery()).body, "987654321");
    ASSERT_TRUE(made);
    EXPECT_EQ((*made)[4], "N");
    EXPECT_NE(PageGet(m_sandbox, "localhost", "/itm/ws/eBayISAPI.dll?ViewItem&item=987654321")
                  .body.find(" bid:"),
              std::string::npos);

    // Without the mirror the mirror offset is not taken from the request.
    EXPECT_EQ(ServiceGet(m_sandbox, Credentials(kPlainUser, kPlainPassword) +
                                        "&itemid=514512345017&maxbid=5&snipegroup=0" + m_common +
                                        "&bidoffset=6&bidoffsetmirror=nonsense")
                  .body,
              "ADDED 514512345017\n");
}

TEST_F(DemoSeed, AddRefusesWhatTheServiceCannotSnipe)
{
    // Puts together an add request in which any single field can be bad, so that each case below
    // is refused for the reason it names.
    const auto query = [&](const std::string& id, const std::string& maxBid,
                           const std::string& group, const std::string& offset,
                           const std::string& mirrorOffset) {
        return Credentials() + "&itemid=" + id + "&maxbid=" + maxBid + "&snipegroup=" + group +
               m_common + "&bidoffset=" + offset + "&bidoffsetmirror=" + mirrorOffset;
    };
    struct Case {
        std::string query;
        std::string answer;
    };
    // The last items show the order of the checks. Items 254612345014 and 254612345016 are in the
    // account's list already, yet the answers speak of the ended auction and the unavailable item,
    // so those checks come before the one for duplicates. Item 254612345001 is still running and
    // gets the duplicate answer. A comma in an amount is refused, not read as a thousands mark.
    const std::vector<Case> cases = {
        {query("", "10.00", "0", "8", "6"), "ERROR: invalid item number\n"},
        {query("12a4", "10.00", "0", "8", "6"), "ERROR: invalid item number\n"},
        {query("12345678901234567890", "10.00", "0", "8", "6"), "ERROR: invalid item number\n"},
        {query("514512345017", "0.00", "0", "8", "6"), "ERROR: invalid maximum bid\n"},
        {query("514512345017", "1,250.00", "0", "8", "6"), "ERROR: invalid maximum bid\n"},
        {query("514512345017", "abc", "0", "8", "6"), "ERROR: invalid maximum bid\n"},
        {query("514512345017", "10.00", "x", "8", "6"), "ERROR: invalid snipe group\n"},
        {query("514512345017", "10.00", "0", "", "6"), "ERROR: invalid bid offset\n"},
        {query("514512345017", "10.00", "0", "8", "600"), "ERROR: invalid mirror bid offset\n"},
        {query("254612345001", "10.00", "0", "8", "6"),
         "ERROR: item 254612345001 is already in your snipe list\n"},
        {query("254612345014", "10.00", "0", "8", "6"),
         "ERROR: the auction of item 254612345014 has already ended\n"},
        {query("254612345016", "10.00", "0", "8", "6"),
         "ERROR: item 254612345016 is not available on eBay\n"},
        {query("514512345017", "10.00", "0", "8", "6") + "&comment=" + std::string(1001, 'a'),
         "ERROR: comment too long\n"},
    };
    for (const auto& c : cases) {
        const Reply reply = ServiceGet(m_sandbox, c.query);
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(reply.body, c.answer) << c.query;
        EXPECT_EQ(reply.body.find("ADDED"), std::string::npos);
    }
    // None of the refused requests may leave a snipe behind.
    EXPECT_EQ(Records(ServiceGet(m_sandbox, MainListingQuery()).body).size(), kDemoRows.size());
}

// Both accounts hold a snipe on this item, so the test can tell a deletion for one user from a
// deletion of the item itself.
TEST_F(DemoSeed, DeleteTakesTheSnipeOffBothServersOfThatAccountOnly)
{
    EXPECT_EQ(ServiceGet(m_sandbox, Credentials() + "&ditemid=254612345013" + m_common).body,
              "DELETED\n");
    EXPECT_FALSE(FindRecord(ServiceGet(m_sandbox, MainListingQuery()).body, "254612345013"));
    EXPECT_FALSE(FindRecord(ServiceGet(m_sandbox, MirrorListingQuery()).body, "254612345013"));
    EXPECT_TRUE(FindRecord(
        ServiceGet(m_sandbox, MainListingQuery(Credentials(kPlainUser, kPlainPassword), false))
            .body,
        "254612345013"));
    // m_common begins with "&", so the item number is empty here. The answer repeats it as
    // received, which leaves two spaces in a row.
    const Reply missing = ServiceGet(m_sandbox, Credentials() + "&ditemid=" + m_common);
    EXPECT_EQ(missing.body, "ERROR: item  is not in your snipe list\n");
}

TEST_F(DemoSeed, UploadImportsTheSnipesOfTheCsv)
{
    // Five rows and a blank line, which counts as neither imported nor skipped. The first row ends
    // in CRLF and has a comma inside its comment. The second leaves the mirror offset and comment
    // empty, and the third stops before the comment. The fourth names an ended auction and is the
    // one skipped.
    const std::string csv = "itemid,maxbid,group,offset,mirroroffset,comment\n"
                            "514512345017,245.00,0,10,3,From the backup, with a comma\r\n"
                            "\n"
                            "524512345018,410,3/1,6,,\n"
                            "254612345001,999.00,0,12,8\n"
                            "254612345014,10.00,0,8,6,ended long ago\n"
                            "254612345003,20.00,0,8,6,a|#!#|b\rc|#!#\n";
    // The header repeats the boundary given to Multipart. Its own four dashes are part of the
    // name, so the delimiter lines in the body start with six.
    const Reply reply = Upload(
        m_sandbox, Multipart("----tzmBoundary42", csv, kDemoUser, kDemoPassword, "tvm141upload"),
        "multipart/form-data; boundary=----tzmBoundary42");
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "STATUS OK 4 imported, 1 skipped\n");

    const auto main = ServiceGet(m_sandbox, MainListingQuery()).body;
    const auto first = FindRecord(main, "514512345017");
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[3], "245.00");
    EXPECT_EQ((*first)[9], "10");
    EXPECT_EQ((*first)[10], "From the backup, with a comma");
    EXPECT_EQ((*FindRecord(main, "524512345018"))[7], "3/1");
    // Neither a separator nor the start of one that the next separator would finish survives.
    const auto cleaned = FindRecord(main, "254612345003");
    ASSERT_TRUE(cleaned);
    // Equal field counts show that the comment brought no extra separator into its record.
    EXPECT_EQ(cleaned->size(), first->size());
    // From a|#!#|b\rc|#!# the inner separator and the carriage return go, which leaves abc|#!#.
    // Followed by the record's own "|", that tail would form a separator too early, so its last
    // "#" goes as well.
    EXPECT_EQ((*cleaned)[10], "abc|#!");
    EXPECT_EQ((*FindRecord(main, "254612345001"))[3], "999.00")
        << "an existing snipe takes the backup's values";
    EXPECT_EQ((*FindRecord(ServiceGet(m_sandbox, MirrorListingQuery()).body, "514512345017"))[8],
              "3");

    // An empty file still needs and gets the marker.
    EXPECT_EQ(Upload(m_sandbox, Multipart("b", "", kDemoUser, kDemoPassword, "tvm141upload"),
                     "multipart/form-data; boundary=b")
                  .body,
              "STATUS OK 0 imported, 0 skipped\n");
}

TEST_F(DemoSeed, UploadRefusesWhatItCannotTake)
{
    const std::string csv =
        "itemid,maxbid,group,offset,mirroroffset,comment\n514512345017,10.00,0,8,6,x\n";
    struct Case {
        const char* what;
        std::string body;
        std::string contentType;
        int status;
        std::string answer;
    };
    const std::string type = "multipart/form-data; boundary=B";
    // Problems with the account, the interface or the rows come back as an error text with status
    // 200. The body that isn't multipart is the one case with status 400.
    const std::vector<Case> cases = {
        {"wrong password", Multipart("B", csv, kDemoUser, "wrong", "tvm141upload"), type, 200,
         "ERROR: invalid username or password\n"},
        {"wrong interface", Multipart("B", csv, kDemoUser, kDemoPassword, "tvm140upload"), type,
         200, "ERROR: unknown upload interface\n"},
        {"no header line",
         Multipart("B", "514512345017,10.00,0,8,6,x\n", kDemoUser, kDemoPassword, "tvm141upload"),
         type, 200,
         "ERROR: line 1: expected the header itemid,maxbid,group,offset,mirroroffset,comment\n"},
        {"bad row",
         Multipart("B", csv + "514512345018,10.00,zero,8,6\n", kDemoUser, kDemoPassword,
                   "tvm141upload"),
         type, 200, "ERROR: line 3: invalid group\n"},
        {"bad bid",
         Multipart("B", csv + "514512345018,-1,0,8,6\n", kDemoUser, kDemoPassword, "tvm141upload"),
         type, 200, "ERROR: line 3: invalid maximum bid\n"},
        {"not multipart", "username=x&password=y", "application/x-www-form-urlencoded", 400,
         "ERROR: expected a multipart/form-data body\n"},
    };
    for (const auto& c : cases) {
        const Reply reply = Upload(m_sandbox, c.body, c.contentType);
        ASSERT_TRUE(reply.ok) << c.what << ": " << reply.error;
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(reply.body, c.answer) << c.what;
    }
    // A refused file imports nothing, not even its good rows.
    EXPECT_FALSE(FindRecord(ServiceGet(m_sandbox, MainListingQuery()).body, "514512345017"));
}

TEST_F(DemoSeed, ClockOffsetMovesTheClockAndTheEndTimesTogether)
{
    const auto before = Records(ServiceGet(m_sandbox, MainListingQuery()).body);
    // substr(7) skips "OK|#!#|", and atoll stops at the first character that isn't a digit, so the
    // closing separator needs no trimming.
    const auto clockBefore =
        std::atoll(ServiceGet(m_sandbox, "getcurrenttime=1&application=-tvm201&notags=1")
                       .body.substr(7)
                       .c_str());
    m_sandbox.SetClockOffset(-5000);
    const auto after = Records(ServiceGet(m_sandbox, MainListingQuery()).body);
    const auto clockAfter =
        std::atoll(ServiceGet(m_sandbox, "getcurrenttime=1&application=-tvm201&notags=1")
                       .body.substr(7)
                       .c_str());
    // Real time passes between the two clock readings, so the difference can come out slightly
    // above -5000. Three seconds are allowed for that.
    EXPECT_NEAR(static_cast<double>(clockAfter - clockBefore), -5000.0, 3.0);
    ASSERT_EQ(before.size(), after.size());
    // End times are fixed moments, so they must move by exactly -5000 with no tolerance. Were the
    // clock to move without them, the time left on each auction would change.
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(std::atoll(after[i][1].c_str()) - std::atoll(before[i][1].c_str()), -5000)
            << before[i][0];
}

TEST_F(DemoSeed, ResetBringsBackTheSeed)
{
    // The deletion and the day's shift below disturb both the snipes and the clock, so that the
    // reset has both to put back.
    ServiceGet(m_sandbox, Credentials() + "&ditemid=254612345001" + m_common);
    m_sandbox.TimeShift(86400);
    m_sandbox.Reset();
    const auto listing = ServiceGet(m_sandbox, MainListingQuery()).body;
    ASSERT_TRUE(FindRecord(listing, "254612345001"));
    EXPECT_EQ((*FindRecord(listing, "254612345001"))[4], "N");
    EXPECT_EQ(Records(listing).size(), kDemoRows.size());
    // The one entry is the listing request made after the reset. Any further service request
    // placed before this line would change the count.
    EXPECT_EQ(m_sandbox.Log().size(), 1u) << "the log starts afresh";
}

} // namespace
} // namespace tzm::test

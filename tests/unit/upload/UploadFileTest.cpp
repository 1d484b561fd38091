/*
 * Checks the steps around a file upload with in-memory values: translating line ends, cutting text
 * into pieces, building the multipart body, judging failed requests and reading counts from the
 * server's answer. The first two steps use parameterized suites, where each table row becomes its
 * own test holding an input and its expected result. The body tests compare exact bytes, and the
 * last two tests loop over local tables, streaming the row into the message so a failure can be
 * traced. The tests don't depend on each other's order, since the only state they share is
 * constant.
 */
#include "upload/UploadFile.h"
#include "upload/BackupUpload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tzm
{
namespace
{

using namespace std::string_literals;

// One row of the translation table: bytes is the input as read, text is what must come out.
struct TextModeCase {
    std::string bytes;
    std::string text;
};

class TextModeTable : public ::testing::TestWithParam<TextModeCase>
{
};

TEST_P(TextModeTable, CrLfBecomesLf)
{
    EXPECT_EQ(TextModeText(GetParam().bytes), GetParam().text);
}

// Only a CR directly followed by LF is dropped, and the result isn't scanned again: "\r\r\n" loses
// one CR and gives "\r\n", not "\n". A CR at the very end has no LF after it and stays. The last
// row needs the s suffix, because a plain literal would end at its NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextModeTable,
    ::testing::Values(TextModeCase{"", ""}, TextModeCase{"a,b\r\nc,d\r\n", "a,b\nc,d\n"},
                      TextModeCase{"a\nb\n", "a\nb\n"}, TextModeCase{"a\rb", "a\rb"},
                      TextModeCase{"a\r", "a\r"}, TextModeCase{"\r", "\r"},
                      TextModeCase{"\r\r\n", "\r\n"}, TextModeCase{"\n\r", "\n\r"},
                      TextModeCase{"\r\n\r\n", "\n\n"}, TextModeCase{"\r\n\n\r", "\n\n\r"},
                      TextModeCase{"x\0\r\n\xff"s, "x\0\n\xff"s}));

// Reduces the pieces to their lengths, so that a row can state where the cuts fall without
// repeating thousands of bytes.
std::vector<std::size_t> PieceSizes(std::string_view text)
{
    std::vector<std::size_t> sizes;
    for (std::string_view piece : SplitPieces(text))
        sizes.push_back(piece.size());
    return sizes;
}

struct PieceCase {
    std::string text;
    std::vector<std::size_t> sizes;
};

// GoogleTest finds this overload through the namespace of PieceCase and uses it to print the
// parameter, which keeps texts of up to 10000 bytes out of the test output.
void PrintTo(const PieceCase& c, std::ostream* os)
{
    *os << c.text.size() << " bytes";
}

class PieceTable : public ::testing::TestWithParam<PieceCase>
{
};

TEST_P(PieceTable, PiecesEndAtLineFeedsOrAt4095Bytes)
{
    const std::string& text = GetParam().text;
    EXPECT_EQ(PieceSizes(text), GetParam().sizes);
    // Matching sizes alone wouldn't catch wrong or reordered content, so the pieces are also
    // joined and compared with the input. A line feed may only be the last byte of a piece.
    std::string joined;
    for (std::string_view piece : SplitPieces(text)) {
        const auto lineFeed = piece.find('\n');
        EXPECT_TRUE(lineFeed == std::string_view::npos || lineFeed + 1 == piece.size());
        joined += piece;
    }
    EXPECT_EQ(joined, text);
}

using Sizes = std::vector<std::size_t>;
// These two sit on either side of the limit. With a line feed added, 4094 bytes fill one piece of
// exactly 4095, while 4095 bytes push the line feed into a piece of its own.
const std::string k4094(4094, 'x');
const std::string k4095(4095, 'x');

// A piece ends after a line feed or at 4095 bytes, whichever comes first, so 10000 bytes without a
// line feed give 4095 + 4095 + 1810. Empty text gives no pieces at all, and a lone CR or a NUL
// doesn't cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, PieceTable,
    ::testing::Values(PieceCase{"", Sizes{}}, PieceCase{"a", Sizes{1}},
                      PieceCase{"a\nbc\n", Sizes{2, 3}}, PieceCase{"a\nbc", Sizes{2, 2}},
                      PieceCase{"\n\n", Sizes{1, 1}}, PieceCase{"a\rb\n", Sizes{4}},
                      PieceCase{k4094 + "\n", Sizes{4095}}, PieceCase{k4095, Sizes{4095}},
                      PieceCase{k4095 + "\n", Sizes{4095, 1}},
                      PieceCase{k4095 + "y", Sizes{4095, 1}},
                      PieceCase{std::string(10000, 'x'), Sizes{4095, 4095, 1810}},
                      PieceCase{std::string(9999, 'x') + "\n", Sizes{4095, 4095, 1810}},
                      PieceCase{"a\n" + std::string(8190, 'x') + "\nb", Sizes{2, 4095, 4095, 1, 1}},
                      PieceCase{"a\0b\n"s, Sizes{4}}));

// The whole text is only 511 bytes, so it would fit in one piece; short lines must still not be
// packed together.
TEST(SplitPieces, FortyLinesAreFortyPieces)
{
    std::string text;
    for (int i = 1; i <= 40; ++i)
        text += "item" + std::to_string(i) + ",10.00\n";
    const auto pieces = SplitPieces(text);
    // Must stop the test on a mismatch, since indexing pieces[39] below needs all forty.
    ASSERT_EQ(pieces.size(), 40u);
    EXPECT_EQ(pieces[0], "item1,10.00\n");
    EXPECT_EQ(pieces[39], "item40,10.00\n");
}

TEST(BuildUploadBody, ExactBytes)
{
    // The percent and plus signs must reach the body exactly as given, neither escaped again nor
    // decoded.
    const Credentials credentials{"john%40mail.example", "p%2Bss+w"};
    const MultipartBody body = BuildUploadBody("1234,10.00\n5678,\xe9\n", credentials, "xYz-42");
    EXPECT_EQ(body.contentType, "multipart/form-data; boundary=xYz-42");
    EXPECT_EQ(body.body, "--xYz-42\r\n"
                         "Content-Disposition: form-data; name=\"file\"; "
                         "filename=\"rquilmoranus.csv\"\r\n"
                         "Content-Type: text/plain; charset=us-ascii\r\n"
                         "\r\n"
                         "1234,10.00\n5678,\xe9\n\r\n"
                         "--xYz-42\r\n"
                         "Content-Disposition: form-data; name=\"username\"\r\n"
                         "\r\n"
                         "john%40mail.example\r\n"
                         "--xYz-42\r\n"
                         "Content-Disposition: form-data; name=\"password\"\r\n"
                         "\r\n"
                         "p%2Bss+w\r\n"
                         "--xYz-42\r\n"
                         "Content-Disposition: form-data; name=\"interface\"\r\n"
                         "\r\n"
                         "tvm141upload\r\n"
                         "--xYz-42--\r\n");
}

// The file part is kept even without content: its headers, the blank line, then directly the line
// break that precedes the next boundary.
TEST(BuildUploadBody, EmptyFileGivesAnEmptyFilePart)
{
    const MultipartBody body = BuildUploadBody("", {"u", "p"}, "B");
    EXPECT_EQ(body.body, "--B\r\n"
                         "Content-Disposition: form-data; name=\"file\"; "
                         "filename=\"rquilmoranus.csv\"\r\n"
                         "Content-Type: text/plain; charset=us-ascii\r\n"
                         "\r\n"
                         "\r\n"
                         "--B\r\n"
                         "Content-Disposition: form-data; name=\"username\"\r\n"
                         "\r\n"
                         "u\r\n"
                         "--B\r\n"
                         "Content-Disposition: form-data; name=\"password\"\r\n"
                         "\r\n"
                         "p\r\n"
                         "--B\r\n"
                         "Content-Disposition: form-data; name=\"interface\"\r\n"
                         "\r\n"
                         "tvm141upload\r\n"
                         "--B--\r\n");
}

TEST(BuildUploadBody, FileBytesPassUnchanged)
{
    // NULs, lone CRs and high bytes are carried as they are, and a long line stays whole.
    const std::string content = "a\0b\rc\xff\n"s + std::string(10000, 'z') + "\n";
    const MultipartBody body = BuildUploadBody(content, {"u", "p"}, "B");
    const std::string head = "--B\r\n"
                             "Content-Disposition: form-data; name=\"file\"; "
                             "filename=\"rquilmoranus.csv\"\r\n"
                             "Content-Type: text/plain; charset=us-ascii\r\n\r\n";
    // An assertion rather than an expectation, because substr below throws if the body is shorter
    // than the head.
    ASSERT_EQ(body.body.compare(0, head.size(), head), 0);
    EXPECT_EQ(body.body.substr(head.size(), content.size() + 2), content + "\r\n");
    // The search starts after the head to skip the opening boundary. The next one must follow the
    // content and its two-byte line break at once, so nothing was inserted or lost.
    EXPECT_EQ(body.body.find("--B\r\n", head.size()), head.size() + content.size() + 2);
}

// Only a broken connection and a failing server are worth another POST; an answer is final.
TEST(UploadRetryRule, OnlyConnectionFailuresAndServerErrorsAreTransient)
{
    struct Case {
        HttpErrorKind error;
        long status;
        bool transient;
    };
    // For HttpStatus the retry range is 500 to 599: 599 is transient, 600 is not. Timeout is
    // final, unlike Connect and Transfer.
    const Case cases[] = {
        {HttpErrorKind::Connect, 0, true},       {HttpErrorKind::Timeout, 0, false},
        {HttpErrorKind::Transfer, 0, true},      {HttpErrorKind::HttpStatus, 500, true},
        {HttpErrorKind::HttpStatus, 503, true},  {HttpErrorKind::HttpStatus, 599, true},
        {HttpErrorKind::HttpStatus, 400, false}, {HttpErrorKind::HttpStatus, 404, false},
        {HttpErrorKind::HttpStatus, 600, false}, {HttpErrorKind::Tls, 0, false},
        {HttpErrorKind::Redirect, 302, false},   {HttpErrorKind::Cancelled, 0, false},
        {HttpErrorKind::TooLarge, 200, false},   {HttpErrorKind::None, 200, false},
    };
    for (const Case& c : cases) {
        HttpResult result;
        result.error = c.error;
        result.status = c.status;
        EXPECT_EQ(UploadFailureIsTransient(result), c.transient)
            << static_cast<int>(c.error) << " " << c.status;
    }
}

TEST(UploadCounts, AreReadWhenTheAcceptedAnswerCarriesThem)
{
    struct Case {
        std::string answer;
        std::string counts;
    };
    // Both counts must follow the marker, though other text may stand between, and the space after
    // the comma is required. If either can't be read, the result is empty rather than partial.
    const Case cases[] = {
        {"STATUS OK 3 imported, 1 skipped\n", "3 imported, 1 skipped"},
        {"STATUS OK 0 imported, 0 skipped", "0 imported, 0 skipped"},
        {"<p>STATUS OK</p> done: 12 imported, 0 skipped.", "12 imported, 0 skipped"},
        {"STATUS OK", ""},
        {"STATUS OK 3 imported", ""},
        {"STATUS OK imported, skipped", ""},
        {"STATUS OK 3 imported,1 skipped", ""},
        // Counts before the marker are not the answer's.
        {"3 imported, 1 skipped STATUS OK", ""},
        {"ERROR: 3 imported, 1 skipped", ""},
        // A count too long for any file is not read.
        {"STATUS OK 12345678901 imported, 1 skipped", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UploadCountsText(c.answer), c.counts) << c.answer;
        // Without counts the message falls back to "done". That holds for the ERROR row too, so
        // this function doesn't detect a refusal; acceptance has to be settled before calling it.
        EXPECT_EQ(UploadAcceptedText(c.answer),
                  c.counts.empty() ? "Uploading snipes... done" : "Uploading snipes... " + c.counts)
            << c.answer;
    }
}

} // namespace
} // namespace tzm

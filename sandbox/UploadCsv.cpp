/*
 * Turns the text of an upload file into a list of snipes in one pass over its lines.
 * ParseUploadCsv cuts off one line at a time, demands the header first, skips blank lines, and
 * hands each remaining line to SplitColumns before checking the columns from left to right. The
 * first bad value ends the parse with an error that names its line. Empty text yields neither
 * snipes nor an error.
 */
#include "UploadCsv.h"

#include "TextUtil.h"

namespace tzm::sandbox
{
namespace
{

std::vector<std::string_view> SplitColumns(std::string_view line)
{
    // Five commas at most: the comment keeps any further ones.
    std::vector<std::string_view> columns;
    std::size_t start = 0;
    while (columns.size() < 5) {
        const auto comma = line.find(',', start);
        if (comma == std::string_view::npos)
            break;
        columns.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    columns.push_back(line.substr(start));
    return columns;
}

} // namespace

CsvParse ParseUploadCsv(std::string_view text)
{
    CsvParse parse;
    bool headerSeen = false;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // For a last line without a line feed this lands past the end and stops the loop; after a
        // final line feed it equals the size, so no extra empty line is counted.
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Rows accepted so far are dropped, so a result holds either an error or the snipes of the
        // whole file.
        const auto fail = [&](const std::string& what) {
            parse.snipes.clear();
            parse.error = "line " + std::to_string(lineNumber) + ": " + what;
            return parse;
        };
        if (!headerSeen) {
            if (line != kUploadCsvHeader)
                return fail("expected the header " + std::string(kUploadCsvHeader));
            headerSeen = true;
            continue;
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        // Tested before the row is parsed: row 10000 is taken, and the next non-blank line fails.
        if (parse.snipes.size() >= kUploadCsvMaxRows)
            return fail("more than " + std::to_string(kUploadCsvMaxRows) + " snipes");
        const auto columns = SplitColumns(line);
        // "254612345001,300.00,0,8," passes with an empty fifth column; without the last comma it
        // has four and fails.
        if (columns.size() < 5)
            return fail("expected 5 or 6 columns");
        CsvSnipe snipe;
        if (!IsItemId(columns[0]))
            return fail("invalid item number");
        snipe.itemId = std::string(columns[0]);
        const auto maxBid = ParseAmount(columns[1]);
        if (!maxBid || *maxBid <= 0)
            return fail("invalid maximum bid");
        snipe.maxBid = PlainAmount(*maxBid);
        if (!IsGroupText(columns[2]))
            return fail("invalid group");
        snipe.group = std::string(columns[2]);
        const auto offset = ParseInteger(columns[3], 1, 60);
        if (!offset)
            return fail("invalid offset");
        snipe.offset = static_cast<int>(*offset);
        if (!columns[4].empty()) {
            const auto mirrorOffset = ParseInteger(columns[4], 1, 60);
            if (!mirrorOffset)
                return fail("invalid mirror offset");
            snipe.mirrorOffset = static_cast<int>(*mirrorOffset);
        }
        if (columns.size() > 5)
            snipe.comment = std::string(columns[5]);
        parse.snipes.push_back(std::move(snipe));
    }
    return parse;
}

} // namespace tzm::sandbox

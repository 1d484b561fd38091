// Listing answers: ParseListing over a main and a mirror answer, and ParseClockAnswer.
//
// Input: one option byte, then the main answer up to the first kSplit byte, then the mirror
// answer. Option bit 0 turns comments on; bits 1-2 pick the local clock.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "service/RequestFrame.h"
#include "snipes/ListingParser.h"
#include "snipes/TimeLeft.h"

namespace
{

using namespace tzm;

constexpr char kSplit = '\x1e';

constexpr std::int64_t kLocalClocks[] = {1'700'000'000, 0, std::numeric_limits<std::int64_t>::max(),
                                         std::numeric_limits<std::int64_t>::min()};

bool IsTimeLeftText(std::string_view text)
{
    const auto endsWith = [&](std::string_view tail) {
        return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
    };
    return text == "ENDED" || endsWith(" s") || endsWith(" seconds");
}

// The answer holds the id as a complete field: between two separators.
bool HoldsWholeField(std::string_view answer, std::string_view id)
{
    std::string field(kFieldSeparator);
    field += id;
    field += kFieldSeparator;
    return answer.find(field) != std::string_view::npos;
}

void CheckRow(const SnipeRow& row, std::string_view main, std::string_view mirror, bool comments)
{
    for (const std::string* text : {&row.itemId, &row.title, &row.highBid, &row.maxBid,
                                    &row.statusMain, &row.statusMirror, &row.comment})
        FUZZ_CHECK(text->size() <= kMaxFieldBytes);
    // main offset, "/", mirror offset
    FUZZ_CHECK(row.offset.size() <= 2 * kMaxFieldBytes + 1);
    FUZZ_CHECK(IsTimeLeftText(row.timeToEnd));
    FUZZ_CHECK(main.find(row.itemId) != std::string_view::npos);
    FUZZ_CHECK(comments || row.comment.empty());
    FUZZ_CHECK(row.groupNumber == 0
                   ? row.group == "Not grouped" || row.group.rfind("Group ", 0) == 0
                   : row.group.rfind("Group ", 0) == 0);

    if (row.groupNumber >= 1) {
        // Grouped snipes never take a mirror record.
        FUZZ_CHECK(row.statusMirror == "N/A");
        FUZZ_CHECK(!row.mirrorOffset);
    }
    if (row.mirrorOffset || row.statusMirror != "N/A") {
        // A mirror record was taken: it must belong to this id as a whole field, never to an
        // id or a title that merely contains it.
        FUZZ_CHECK(!row.itemId.empty());
        FUZZ_CHECK(row.itemId.size() == kMaxFieldBytes || HoldsWholeField(mirror, row.itemId));
    }
    if (row.mirrorOffset)
        FUZZ_CHECK(row.offset.find('/') != std::string::npos);
    else
        FUZZ_CHECK(row.offset.size() <= kMaxFieldBytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const unsigned options = data[0];
    const std::string_view rest = fuzz::AsText(data + 1, size - 1);
    const std::size_t split = rest.find(kSplit);
    const fuzz::ExactCopy main(rest.substr(0, split));
    const fuzz::ExactCopy mirror(split == std::string_view::npos ? std::string_view()
                                                                 : rest.substr(split + 1));
    const bool comments = options & 1;

    // The clock answer: the service time comes from it, as the client works it out.
    const std::int64_t local = kLocalClocks[(options >> 1) & 3];
    const std::optional<std::int32_t> clock = ParseClockAnswer(main.view());
    const std::int32_t skew = clock ? ComputeClockSkew(local, *clock) : 0;
    FUZZ_CHECK(skew == 0 || skew <= -2 || skew >= 2);
    const std::int64_t serviceNow = ServiceNow(local, skew);

    const ListingResult result = ParseListing(main.view(), mirror.view(), comments, serviceNow);
    FUZZ_CHECK(result.rows.size() <= kMaxSnipeRows);
    FUZZ_CHECK(result.recordsLeftOut == 0 || result.rows.size() == kMaxSnipeRows);
    for (const SnipeRow& row : result.rows)
        CheckRow(row, main.view(), mirror.view(), comments);

    // The index alone, over the main answer too (a different layout from what it expects).
    std::vector<std::string_view> ids;
    for (const SnipeRow& row : result.rows)
        ids.push_back(row.itemId);
    const MirrorIndex index(main.view(), ids);
    FUZZ_CHECK(index.size() <= ids.size());
    FUZZ_CHECK(index.size() <= main.view().size() / kFieldSeparator.size());
    return 0;
}

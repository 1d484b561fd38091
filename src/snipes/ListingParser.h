#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tzm
{

// Grid rows 1..4095 hold snipes; row 0 is the header.
inline constexpr std::size_t kMaxSnipeRows = 4095;
// Longest field text taken from a listing (titles, comments, statuses); longer ones are cut.
inline constexpr std::size_t kMaxFieldBytes = 1024;

inline constexpr std::string_view kMainListedMarker = "OK MAIN LISTED";
inline constexpr std::string_view kMirrorListedMarker = "OK MIRROR LISTED";

// One snipe as the grid shows it (columns 0..9) plus the per-row values behind it.
struct SnipeRow {
    std::string itemId;       // column 0
    std::string title;        // column 1
    std::string group;        // column 2
    std::string highBid;      // column 3
    std::string maxBid;       // column 4
    std::string offset;       // column 5: main, or main + "/" + mirror
    std::string timeToEnd;    // column 6
    std::string statusMain;   // column 7
    std::string statusMirror; // column 8
    std::string comment;      // column 9 (only read with comments enabled)
    std::int32_t endTime = 0;
    std::int32_t mainOffset = 0;
    std::optional<std::int32_t> mirrorOffset; // set only when the mirror record was read
    std::int32_t groupNumber = 0;
};

struct ListingResult {
    std::vector<SnipeRow> rows;
    std::size_t recordsLeftOut = 0; // records beyond kMaxSnipeRows, not taken
    bool truncated = false;         // the answer was cut short or malformed; rows so far kept
    bool mirrorTruncated = false;   // the mirror answer was cut short; later records not found
};

// What the merge takes from one mirror record, by position after the item id's field.
struct MirrorRecord {
    std::string_view flag;   // field 3
    std::string_view status; // field 4
    // field 8, only when the record has one and it holds a number: a shorter record ends
    // before it (what stands there is boundary text or the next record)
    std::optional<std::string_view> offset;
};

// The mirror records of the listed item ids. The answer is walked field by field from its
// first separator: a field equal to a listed id starts that item's record, whose fields 1 to 8
// are read by position and skipped, so an id standing inside a record already started (a numeric
// title, status or offset) never starts another; an id in an extra field past position 8 still
// can. The first record of an id wins; an empty id is never found. Built once per listing; views
// point into the answer and the ids, which must outlive it.
class MirrorIndex
{
public:
    MirrorIndex(std::string_view mirrorAnswer, const std::vector<std::string_view>& itemIds);
    std::optional<MirrorRecord> Find(std::string_view itemId) const;
    std::size_t size() const;
    // A wanted id stood in the answer but the answer ended before its status fields.
    bool truncated() const { return m_truncated; }

private:
    // Nothing while the id is wanted but not (yet) found.
    std::unordered_map<std::string_view, std::optional<MirrorRecord>> m_records;
    bool m_truncated = false;
};

// The service time: the text between the first and the second separator, read as a whole
// number. Nothing when the answer has fewer than two separators.
std::optional<std::int32_t> ParseClockAnswer(std::string_view answer);

// Local minus service time; 0 when they differ by less than 2 seconds.
std::int32_t ComputeClockSkew(std::int64_t localNow, std::int32_t serviceTime);

// Parses both accepted answers into rows: main records with the group rule and, for ungrouped
// rows, the mirror record found through a MirrorIndex built once over all listed ids. serviceNow
// fills timeToEnd. Never reads past either answer.
ListingResult ParseListing(std::string_view mainAnswer, std::string_view mirrorAnswer,
                           bool commentsEnabled, std::int64_t serviceNow);

} // namespace tzm

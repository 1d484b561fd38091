#include "snipes/ListingParser.h"

#include <algorithm>
#include <array>
#include <limits>

#include "service/RequestFrame.h"
#include "snipes/TimeLeft.h"

namespace tzm
{
namespace
{

constexpr std::size_t kMirrorFlagPosition = 3;
constexpr std::size_t kMirrorStatusPosition = 4;
constexpr std::size_t kMirrorOffsetPosition = 8;
constexpr std::size_t kMainFieldsPlain = 10; // fields 0..9
constexpr std::size_t kMainFieldsWithComment = 11;
// The shortest records: a separator before each field and an empty boundary.
constexpr std::size_t kShortestMainRecord = kMainFieldsPlain * kFieldSeparator.size();

std::string_view Cut(std::string_view field)
{
    return field.substr(0, kMaxFieldBytes);
}

// Column 2 and the group number from field 7. False when the field (or N or M) is not a whole
// number.
bool ApplyGroupRule(std::string_view field, SnipeRow& row)
{
    if (field == "0") {
        row.group = "Not grouped";
        row.groupNumber = 0;
        return true;
    }
    const std::size_t slash = field.find('/');
    if (slash != std::string_view::npos) {
        const std::optional<std::int32_t> n = StrictToInt(field.substr(0, slash));
        const std::optional<std::int32_t> m = StrictToInt(field.substr(slash + 1));
        if (!n || !m)
            return false;
        row.group = "Group ";
        row.group += std::to_string(*n);
        row.group += " (left to win ";
        row.group += std::to_string(*m);
        row.group += ')';
        row.groupNumber = *n;
        return true;
    }
    const std::optional<std::int32_t> n = StrictToInt(field);
    if (!n)
        return false;
    row.group = "Group ";
    row.group += Cut(field);
    row.groupNumber = *n;
    return true;
}

void MergeMirror(const MirrorIndex& mirror, SnipeRow& row, std::string_view itemId)
{
    if (row.groupNumber >= 1) {
        row.statusMirror = "N/A";
        return;
    }
    const std::optional<MirrorRecord> record = mirror.Find(itemId);
    if (!record) {
        row.statusMirror = "N/A";
        return;
    }
    if (record->flag == "N")
        row.statusMirror = "SCHEDULED";
    else
        row.statusMirror = Cut(record->status);
    if (!record->offset)
        return;
    row.mirrorOffset = ReadWholeNumber(*record->offset);
    row.offset += '/';
    row.offset += Cut(*record->offset);
}

// Optional white space and sign, then a digit: the start of a whole number.
bool StartsWithNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

} // namespace

MirrorIndex::MirrorIndex(std::string_view mirrorAnswer,
                         const std::vector<std::string_view>& itemIds)
{
    m_records.reserve(itemIds.size());
    for (const std::string_view id : itemIds) {
        if (!id.empty())
            m_records.try_emplace(id);
    }
    if (m_records.empty())
        return;

    FieldCursor cursor(mirrorAnswer);
    if (!cursor.SkipToNextSeparator())
        return;
    std::size_t left = m_records.size();
    while (left > 0) {
        const std::optional<std::string_view> field = cursor.Next();
        if (!field)
            return;
        const auto listed = m_records.find(*field);
        if (listed == m_records.end())
            continue;
        // A listed id starts its record; the record's positions 1 to 8 are read and skipped, so
        // a title, status or offset there that equals another listed id never starts a record.
        std::array<std::string_view, kMirrorOffsetPosition + 1> fields{};
        std::size_t present = 0;
        while (present < kMirrorOffsetPosition) {
            const std::optional<std::string_view> next = cursor.Next();
            if (!next)
                break;
            fields[++present] = *next;
        }
        if (listed->second)
            continue; // a later record of an id already found: the first one wins
        if (present < kMirrorStatusPosition) {
            // The answer ends within the record: no later field can start a whole one.
            m_truncated = true;
            return;
        }
        --left;
        MirrorRecord& found = listed->second.emplace();
        found.flag = fields[kMirrorFlagPosition];
        found.status = fields[kMirrorStatusPosition];
        if (present == kMirrorOffsetPosition && StartsWithNumber(fields[kMirrorOffsetPosition]))
            found.offset = fields[kMirrorOffsetPosition];
    }
}

std::optional<MirrorRecord> MirrorIndex::Find(std::string_view itemId) const
{
    const auto found = m_records.find(itemId);
    if (found == m_records.end())
        return std::nullopt;
    return found->second;
}

std::size_t MirrorIndex::size() const
{
    std::size_t found = 0;
    for (const auto& entry : m_records)
        found += entry.second.has_value() ? 1 : 0;
    return found;
}

std::optional<std::int32_t> ParseClockAnswer(std::string_view answer)
{
    FieldCursor cursor(answer);
    if (!cursor.SkipToNextSeparator())
        return std::nullopt;
    const std::optional<std::string_view> field = cursor.Next();
    if (!field)
        return std::nullopt;
    return ReadWholeNumber(*field);
}

std::int32_t ComputeClockSkew(std::int64_t localNow, std::int32_t serviceTime)
{
    std::int64_t skew = 0;
    if (__builtin_sub_overflow(localNow, static_cast<std::int64_t>(serviceTime), &skew))
        skew = serviceTime > 0 ? std::numeric_limits<std::int64_t>::min()
                               : std::numeric_limits<std::int64_t>::max();
    if (skew > -2 && skew < 2)
        return 0;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        skew, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

namespace
{

// The main records into rows; ids gets each row's whole item id (rows hold it cut).
void ReadMainRecords(std::string_view mainAnswer, bool commentsEnabled, std::int64_t serviceNow,
                     ListingResult& result, std::vector<std::string_view>& ids)
{
    FieldCursor cursor(mainAnswer);
    if (!cursor.SkipToNextSeparator())
        return;
    const std::size_t expected =
        std::min(kMaxSnipeRows, mainAnswer.size() / kShortestMainRecord + 1);
    result.rows.reserve(expected);
    ids.reserve(expected);

    const std::size_t fieldCount = commentsEnabled ? kMainFieldsWithComment : kMainFieldsPlain;
    std::array<std::string_view, kMainFieldsWithComment> f{};
    for (;;) {
        const std::optional<std::string_view> id = cursor.Next();
        if (!id)
            return;
        f[0] = *id;
        for (std::size_t k = 1; k < fieldCount; ++k) {
            const std::optional<std::string_view> field = cursor.Next();
            if (!field) {
                result.truncated = true;
                return;
            }
            f[k] = *field;
        }

        if (result.rows.size() >= kMaxSnipeRows) {
            ++result.recordsLeftOut;
        } else {
            SnipeRow& row = result.rows.emplace_back();
            if (!ApplyGroupRule(f[7], row)) {
                result.rows.pop_back();
                result.truncated = true;
                return;
            }
            row.itemId = Cut(f[0]);
            row.endTime = ReadWholeNumber(f[1]);
            row.timeToEnd = FormatTimeLeft(row.endTime, serviceNow);
            row.highBid = Cut(f[2]);
            row.maxBid = Cut(f[3]);
            if (f[4] == "N")
                row.statusMain = "SCHEDULED";
            if (!f[5].empty())
                row.statusMain = Cut(f[5]);
            row.title = Cut(f[6]);
            row.mainOffset = ReadWholeNumber(f[9]);
            row.offset = Cut(f[9]);
            if (commentsEnabled)
                row.comment = Cut(f[10]);
            ids.push_back(f[0]);
        }

        // The boundary after the record runs up to the separator that opens the next one.
        if (!cursor.SkipToNextSeparator())
            return;
    }
}

} // namespace

ListingResult ParseListing(std::string_view mainAnswer, std::string_view mirrorAnswer,
                           bool commentsEnabled, std::int64_t serviceNow)
{
    ListingResult result;
    std::vector<std::string_view> ids;
    ReadMainRecords(mainAnswer, commentsEnabled, serviceNow, result, ids);

    // Grouped rows take no mirror record, but their ids still start records in the walk, so
    // that their fields are never read as another item's record.
    const MirrorIndex mirror(mirrorAnswer, ids);
    result.mirrorTruncated = mirror.truncated();
    for (std::size_t i = 0; i < ids.size(); ++i)
        MergeMirror(mirror, result.rows[i], ids[i]);
    return result;
}

} // namespace tzm

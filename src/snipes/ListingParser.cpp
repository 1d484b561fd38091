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

constexpr std::size_t kMirrorFieldsAfterId = 8;
constexpr std::size_t kMainFieldsPlain = 10; // fields 0..9
constexpr std::size_t kMainFieldsWithComment = 11;
// The shortest records: a separator before each field and an empty boundary.
constexpr std::size_t kShortestMainRecord = kMainFieldsPlain * kFieldSeparator.size();
constexpr std::size_t kShortestMirrorRecord = (kMirrorFieldsAfterId + 1) * kFieldSeparator.size();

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
    row.mirrorOffset = ReadWholeNumber(record->offset);
    row.offset += '/';
    row.offset += Cut(record->offset);
}

} // namespace

MirrorIndex::MirrorIndex(std::string_view mirrorAnswer)
{
    FieldCursor cursor(mirrorAnswer);
    if (!cursor.SkipToNextSeparator())
        return;
    m_records.reserve(std::min(kMaxSnipeRows, mirrorAnswer.size() / kShortestMirrorRecord + 1));
    for (;;) {
        const std::optional<std::string_view> id = cursor.Next();
        if (!id)
            return;
        std::array<std::string_view, kMirrorFieldsAfterId + 1> fields{};
        for (std::size_t k = 1; k < fields.size(); ++k) {
            const std::optional<std::string_view> field = cursor.Next();
            if (!field) {
                m_truncated = true;
                return;
            }
            fields[k] = *field;
        }
        m_records.try_emplace(*id, MirrorRecord{fields[3], fields[4], fields[8]});
        if (!cursor.SkipToNextSeparator())
            return;
    }
}

std::optional<MirrorRecord> MirrorIndex::Find(std::string_view itemId) const
{
    const auto found = m_records.find(itemId);
    if (found == m_records.end())
        return std::nullopt;
    return found->second;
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

ListingResult ParseListing(std::string_view mainAnswer, std::string_view mirrorAnswer,
                           bool commentsEnabled, std::int64_t serviceNow)
{
    ListingResult result;
    const MirrorIndex mirror(mirrorAnswer);
    result.mirrorTruncated = mirror.truncated();

    FieldCursor cursor(mainAnswer);
    if (!cursor.SkipToNextSeparator())
        return result;
    result.rows.reserve(std::min(kMaxSnipeRows, mainAnswer.size() / kShortestMainRecord + 1));

    const std::size_t fieldCount = commentsEnabled ? kMainFieldsWithComment : kMainFieldsPlain;
    std::array<std::string_view, kMainFieldsWithComment> f{};
    for (;;) {
        const std::optional<std::string_view> id = cursor.Next();
        if (!id)
            break;
        f[0] = *id;
        for (std::size_t k = 1; k < fieldCount; ++k) {
            const std::optional<std::string_view> field = cursor.Next();
            if (!field) {
                result.truncated = true;
                return result;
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
                return result;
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
            MergeMirror(mirror, row, f[0]);
        }

        // The boundary after the record runs up to the separator that opens the next one.
        if (!cursor.SkipToNextSeparator())
            break;
    }
    return result;
}

} // namespace tzm

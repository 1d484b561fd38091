/*
 * Compares successive looks at the snipe list, turns the changes into events, and words those
 * events for notices and summaries. NextSnipeEvents takes the memory left by earlier looks and
 * returns a new one beside the events; the caller must hand that memory to the next call, or
 * events are missed or repeated. Events carry copies of the row's texts, so NoticeOf and the text
 * functions need neither the row nor the clock. Nothing is kept here between calls.
 */
#include "snipes/SnipeEvents.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "snipes/OutbidReading.h"
#include "snipes/TimeLeft.h"

namespace tzm
{
namespace
{

constexpr std::string_view kScheduled = "SCHEDULED";
constexpr std::string_view kNoMirrorRecord = "N/A";
// The summary names this many outbid snipes; the rest are counted.
constexpr std::size_t kSummaryTitles = 5;
// Beyond this many remembered snipes, those missing from the current look are forgotten.
constexpr std::size_t kMemoryLimit = 2 * kMaxSnipeRows;
// Amounts from this size on are written as they came (cents would not fit exactly).
constexpr double kLargestAmount = 1e15;

// The time left is worded at the time of the look, so a notice built later still tells the figures
// of that moment.
SnipeEvent EventOf(SnipeEventKind kind, const SnipeRow& row, std::int64_t serviceNow)
{
    SnipeEvent event;
    event.kind = kind;
    event.itemId = row.itemId;
    event.title = row.title;
    event.highBid = row.highBid;
    event.maxBid = row.maxBid;
    event.endTime = row.endTime;
    event.timeToEnd = FormatTimeLeft(row.endTime, serviceNow);
    event.status = kind == SnipeEventKind::MirrorFinished ? row.statusMirror : row.statusMain;
    return event;
}

// A sign, an exponent or a unit fails the test, so FormatAmountText shows "12 EUR" as it came
// instead of losing the unit.
bool IsPlainAmount(std::string_view text)
{
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.' && c != ',')
            return false;
    }
    return digit;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// "ENDED" stands in for a status the service left empty.
std::string StatusText(const std::string& status)
{
    return status.empty() ? std::string("ENDED") : status;
}

std::string WithoutCommas(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return text;
}

std::string Figures(const SnipeEvent& event)
{
    return "high bid " + FormatAmountText(event.highBid) + ", your maximum " +
           FormatAmountText(event.maxBid);
}

} // namespace

// The end second itself still counts: with an end time of 1000 a snipe is active at 1000 and no
// longer at 1001.
bool IsActiveSnipe(const SnipeRow& row, std::int64_t serviceNow)
{
    return row.statusMain == kScheduled && row.endTime >= serviceNow;
}

SnipeWatchStep NextSnipeEvents(const SnipeWatch& previous, const SnipeLook& current)
{
    SnipeWatchStep step;
    // Starting from a copy keeps the snipes missing from this look in memory.
    step.next = previous;
    const bool first = !previous.started;
    step.next.started = true;
    const std::int64_t now = current.serviceNow;

    SnipeEvent summary;
    summary.kind = SnipeEventKind::StartSummary;
    std::unordered_set<std::string_view> seen;
    seen.reserve(current.rows.size());

    for (const SnipeRow& row : current.rows) {
        // The insert fails for an id already seen, so a later duplicate row can neither overwrite
        // the memory of the first nor report twice. The set's views point into current.rows, which
        // outlives it.
        if (row.itemId.empty() || !seen.insert(row.itemId).second)
            continue;
        const bool active = IsActiveSnipe(row, now);
        const bool outbid = active && IsOutbid(row.highBid, row.maxBid);
        const std::int64_t left = static_cast<std::int64_t>(row.endTime) - now;

        const auto found = step.next.snipes.find(row.itemId);
        // At first sight there is nothing to compare with, so statuses and time left are just
        // stored: a snipe already finished, or already within its last 600 seconds, gives no
        // finishing or ending-soon event.
        if (first || found == step.next.snipes.end()) {
            SnipeWatch::Memory& memory = step.next.snipes[row.itemId];
            memory = SnipeWatch::Memory{};
            memory.maxBid = row.maxBid;
            memory.outbidKnown = outbid;
            memory.secondsLeft = left;
            memory.statusMain = row.statusMain;
            memory.statusMirror = row.statusMirror;
            if (outbid && first) {
                // Each outbid snipe is counted but the titles stop at five, so seven give five
                // titles and EventBodyText adds "and 2 more".
                ++summary.count;
                if (summary.titles.size() < kSummaryTitles)
                    summary.titles.push_back(row.title.empty() ? "Item " + row.itemId : row.title);
            } else if (outbid) {
                step.events.push_back(EventOf(SnipeEventKind::Outbid, row, now));
            }
            continue;
        }

        SnipeWatch::Memory& memory = found->second;
        // An edited maximum bid arms the outbid event again but not the ending-soon one, which
        // stays spent for this snipe.
        if (memory.maxBid != row.maxBid) {
            memory.maxBid = row.maxBid;
            memory.outbidKnown = false;
        }
        // True at the look that passes the limit: 605 seconds left before and 595 now is a
        // crossing, 595 and then 590 is not. A snipe not outbid at that look passes quietly, and
        // being outbid later gives a plain Outbid event.
        const bool crossed = memory.secondsLeft > kEndingSoonSeconds && left <= kEndingSoonSeconds;
        if (outbid && crossed && !memory.endingSoonKnown) {
            // Newly outbid as it crosses: one event says both.
            step.events.push_back(EventOf(SnipeEventKind::EndingSoonOutbid, row, now));
            memory.endingSoonKnown = true;
            // Without this the next look would report the same state again as a plain Outbid
            // event.
            memory.outbidKnown = true;
        } else if (outbid && !memory.outbidKnown) {
            step.events.push_back(EventOf(SnipeEventKind::Outbid, row, now));
            memory.outbidKnown = true;
        }
        // A change between two other statuses is silent. The remembered status is overwritten
        // further down, because this test needs the earlier value.
        if (memory.statusMain == kScheduled && row.statusMain != kScheduled) {
            SnipeEvent event = EventOf(SnipeEventKind::Finished, row, now);
            event.status = StatusText(event.status);
            step.events.push_back(std::move(event));
        }
        // A missing mirror record is no outcome: the last one read is kept.
        if (row.statusMirror != kNoMirrorRecord) {
            // With "SCHEDULED", then "N/A", then a result, the event comes at the third look,
            // because the gap left the memory at "SCHEDULED".
            if (memory.statusMirror == kScheduled && row.statusMirror != kScheduled) {
                SnipeEvent event = EventOf(SnipeEventKind::MirrorFinished, row, now);
                event.status = StatusText(event.status);
                step.events.push_back(std::move(event));
            }
            memory.statusMirror = row.statusMirror;
        }
        memory.statusMain = row.statusMain;
        memory.secondsLeft = left;
    }

    // The limit is 8190 snipes. Those in this look are spared, so their events are not repeated; a
    // forgotten snipe that comes back is treated as new.
    if (step.next.snipes.size() > kMemoryLimit) {
        for (auto it = step.next.snipes.begin(); it != step.next.snipes.end();) {
            if (seen.count(it->first) == 0)
                it = step.next.snipes.erase(it);
            else
                ++it;
        }
    }
    // The count rises only on the first look, which adds no other events, so the summary then
    // stands alone.
    if (summary.count > 0)
        step.events.insert(step.events.begin(), std::move(summary));
    return step;
}

std::string FormatAmountText(std::string_view text)
{
    const std::string_view plain = Trimmed(text);
    if (!IsPlainAmount(plain))
        return std::string(text);
    const double value = ReadAmount(plain);
    if (!std::isfinite(value) || value >= kLargestAmount)
        return std::string(text);
    // The limit above keeps value * 100 below about 1e17, within long long. "1.234,56" reads as
    // 1234.56, becomes 123456 cents and is written "1,234.56".
    const long long cents = std::llround(value * 100);
    const std::string whole = std::to_string(cents / 100);
    std::string out;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A comma goes before a digit when a multiple of three digits is left from it on: in
        // "1234567" at i = 1 and i = 4.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += ',';
        out += whole[i];
    }
    // IsPlainAmount admits no sign, so the remainder is never negative and both digits come out
    // between 0 and 9; 5 cents gives ".05".
    const long long fraction = cents % 100;
    out += '.';
    out += static_cast<char>('0' + fraction / 10);
    out += static_cast<char>('0' + fraction % 10);
    return out;
}

std::string TimeLeftPhrase(std::int64_t endTime, std::int64_t serviceNow)
{
    return WithoutCommas(FormatTimeLeft(endTime, serviceNow));
}

std::string OutbidCountText(int count)
{
    return std::to_string(count) + (count == 1 ? " snipe outbid" : " snipes outbid");
}

std::string EventSummaryText(const SnipeEvent& event)
{
    if (event.kind == SnipeEventKind::StartSummary)
        return OutbidCountText(event.count);
    return event.title.empty() ? "Item " + event.itemId : event.title;
}

std::string EventBodyText(const SnipeEvent& event)
{
    switch (event.kind) {
    case SnipeEventKind::StartSummary: {
        std::string body;
        for (const std::string& title : event.titles) {
            if (!body.empty())
                body += '\n';
            body += title;
        }
        const std::size_t named = event.titles.size();
        if (static_cast<std::size_t>(event.count) > named)
            body +=
                "\nand " + std::to_string(static_cast<std::size_t>(event.count) - named) + " more";
        return body;
    }
    case SnipeEventKind::Outbid:
        return "High bid " + FormatAmountText(event.highBid) + " over your " +
               FormatAmountText(event.maxBid) + ", ends in " + WithoutCommas(event.timeToEnd);
    case SnipeEventKind::EndingSoonOutbid:
        return "Ending soon and outbid: high bid " + FormatAmountText(event.highBid) +
               " over your " + FormatAmountText(event.maxBid) + ", ends in " +
               WithoutCommas(event.timeToEnd);
    case SnipeEventKind::Finished:
        return "Finished: " + event.status + " (" + Figures(event) + ")";
    case SnipeEventKind::MirrorFinished:
        return "Finished on the mirror: " + event.status + " (" + Figures(event) + ")";
    }
    return {};
}

EventNotice NoticeOf(const SnipeEvent& event)
{
    EventNotice notice;
    notice.summary = EventSummaryText(event);
    notice.body = EventBodyText(event);
    // Item 123 gives the key "123", or "123:mirror" for the mirror's outcome.
    notice.key = event.itemId;
    if (event.kind == SnipeEventKind::StartSummary)
        notice.key = std::string(kSummaryNoticeKey);
    else if (event.kind == SnipeEventKind::MirrorFinished)
        notice.key += kMirrorNoticeSuffix;
    notice.actions.emplace_back(kNoticeShowAction, "Show");
    const bool outbid =
        event.kind == SnipeEventKind::Outbid || event.kind == SnipeEventKind::EndingSoonOutbid;
    if (outbid)
        notice.actions.emplace_back(kNoticeEditAction, "Edit snipe");
    if (event.kind == SnipeEventKind::EndingSoonOutbid)
        notice.urgency = EventNotice::Urgency::Critical;
    return notice;
}

std::string_view EventName(SnipeEventKind kind)
{
    switch (kind) {
    case SnipeEventKind::StartSummary:
        return "summary";
    case SnipeEventKind::Outbid:
        return "outbid";
    case SnipeEventKind::EndingSoonOutbid:
        return "ending-soon";
    case SnipeEventKind::Finished:
        return "finished";
    case SnipeEventKind::MirrorFinished:
        return "mirror-finished";
    }
    return {};
}

// Each row with an id counts towards the first figure, ended ones included, while the outbid count
// and the next end look at active snipes alone.
std::string SnipeListSummary(const std::vector<SnipeRow>& rows, std::int64_t serviceNow)
{
    int snipes = 0;
    int outbid = 0;
    std::optional<std::int64_t> nextEnd;
    for (const SnipeRow& row : rows) {
        if (row.itemId.empty())
            continue;
        ++snipes;
        if (!IsActiveSnipe(row, serviceNow))
            continue;
        if (IsOutbid(row.highBid, row.maxBid))
            ++outbid;
        if (!nextEnd || row.endTime < *nextEnd)
            nextEnd = row.endTime;
    }
    // \xB7 is the Latin-1 middle dot, one byte; the space after it also ends the hex escape, which
    // would otherwise take in following hex digits.
    std::string text = std::to_string(snipes) + (snipes == 1 ? " snipe" : " snipes") + " \xB7 " +
                       std::to_string(outbid) + " outbid";
    if (nextEnd)
        text += " \xB7 next ends in " + TimeLeftPhrase(*nextEnd, serviceNow);
    return text;
}

} // namespace tzm

#include "prices/PriceExtractor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string.h> // memmem
#include <utility>

namespace tzm
{
namespace
{

constexpr std::array<std::string_view, 7> kPriceLabels = {" bid:",       "Sold For:",
                                                          "Sold for:",   "Aktuelles Gebot:",
                                                          "Startpreis:", "Erfolgreiches Gebot:",
                                                          "Verkauft f"};

struct StartMarker {
    std::string_view text;
    std::size_t skip;
};

constexpr std::array<StartMarker, 6> kPriceStartMarkers = {{
    {"itemprop=\"price\"", 16},
    {"content=\"GBP\"", 13},
    {"content=\"AUD\"", 13},
    {"content=\"EUR\"", 13},
    {"content=\"CAD\"", 13},
    {"content=\"CHF\"", 13},
}};

enum class CurrencyResult {
    FirstOccurrence, // first occurrence of `result` in the page at or after the region start
    ScanPosition,
    WalkBackToTag,
};

struct CurrencyMarker {
    std::string_view tested;
    CurrencyResult kind;
    std::string_view result;
};

constexpr std::array<CurrencyMarker, 18> kCurrencyMarkers = {{
    {"EUR", CurrencyResult::FirstOccurrence, "EUR"},
    {"AUD", CurrencyResult::FirstOccurrence, "AUD"},
    {"AU $", CurrencyResult::FirstOccurrence, "AU $"},
    {"AU</", CurrencyResult::FirstOccurrence, "AU</font> $"},
    {"US $", CurrencyResult::FirstOccurrence, "US $"},
    {"US</", CurrencyResult::FirstOccurrence, "US</font> $"},
    {"GBP", CurrencyResult::FirstOccurrence, "GBP"},
    {"C $", CurrencyResult::FirstOccurrence, "C $"},
    {"C</f", CurrencyResult::FirstOccurrence, "C</font>"},
    {"CHF", CurrencyResult::FirstOccurrence, "CHF"},
    {"163;", CurrencyResult::FirstOccurrence, "163;"},
    {"\xC2\xA3", CurrencyResult::ScanPosition, {}},
    {"MYR", CurrencyResult::FirstOccurrence, "MYR"},
    {"PHP", CurrencyResult::FirstOccurrence, "PHP"},
    {"PLN<", CurrencyResult::WalkBackToTag, {}},
    {"S$ ", CurrencyResult::FirstOccurrence, "S$ "},
    {"SGD", CurrencyResult::FirstOccurrence, "SGD"},
    {"INR ", CurrencyResult::FirstOccurrence, "INR "},
}};

constexpr std::string_view kFallbackText = "DetailsCurrentBidValue";
constexpr std::size_t kWindowSize = 1024;
constexpr std::size_t kScanLimit = 512;

// Lets the scan skip, with one lookup, the many positions where no currency test can match.
constexpr std::array<bool, 256> MakeFirstBytes()
{
    std::array<bool, 256> first{};
    for (const auto& marker : kCurrencyMarkers)
        first[static_cast<unsigned char>(marker.tested[0])] = true;
    return first;
}
constexpr std::array<bool, 256> kCurrencyFirstBytes = MakeFirstBytes();

// Everything from the first zero byte on is not part of the page.
std::string_view CutAtZero(std::string_view page)
{
    return page.substr(0, page.find('\0'));
}

// Whole-page searches go through glibc's memmem: string_view::find restarts at every occurrence
// of the needle's first byte, and " bid:" starts with a space, of which HTML has plenty.
std::size_t Find(std::string_view text, std::string_view needle, std::size_t from = 0)
{
    if (from > text.size())
        return std::string_view::npos;
    const void* hit =
        ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    if (hit == nullptr)
        return std::string_view::npos;
    return static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

bool Contains(std::string_view text, std::string_view needle)
{
    return Find(text, needle) != std::string_view::npos;
}

std::optional<std::size_t> FoundAt(std::size_t pos)
{
    if (pos == std::string_view::npos)
        return std::nullopt;
    return pos;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// `page` is already cut at its first zero byte.
std::optional<std::size_t> FindPosition(std::string_view page, std::size_t labelPosition)
{
    if (labelPosition > page.size())
        return std::nullopt;
    const std::string_view window = page.substr(labelPosition, kWindowSize);
    const std::size_t windowEnd = labelPosition + window.size();

    std::size_t regionStart = labelPosition;
    for (const auto& marker : kPriceStartMarkers) {
        const std::size_t at = window.find(marker.text);
        if (at != std::string_view::npos) {
            regionStart = labelPosition + at + marker.skip;
            break;
        }
    }

    const std::size_t scanEnd =
        regionStart >= windowEnd ? regionStart : std::min(windowEnd, regionStart + kScanLimit);
    for (std::size_t pos = regionStart; pos < scanEnd; ++pos) {
        if (!kCurrencyFirstBytes[static_cast<unsigned char>(page[pos])])
            continue;
        // The tests see only the window's text, never what follows it.
        const std::string_view here = page.substr(pos, windowEnd - pos);
        for (const auto& marker : kCurrencyMarkers) {
            if (here.compare(0, marker.tested.size(), marker.tested) != 0)
                continue;
            switch (marker.kind) {
            case CurrencyResult::FirstOccurrence:
                // For "AU</", "US</" and "C</f" this may lie further on, or nowhere; the scan
                // does not go on in either case.
                return FoundAt(Find(page, marker.result, regionStart));
            case CurrencyResult::ScanPosition:
                return pos;
            case CurrencyResult::WalkBackToTag: {
                std::size_t at = pos;
                while (page[at] != '>' && at > regionStart)
                    --at;
                return at + 1;
            }
            }
        }
    }
    return FoundAt(Find(page, kFallbackText, regionStart));
}

// The labels are looked for in one pass over the page rather than one search each: a page that
// holds only the last label would otherwise be read seven times. Sixteen positions at a time are
// screened by each label's first, middle and last byte (markup is full of spaces, colons and
// capitals, so two bytes let too many through); the few that pass are compared in full.
using Block = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kBlockSize = sizeof(Block);

Block LoadBlock(const char* at)
{
    Block block;
    std::memcpy(&block, at, sizeof block);
    return block;
}

Block Splat(char c)
{
    Block block;
    for (std::size_t i = 0; i < kBlockSize; ++i)
        block[i] = static_cast<unsigned char>(c);
    return block;
}

bool AnySet(Block block)
{
    std::uint64_t halves[2];
    std::memcpy(halves, &block, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

constexpr std::size_t LongestLabel()
{
    std::size_t longest = 0;
    for (const auto label : kPriceLabels)
        longest = std::max(longest, label.size());
    return longest;
}

template <std::size_t K>
Block ScreenLabel(const char* at, Block here, const Block* first, const Block* middle,
                  const Block* last)
{
    constexpr std::size_t size = kPriceLabels[K].size();
    return reinterpret_cast<Block>(here == first[K]) &
           reinterpret_cast<Block>(LoadBlock(at + size / 2) == middle[K]) &
           reinterpret_cast<Block>(LoadBlock(at + size - 1) == last[K]);
}

template <std::size_t... K>
Block ScreenBlock(const char* at, const Block* first, const Block* middle, const Block* last,
                  std::index_sequence<K...>)
{
    const Block here = LoadBlock(at);
    return (ScreenLabel<K>(at, here, first, middle, last) | ...);
}

class LabelSearch
{
public:
    explicit LabelSearch(std::string_view page) : m_page(page)
    {
        for (std::size_t k = 0; k < kPriceLabels.size(); ++k) {
            m_first[k] = Splat(kPriceLabels[k].front());
            m_middle[k] = Splat(kPriceLabels[k][kPriceLabels[k].size() / 2]);
            m_last[k] = Splat(kPriceLabels[k].back());
        }
    }

    std::optional<std::size_t> Run()
    {
        constexpr std::size_t kStride = 4 * kBlockSize;
        std::size_t at = 0;
        // A stretch may be screened only while every label's last byte still lies in the page.
        for (; at + kStride + LongestLabel() - 1 <= m_page.size() && m_best != 0; at += kStride) {
            const Block b0 = Screen(at);
            const Block b1 = Screen(at + kBlockSize);
            const Block b2 = Screen(at + 2 * kBlockSize);
            const Block b3 = Screen(at + 3 * kBlockSize);
            if (!AnySet(b0 | b1 | b2 | b3))
                continue;
            TryCandidates(b0, at);
            TryCandidates(b1, at + kBlockSize);
            TryCandidates(b2, at + 2 * kBlockSize);
            TryCandidates(b3, at + 3 * kBlockSize);
        }
        for (; at < m_page.size() && m_best != 0; ++at)
            Try(at);
        if (m_best == kPriceLabels.size())
            return std::nullopt;
        return m_bestPosition;
    }

private:
    Block Screen(std::size_t at) const
    {
        return ScreenBlock(m_page.data() + at, m_first.data(), m_middle.data(), m_last.data(),
                           std::make_index_sequence<kPriceLabels.size()>{});
    }

    void TryCandidates(Block candidates, std::size_t at)
    {
        if (!AnySet(candidates))
            return;
        for (std::size_t i = 0; i < kBlockSize; ++i) {
            if (candidates[i] != 0)
                Try(at + i);
        }
    }

    // Only labels earlier in the list than the best one so far can still change the answer, and
    // each of them is seen here first at its first occurrence.
    void Try(std::size_t at)
    {
        const std::string_view rest = m_page.substr(at);
        for (std::size_t k = 0; k < m_best; ++k) {
            if (rest.compare(0, kPriceLabels[k].size(), kPriceLabels[k]) == 0) {
                m_best = k;
                m_bestPosition = at;
                return;
            }
        }
    }

    std::string_view m_page;
    std::array<Block, kPriceLabels.size()> m_first{};
    std::array<Block, kPriceLabels.size()> m_middle{};
    std::array<Block, kPriceLabels.size()> m_last{};
    std::size_t m_best = kPriceLabels.size();
    std::size_t m_bestPosition = 0;
};

// The first label of the list that occurs anywhere, at its first occurrence. `page` is already
// cut at its first zero byte.
std::optional<std::size_t> FindLabel(std::string_view page)
{
    return LabelSearch(page).Run();
}

} // namespace

bool UsPageUnavailable(std::string_view page)
{
    page = CutAtZero(page);
    if (Contains(page, "This item is not available for purchase on eBay United States"))
        return true;
    return Contains(page, "This listing") && Contains(page, "has been removed");
}

std::optional<std::size_t> FindPriceLabel(std::string_view page)
{
    return FindLabel(CutAtZero(page));
}

std::optional<std::size_t> FindPricePosition(std::string_view page, std::size_t labelPosition)
{
    return FindPosition(CutAtZero(page), labelPosition);
}

PriceResult ExtractPrice(std::string_view page)
{
    page = CutAtZero(page);

    PriceResult result;
    const std::optional<std::size_t> labelPosition = FindLabel(page);
    if (!labelPosition)
        return result;

    const std::optional<std::size_t> position = FindPosition(page, *labelPosition);
    if (!position) {
        result.outcome = PriceOutcome::PositionNotFound;
        return result;
    }

    // No digit up to the page's end still counts as found, with an empty price: the page did
    // show where the price stands, and an empty High Bid makes the next pass due at once.
    std::size_t begin = *position;
    while (begin < page.size() && !IsDigit(page[begin]))
        ++begin;
    if (page.compare(begin, 4, "163;") == 0)
        begin += 4;
    // One character past the bound is enough to know that the price was cut.
    const std::size_t limit = std::min(page.size(), begin + kMaxPriceTextLength + 1);
    std::size_t end = begin;
    while (end < limit && (IsDigit(page[end]) || page[end] == '.' || page[end] == ','))
        ++end;
    result.outcome = PriceOutcome::PriceFound;
    result.cut = end - begin > kMaxPriceTextLength;
    result.price = std::string(page.substr(begin, std::min(end - begin, kMaxPriceTextLength)));
    return result;
}

} // namespace tzm

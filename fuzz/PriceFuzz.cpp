// Item pages: ExtractPrice, UsPageUnavailable and FindPricePosition over any page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "prices/PriceExtractor.h"

namespace
{

using namespace tzm;

bool IsPriceCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == ',';
}

// Label by label, in their order: what the one-pass search must agree with.
std::optional<std::size_t> ReferenceLabel(std::string_view page)
{
    for (const std::string_view label : {" bid:", "Sold For:", "Sold for:", "Aktuelles Gebot:",
                                         "Startpreis:", "Erfolgreiches Gebot:", "Verkauft f"}) {
        const std::size_t at = page.find(label);
        if (at != std::string_view::npos)
            return at;
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view page = fuzz::AsText(data, size);
    // The readers stop at the first zero byte; a copy that ends there lets ASan catch a read of
    // what follows it.
    const fuzz::ExactCopy cut(page.substr(0, page.find('\0')));

    FUZZ_CHECK(FindPriceLabel(cut.view()) == ReferenceLabel(cut.view()));
    FUZZ_CHECK(FindPriceLabel(page) == FindPriceLabel(cut.view()));

    const PriceResult result = ExtractPrice(page);
    if (result.outcome != PriceOutcome::PriceFound)
        FUZZ_CHECK(result.price.empty());
    for (char c : result.price)
        FUZZ_CHECK(IsPriceCharacter(c));
    FUZZ_CHECK(result.price.size() <= kMaxPriceTextLength);
    FUZZ_CHECK(!result.cut || result.price.size() == kMaxPriceTextLength);
    FUZZ_CHECK(cut.view().find(result.price) != std::string_view::npos);

    const PriceResult again = ExtractPrice(cut.view());
    FUZZ_CHECK(again.outcome == result.outcome && again.price == result.price &&
               again.cut == result.cut);
    FUZZ_CHECK(UsPageUnavailable(page) == UsPageUnavailable(cut.view()));

    // Any label position, the page's end and beyond included.
    const std::size_t n = cut.view().size();
    for (const std::size_t label :
         {std::size_t{0}, n / 3, n / 2, n > 0 ? n - 1 : 0, n, n + 1, cut.view().find(':')}) {
        const std::optional<std::size_t> position = FindPricePosition(cut.view(), label);
        if (position)
            FUZZ_CHECK(*position < n);
        if (label >= n)
            FUZZ_CHECK(!position);
        FUZZ_CHECK(position == FindPricePosition(page, label));
    }
    return 0;
}

// The item field's reading of any typed or pasted text (ItemNumberFromText).

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "service/FormEncoding.h"
#include "snipes/ItemLink.h"

namespace
{

bool AllDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool StartsWithWebScheme(std::string_view text)
{
    std::string head(text.substr(0, 8));
    for (char& c : head) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tzm;
    const fuzz::ExactCopy copy(fuzz::AsText(data, size));
    const std::string_view text = copy.view();
    const ItemNumberReading reading = ItemNumberFromText(text);

    // A number or a reason, never both; a reason stays short whatever was pasted.
    FUZZ_CHECK(reading.number.has_value() == reading.problem.empty());
    FUZZ_CHECK(reading.problem.size() <= 300);
    const std::string_view trimmed = Trimmed(text);
    if (AllDigits(trimmed) && trimmed.size() <= kLongestItemNumber)
        FUZZ_CHECK(reading.number && *reading.number == trimmed);
    if (!reading.number)
        return 0;

    // Only digits go on to the request, and they come from the text.
    const std::string& number = *reading.number;
    FUZZ_CHECK(AllDigits(number) && number.size() <= kLongestItemNumber);
    FUZZ_CHECK(FormDecode(text).find(number) != std::string::npos);
    // Anything but a bare number is an http or https link.
    if (!AllDigits(trimmed))
        FUZZ_CHECK(StartsWithWebScheme(trimmed));
    // The number read again is itself, and blanks around the text change nothing.
    FUZZ_CHECK(ItemNumberFromText(number).number == reading.number);
    FUZZ_CHECK(ItemNumberFromText(" \t" + std::string(text) + "\r\n").number == reading.number);
    return 0;
}

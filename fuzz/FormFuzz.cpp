// Form encoding: FormDecode of any text, and FormDecode(FormEncode(x)) == x for any bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "service/FormEncoding.h"

namespace
{

bool IsFormCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '.' || c == '_' || c == '+' || c == '%';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tzm;
    const std::string_view text = fuzz::AsText(data, size);

    // As text: each byte to one or three characters of the form alphabet, and back.
    const std::string encoded = FormEncode(text);
    FUZZ_CHECK(encoded.size() >= text.size() && encoded.size() <= 3 * text.size());
    for (char c : encoded)
        FUZZ_CHECK(IsFormCharacter(c));
    FUZZ_CHECK(FormDecode(encoded) == text);

    // As an encoded value (what an edited credentials file or a query may hold): decoding never
    // grows it, and once decoded the value is stable under encode and decode.
    const std::string decoded = FormDecode(text);
    FUZZ_CHECK(decoded.size() <= text.size());
    const std::string reencoded = FormEncode(decoded);
    FUZZ_CHECK(FormDecode(reencoded) == decoded);
    FUZZ_CHECK(FormEncode(FormDecode(reencoded)) == reencoded);
    // Text free of "%" and "+" decodes to itself.
    if (text.find_first_of("%+") == std::string_view::npos)
        FUZZ_CHECK(decoded == text);
    return 0;
}

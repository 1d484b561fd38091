// The settings answer: ParseSettingsAnswer, then what the client does with the fields (host check,
// offset choice, the browser address built on the host).

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "prices/PricePages.h"
#include "service/RequestFrame.h"
#include "service/SettingsAnswer.h"

namespace
{

using namespace tzm;

bool IsHostCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '.' || c == ':';
}

void CheckHost(std::string_view host)
{
    if (!IsValidHostName(host))
        return;
    FUZZ_CHECK(!host.empty() && host.size() <= 253 + 6);
    for (char c : host)
        FUZZ_CHECK(IsHostCharacter(c));
    FUZZ_CHECK(host.find("..") == std::string_view::npos);
    FUZZ_CHECK(host.front() != '.' && host.front() != ':');
    // The host ends where the path begins: nothing it holds can reach further.
    const std::string url = BrowserItemUrl(host, "1");
    FUZZ_CHECK(url.compare(0, 7 + host.size() + 1, "http://" + std::string(host) + "/") == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view answer = fuzz::AsText(data, size);
    const SettingsParseResult result = ParseSettingsAnswer(answer);
    const UserSettings& s = result.settings;

    if (!HasMarker(answer, kSettingsMarker))
        FUZZ_CHECK(result.status == SettingsParseStatus::MissingMarker);
    if (result.status != SettingsParseStatus::Ok) {
        // Nothing is taken from an answer that is refused.
        FUZZ_CHECK(s.auctionHost.empty() && s.defaultOffsetMain.empty() &&
                   s.defaultOffsetMirror.empty() && !s.commentsEnabled && !s.mirrorEnabled);
        CheckHost(answer.substr(0, 300));
        return 0;
    }

    for (const std::string* field :
         {&s.auctionHost, &s.defaultOffsetMain, &s.defaultOffsetMirror}) {
        FUZZ_CHECK(field->size() <= kSettingsFieldLimit);
        FUZZ_CHECK(field->find(' ') == std::string::npos);
    }
    // The first three fields stand from the fourth byte on, each ended by a space.
    const std::string head =
        s.auctionHost + ' ' + s.defaultOffsetMain + ' ' + s.defaultOffsetMirror + ' ';
    FUZZ_CHECK(answer.substr(kSettingsMarker.size(), head.size()) == head);
    const std::string_view rest = answer.substr(kSettingsMarker.size() + head.size());
    const std::size_t end4 = rest.find(' ');
    FUZZ_CHECK(end4 != std::string_view::npos && end4 <= kSettingsFieldLimit);
    const std::size_t end5 = rest.find(' ', end4 + 1);
    FUZZ_CHECK(end5 != std::string_view::npos && end5 - end4 - 1 <= kSettingsFieldLimit);
    FUZZ_CHECK(s.commentsEnabled == (rest.substr(0, end4) == "t"));
    FUZZ_CHECK(s.mirrorEnabled == (rest.substr(end4 + 1, end5 - end4 - 1) == "1"));

    for (const std::string* offset : {&s.defaultOffsetMain, &s.defaultOffsetMirror}) {
        const int index = OffsetChoiceIndex(*offset);
        FUZZ_CHECK(index >= 0 && index < static_cast<int>(kOffsetChoices.size()));
        FUZZ_CHECK(kOffsetChoices[index] == *offset || index == 1);
    }
    CheckHost(s.auctionHost);
    return 0;
}

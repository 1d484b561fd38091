/*
 * Reads the service's settings answer into a UserSettings through views into the answer, copying
 * them out only after all five fields are found, so that a broken answer leaves the settings at
 * their defaults.
 */
#include "service/SettingsAnswer.h"

namespace tzm
{
namespace
{

constexpr std::size_t kSettingsFieldCount = 5;

} // namespace

SettingsParseResult ParseSettingsAnswer(std::string_view answer)
{
    SettingsParseResult result;
    if (!HasMarker(answer, kSettingsMarker)) {
        result.status = SettingsParseStatus::MissingMarker;
        return result;
    }
    result.status = SettingsParseStatus::Malformed;
    // The fields start at the fourth byte wherever the marker was found.
    if (answer.size() < kSettingsMarker.size())
        return result;

    std::array<std::string_view, kSettingsFieldCount> fields;
    std::size_t position = kSettingsMarker.size();
    for (auto& field : fields) {
        // The fifth field needs its closing space too: "OK h 6 8 t 1" without one ends as
        // Malformed, while two spaces in a row give an empty field that passes.
        const std::size_t end = answer.find(' ', position);
        if (end == std::string_view::npos || end - position > kSettingsFieldLimit)
            return result;
        field = answer.substr(position, end - position);
        position = end + 1;
    }

    result.settings.auctionHost = std::string(fields[0]);
    result.settings.defaultOffsetMain = std::string(fields[1]);
    result.settings.defaultOffsetMirror = std::string(fields[2]);
    // Any text but exactly "t" here, or "1" for the mirror, switches the option off.
    result.settings.commentsEnabled = fields[3] == "t";
    result.settings.mirrorEnabled = fields[4] == "1";
    result.status = SettingsParseStatus::Ok;
    return result;
}

int OffsetChoiceIndex(std::string_view offset)
{
    for (std::size_t i = 0; i < kOffsetChoices.size(); ++i) {
        if (kOffsetChoices[i] == offset)
            return static_cast<int>(i);
    }
    return 1;
}

std::string SettingsQuery(const Credentials& credentials)
{
    return AuthenticatedQuery(credentials, "&getsettings=1", false);
}

} // namespace tzm

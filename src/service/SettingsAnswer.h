#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/HostName.h"
#include "service/RequestFrame.h"

namespace tzm
{

// The six bid offsets a server can place a bid at, in seconds before the end.
inline constexpr std::array<std::string_view, 6> kOffsetChoices = {"3", "6", "8", "10", "12", "15"};
inline constexpr std::string_view kSettingsMarker = "OK ";
inline constexpr std::size_t kSettingsFieldLimit = 127;

struct UserSettings {
    std::string auctionHost;
    std::string defaultOffsetMain;
    std::string defaultOffsetMirror;
    bool commentsEnabled = false;
    bool mirrorEnabled = false;
};

enum class SettingsParseStatus { Ok, MissingMarker, Malformed };

struct SettingsParseResult {
    SettingsParseStatus status = SettingsParseStatus::MissingMarker;
    UserSettings settings; // valid only with Ok
};

// Judges and reads the answer to the settings request: "OK " anywhere means success; the five
// space-separated fields are read from the fourth byte on, field 5 ending at a space. An answer
// lacking a separator, or with a field over 127 bytes, is Malformed (nothing is taken from it).
SettingsParseResult ParseSettingsAnswer(std::string_view answer);

// Position of an offset text in kOffsetChoices; any other text selects entry 1 ("6").
int OffsetChoiceIndex(std::string_view offset);

// "username=" U "&password=" P "&getsettings=1&notags=1" (no application key).
std::string SettingsQuery(const Credentials& credentials);

} // namespace tzm

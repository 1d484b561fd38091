#pragma once

#include <string>
#include <string_view>

#include "service/ServiceSession.h"
#include "service/SettingsAnswer.h"

namespace tzm
{

inline constexpr std::string_view kGettingSettingsText = "Getting user settings from Tovak...";
inline constexpr std::string_view kGotSettingsText = "Got user settings.";
// An answer without "OK ": the status text, then two messages, the second being the answer.
inline constexpr std::string_view kSettingsRefusedStatus =
    "Could not fetch user country, using default.";
inline constexpr std::string_view kSettingsRefusedMessage =
    "Could not get user country, using default";
// The marker is there but the fields cannot be read.
inline constexpr std::string_view kSettingsMalformedMessage =
    "Could not get user settings: error code 833";

struct SettingsFetch : ServiceAnswer {
    SettingsParseResult parsed; // when delivered
};

// The settings request of the frame ("Connecting to Tovak...", "Getting user settings from
// Tovak...", the GET, the close, the empty text), and its answer read. Shows nothing.
// `stillWanted` false once the session is free: nothing is sent (a newer login took over).
SettingsFetch FetchSettings(ServiceSession& session, const Credentials& credentials,
                            const StatusSink& status,
                            const std::function<bool()>& stillWanted = {});

// The auction host the program starts with: the US item-page host (with its port unless 80).
std::string StartAuctionHost(const Endpoints& endpoints);

// The auction host after an answer: the service's host when it is a plain host name (anything
// else would let the service steer the item-page addresses), otherwise the previous one.
std::string AcceptedAuctionHost(const UserSettings& settings, const std::string& previous);

} // namespace tzm

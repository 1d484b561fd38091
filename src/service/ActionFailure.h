#pragma once

#include <string>
#include <string_view>

namespace tzm
{

// The actions a user starts that talk to the service. When one of them cannot reach the
// service, the user is told in a box; background work (the timed price pass, the refreshes
// that follow an action) says so only in the status bar and the activity log.
enum class UserAction { Add, Edit, Delete, Purge, ImportWatchlist, ImportTovakList, Login, Upload };

// Why a request brought no answer.
struct TransportFailure {
    std::string cause;        // what failed, as DescribeHttpError says it
    bool requestSent = false; // false: no connection was made, so the service saw nothing
};

// "Could not add item 1234: the connection to Tovak failed (the server took too long to
// answer). Nothing was changed." A request that went out may have been carried out; the text
// then says so instead. Cut to the message buffer like every message.
std::string ActionFailureMessage(UserAction action, std::string_view itemId,
                                 const TransportFailure& failure);

// The one box of a login whose settings request was refused and whose listing was refused with
// the same answer: the credentials were not accepted.
inline constexpr std::string_view kLoginRefusedFormat = "The login was refused, Tovak answered: %s";

// The one box of a settings request refused for another reason: its status text's two messages
// in one box, the answer below the first.
std::string SettingsRefusedMessage(std::string_view refusedMessage, std::string_view answer);

} // namespace tzm

#include "service/SettingsFetch.h"

namespace tzm
{

SettingsFetch FetchSettings(ServiceSession& session, const Credentials& credentials,
                            const StatusSink& status, const std::function<bool()>& stillWanted)
{
    ServiceAnswer call = CallService(session, status, kGettingSettingsText,
                                     SettingsQuery(credentials), "", true, stillWanted);
    SettingsFetch out;
    static_cast<ServiceAnswer&>(out) = std::move(call);
    // The body is already 8-bit text (bytes its charset cannot decode are kept as they are), so
    // the conversion step with its 449 message has nothing left that could fail.
    if (out.delivered)
        out.parsed = ParseSettingsAnswer(out.answer);
    return out;
}

std::string StartAuctionHost(const Endpoints& endpoints)
{
    std::string host = endpoints.auctionUsDefaultHost;
    if (endpoints.auctionPort != 80)
        host += ":" + std::to_string(endpoints.auctionPort);
    return host;
}

std::string AcceptedAuctionHost(const UserSettings& settings, const std::string& previous)
{
    return IsValidHostName(settings.auctionHost) ? settings.auctionHost : previous;
}

} // namespace tzm

/*
 * Builds the query text for the snipe requests. Each function assembles its own parameters and
 * hands them to AuthenticatedQuery with the credentials. Nothing is sent from here and no state is
 * kept, so a query depends on the arguments and on the encoding helpers.
 */
#include "snipes/SnipeQueries.h"

#include "service/FormEncoding.h"
#include "snipes/CommentEncoding.h"

namespace tzm
{

std::string MainListQuery(const Credentials& credentials, bool commentsEnabled)
{
    return AuthenticatedQuery(credentials, "&listsnipesmain=1", true,
                              commentsEnabled ? "&includecomments=1" : "");
}

std::string MirrorListQuery(const Credentials& credentials)
{
    return AuthenticatedQuery(credentials, "&listsnipesmirror=1");
}

std::string AddQuery(const Credentials& credentials, const AddInput& input, bool mirrorEnabled,
                     bool commentsEnabled)
{
    std::string own = "&itemid=";
    own += FormEncode(input.itemId);
    own += "&maxbid=";
    own += FormEncode(input.maxBid);
    own += "&snipegroup=";
    own += std::to_string(input.groupIndex);

    std::string trailing = "&bidoffset=";
    trailing += FormEncode(input.mainOffset);
    trailing += "&bidoffsetmirror=";
    // The mirror parameter goes out even with the mirror disabled, then with the fixed value 6,
    // and input.mirrorOffset is ignored.
    trailing += mirrorEnabled ? FormEncode(input.mirrorOffset) : std::string("6");
    // Without comments the parameter is left out, not sent empty, even when input.comment holds
    // text.
    if (commentsEnabled) {
        trailing += "&comment=";
        trailing += EncodeComment(input.comment);
    }
    return AuthenticatedQuery(credentials, own, true, trailing);
}

std::string DeleteQuery(const Credentials& credentials, std::string_view itemId)
{
    return AuthenticatedQuery(credentials, "&ditemid=" + FormEncode(itemId));
}

std::string PurgeQuery(const Credentials& credentials)
{
    return AuthenticatedQuery(credentials, "&purgecompleted=1");
}

std::string ImportQuery(const Credentials& credentials, bool tovakList)
{
    return AuthenticatedQuery(credentials, tovakList ? "&importtovaklist=1" : "&importwatchlist=1");
}

} // namespace tzm

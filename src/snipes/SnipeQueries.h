#pragma once

#include <string>
#include <string_view>

#include "service/RequestFrame.h"

namespace tzm
{

// The values of the add request as the input row holds them (8-bit text).
struct AddInput {
    std::string itemId;
    std::string maxBid;
    int groupIndex = 0;
    std::string mainOffset;   // text of the selected main offset; empty when none
    std::string mirrorOffset; // text of the selected mirror offset; empty when none
    std::string comment;      // raw 8-bit comment; encoded with EncodeComment
};

// Every value but the credentials and the comment goes through FormEncode, so typed or served
// text can never add a parameter; ordinary ids, amounts and offsets come out unchanged.
std::string MainListQuery(const Credentials& credentials, bool commentsEnabled);
std::string MirrorListQuery(const Credentials& credentials);
std::string AddQuery(const Credentials& credentials, const AddInput& input, bool mirrorEnabled,
                     bool commentsEnabled);
std::string DeleteQuery(const Credentials& credentials, std::string_view itemId);
std::string PurgeQuery(const Credentials& credentials);
// "&importwatchlist=1", or "&importtovaklist=1" for the service's own list.
std::string ImportQuery(const Credentials& credentials, bool tovakList);

} // namespace tzm

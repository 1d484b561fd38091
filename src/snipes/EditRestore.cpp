/*
 * Supplies the decisions and texts for an edit, which is a delete followed by an add. One part
 * decides whether the old snipe must be added back and words the result; the other compares a
 * listed snipe with the values sent, to settle an edit whose answer was lost.
 */
#include "snipes/EditRestore.h"

#include <cstdio>

#include "service/FormEncoding.h"
#include "service/RequestFrame.h"
#include "snipes/AddInputCheck.h"
#include "snipes/CommentEncoding.h"

namespace tzm
{

namespace
{

// The comment as the service keeps it: what EncodeComment sends ("%20", "%2B", never a bare
// "+"), decoded.
std::string StoredComment(std::string_view comment)
{
    return FormDecode(EncodeComment(comment));
}

std::string_view TrimmedRight(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string EditUnknownMessage(std::string_view itemId, std::string_view cause)
{
    // The id goes in as text: only the cause's slot is a format.
    const std::string_view format = kEditUnknownFormat;
    // The format holds two slots: the id replaces the first, and the text after its two characters
    // still holds the one for the cause.
    const std::size_t first = format.find("%s");
    return std::string(format.substr(0, first)) + std::string(itemId) +
           FormatAnswerMessage(format.substr(first + 2), cause);
}

bool ListedAsSent(const AddInput& sent, const AddInput& listed, bool mirrorEnabled,
                  bool commentsEnabled)
{
    const MaxBidReading sentBid = ReadMaxBid(sent.maxBid);
    const MaxBidReading listedBid = ReadMaxBid(listed.maxBid);
    // Bids are compared in cents, so a different spelling of the same amount still matches; a bid
    // that cannot be read as sendable on either side counts as a mismatch.
    if (!sentBid.sent || !listedBid.sent || sentBid.cents != listedBid.cents)
        return false;
    if (sent.groupIndex != listed.groupIndex || sent.mainOffset != listed.mainOffset)
        return false;
    if (mirrorEnabled && sent.groupIndex == 0 && sent.mirrorOffset != listed.mirrorOffset)
        return false;
    // Only the sent comment goes through the encoding, since the listed one has been through it
    // already. A sent "a#" is stored as "a " and matches a listed "a", as spaces at the end are
    // ignored.
    return !commentsEnabled ||
           TrimmedRight(StoredComment(sent.comment)) == TrimmedRight(listed.comment);
}

std::string EditSettledText(std::string_view itemId, bool applied)
{
    return "The edit of " + std::string(itemId) + (applied ? " was applied" : " was not applied");
}

RequestOutcome DeleteOutcomeForRestore(const RequestResult& deleted)
{
    if (deleted.outcome == RequestOutcome::Failed && !deleted.transport.requestSent)
        return RequestOutcome::Refused;
    return deleted.outcome;
}

bool EditNeedsRestore(RequestOutcome deleted, RequestOutcome added)
{
    // An unanswered delete counts as possibly done: Failed with a refused add restores, while a
    // refused delete never does.
    return deleted != RequestOutcome::Refused && added != RequestOutcome::Accepted;
}

std::string EditRestoreMessage(RequestOutcome deleted, const RequestResult& restored)
{
    const bool deleteKnown = deleted == RequestOutcome::Accepted;
    switch (restored.outcome) {
    case RequestOutcome::Accepted:
        return std::string(kEditRestoredText);
    case RequestOutcome::Refused:
        // If the delete went unanswered, a refused restore suggests the snipe is still there,
        // hence the milder text.
        return FormatAnswerMessage(deleteKnown ? kEditNotRestoredFormat : kEditProbablyKeptFormat,
                                   restored.answer);
    case RequestOutcome::Failed:
        break;
    }
    return FormatAnswerMessage(
        std::string(deleteKnown ? kEditNotRestoredPrefix : kEditUnknownPrefix) + "%s",
        restored.failure);
}

} // namespace tzm

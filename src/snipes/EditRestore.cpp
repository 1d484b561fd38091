#include "snipes/EditRestore.h"

#include "service/RequestFrame.h"

namespace tzm
{

RequestOutcome DeleteOutcomeForRestore(const RequestResult& deleted)
{
    if (deleted.outcome == RequestOutcome::Failed && !deleted.transport.requestSent)
        return RequestOutcome::Refused;
    return deleted.outcome;
}

bool EditNeedsRestore(RequestOutcome deleted, RequestOutcome added)
{
    return deleted != RequestOutcome::Refused && added != RequestOutcome::Accepted;
}

std::string EditRestoreMessage(RequestOutcome deleted, const RequestResult& restored)
{
    const bool deleteKnown = deleted == RequestOutcome::Accepted;
    switch (restored.outcome) {
    case RequestOutcome::Accepted:
        return std::string(kEditRestoredText);
    case RequestOutcome::Refused:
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

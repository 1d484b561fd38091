/*
 * Checks the decisions and texts for an edit that is carried out as a delete followed by an add.
 * The two outcomes go into EditNeedsRestore, which says whether the old snipe has to be added
 * again; DeleteOutcomeForRestore first settles what a failed delete counts as, and
 * EditRestoreMessage words how the adding back went. For an edit whose answer was cut off,
 * ListedAsSent compares the sent values with a listed row, and EditUnknownMessage and
 * EditSettledText tell the user. Result and Values build the inputs.
 */
#include "snipes/EditRestore.h"

#include <gtest/gtest.h>

#include <string>

namespace tzm
{
namespace
{

using O = RequestOutcome;

struct RestoreCase {
    O deleted;
    O added;
    bool restore;
};

TEST(EditRestore, PutsTheSnipeBackUnlessTheDeleteWasRefusedOrTheAddTaken)
{
    // All nine pairs of the three outcomes. An accepted add needs no restore, and a refused delete
    // left the old snipe in place. A failed delete may still have gone through, so it is treated
    // like an accepted one.
    const RestoreCase cases[] = {
        {O::Accepted, O::Accepted, false}, {O::Accepted, O::Refused, true},
        {O::Accepted, O::Failed, true},    {O::Failed, O::Accepted, false},
        {O::Failed, O::Refused, true},     {O::Failed, O::Failed, true},
        {O::Refused, O::Accepted, false},  {O::Refused, O::Refused, false},
        {O::Refused, O::Failed, false},
    };
    for (const RestoreCase& c : cases)
        EXPECT_EQ(EditNeedsRestore(c.deleted, c.added), c.restore)
            << static_cast<int>(c.deleted) << "/" << static_cast<int>(c.added);
}

RequestResult Result(O outcome, std::string answer = {}, std::string failure = {})
{
    // The transport part keeps its defaults, and the test of the unsent delete relies on those not
    // claiming that the request was sent.
    RequestResult result;
    result.outcome = outcome;
    result.answer = std::move(answer);
    result.failure = std::move(failure);
    return result;
}

TEST(EditRestore, ADeleteThatNeverWentOutCountsAsRefused)
{
    RequestResult unsent = Result(O::Failed, {}, "Deleting item failed: could not connect");
    EXPECT_EQ(DeleteOutcomeForRestore(unsent), O::Refused);
    RequestResult unanswered = unsent;
    // Only this flag differs from the unsent case, so it alone turns Refused into Failed. By the
    // table above, that is the difference between no restore and a restore when the add did not
    // succeed.
    unanswered.transport.requestSent = true;
    EXPECT_EQ(DeleteOutcomeForRestore(unanswered), O::Failed);
    // The flag is not set in these two results either: it matters only for a Failed outcome, and
    // an answered delete keeps its own.
    EXPECT_EQ(DeleteOutcomeForRestore(Result(O::Accepted, "OK\n")), O::Accepted);
    EXPECT_EQ(DeleteOutcomeForRestore(Result(O::Refused, "ERROR: x\n")), O::Refused);
}

TEST(EditRestore, SaysWhatBecameOfTheSnipe)
{
    // Put back: the snipe is as it was, whatever the delete's answer was.
    for (const O deleted : {O::Accepted, O::Failed})
        EXPECT_EQ(EditRestoreMessage(deleted, Result(O::Accepted)),
                  "The edit was not applied: the snipe keeps its previous values.");

    // A refusal quotes the answer after "API returned:", its line break included, while a failed
    // request quotes its failure text instead.
    EXPECT_EQ(EditRestoreMessage(O::Accepted, Result(O::Refused, "ERROR: x\n")),
              "The edit was not applied, and the snipe could not be added back with its previous "
              "values, API returned: ERROR: x\n");
    EXPECT_EQ(EditRestoreMessage(O::Accepted, Result(O::Failed, {}, "Adding item failed: reset")),
              "The edit was not applied, and the snipe could not be added back with its previous "
              "values: Adding item failed: reset");

    // The delete went unanswered: a refused restore means the snipe is most likely still there,
    // a failed one leaves it unknown.
    const std::string kept = EditRestoreMessage(O::Failed, Result(O::Refused, "ERROR: dup\n"));
    EXPECT_NE(kept.find("probably not deleted"), std::string::npos) << kept;
    EXPECT_NE(kept.find("API returned: ERROR: dup\n"), std::string::npos) << kept;
    const std::string unknown =
        EditRestoreMessage(O::Failed, Result(O::Failed, {}, "Adding item failed: reset"));
    EXPECT_NE(unknown.find("not known whether the snipe still exists"), std::string::npos)
        << unknown;
    EXPECT_NE(unknown.find("Adding item failed: reset"), std::string::npos) << unknown;

    // A long answer is cut like every message that embeds one.
    const std::string cut =
        EditRestoreMessage(O::Failed, Result(O::Refused, std::string(5000, 'a')));
    // 5000 characters must shrink to a message below 1024 bytes. The quoted answer stands last, so
    // the dots that mark the cut are the message's last three characters.
    EXPECT_LT(cut.size(), 1024u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
}

AddInput Values(std::string bid, int group, std::string main, std::string mirror,
                std::string comment)
{
    AddInput input;
    input.itemId = "31001";
    input.maxBid = std::move(bid);
    input.groupIndex = group;
    input.mainOffset = std::move(main);
    input.mirrorOffset = std::move(mirror);
    input.comment = std::move(comment);
    return input;
}

struct ListedCase {
    const char* name;
    AddInput listed;
    // False takes the mirror offset out of the comparison: a listed 3 against the sent 6 then
    // still counts as applied.
    bool mirror;
    bool comments;
    bool applied;
};

TEST(EditRestore, TheListingShowsWhetherTheEditedValuesWereTaken)
{
    // The bid is compared as a number, so "45" matches "45.00". The comment is compared in the
    // form the service keeps, where the semicolon has become a blank: "lamp;note" has to be listed
    // as "lamp note".
    const AddInput sent = Values("45", 0, "8", "6", "lamp;note");
    const ListedCase cases[] = {
        {"same, bid written out, comment as kept", Values("45.00", 0, "8", "6", "lamp note"), true,
         true, true},
        {"old bid", Values("40.00", 0, "8", "6", "lamp note"), true, true, false},
        {"other group", Values("45.00", 2, "8", "6", "lamp note"), true, true, false},
        {"other main offset", Values("45.00", 0, "10", "6", "lamp note"), true, true, false},
        {"other mirror offset", Values("45.00", 0, "8", "3", "lamp note"), true, true, false},
        {"mirror offset without the mirror", Values("45.00", 0, "8", "3", "lamp note"), false, true,
         true},
        {"comment as typed, not as kept", Values("45.00", 0, "8", "6", "lamp;note"), true, true,
         false},
        {"comment without comments", Values("45.00", 0, "8", "6", ""), true, false, true},
        {"unreadable listed bid", Values("n/a", 0, "8", "6", "lamp note"), true, true, false},
    };
    for (const ListedCase& c : cases)
        EXPECT_EQ(ListedAsSent(sent, c.listed, c.mirror, c.comments), c.applied) << c.name;

    // A grouped snipe sends no mirror offset of its own.
    EXPECT_TRUE(ListedAsSent(Values("45.00", 3, "8", "6", ""), Values("45.00", 3, "8", "10", ""),
                             true, false));
}

TEST(EditRestore, TheUnknownOutcomeNamesTheItemAndTheCause)
{
    EXPECT_EQ(EditUnknownMessage("31001", "the connection was reset"),
              "It is not known whether the new values of 31001 were applied: the answer to the "
              "edit was cut off (the connection was reset). The list that follows shows what the "
              "service holds.");
    // An id is text, never a format.
    EXPECT_EQ(EditUnknownMessage("%s%s", "x")
                  .rfind("It is not known whether the new values of "
                         "%s%s were applied",
                         0),
              0u);
    EXPECT_EQ(EditSettledText("31001", true), "The edit of 31001 was applied");
    EXPECT_EQ(EditSettledText("31001", false), "The edit of 31001 was not applied");
}

} // namespace
} // namespace tzm

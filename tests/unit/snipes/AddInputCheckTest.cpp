/*
 * Checks how typed add input is judged: the bid text alone with ReadMaxBid, then whole inputs with
 * CheckAddInput, which either gives back an input to send or names one refused field with a
 * message. Both are tables, and in the second an empty field name stands for acceptance. Single
 * tests add item links and the decimal comma. Typed supplies a valid item id and a comment, so the
 * rows of the second table differ only in bid, group, the two offsets and the mirror flag.
 */
#include "snipes/AddInputCheck.h"

#include <string>

#include <gtest/gtest.h>

namespace tzm
{
namespace
{

// A row with a value in sent must be accepted, and its problemPart is not looked at. A row without
// one must be refused with a text that contains problemPart.
struct MaxBidCase {
    std::string typed;
    std::optional<std::string> sent; // nothing: refused
    std::string problemPart;         // a piece of the refusal's text
};

class MaxBidTable : public ::testing::TestWithParam<MaxBidCase>
{
};

TEST_P(MaxBidTable, SentOrRefused)
{
    const MaxBidCase& c = GetParam();
    const MaxBidReading reading = ReadMaxBid(c.typed);
    // Two optionals are equal when both are empty or both hold the same text, so this checks the
    // decision and the text to send in one step.
    EXPECT_EQ(reading.sent, c.sent) << c.typed;
    if (c.sent) {
        EXPECT_EQ(reading.problem, "") << c.typed;
    } else {
        // Only a piece of the text is searched for, so the wording around it can change without
        // breaking the row.
        EXPECT_NE(reading.problem.find(c.problemPart), std::string::npos)
            << c.typed << ": " << reading.problem;
    }
}

// White space around the amount is dropped and a comma before one or two decimals becomes a point;
// otherwise the text stays as typed, leading zeros included. "1,250" is ambiguous because the
// comma may mark thousands or decimals, while in "1,2555" it can only mark decimals. Accepted
// values run from 0.01 to 99999999.99. "99999999.991" is also too large but is refused for its
// decimals, so that check has to come before the one for size.
INSTANTIATE_TEST_SUITE_P(
    Amounts, MaxBidTable,
    ::testing::Values(MaxBidCase{"25.00", "25.00", ""}, MaxBidCase{"25", "25", ""},
                      MaxBidCase{"0.01", "0.01", ""}, MaxBidCase{"12.5", "12.5", ""},
                      MaxBidCase{"12,50", "12.50", ""}, MaxBidCase{"12,5", "12.5", ""},
                      MaxBidCase{" 7.25\t", "7.25", ""},
                      MaxBidCase{"99999999.99", "99999999.99", ""},
                      MaxBidCase{"00000000000012.00", "00000000000012.00", ""},
                      // refused
                      MaxBidCase{"", std::nullopt, "enter an amount"},
                      MaxBidCase{"   ", std::nullopt, "enter an amount"},
                      MaxBidCase{"-5", std::nullopt, "is not an amount"},
                      MaxBidCase{"+5", std::nullopt, "is not an amount"},
                      MaxBidCase{"1e309", std::nullopt, "is not an amount"},
                      MaxBidCase{"10&x=1", std::nullopt, "is not an amount"},
                      MaxBidCase{"1,250", std::nullopt, "ambiguous"},
                      MaxBidCase{"1,250.00", std::nullopt, "is not an amount"},
                      MaxBidCase{"1.234,56", std::nullopt, "is not an amount"},
                      MaxBidCase{"1.255", std::nullopt, "more than two decimals"},
                      MaxBidCase{"1,2555", std::nullopt, "more than two decimals"},
                      MaxBidCase{"12.", std::nullopt, "is not an amount"},
                      MaxBidCase{".5", std::nullopt, "is not an amount"},
                      MaxBidCase{"1 000", std::nullopt, "is not an amount"},
                      MaxBidCase{"0", std::nullopt, "more than 0"},
                      MaxBidCase{"0.00", std::nullopt, "more than 0"},
                      MaxBidCase{"0,0", std::nullopt, "more than 0"},
                      MaxBidCase{"100000000", std::nullopt, "largest bid"},
                      MaxBidCase{"99999999.991", std::nullopt, "more than two decimals"},
                      MaxBidCase{"100000000.00", std::nullopt, "largest bid"},
                      MaxBidCase{"123456789012345678901234567890", std::nullopt, "largest bid"},
                      MaxBidCase{"NaN", std::nullopt, "is not an amount"},
                      MaxBidCase{"\xB9\xB2", std::nullopt, "is not an amount"}));

struct AddCheckCase {
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters, digits or underscores.
    const char* name;
    AddInput typed;
    bool mirror;
    std::string field; // empty: taken
};

class AddCheckTable : public ::testing::TestWithParam<AddCheckCase>
{
};

// Makes an input whose item id passes, so that a refusal comes from one of the arguments. The
// comment is filled in to show that it is carried over unchanged.
AddInput Typed(std::string maxBid, int group, std::string main, std::string mirror)
{
    AddInput input;
    input.itemId = "254612345001";
    input.maxBid = std::move(maxBid);
    input.groupIndex = group;
    input.mainOffset = std::move(main);
    input.mirrorOffset = std::move(mirror);
    input.comment = "for dad";
    return input;
}

TEST_P(AddCheckTable, NamesTheRefusedField)
{
    const AddCheckCase& c = GetParam();
    const AddInputCheck check = CheckAddInput(c.typed, c.mirror);
    EXPECT_EQ(check.field, c.field);
    if (c.field.empty()) {
        // A failure must end the test here, because the next lines look into the input.
        ASSERT_TRUE(check.input);
        EXPECT_EQ(check.input->itemId, c.typed.itemId);
        EXPECT_EQ(check.input->comment, c.typed.comment);
        EXPECT_EQ(check.input->groupIndex, c.typed.groupIndex);
    } else {
        EXPECT_FALSE(check.input);
        // With start position 0, rfind can match only at the beginning, so this tests that the
        // message starts with the field's name and a colon.
        EXPECT_EQ(check.message.rfind(c.field + ": ", 0), 0u) << check.message;
    }
}

// The checks have a fixed order: "BadBidFirst" also has group 11 and two wrong offsets, yet Max
// Bid is named. Groups run from 0 to 10. With the mirror on, an offset must match a choice as a
// whole, so "8&x=1" is refused; an empty mirror offset passes with group 3 but not with group 0.
// With the mirror off, "8" is refused as main offset and "6" accepted, and the "N/A" of the mirror
// does no harm.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AddCheckTable,
    ::testing::Values(
        AddCheckCase{"Mirror", Typed("25.00", 0, "8", "10"), true, ""},
        AddCheckCase{"MirrorGrouped", Typed("25.00", 3, "8", ""), true, ""},
        AddCheckCase{"Plain", Typed("25.00", 0, "6", "N/A"), false, ""},
        AddCheckCase{"GroupTen", Typed("25.00", 10, "6", "N/A"), false, ""},
        AddCheckCase{"BadBidFirst", Typed("-5", 11, "7", "7"), true, "Max Bid"},
        AddCheckCase{"GroupEleven", Typed("25.00", 11, "8", "10"), true, "Group"},
        AddCheckCase{"GroupNegative", Typed("25.00", -1, "8", "10"), true, "Group"},
        AddCheckCase{"MainNotAChoice", Typed("25.00", 0, "7", "10"), true, "Offset (Main)"},
        AddCheckCase{"MainEmpty", Typed("25.00", 0, "", "10"), true, "Offset (Main)"},
        AddCheckCase{"MainInjected", Typed("25.00", 0, "8&x=1", "10"), true, "Offset (Main)"},
        AddCheckCase{"MirrorNotAChoice", Typed("25.00", 0, "8", "60"), true, "Offset (Mirror)"},
        AddCheckCase{"MirrorEmpty", Typed("25.00", 0, "8", ""), true, "Offset (Mirror)"},
        AddCheckCase{"PlainOtherThanSix", Typed("25.00", 0, "8", "N/A"), false, "Offset (Main)"}),
    [](const ::testing::TestParamInfo<AddCheckCase>& info) {
        return std::string(info.param.name);
    });

TEST(AddInputCheck, SendsTheNumberOfAnItemLinkAndNamesTheItemFieldFirst)
{
    AddInput typed = Typed("25.00", 0, "8", "10");
    // The number has to be found between the title in the path and the query, with blanks before
    // the link and a line end after it.
    typed.itemId = "  https://www.ebay.de/itm/Messing-Fernrohr/254612345001?var=0#x\n";
    const AddInputCheck check = CheckAddInput(typed, true);
    ASSERT_TRUE(check.input) << check.message;
    EXPECT_EQ(check.input->itemId, "254612345001");

    // The item's field is named before any other field that is refused too.
    for (const char* itemText : {"", "https://ebay.us/AbC12d", "javascript:alert(1)", "1&x=2"}) {
        // The other fields are wrong as well, so only the order of the checks decides which one is
        // named.
        AddInput bad = Typed("-5", 11, "7", "7");
        bad.itemId = itemText;
        const AddInputCheck refused = CheckAddInput(bad, true);
        EXPECT_FALSE(refused.input) << itemText;
        EXPECT_EQ(refused.field, "Item Id") << itemText;
        EXPECT_EQ(refused.message.rfind("Item Id: ", 0), 0u) << refused.message;
    }
}

TEST(AddInputCheck, SendsTheBidWithAPoint)
{
    // The table test does not compare maxBid. Here the checked input must carry the rewritten bid
    // and not the typed one.
    const AddInputCheck check = CheckAddInput(Typed("12,50", 0, "8", "10"), true);
    ASSERT_TRUE(check.input);
    EXPECT_EQ(check.input->maxBid, "12.50");
    // The ambiguous bid is refused under its field's name instead of being sent as either 1.25 or
    // 1250.
    EXPECT_EQ(CheckAddInput(Typed("1,250", 0, "8", "10"), true).message.rfind("Max Bid: ", 0), 0u);
}

} // namespace
} // namespace tzm

/*
 * Checks a typed add before it is sent and yields either values ready to send or one refusal.
 * CheckAddInput goes through the item, bid, group and offsets in that order and stops at the first
 * that fails, so the user is told of one field at a time. ReadMaxBid handles the bid: it trims the
 * text, checks its shape, then works out the amount as whole cents in integers, so no rounding
 * enters.
 */
#include "snipes/AddInputCheck.h"

#include "service/SettingsAnswer.h"
#include "snipes/ItemLink.h"

namespace tzm
{
namespace
{

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

std::string ChoicesText()
{
    std::string text;
    for (const std::string_view choice : kOffsetChoices) {
        if (!text.empty())
            text += ", ";
        text += choice;
    }
    return text;
}

bool IsChoice(std::string_view offset)
{
    for (const std::string_view choice : kOffsetChoices) {
        if (choice == offset)
            return true;
    }
    return false;
}

} // namespace

MaxBidReading ReadMaxBid(std::string_view typed)
{
    const std::string_view text = Trimmed(typed);
    MaxBidReading reading;
    if (text.empty()) {
        reading.problem = "enter an amount such as 12.50";
        return reading;
    }
    // Stops at the first character that is no digit; if there is one, it must be the decimal mark.
    std::size_t whole = 0;
    while (whole < text.size() && IsDigit(text[whole]))
        ++whole;
    std::string_view decimals;
    bool comma = false;
    bool wellFormed = whole > 0;
    if (wellFormed && whole < text.size()) {
        comma = text[whole] == ',';
        decimals = text.substr(whole + 1);
        // ".5" fails for want of a whole part, "12." for want of decimals, and "1.2.3" at its
        // second mark in the digit loop.
        wellFormed = (comma || text[whole] == '.') && !decimals.empty();
        for (const char c : decimals)
            wellFormed = wellFormed && IsDigit(c);
    }
    if (!wellFormed) {
        reading.problem =
            Quoted(text) + " is not an amount: digits with at most one decimal mark, such as 12.50";
        return reading;
    }
    if (comma && decimals.size() == 3) {
        // A thousands separator or a decimal comma: either reading could be meant.
        reading.problem = Quoted(text) + " is ambiguous: write " +
                          std::string(text.substr(0, whole)) + std::string(decimals) + " or " +
                          std::string(text.substr(0, whole)) + "." +
                          std::string(decimals.substr(0, 2)) + " with a point for decimals";
        return reading;
    }
    if (decimals.size() > 2) {
        reading.problem = Quoted(text) + " has more than two decimals";
        return reading;
    }

    // The value in cents, leading zeros aside, so any length of digits is judged exactly.
    std::string_view digits = text.substr(0, whole);
    // One digit is kept, so "000" becomes "0" and is refused below as no bid.
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    long long cents = 0;
    // Eight digits and two decimals make ten at most, well inside long long; longer numbers are
    // refused before the arithmetic could overflow.
    bool tooLarge = digits.size() > 8;
    if (!tooLarge) {
        for (const char c : digits)
            cents = cents * 10 + (c - '0');
        // Missing decimals count as zero: "12.5" goes from 12 to 125 to 1250 cents.
        for (std::size_t k = 0; k < 2; ++k)
            cents = cents * 10 + (k < decimals.size() ? decimals[k] - '0' : 0);
        tooLarge = cents > kLargestMaxBidCents;
    }
    if (tooLarge) {
        reading.problem = Quoted(text) + " is more than the largest bid, 99999999.99";
        return reading;
    }
    if (cents == 0) {
        reading.problem = Quoted(text) + " is no bid: the amount must be more than 0";
        return reading;
    }
    // Only the mark changes: "007,5" is sent as "007.5", leading zeros included, with cents at
    // 750.
    std::string sent(text);
    if (comma)
        sent[whole] = '.';
    reading.sent = std::move(sent);
    reading.cents = cents;
    return reading;
}

AddInputCheck CheckAddInput(const AddInput& typed, bool mirrorEnabled)
{
    AddInputCheck check;
    // The message is built first because the move may empty field. check.input is still unset at
    // this point, which is how callers recognise a refusal.
    const auto refuse = [&check](std::string field, const std::string& why) {
        check.message = field + ": " + why;
        check.field = std::move(field);
        return check;
    };

    const ItemNumberReading item = ItemNumberFromText(typed.itemId);
    if (!item.number)
        return refuse("Item Id", item.problem);
    const MaxBidReading bid = ReadMaxBid(typed.maxBid);
    if (!bid.sent)
        return refuse("Max Bid", bid.problem);
    if (typed.groupIndex < 0)
        return refuse("Group", "none is chosen");
    if (typed.groupIndex > kLargestGroup)
        return refuse("Group", std::to_string(typed.groupIndex) + " is not a group: 0 to " +
                                   std::to_string(kLargestGroup));
    if (mirrorEnabled) {
        if (!IsChoice(typed.mainOffset))
            return refuse("Offset (Main)",
                          Quoted(typed.mainOffset) + " is none of " + ChoicesText());
        // In a group (1 to 10) the mirror offset is not checked and passes through as typed.
        if (typed.groupIndex == 0 && !IsChoice(typed.mirrorOffset))
            return refuse("Offset (Mirror)",
                          Quoted(typed.mirrorOffset) + " is none of " + ChoicesText());
    } else if (typed.mainOffset != "6") {
        return refuse("Offset (Main)", Quoted(typed.mainOffset) +
                                           " is not allowed: without the mirror service the "
                                           "only offset is 6");
    }
    check.input = typed;
    check.input->itemId = *item.number;
    check.input->maxBid = *bid.sent;
    return check;
}

} // namespace tzm

/*
 * Turns typed or pasted text into an item number, or into a sentence saying why there is none.
 * Digits alone go straight to Taken; a text with an http or https scheme goes through FromLink,
 * which cuts it into host, path and query and lets NumbersInLink collect the candidates. Taken
 * applies the length limit on both ways, and Refused builds each problem, so a reading holds
 * either a number or a problem. No state is kept between calls.
 */
#include "snipes/ItemLink.h"

#include <vector>

#include "service/FormEncoding.h"

namespace tzm
{
namespace
{

// A quoted text in a message is cut here: a pasted link can be long.
constexpr std::size_t kLongestQuoted = 60;

bool IsDigit(char c)
{
    // A plain range test does not depend on the locale and, unlike std::isdigit, is defined for
    // negative char values.
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Ignores case for ASCII letters only; other bytes must match exactly.
bool SameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

bool AllDigits(std::string_view text)
{
    // The loop below would accept an empty text, and "item=" would then count as a number.
    if (text.empty())
        return false;
    for (const char c : text) {
        if (!IsDigit(c))
            return false;
    }
    return true;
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
    if (text.size() > kLongestQuoted)
        return "\"" + std::string(text.substr(0, kLongestQuoted)) + "...\"";
    return "\"" + std::string(text) + "\"";
}

// A number named in a message, cut where no item number goes on.
std::string Shortened(const std::string& number)
{
    if (number.size() > kLongestItemNumber)
        return number.substr(0, kLongestItemNumber) + "...";
    return number;
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    // Empty parts are kept: "/itm/5/" gives "", "itm", "5" and "", so callers drop what they don't
    // want.
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    // With <= a trailing separator still yields its last empty part; after the final part from is
    // size() + 1, which ends the loop.
    while (from <= text.size()) {
        std::size_t to = text.find(separator, from);
        if (to == std::string_view::npos)
            to = text.size();
        parts.push_back(text.substr(from, to - from));
        from = to + 1;
    }
    return parts;
}

// The scheme of a text that starts with one ("https" of "https://..."), else empty.
std::string_view SchemeOf(std::string_view text)
{
    if (text.empty() || !IsAsciiLetter(text.front()))
        return {};
    // Stops at the first character a scheme cannot hold, so in "site/a:b" the slash ends the
    // search before the colon. A colon at the very end still counts: "http:" gives "http".
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        // "Lot: 5" is text, not a scheme: a link holds no blank.
        if (c == ':')
            return i + 1 < text.size() && IsBlank(text[i + 1]) ? std::string_view{}
                                                               : text.substr(0, i);
        if (!IsAsciiLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return {};
}

// Where a link names its item: a number in the path, in the query, or both.
struct LinkNumbers {
    std::optional<std::string> path;
    std::vector<std::string> query;
};

LinkNumbers NumbersInLink(std::string_view path, std::string_view query)
{
    LinkNumbers found;
    std::vector<std::string> segments;
    // Splitting comes before decoding, so an encoded slash stays within its segment instead of
    // making a new one. Empty segments are dropped, which is why a trailing or doubled slash does
    // not change the count tested below.
    for (const std::string_view segment : Split(path, '/')) {
        if (!segment.empty())
            segments.push_back(FormDecode(segment));
    }
    // "/itm/NUMBER" or "/itm/TITLE-WORDS/NUMBER"; other "/itm/" paths ("/itm/ws/...") carry
    // the number in their query.
    if (!segments.empty() && SameLetters(segments[0], "itm") &&
        (segments.size() == 2 || segments.size() == 3) && AllDigits(segments.back()))
        found.path = segments.back();
    if (!query.empty()) {
        for (const std::string_view parameter : Split(query, '&')) {
            const std::size_t equals = parameter.find('=');
            if (equals == std::string_view::npos)
                continue;
            // The whole name must match, so "myitem=5" is passed over. A value that is not all
            // digits is ignored rather than refused, as another parameter or the path may still
            // hold the number.
            if (!SameLetters(FormDecode(parameter.substr(0, equals)), "item"))
                continue;
            const std::string value = FormDecode(parameter.substr(equals + 1));
            if (AllDigits(value))
                found.query.push_back(value);
        }
    }
    return found;
}

ItemNumberReading Refused(std::string problem)
{
    ItemNumberReading reading;
    reading.problem = std::move(problem);
    return reading;
}

ItemNumberReading Taken(std::string_view text, std::string number, bool link)
{
    // Counts digits, leading zeros included, and not the value: 19 pass, 20 are refused. The text
    // serves only for the message.
    if (number.size() > kLongestItemNumber)
        return Refused(Quoted(text) +
                       (link ? " is not an item link: its number has more than "
                             : " is not an item number: it has more than ") +
                       std::to_string(kLongestItemNumber) + " digits");
    ItemNumberReading reading;
    reading.number = std::move(number);
    return reading;
}

// The caller must have checked that afterScheme starts with "//"; on a shorter text substr(2)
// could throw.
ItemNumberReading FromLink(std::string_view link, std::string_view afterScheme)
{
    for (const char c : link) {
        // Catches two links pasted with a space or line break between them. Without the cast,
        // bytes above 0x7F would be negative where char is signed and would be refused as blanks.
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f')
            return Refused(Quoted(link) + " is not one link: paste a single item link");
    }
    std::string_view rest = afterScheme.substr(2); // past "//"
    // The fragment goes first because it may itself contain "/" or "?": in "#/x?item=5" nothing
    // may be read as a path or query.
    const std::size_t fragment = rest.find('#');
    if (fragment != std::string_view::npos)
        rest = rest.substr(0, fragment);
    // A query can follow the host directly, as in "site?item=5", so either character ends the
    // host. When neither occurs, the host is all of rest and both path and query stay empty.
    const std::size_t authorityEnd = rest.find_first_of("/?");
    const std::string_view authority = rest.substr(0, authorityEnd);
    if (authority.empty())
        return Refused(Quoted(link) + " is not an item link: it names no site");
    rest = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    const std::size_t queryStart = rest.find('?');
    const std::string_view path = rest.substr(0, queryStart);
    const std::string_view query =
        queryStart == std::string_view::npos ? std::string_view{} : rest.substr(queryStart + 1);

    const LinkNumbers numbers = NumbersInLink(path, query);
    std::vector<std::string> distinct;
    if (numbers.path)
        distinct.push_back(*numbers.path);
    // Repeating the same number is fine: "/itm/123?item=123" leaves one entry. Comparing with the
    // front alone is enough, since a second entry always differs from the first and the message
    // names just those two.
    for (const std::string& number : numbers.query) {
        if (distinct.empty() || distinct.front() != number)
            distinct.push_back(number);
    }
    if (distinct.empty())
        return Refused(Quoted(link) +
                       " holds no item number: short links are not followed; open it in the "
                       "browser and paste the full item link");
    if (distinct.size() > 1)
        return Refused(Quoted(link) + " holds two item numbers, " + Shortened(distinct[0]) +
                       " and " + Shortened(distinct[1]) + ": paste the link of one item");
    return Taken(link, distinct.front(), true);
}

} // namespace

ItemNumberReading ItemNumberFromText(std::string_view typed)
{
    const std::string_view text = Trimmed(typed);
    if (text.empty())
        return Refused("enter an item number or paste the item's link");
    if (AllDigits(text))
        return Taken(text, std::string(text), false);

    const std::string_view scheme = SchemeOf(text);
    if (!scheme.empty()) {
        // SchemeOf returns a scheme only when a colon follows it, so skipping one more character
        // stays within the text; for "http:" the remainder is empty and is refused below.
        const std::string_view afterScheme = text.substr(scheme.size() + 1);
        const bool web = SameLetters(scheme, "http") || SameLetters(scheme, "https");
        if (!web)
            return Refused(Quoted(text) +
                           " is not an item link: only http and https links are taken");
        if (afterScheme.substr(0, 2) != "//")
            return Refused(Quoted(text) + " is not a full link: paste the full item link");
        return FromLink(text, afterScheme);
    }
    // A slash without a scheme, as in "site/itm/5", suggests a link that lost its front, so it
    // gets its own advice.
    if (text.find('/') != std::string_view::npos)
        return Refused(Quoted(text) +
                       " is not a full link: paste the item link with its https:// in front");
    return Refused(Quoted(text) +
                   " holds no item number: type the number or paste the item's link");
}

} // namespace tzm

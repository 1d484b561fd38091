/*
 * Splits the query part of a request target into decoded key and value pairs, once, in the
 * constructor; the lookups then scan those pairs in order and compare keys exactly. A separate
 * function works on the raw target text and blanks password values so that the target can be
 * logged.
 */
#include "QueryString.h"

#include <algorithm>

#include "service/FormEncoding.h"

namespace tzm::sandbox
{

QueryString::QueryString(std::string_view query)
{
    std::size_t start = 0;
    // The bound is inclusive because start equals the size after a trailing "&"; that yields an
    // empty pair, which is skipped, and the next start ends the loop.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const auto pair = query.substr(start, end - start);
        // Splitting comes before decoding, so an encoded "&" stays inside its value: "a=1%262"
        // gives "1&2".
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            if (equals == std::string_view::npos)
                m_pairs.emplace_back(FormDecode(pair), std::string());
            else
                m_pairs.emplace_back(FormDecode(pair.substr(0, equals)),
                                     FormDecode(pair.substr(equals + 1)));
        }
        start = end + 1;
    }
}

QueryString QueryString::FromTarget(std::string_view target)
{
    const auto question = target.find('?');
    if (question == std::string_view::npos)
        return QueryString();
    return QueryString(target.substr(question + 1));
}

bool QueryString::Has(std::string_view key) const
{
    return Count(key) > 0;
}

std::optional<std::string> QueryString::Get(std::string_view key) const
{
    for (const auto& [k, v] : m_pairs) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

std::size_t QueryString::Count(std::string_view key) const
{
    std::size_t count = 0;
    for (const auto& pair : m_pairs) {
        if (pair.first == key)
            ++count;
    }
    return count;
}

std::string MaskPasswords(std::string_view target)
{
    static constexpr std::string_view kKey = "password=";
    std::string out;
    std::size_t position = 0;
    while (position < target.size()) {
        const auto found = target.find(kKey, position);
        if (found == std::string_view::npos)
            break;
        const auto valueStart = found + kKey.size();
        // The key is copied and the value skipped: "/x?password=ab&c=1" becomes
        // "/x?password=***&c=1".
        out.append(target.substr(position, valueStart - position));
        auto valueEnd = target.find('&', valueStart);
        if (valueEnd == std::string_view::npos)
            valueEnd = target.size();
        out += "***";
        position = valueEnd;
    }
    out.append(target.substr(std::min(position, target.size())));
    return out;
}

} // namespace tzm::sandbox

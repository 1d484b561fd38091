#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tzm::sandbox
{

// A request's query as the client wrote it: "&"-separated pairs, each split at its first "=",
// key and value form-decoded. The order is kept; repeated keys stay repeated.
class QueryString
{
public:
    QueryString() = default;
    explicit QueryString(std::string_view query);
    // The query of a request target ("/path?query"); empty without "?".
    static QueryString FromTarget(std::string_view target);

    bool Has(std::string_view key) const;
    // The first value of the key (decoded 8-bit text).
    std::optional<std::string> Get(std::string_view key) const;
    std::size_t Count(std::string_view key) const;
    const std::vector<std::pair<std::string, std::string>>& Pairs() const { return m_pairs; }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
};

// Every "password=" value of a target replaced by "***".
std::string MaskPasswords(std::string_view target);

} // namespace tzm::sandbox

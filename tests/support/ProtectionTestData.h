#pragma once

#include <array>
#include <cctype>
#include <optional>
#include <string>

#include <sys/types.h>

#include "TestFiles.h"

namespace tzm::test
{

// What the credentials protection seals with, rebuilt from outside the program: the associated
// data of a user id (the id, a line feed, /etc/machine-id trimmed).
inline std::string AssociatedDataOf(uid_t uid)
{
    std::string id = ReadFile("/etc/machine-id");
    while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back())))
        id.pop_back();
    std::size_t begin = 0;
    while (begin < id.size() && std::isspace(static_cast<unsigned char>(id[begin])))
        ++begin;
    return std::to_string(uid) + "\n" + id.substr(begin);
}

// A 256-bit key from the 64 hex digits the keyring holds; nothing for any other text.
inline std::optional<std::array<unsigned char, 32>> KeyFromHex(const std::string& hex)
{
    std::array<unsigned char, 32> key{};
    if (hex.size() != 2 * key.size())
        return std::nullopt;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const std::string pair = hex.substr(2 * i, 2);
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
            !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return std::nullopt;
        key[i] = static_cast<unsigned char>(std::stoi(pair, nullptr, 16));
    }
    return key;
}

} // namespace tzm::test

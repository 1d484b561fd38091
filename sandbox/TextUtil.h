#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tzm::sandbox
{

inline constexpr std::string_view kSeparator = "|#!#|";

// The wire carries 8-bit Latin-1 text; the sandbox keeps UTF-8 inside.
std::string Latin1ToUtf8(std::string_view latin1);
// Characters beyond U+00FF and malformed sequences become "?".
std::string Utf8ToLatin1(std::string_view utf8);

// A field of a service answer: no separator and no line break may survive, not even one that
// removing another one would form, nor an end that forms one with the separator after the field.
std::string CleanField(std::string_view text);

// 1234.5 -> "1234.50"
std::string PlainAmount(double amount);
// 1234.5 -> "1,234.50" (group ",", decimal ".") or "1.234,50" (group ".", decimal ",").
std::string GroupedAmount(double amount, char group, char decimal);

// A decimal amount as the add request and the upload carry it: digits with at most one "." and
// up to two decimals; nothing else.
std::optional<double> ParseAmount(std::string_view text);
// An optionally signed decimal integer and nothing else, within [min, max].
std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t min, std::int64_t max);

bool IsItemId(std::string_view text);

// A group as the listing writes it: "0", "N" or "N/M" with N in 1..99 and M in 1..99.
bool IsGroupText(std::string_view text);
// N of "N" or "N/M"; 0 for "0".
int GroupNumber(std::string_view group);
// M of "N/M"; 1 when there is no "/".
int GroupWinsNeeded(std::string_view group);

std::string RandomHex(std::size_t bytes);

} // namespace tzm::sandbox

#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

// An invariant a fuzz target holds its code to. Unlike assert() it stays on in optimised builds,
// and a broken one aborts, which libFuzzer records as a finding with the input that caused it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace tzm::fuzz
{

// A heap block of exactly the text's size, so that reading one byte past a piece cut from the
// fuzz input is caught by the address sanitizer (the input buffer itself goes on behind it).
class ExactCopy
{
public:
    explicit ExactCopy(std::string_view text)
        : m_data(std::make_unique<char[]>(text.size())), m_size(text.size())
    {
        if (m_size > 0)
            text.copy(m_data.get(), m_size);
    }
    std::string_view view() const { return {m_data.get(), m_size}; }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size;
};

inline std::string_view AsText(const unsigned char* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace tzm::fuzz

/*
 * Reads and writes whole files in binary mode, so bytes pass unchanged, and splits text into
 * lines.
 */
#include "TestFiles.h"

#include <fstream>
#include <iterator>

namespace tzm::test
{

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes what is still buffered, so a late write error shows in fail().
    file.close();
    return !file.fail();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // Nothing is left after a final newline: "a\nb\n" gives two lines, not three.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

} // namespace tzm::test

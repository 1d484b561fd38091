#pragma once

#include <string>
#include <vector>

namespace tzm::test
{

// The whole file, replaced; bytes as they are. Whether it was all written.
bool WriteFile(const std::string& path, const std::string& text);

// The whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The text's lines without their line breaks; an unterminated last line counts as well.
std::vector<std::string> Lines(const std::string& text);

} // namespace tzm::test

#pragma once

#include <string>

namespace tzm::test
{

// Sends what this process writes to its stdout and stderr into a file of its own until Stop();
// programs started meanwhile inherit it.
class OutputCapture
{
public:
    OutputCapture();
    ~OutputCapture(); // stops, and removes the file
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Gives stdout and stderr back; everything written to the file so far.
    std::string Stop();

private:
    std::string m_path;
    int m_out = -1;
    int m_err = -1;
};

} // namespace tzm::test

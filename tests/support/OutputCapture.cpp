/*
 * Points descriptors 1 and 2 at a temporary file and keeps duplicates of the old ones, which
 * Stop() puts back before it reads the file. A second Stop() only reads again.
 */
#include "OutputCapture.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tzm::test
{

OutputCapture::OutputCapture()
{
    // Text still buffered from before the capture must reach the old output, not the file.
    std::fflush(nullptr);
    char pattern[] = "/tmp/tzm-output-XXXXXX";
    const int fd = ::mkostemp(pattern, O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "cannot make a file for the captured output";
        return;
    }
    m_path = pattern;
    m_out = ::dup(STDOUT_FILENO);
    m_err = ::dup(STDERR_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

OutputCapture::~OutputCapture()
{
    Stop();
    if (!m_path.empty())
        ::unlink(m_path.c_str());
}

std::string OutputCapture::Stop()
{
    if (m_out >= 0) {
        std::fflush(nullptr);
        ::dup2(m_out, STDOUT_FILENO);
        ::dup2(m_err, STDERR_FILENO);
        ::close(m_out);
        ::close(m_err);
        m_out = m_err = -1;
    }
    return m_path.empty() ? std::string() : ReadFile(m_path);
}

} // namespace tzm::test

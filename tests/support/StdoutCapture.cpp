/*
 * Points std::cout at a string buffer and descriptor 1 at a temporary file, and puts both back on
 * destruction. The stdio buffer is flushed before each switch, so text lands on the side where it
 * was printed.
 */
#include "StdoutCapture.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

namespace embr::test {

StdoutCapture::StdoutCapture()
    : m_previous(std::cout.rdbuf(m_buffer.rdbuf()))
{
    std::fflush(stdout);
    FILE* capture = std::tmpfile();
    if (!capture) {
        std::cout.rdbuf(m_previous);
        throw std::runtime_error("cannot create the file that catches standard output");
    }
    m_captureFd = dup(fileno(capture));
    std::fclose(capture);
    m_savedFd = dup(STDOUT_FILENO);
    dup2(m_captureFd, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    std::fflush(stdout);
    dup2(m_savedFd, STDOUT_FILENO);
    close(m_savedFd);
    close(m_captureFd);
    std::cout.rdbuf(m_previous);
}

std::string StdoutCapture::descriptorText() const
{
    std::fflush(stdout);
    std::string fdText;
    char chunk[4096];
    off_t offset = 0;
    // pread takes its own offset, so the position at which later output is written does not move.
    for (ssize_t n; (n = pread(m_captureFd, chunk, sizeof chunk, offset)) > 0; offset += n)
        fdText.append(chunk, static_cast<size_t>(n));
    return fdText;
}

} // namespace embr::test

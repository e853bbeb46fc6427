/*
 * Redirects std::cerr into a string buffer and descriptor 2 into a temporary file, and undoes both
 * on destruction.
 */
#include "StderrCapture.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

namespace embr::test {

StderrCapture::StderrCapture()
    : m_previous(std::cerr.rdbuf(m_buffer.rdbuf()))
{
    // Flushed so that text buffered earlier goes to the old target, not into the capture.
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    if (!capture) {
        std::cerr.rdbuf(m_previous);
        throw std::runtime_error("cannot create the file that catches standard error");
    }
    // The duplicate keeps the temporary file alive after fclose.
    m_captureFd = dup(fileno(capture));
    std::fclose(capture);
    m_savedFd = dup(STDERR_FILENO);
    dup2(m_captureFd, STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    // Flushed while descriptor 2 still points at the file, or leftover text would reach the real
    // standard error.
    std::fflush(stderr);
    dup2(m_savedFd, STDERR_FILENO);
    close(m_savedFd);
    close(m_captureFd);
    // std::cerr must let go of m_buffer before that member is destroyed.
    std::cerr.rdbuf(m_previous);
}

std::string StderrCapture::text() const
{
    std::fflush(stderr);
    std::string fdText;
    char chunk[4096];
    off_t offset = 0;
    // pread leaves the shared file offset alone, so later writes still append and text() can be
    // called repeatedly.
    for (ssize_t n; (n = pread(m_captureFd, chunk, sizeof chunk, offset)) > 0; offset += n)
        fdText.append(chunk, static_cast<size_t>(n));
    return m_buffer.str() + fdText;
}

} // namespace embr::test

#pragma once

#include <sstream>
#include <streambuf>
#include <string>

namespace embr::test {

// Catches standard error for its lifetime, at both levels: the std::cerr stream and the file
// descriptor 2 that C stdio and other libraries write to.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // What reached std::cerr, followed by what reached the descriptor.
    std::string text() const;
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }

private:
    std::ostringstream m_buffer;
    std::streambuf* m_previous;
    int m_savedFd = -1;
    int m_captureFd = -1;
};

} // namespace embr::test

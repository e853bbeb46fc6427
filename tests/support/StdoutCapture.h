#pragma once

#include <sstream>
#include <streambuf>
#include <string>

namespace embr::test {

// Catches standard output for its lifetime, at both levels: the std::cout stream and the file
// descriptor 1 that C stdio writes to. Whatever gtest prints meanwhile is caught too, so a scope
// stays around the lines a test looks for.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // What reached std::cout (where g_logger writes), followed by what reached the descriptor.
    std::string text() const { return streamText() + descriptorText(); }
    std::string streamText() const { return m_buffer.str(); }
    std::string descriptorText() const;
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }

private:
    std::ostringstream m_buffer;
    std::streambuf* m_previous;
    int m_savedFd = -1;
    int m_captureFd = -1;
};

} // namespace embr::test

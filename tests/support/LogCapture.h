#pragma once

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace embr::test {

// Catches what g_logger writes to standard output (std::cout) for its lifetime. Messages
// logged from other threads arrive only when the dispatcher is polled.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return m_buffer.str(); }
    // The text cut at line ends; a message with a call stack spans several lines.
    std::vector<std::string> lines() const;
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }
    void clear() { m_buffer.str({}); }

private:
    std::ostringstream m_buffer;
    std::streambuf* m_previous;
};

} // namespace embr::test

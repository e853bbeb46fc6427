/*
 * Redirects std::cout into a string buffer between construction and destruction. Captures that
 * overlap must end in reverse order to restore the right buffer.
 */
#include "LogCapture.h"

#include <iostream>

namespace embr::test {

LogCapture::LogCapture()
    : m_previous(std::cout.rdbuf(m_buffer.rdbuf()))
{
}

LogCapture::~LogCapture() { std::cout.rdbuf(m_previous); }

std::vector<std::string> LogCapture::lines() const
{
    std::vector<std::string> result;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

} // namespace embr::test

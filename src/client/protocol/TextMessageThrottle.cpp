/*
 * Lets one particular notice through at most once per interval; texts other than that one pass and
 * leave the watch untouched.
 */
#include "client/protocol/TextMessageThrottle.h"

TextMessageThrottle g_textMessageThrottle;

void TextMessageThrottle::start(uint32_t nowSeconds)
{
    if (m_started)
        return;
    m_started = true;
    m_lastPassed = nowSeconds;
}

bool TextMessageThrottle::admit(const std::string& text, uint32_t nowSeconds)
{
    if (text != kNotEnoughRoom)
        return true;
    // Passed at 100, the notice is dropped at 104 (4 < 5) and passes at 105.
    if (nowSeconds - m_lastPassed < kIntervalSeconds)
        return false;
    m_lastPassed = nowSeconds;
    return true;
}

void TextMessageThrottle::reset()
{
    m_started = false;
    m_lastPassed = 0;
}

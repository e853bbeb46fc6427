#include "Event.h"

Event::Event(Callback callback)
    : m_callback(std::move(callback))
{
}

Event::~Event() = default;

void Event::execute()
{
    // The callback leaves its slot before it runs: a callback that cancels its own event must
    // not destroy the function object it is running in.
    Callback callback = std::move(m_callback);
    m_callback = nullptr;
    if (!m_canceled && !m_executed && callback) {
        callback();
        m_executed = true;
    }
}

void Event::cancel()
{
    m_canceled = true;
    m_callback = nullptr;
}

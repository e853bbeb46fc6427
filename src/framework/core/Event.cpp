/*
 * Running and cancelling both rely on the header's inline helpers to handle re-entry.
 */
#include "framework/core/Event.h"

Event::Event(Callback callback)
    : m_callback(std::move(callback))
{
}

Event::~Event() = default;

void Event::execute() { runOnce(); }

void Event::cancel()
{
    m_canceled = true;
    dropCallback();
}

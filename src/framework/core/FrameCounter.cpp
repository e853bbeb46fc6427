#include "framework/core/FrameCounter.h"

#include "framework/core/Clock.h"

#include <algorithm>

void FrameCounter::setMaxFps(int maxFps)
{
    m_maxFps = std::clamp(maxFps, 0, kMaxFpsLimit);
    m_frameInterval = m_maxFps > 0 ? 1000000 / m_maxFps : 0;
}

void FrameCounter::countFrame(int64_t now)
{
    ++m_frames;
    m_frameStart = now;
}

bool FrameCounter::update()
{
    const int64_t now = g_clock.micros();

    // The loop updates the background counter and then the foreground one, so the shared count
    // hands the background pane a new sample every third iteration.
    if (m_sampleClock.calls >= 2) {
        m_frameTimeSample = now - m_sampleClock.lastCall;
        m_sampleClock.calls = 0;
    } else {
        ++m_sampleClock.calls;
    }
    m_sampleClock.lastCall = now;

    if (now - m_windowStart < kFpsWindowMicros)
        return false;
    m_fps = m_frames * 10;
    m_windowStart = now;
    m_frames = 0;
    return true;
}

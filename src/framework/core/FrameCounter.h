#pragma once

#include <cstdint>

// The frame limit and the frame-rate measurement of one draw pane. Times are the program
// clock's microseconds (g_clock), so one main-loop iteration sees one "now".
class FrameCounter {
public:
    // The frame-time sample is taken over the counters of every pane together: one call count
    // and one last-call time, held by whoever owns the panes.
    struct SampleClock {
        int calls = 0;
        int64_t lastCall = 0;
    };

    static constexpr int kMaxFpsLimit = 1000;
    // Length of one measuring window.
    static constexpr int64_t kFpsWindowMicros = 100000;

    explicit FrameCounter(SampleClock& sampleClock)
        : m_sampleClock(sampleClock)
    {
    }

    // 0 or less is no limit; the limit is at most kMaxFpsLimit.
    void setMaxFps(int maxFps);
    bool hasLimit() const { return m_maxFps > 0; }
    // Without a limit every moment is due.
    bool isFrameDue(int64_t now) const { return !hasLimit() || now - m_frameStart >= m_frameInterval; }
    void countFrame(int64_t now);

    // Takes the frame-time sample and closes the measuring window once it has lasted 100 ms;
    // true when it closed.
    bool update();

    int getFrames() const { return m_frames; }
    int64_t getFrameStart() const { return m_frameStart; }
    int getFps() const { return m_fps; }
    int getMaxFps() const { return m_maxFps; }
    int64_t getFrameInterval() const { return m_frameInterval; }
    int64_t getFrameTimeSample() const { return m_frameTimeSample; }

private:
    SampleClock& m_sampleClock;
    int32_t m_frames = 0;
    int64_t m_frameStart = 0;
    int32_t m_fps = 0;
    int32_t m_maxFps = 0;
    int64_t m_frameInterval = 0;
    int64_t m_windowStart = 0;
    int64_t m_frameTimeSample = 0;
};

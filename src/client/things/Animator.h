#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/core/FileStream.h"

#include <cstdint>
#include <utility>
#include <vector>

class Animator;
using AnimatorPtr = stdext::shared_object_ptr<Animator>;

// The phase timing of one frame group whose thing data carries explicit per-phase durations.
// An asynchronous animator runs on its own from its last update; a synchronous one derives its
// phase from the clock, so every thing with the same durations shows the same phase.
class Animator : public stdext::shared_object {
public:
    // Reads the animator record that follows the phase count in the thing data. A start phase
    // outside [-1, phases - 1] throws (the record is corrupt); a minimum above its maximum is
    // swapped and durations are clamped to what an int holds, so every later draw is defined.
    void unserialize(int animationPhases, const FileStreamPtr& fin);

    // The only form callers use is setPhase(0): back to the first phase, timed from now.
    void setPhase(int phase);
    // The current phase after advancing by the time since the last call.
    int getPhase();
    // Restarts the animation from its first phase (an outfit that changed).
    void resetAnimation();

    // The minimum when it equals the maximum, else a random whole number between both.
    int getPhaseDuration(int phase) const;

    int getAnimationPhases() const { return m_animationPhases; }
    int getStartPhase() const { return m_startPhase; }
    int getLoopCount() const { return m_loopCount; }
    bool isAsync() const { return m_async; }
    bool isComplete() const { return m_isComplete; }
    const std::vector<std::pair<int, int>>& getPhaseDurations() const { return m_phaseDurations; }

private:
    int getPingPongPhase();
    int getLoopPhase();
    void calculateSynchronous();

    int m_animationPhases = 0;
    int m_startPhase = 0;
    int m_loopCount = 0;
    bool m_async = false;
    std::vector<std::pair<int, int>> m_phaseDurations;

    int m_currentDuration = 0;
    bool m_currentDirectionBackward = false;
    int m_currentLoop = 0;
    int64_t m_lastPhaseTicks = 0;
    bool m_isComplete = false;
    int m_phase = 0;
};

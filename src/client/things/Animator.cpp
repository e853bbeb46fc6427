/*
 * Steps an animation through its phases on demand: nothing runs between calls, and getPhase
 * charges the time since the last update against what is left of the current phase. When that runs
 * out, the loop count picks the successor: negative goes back and forth, zero repeats for ever, a
 * positive count plays that many passes and holds the last phase. A synchronous animator that has
 * fallen too far behind takes its place from the clock again instead. unserialize must come first,
 * as it fills the durations and the first phase.
 */
#include "client/things/Animator.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/stdext/math_util.h"
#include "framework/core/Clock.h"

#include <algorithm>
#include <limits>

namespace {

// A value past the int range would turn negative in the cast; 4000000000 becomes 2147483647
// instead.
int clampDuration(uint32_t value) { return static_cast<int>(std::min<uint32_t>(value, std::numeric_limits<int>::max())); }

} // namespace

void Animator::unserialize(int animationPhases, const FileStreamPtr& fin)
{
    m_animationPhases = animationPhases;
    m_async = fin->getU8() == 0;
    m_loopCount = static_cast<int32_t>(fin->getU32());
    m_startPhase = static_cast<int8_t>(fin->getU8());
    if (m_startPhase < -1 || m_startPhase >= m_animationPhases)
        stdext::throw_exception(stdext::format("corrupt animator (start phase: %d, phases: %d)", m_startPhase, m_animationPhases));

    m_phaseDurations.clear();
    m_phaseDurations.reserve(m_animationPhases);
    for (int i = 0; i < m_animationPhases; ++i) {
        int minimum = clampDuration(fin->getU32());
        int maximum = clampDuration(fin->getU32());
        m_phaseDurations.emplace_back(std::min(minimum, maximum), std::max(minimum, maximum));
    }

    // A start phase of -1 draws a random one. For a synchronous animator calculateSynchronous then
    // replaces either choice when the phases have any length.
    m_phase = m_startPhase < 0 ? stdext::random_range(0, m_animationPhases - 1) : m_startPhase;
    m_lastPhaseTicks = g_clock.millis();
    if (m_async)
        m_currentDuration = getPhaseDuration(m_phase);
    else
        calculateSynchronous();
}

// A synchronous animator ignores which phase is asked for and goes where the clock puts it. Asking
// for the phase already shown changes nothing, its remaining time included.
void Animator::setPhase(int phase)
{
    if (m_phase == phase)
        return;
    if (!m_async) {
        calculateSynchronous();
        return;
    }
    m_phase = phase;
    m_isComplete = false;
    m_lastPhaseTicks = g_clock.millis();
    m_currentDuration = getPhaseDuration(phase);
    m_currentLoop = 0;
}

void Animator::resetAnimation()
{
    // Cleared here because setPhase leaves these fields alone when the phase is already 0 or the
    // animator is synchronous; a set m_isComplete would keep getPhase from advancing.
    m_isComplete = false;
    m_currentDirectionBackward = false;
    m_currentLoop = 0;
    setPhase(0);
}

int Animator::getPhase()
{
    int64_t now = g_clock.millis();
    if (now == m_lastPhaseTicks || m_isComplete || m_animationPhases == 0)
        return m_phase;

    auto elapsed = static_cast<int32_t>(now - m_lastPhaseTicks);
    if (elapsed < m_currentDuration) {
        m_currentDuration -= elapsed;
    } else {
        int next = m_loopCount < 0 ? getPingPongPhase() : getLoopPhase();
        // Getting the current phase back is how both successor methods say that the animation has
        // ended.
        if (next == m_phase) {
            m_isComplete = true;
        } else {
            // A late update carries its surplus into the next phase but never skips one.
            int64_t duration = int64_t(getPhaseDuration(next)) + m_currentDuration - elapsed;
            // With 30 ms left, 50 elapsed and a next phase of 100, duration is 80. With 200
            // elapsed it is -70: a synchronous animator reads the clock anew, an asynchronous one
            // enters the next phase with 0 ms left.
            if (duration < 0 && !m_async) {
                calculateSynchronous();
            } else {
                m_phase = next;
                m_currentDuration = static_cast<int>(std::clamp<int64_t>(duration, 0, std::numeric_limits<int>::max()));
            }
        }
    }
    m_lastPhaseTicks = now;
    return m_phase;
}

// Three phases run 0, 1, 2, 1, 0, 1: the end phases are shown once per turn.
int Animator::getPingPongPhase()
{
    int step = m_currentDirectionBackward ? -1 : 1;
    if (m_phase + step < 0 || m_phase + step >= m_animationPhases) {
        m_currentDirectionBackward = !m_currentDirectionBackward;
        step = -step;
    }
    int next = m_phase + step;
    // A single phase has nowhere to turn to.
    return next < 0 || next >= m_animationPhases ? m_phase : next;
}

int Animator::getLoopPhase()
{
    int next = m_phase + 1;
    if (next < m_animationPhases)
        return next;
    if (m_loopCount == 0)
        return 0;
    // With a loop count of 3, m_currentLoop goes to 1 and then 2 at the first two wraps; at the
    // third end 2 < 2 fails and the last phase stays.
    if (m_currentLoop < m_loopCount - 1) {
        ++m_currentLoop;
        return 0;
    }
    return m_phase;
}

int Animator::getPhaseDuration(int phase) const
{
    if (phase < 0 || phase >= static_cast<int>(m_phaseDurations.size()))
        return 0;
    auto [minimum, maximum] = m_phaseDurations[phase];
    return minimum == maximum ? minimum : stdext::random_range(minimum, maximum);
}

// Places the clock within one forward cycle, whatever the loop count. With durations 100, 200 and
// 100 and a clock of 1350, t is 150: phase 1 covers 100 to 299 and has 150 ms left.
void Animator::calculateSynchronous()
{
    int64_t now = g_clock.millis();
    m_lastPhaseTicks = now;
    if (m_animationPhases == 0)
        return;

    int64_t total = 0;
    for (int i = 0; i < m_animationPhases; ++i)
        total += getPhaseDuration(i);
    // Phases that all last nothing have no place on the clock: the first one stays.
    if (total == 0) {
        m_phase = 0;
        m_currentDuration = 0;
        return;
    }

    // Random durations drawn afresh may sum to less than the first walk: the last phase then
    // holds, ending at once.
    int64_t t = now % total;
    int64_t start = 0;
    for (int i = 0; i < m_animationPhases; ++i) {
        int64_t duration = getPhaseDuration(i);
        if (t >= start && t < start + duration) {
            m_phase = i;
            m_currentDuration = static_cast<int>(start + duration - t);
            return;
        }
        start += duration;
    }
    m_phase = m_animationPhases - 1;
    m_currentDuration = 0;
}

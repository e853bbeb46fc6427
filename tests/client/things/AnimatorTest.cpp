/*
 * Checks which phase an Animator shows at which millisecond. makeAnimator writes a record and
 * reads it back through unserialize; the tests then move a manual clock and call getPhase, which
 * is where the animation catches up with the time passed. What shows can therefore depend on when
 * getPhase was last called as well as on the clock. Asynchronous animators run from their own
 * start, synchronous ones follow the clock's absolute time. The last tests feed records with
 * swapped, oversized, out-of-range or missing values.
 */
#include "client/things/Animator.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/math_util.h"
#include "framework/core/Clock.h"
#include "framework/core/FileStream.h"

#include "support/ManualClock.h"
#include "support/ThingDataWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

using embr::test::ManualClock;
using embr::test::ThingDataWriter;
using Durations = std::vector<std::pair<uint32_t, uint32_t>>;

// An async byte of 0 gives an animator whose isAsync() is true, and 1 gives one where it is false.
// A loop count of 0 runs forever, -1 runs back and forth, and a positive count stops after that
// many rounds.
std::string recordBytes(uint8_t async, int32_t loopCount, int8_t startPhase, const Durations& durations)
{
    return ThingDataWriter::animatorBytes({ async, loopCount, startPhase, durations });
}

AnimatorPtr makeAnimator(uint8_t async, int32_t loopCount, int8_t startPhase, const Durations& durations)
{
    FileStreamPtr stream(new FileStream("animator", recordBytes(async, loopCount, startPhase, durations)));
    AnimatorPtr animator(new Animator);
    // The phase count is passed beside the stream, so it must match the number of duration pairs
    // written into the record.
    animator->unserialize(static_cast<int>(durations.size()), stream);
    return animator;
}

// The phase shown at each of the given times (milliseconds after the start), one getPhase per time.
std::vector<int> phasesAt(ManualClock& clock, const AnimatorPtr& animator, const std::vector<int64_t>& times)
{
    // The times are offsets from this one reading, not steps: for 50 and 99 the clock moves by 50
    // and then by 49. They have to be in rising order, or the clock would be sent backwards.
    const int64_t start = g_clock.millis();
    std::vector<int> phases;
    for (int64_t t : times) {
        clock.advance(start + t - g_clock.millis());
        phases.push_back(animator->getPhase());
    }
    return phases;
}

class AnimatorTest : public ::testing::Test {
protected:
    ManualClock m_clock;
};

struct LoopCase {
    const char* name;
    int32_t loopCount;
    Durations durations;
    std::vector<int64_t> times;
    std::vector<int> expected;
    bool completeAtEnd;
};

TEST_F(AnimatorTest, EachLoopModeWalksItsPhasesOnTheClock)
{
    // In the first row a round lasts 100 + 200 = 300 ms, so 299 still shows phase 1, 300 shows
    // phase 0 and 400 phase 1 again. In the second, a third round would begin at 600 ms; the
    // animator stays on phase 2 instead and is complete. Back and forth does not repeat the end
    // phase: 2 at 200 ms, 1 at 300, 0 at 400.
    const LoopCase cases[] = {
        { "forever", 0, { { 100, 100 }, { 200, 200 } }, { 50, 99, 100, 250, 299, 300, 399, 400 }, { 0, 0, 1, 1, 1, 0, 0, 1 }, false },
        { "two rounds", 2, { { 100, 100 }, { 100, 100 }, { 100, 100 } }, { 100, 200, 300, 400, 500, 600, 700, 800 },
            { 1, 2, 0, 1, 2, 2, 2, 2 }, true },
        { "back and forth", -1, { { 100, 100 }, { 100, 100 }, { 100, 100 } }, { 100, 200, 300, 400, 500, 600 }, { 1, 2, 1, 0, 1, 2 },
            false },
        { "one round", 1, { { 10, 10 }, { 10, 10 } }, { 10, 20, 30 }, { 1, 1, 1 }, true },
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock runs on from row to row, so the animator is made right before phasesAt takes
        // its start; time passing in between would shift the expected phases.
        AnimatorPtr animator = makeAnimator(0, c.loopCount, 0, c.durations);
        EXPECT_TRUE(animator->isAsync());
        EXPECT_EQ(phasesAt(m_clock, animator, c.times), c.expected);
        EXPECT_EQ(animator->isComplete(), c.completeAtEnd);
    }
}

TEST_F(AnimatorTest, ALateUpdateCarriesItsSurplusButSkipsAtMostOnePhase)
{
    AnimatorPtr animator = makeAnimator(0, 0, 0, { { 100, 100 }, { 100, 100 }, { 100, 100 } });
    m_clock.advance(150);
    EXPECT_EQ(animator->getPhase(), 1);
    // 50 ms were left of phase 1.
    m_clock.advance(49);
    EXPECT_EQ(animator->getPhase(), 1);
    m_clock.advance(1);
    EXPECT_EQ(animator->getPhase(), 2);

    // Far too late: one step, and the deficit is dropped: the new phase has nothing left and
    // the next update starts the one after it in full.
    m_clock.advance(10'000);
    EXPECT_EQ(animator->getPhase(), 0);
    // This 1 ms counts towards phase 1, so phase 2 is due 1 + 98 + 1 = 100 ms after the late
    // update.
    m_clock.advance(1);
    EXPECT_EQ(animator->getPhase(), 1);
    m_clock.advance(98);
    EXPECT_EQ(animator->getPhase(), 1);
    m_clock.advance(1);
    EXPECT_EQ(animator->getPhase(), 2);
}

TEST_F(AnimatorTest, RandomStartAndDurationsStayWithinTheirBounds)
{
    // A fixed seed repeats the same draws, so the check at the end that all four start phases came
    // up does not depend on luck.
    stdext::detail::integer_generator().seed(1234);
    std::vector<bool> seen(4, false);
    for (int i = 0; i < 200; ++i) {
        AnimatorPtr animator = makeAnimator(0, 0, -1, { { 10, 20 }, { 30, 30 }, { 5, 6 }, { 0, 1000 } });
        // The start phase keeps the -1 of the record; the phase drawn for it shows in getPhase.
        EXPECT_EQ(animator->getStartPhase(), -1);
        int phase = animator->getPhase();
        // These two are assertions because the phase indexes seen below, and a value outside 0 to
        // 3 would write past the vector.
        ASSERT_GE(phase, 0);
        ASSERT_LT(phase, 4);
        seen[phase] = true;

        int duration = animator->getPhaseDuration(0);
        EXPECT_GE(duration, 10);
        EXPECT_LE(duration, 20);
        EXPECT_EQ(animator->getPhaseDuration(1), 30);
        duration = animator->getPhaseDuration(3);
        EXPECT_GE(duration, 0);
        EXPECT_LE(duration, 1000);
    }
    EXPECT_EQ(seen, std::vector<bool>(4, true));
}

TEST_F(AnimatorTest, SynchronousAnimatorsShowThePhaseOfTheClock)
{
    const Durations durations = { { 100, 100 }, { 200, 200 }, { 300, 300 } };
    // 600 ms a round; 1000 s into the run is 400 ms into a round: phase 2 with 200 ms left.
    m_clock.set(1'000'000'000);
    AnimatorPtr first = makeAnimator(1, 0, 0, durations);
    EXPECT_FALSE(first->isAsync());
    EXPECT_EQ(first->getPhase(), 2);

    m_clock.advance(150);
    // The start phase of 1 has no effect here: 550 ms into the round both animators show phase 2,
    // whenever they were made.
    AnimatorPtr second = makeAnimator(1, 0, 1, durations);
    EXPECT_EQ(first->getPhase(), 2);
    EXPECT_EQ(second->getPhase(), 2);
    m_clock.advance(50);
    EXPECT_EQ(first->getPhase(), 0);
    EXPECT_EQ(second->getPhase(), 0);

    // A long gap puts a synchronous animator back onto the clock instead of one phase on.
    m_clock.advance(6'000 + 250);
    // 6000 ms are ten whole rounds, and 250 ms into the next one lies in phase 1, which runs from
    // 100 to 300.
    EXPECT_EQ(first->getPhase(), 1);
}

TEST_F(AnimatorTest, SynchronousPhasesThatLastNothingKeepPhaseZero)
{
    m_clock.set(123'456'000);
    // The round is 0 ms long, so no position within it can be worked out from the clock, and the
    // start phase of 2 is not shown either.
    AnimatorPtr animator = makeAnimator(1, 0, 2, { { 0, 0 }, { 0, 0 }, { 0, 0 } });
    EXPECT_EQ(animator->getPhase(), 0);
    m_clock.advance(1);
    EXPECT_EQ(animator->getPhase(), 0);
    m_clock.advance(1000);
    EXPECT_EQ(animator->getPhase(), 0);
}

TEST_F(AnimatorTest, RestartGoesBackToTheFirstPhaseTimedFromNow)
{
    AnimatorPtr animator = makeAnimator(0, 1, 0, { { 100, 100 }, { 100, 100 } });
    m_clock.advance(100);
    EXPECT_EQ(animator->getPhase(), 1);
    m_clock.advance(100);
    EXPECT_EQ(animator->getPhase(), 1);
    EXPECT_TRUE(animator->isComplete());

    animator->resetAnimation();
    EXPECT_FALSE(animator->isComplete());
    EXPECT_EQ(animator->getPhase(), 0);
    m_clock.advance(99);
    EXPECT_EQ(animator->getPhase(), 0);
    m_clock.advance(1);
    EXPECT_EQ(animator->getPhase(), 1);

    // setPhase(0) on phase 0 leaves the running phase alone.
    AnimatorPtr idle = makeAnimator(0, 0, 0, { { 100, 100 }, { 100, 100 } });
    m_clock.advance(60);
    EXPECT_EQ(idle->getPhase(), 0);
    idle->setPhase(0);
    // 60 + 40 ms complete phase 0. Had setPhase(0) restarted it, 60 ms would still be left here.
    m_clock.advance(40);
    EXPECT_EQ(idle->getPhase(), 1);
}

TEST_F(AnimatorTest, DurationsAreMadeUsable)
{
    const uint32_t huge = 0xFFFF'FFF0u;
    AnimatorPtr animator = makeAnimator(0, 0, 0, { { 300, 100 }, { huge, huge }, { 5, huge } });
    // A minimum above its maximum is swapped.
    EXPECT_EQ(animator->getPhaseDurations()[0], std::make_pair(100, 300));
    for (int i = 0; i < 50; ++i) {
        int duration = animator->getPhaseDuration(0);
        EXPECT_GE(duration, 100);
        EXPECT_LE(duration, 300);
    }
    // Durations beyond an int are clamped instead of turning negative.
    const int most = std::numeric_limits<int>::max();
    EXPECT_EQ(animator->getPhaseDuration(1), most);
    EXPECT_EQ(animator->getPhaseDurations()[2], std::make_pair(5, most));
    EXPECT_GE(animator->getPhaseDuration(2), 5);
}

TEST_F(AnimatorTest, AStartPhaseOutsideThePhasesIsACorruptRecord)
{
    struct Case {
        int8_t startPhase;
        bool valid;
    };
    const Case cases[] = { { -2, false }, { -1, true }, { 0, true }, { 2, true }, { 3, false }, { 127, false }, { -128, false } };
    for (const Case& c : cases) {
        // Converted because an int8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(c.startPhase));
        if (c.valid) {
            EXPECT_NO_THROW(makeAnimator(0, 0, c.startPhase, { { 1, 1 }, { 1, 1 }, { 1, 1 } }));
        } else {
            EXPECT_THROW(makeAnimator(0, 0, c.startPhase, { { 1, 1 }, { 1, 1 }, { 1, 1 } }), stdext::exception);
        }
    }
}

TEST_F(AnimatorTest, ARecordThatEndsEarlyFailsTheRead)
{
    std::string bytes = recordBytes(0, 0, 0, { { 1, 1 }, { 1, 1 } });
    bytes.resize(bytes.size() - 3);
    FileStreamPtr stream(new FileStream("animator", bytes));
    AnimatorPtr animator(new Animator);
    // Caught by hand instead of with EXPECT_THROW because the message is checked too. The count
    // passed still says two phases, so the read asks for bytes that the shortened stream no longer
    // has.
    try {
        animator->unserialize(2, stream);
        FAIL() << "no error";
    } catch (const stdext::exception& e) {
        EXPECT_NE(std::string(e.what()).find("read failed"), std::string::npos) << e.what();
    }
}

} // namespace

/*
 * Checks which ids an effect accepts, how long it lasts, which phase it shows and how it is drawn,
 * without a screen. Time stands still until a test moves m_clock; advance() also polls the
 * dispatcher, which is what runs the timed removals from g_map. Draws are caught by a
 * RecordingPainter and compared with what the thing type itself draws for the expected pattern and
 * phase. The fixture loads the thing types anew before each test, so a test may reload them
 * differently without touching the next.
 */
#include "client/objects/Effect.h"

#include "framework/core/Clock.h"

#include "client/objects/EffectFixture.h"
#include "client/map/Tile.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace embr::test;

namespace {

class EffectTest : public EffectFixture {
protected:
    // One square east and two south of kCentre, on the same floor.
    const Position m_pos { 101, 102, 7 };
};

TEST_F(EffectTest, SetIdKeepsOnlyTheIdsOfKnownEffectTypes)
{
    // The list has a slot for id 0 as well, so count - 1 is the highest id that is kept and count
    // the first refused.
    const uint32_t count = uint32_t(g_things.getThingTypes(Kzn::ThingCategoryEffect).size());
    struct Case {
        uint32_t id;
        uint32_t kept;
    };
    // The last case guards the order of check and narrowing: 65536 + 5 cut to 16 bits would be 5,
    // a valid effect, so the range has to be tested on the full 32-bit id.
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { count - 1, count - 1 }, { count, 0 }, { 70000, 0 }, { 65536 + 5, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const EffectPtr made = effect(c.id);
        EXPECT_EQ(made->getId(), c.kept);
        RecordingPainter painter;
        made->drawEffect(Point(0, 0), 1.0f, true, 0, 0, nullptr);
        // An effect left with id 0 must draw nothing at all, while a kept id gives at least one
        // draw.
        EXPECT_EQ(painter.draws().empty(), c.kept == 0);
    }
}

TEST_F(EffectTest, TheBuiltInEffectsIgnoreTheEffectsOpacity)
{
    int opaque = 0;
    // Counts the ids from 1 to kEffectCount - 1 that stay opaque, so one id added to or lost from
    // the list changes the sum even if the samples below miss it.
    for (int id = 1; id < kEffectCount; ++id)
        opaque += effect(uint32_t(id))->isUsingEffectsOpacity() ? 0 : 1;
    EXPECT_EQ(opaque, 186);
    // Many of the samples sit in pairs on either side of an edge of the list: 4 and 5, 10 and 11,
    // 208 and 209, 1042 and 1043, 1273 and 1274.
    const std::pair<uint32_t, bool> cases[] = { { 1, false }, { 4, false }, { 5, true }, { 10, true }, { 11, false }, { 208, false },
        { 209, true }, { 906, true }, { 1004, false }, { 1042, false }, { 1043, true }, { 1273, false }, { 1274, true } };
    for (const auto& [id, uses] : cases)
        EXPECT_EQ(effect(id)->isUsingEffectsOpacity(), uses) << id;
    // An id that is refused is 0, which is not in the list.
    EXPECT_TRUE(effect(uint32_t(kEffectCount + 1))->isUsingEffectsOpacity());
}

TEST_F(EffectTest, PhaseDurationsComeFromTheAnimatorOrTheShortDefault)
{
    EXPECT_EQ(effect(1)->getPhaseDurations(), (std::vector<int> { 100, 100, 100, 100 }));
    EXPECT_EQ(effect(1)->getLastPhase(), 3);
    EXPECT_EQ(effect(2)->getPhaseDurations(), (std::vector<int> { 100, 100, 100 }));
    // One phase has no animator: the type's default of 500 ms is too slow for an effect.
    EXPECT_EQ(effect(7)->getPhaseDurations(), (std::vector<int> { 75 }));
    EXPECT_EQ(effect(7)->getLastPhase(), 0);
    // Effect 33 holds each phase four times as long: 4 x 100 ms from its animator.
    EXPECT_EQ(effect(33)->getPhaseDurations(), (std::vector<int> { 400, 400, 400, 400 }));
    // A new id brings its own phases.
    const EffectPtr changing = effect(1);
    // The phase list must follow the id, or the four phases of effect 1 would go on timing effect
    // 2.
    changing->setId(2);
    EXPECT_EQ(changing->getPhaseDurations().size(), 3u);
    EXPECT_TRUE(effect(0)->getPhaseDurations().empty());

    // Replaces the loaded types, so the effects checked from here on are made after it.
    ASSERT_NO_FATAL_FAILURE(loadTypes(false));
    EXPECT_EQ(effect(2)->getPhaseDurations(), (std::vector<int> { 75, 75, 75 }));
    EXPECT_EQ(effect(33)->getPhaseDurations(), (std::vector<int> { 300, 300, 300, 300 }));
    // The slowing applies twice: each phase lasts 4 x 75 = 300 ms, a run of four phases 1200 ms,
    // and the lifetime is four such runs, 4800 ms.
    EXPECT_EQ(effect(33)->getLifetime(), 4 * 1200);
}

TEST_F(EffectTest, AnEffectLeavesItsSquareWhenItsLifetimeHasRun)
{
    struct Case {
        const char* name;
        uint32_t id;
        uint8_t start;
        uint8_t end;
        uint8_t repeat;
        uint16_t custom;
        bool loop;
        int64_t lifetime;
    };
    // Lifetime is the run of the chosen phases times the rounds: phases 1 to 2 last 200 ms, three
    // rounds of them 600. A custom duration wins over both, giving 1000 where three rounds would
    // be 1200. A start of 0 means no range, so 0 to 2 lasts 400 ms and not 300.
    const Case cases[] = {
        { "every phase once", 1, 0, 0, 0, 0, false, 400 },
        { "phases 1 to 2", 1, 1, 2, 0, 0, false, 200 },
        { "a range with one end 0 is every phase", 1, 0, 2, 0, 0, false, 400 },
        { "three rounds", 1, 0, 0, 3, 0, true, 1200 },
        { "three rounds of a range", 1, 1, 2, 3, 0, true, 600 },
        { "a custom duration", 1, 0, 0, 3, 1000, true, 1000 },
        { "three phases", 2, 0, 0, 0, 0, false, 300 },
        { "one phase of the default", 7, 0, 0, 0, 0, false, 75 },
        { "the slow effect, four by four", 33, 0, 0, 0, 0, false, 6400 },
        { "no picture", 0, 0, 0, 0, 0, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EffectPtr made = effect(c.id);
        // Range, repeats, duration and looping are set before the effect goes on the map, because
        // its removal is timed from its appearing there.
        made->setStartPhase(c.start);
        made->setEndPhase(c.end);
        made->setRepeatCount(c.repeat);
        made->setCustomDuration(c.custom);
        made->setLoopAnimation(c.loop);
        EXPECT_EQ(made->getLifetime(), c.lifetime);
        g_map.addThing(made, m_pos, -1);
        const TilePtr tile = g_map.getTile(m_pos);
        ASSERT_TRUE(tile);
        if (c.lifetime > 0) {
            // Pins the removal to the exact millisecond: an effect of 400 ms is still on the tile
            // at 399 and gone at 400.
            advance(c.lifetime - 1);
            EXPECT_EQ(tile->getEffects(), std::vector<ThingPtr> { made });
            advance(1);
        } else {
            // A lifetime of 0 is due at once, so polling without moving the clock must be enough.
            g_dispatcher.poll();
        }
        EXPECT_TRUE(tile->getEffects().empty());
        EXPECT_FALSE(made->hasTileParent());
    }
}

TEST_F(EffectTest, ALoopingEffectWithoutDurationOrRepeatsStaysUntilTheMapRemovesIt)
{
    const EffectPtr aura = effect(1);
    aura->setLoopAnimation(true);
    // -1 stands for no end, as distinct from 0, which ends at the next poll.
    EXPECT_EQ(aura->getLifetime(), -1);
    g_map.addThing(aura, m_pos, -1);
    // 250 rounds of 400 ms, with the dispatcher polled at the end, so a removal scheduled by
    // mistake would have run.
    advance(100000);
    EXPECT_EQ(g_map.getTile(m_pos)->getEffects(), std::vector<ThingPtr> { aura });
    EXPECT_TRUE(g_map.removeThing(aura));
}

TEST_F(EffectTest, AnEffectAppearingAgainRestartsItsLifetime)
{
    const EffectPtr made = effect(1);
    g_map.addThing(made, m_pos, -1);
    advance(300);
    EXPECT_EQ(made->getAnimationTimer().ticksElapsed(), 300);
    // Called directly while the effect is still on its tile, 300 ms into its 400; the timer has to
    // start from 0 again.
    made->onAppear();
    EXPECT_EQ(made->getAnimationTimer().ticksElapsed(), 0);
}

TEST_F(EffectTest, ThePhaseFollowsTheTimeSinceAppearing)
{
    struct Case {
        const char* name;
        uint32_t id;
        uint8_t start;
        uint8_t end;
        bool loop;
        int64_t elapsed;
        int phase;
    };
    // A phase owns its first millisecond and not the one after its last: 99 is phase 0, 100 is
    // phase 1. Looping takes the remainder of the run: 720 leaves 320 of 400, phase 3, and in the
    // range 1 to 2 250 leaves 50 of 200, phase 1.
    const Case cases[] = {
        { "start", 1, 0, 0, false, 0, 0 },
        { "end of the first", 1, 0, 0, false, 99, 0 },
        { "second", 1, 0, 0, false, 100, 1 },
        { "last", 1, 0, 0, false, 399, 3 },
        { "after the run the last stays", 1, 0, 0, false, 450, 3 },
        { "looping comes round", 1, 0, 0, true, 450, 0 },
        { "looping, second round", 1, 0, 0, true, 720, 3 },
        { "range start", 1, 1, 2, false, 0, 1 },
        { "range end", 1, 1, 2, false, 150, 2 },
        { "range after its run", 1, 1, 2, false, 900, 2 },
        { "range looping", 1, 1, 2, true, 250, 1 },
        { "the slow effect holds each phase 400 ms", 33, 0, 0, false, 399, 0 },
        { "the slow effect's second phase", 33, 0, 0, false, 400, 1 },
        { "three phases", 2, 0, 0, false, 250, 2 },
        { "a range past the phases ends on its own last", 1, 2, 9, false, 5000, 9 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EffectPtr made = effect(c.id);
        made->setStartPhase(c.start);
        made->setEndPhase(c.end);
        made->setLoopAnimation(c.loop);
        EXPECT_EQ(made->getPhaseAt(c.elapsed), c.phase);
    }
}

TEST_F(EffectTest, DrawingShowsThePhaseOfTheClockOnlyWhenAnimating)
{
    const EffectPtr made = effect(5);
    g_graphics.setEffectsOpacity(1.0f);
    // The empty colour suppresses the tinted second draw, which the default white would add, so
    // exactly one draw is expected.
    made->setColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
    // This effect is never put on the map, so its timer has to be started by hand.
    made->onAppear();
    m_clock.advance(250);
    const Point dest(64, 32);
    for (bool animate : { true, false }) {
        SCOPED_TRACE(animate);
        RecordingPainter painter;
        made->drawEffect(dest, 1.0f, animate, 0, 0, nullptr);
        ASSERT_EQ(painter.draws().size(), 1u);
        // 250 ms at 100 ms a phase is phase 2; without animation the first phase is shown whatever
        // the time.
        expectSameDraw(painter.draws()[0], typeDraw(effectType(5), dest, 0, 0, animate ? 2 : 0));
    }
}

TEST_F(EffectTest, PatternsWrapIntoTheTypesPatternCounts)
{
    struct Case {
        int x;
        int y;
        int wrappedX;
        int wrappedY;
    };
    // Effect 6 has 2 x 3 patterns, and negative coordinates wrap upwards: y = -5 becomes 1, where
    // a plain % 3 would give -2 and point outside the patterns.
    const Case cases[] = { { 0, 0, 0, 0 }, { 1, 2, 1, 2 }, { 2, 3, 0, 0 }, { -1, -1, 1, 2 }, { -4, 7, 0, 1 }, { 5, -5, 1, 1 } };
    const EffectPtr made = effect(6);
    made->setColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        RecordingPainter painter;
        made->drawEffect(Point(0, 0), 1.0f, false, c.x, c.y, nullptr);
        ASSERT_EQ(painter.draws().size(), 1u);
        expectSameDraw(painter.draws()[0], typeDraw(effectType(6), Point(0, 0), c.wrappedX, c.wrappedY, 0));
    }
}

TEST_F(EffectTest, AnyColourButTheEmptyOneDrawsASecondTintedTime)
{
    struct Case {
        const char* name;
        Color color;
        bool twice;
    };
    // The test for empty is coarser than comparing with transparent black: a blue of 50 still
    // counts as empty, while a green of 20 or a red of 10 does not. Alpha counts too, since opaque
    // black is drawn twice.
    const Case cases[] = {
        { "white, the default", Color(), true },
        { "transparent black", Color(0.0f, 0.0f, 0.0f, 0.0f), false },
        { "red", Color(1.0f, 0.0f, 0.0f), true },
        { "opaque black", Color(0.0f, 0.0f, 0.0f, 1.0f), true },
        { "a trace of blue, still index 0", Color(0, 0, 50, 0), false },
        { "green whose product passes a step", Color(0, 20, 0, 0), true },
        { "red whose product passes a step", Color(10, 0, 0, 0), true },
    };
    const Point dest(10, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EffectPtr made = effect(7);
        made->setColor(c.color);
        made->setPixelDisplacement(3, -4);
        RecordingPainter painter;
        made->drawEffect(dest, 1.0f, true, 0, 0, nullptr);
        // The pixel displacement shifts both draws alike: (10, 20) plus (3, -4) is (13, 16).
        const RecordingPainter::Draw expected = typeDraw(effectType(7), dest + Point(3, -4), 0, 0, 0);
        ASSERT_EQ(painter.draws().size(), c.twice ? 2u : 1u);
        expectSameDraw(painter.draws()[0], expected);
        EXPECT_EQ(painter.draws()[0].color, Color());
        if (c.twice) {
            expectSameDraw(painter.draws()[1], expected);
            EXPECT_EQ(painter.draws()[1].color, c.color);
        }
        // The tint must not leak into whatever is drawn next, so the painter is back at white.
        EXPECT_EQ(painter.getColor(), Color());
    }
}

TEST_F(EffectTest, TheEffectsOpacityAppliesToAllButTheBuiltInEffects)
{
    g_graphics.setEffectsOpacity(0.25f);
    for (const auto& [id, opacity] : { std::pair<uint32_t, float> { 4, 1.0f }, { 5, 0.25f } }) {
        SCOPED_TRACE(id);
        RecordingPainter painter;
        effect(id)->drawEffect(Point(0, 0), 1.0f, false, 0, 0, nullptr);
        // The default white brings the second draw, and both must carry the same opacity, which is
        // 1 again afterwards.
        ASSERT_EQ(painter.draws().size(), 2u);
        EXPECT_FLOAT_EQ(painter.draws()[0].opacity, opacity);
        EXPECT_FLOAT_EQ(painter.draws()[1].opacity, opacity);
        EXPECT_FLOAT_EQ(painter.getOpacity(), 1.0f);
    }
}

TEST_F(EffectTest, TheMapCountsEffectsMadeAndDestroyed)
{
    // The counters run on across tests in the same process, so only the differences from these
    // starting values are checked.
    const uint64_t created = Effect::getCreatedCount();
    const uint64_t destroyed = Effect::getDestroyedCount();
    {
        const EffectPtr first = effect(1);
        const EffectPtr second = effect(2);
        EXPECT_EQ(Effect::getCreatedCount(), created + 2);
        EXPECT_EQ(Effect::getDestroyedCount(), destroyed);
    }
    // Leaving the block dropped the only references, which destroys both effects.
    EXPECT_EQ(Effect::getDestroyedCount(), destroyed + 2);
    // The capture has to exist before debugEffects() writes its line, which gives the totals as
    // created/destroyed.
    LogCapture log;
    g_map.debugEffects();
    EXPECT_TRUE(log.contains("Effects: " + std::to_string(created + 2) + "/" + std::to_string(destroyed + 2))) << log.text();
}

} // namespace

/*
 * Pins down how a floating text moves, fades, draws and expires. Position and opacity are asked
 * for directly with an elapsed time, so those cases need no clock. Drawing and expiry instead
 * depend on the text having appeared, and there the tests move the fixture's clock or run the
 * dispatcher.
 */
#include "client/objects/AnimatedText.h"

#include "client/objects/EffectFixture.h"

#include "support/FakeSession.h"

#include <gtest/gtest.h>

#include <climits>

using namespace embr::test;

namespace {

constexpr auto kDriftFeature = static_cast<Kzn::GameFeature>(34);

// The known text size of 15 by 8 pixels makes each expected rectangle plain arithmetic from
// m_dest.
class AnimatedTextTest : public EffectFixture {
protected:
    // "12345" in the measured font: five glyphs of 3 pixels, 8 high.
    AnimatedTextPtr text(int duration = 1000)
    {
        AnimatedTextPtr made(new AnimatedText);
        made->getCachedText().setFont(measuredFont());
        made->setText("12345");
        made->setDuration(duration);
        return made;
    }
    const Point m_dest { 100, 200 };
    const Rect m_screen { 0, 0, 800, 600 };
};

TEST_F(AnimatedTextTest, StartsWhiteForOneSecondLeftAligned)
{
    const AnimatedTextPtr made(new AnimatedText);
    EXPECT_TRUE(made->isAnimatedText());
    EXPECT_EQ(made->getColor(), Color());
    EXPECT_EQ(made->getDuration(), 1000);
    EXPECT_FLOAT_EQ(made->getScale(), 1.0f);
    EXPECT_EQ(made->getOffset(), Point());
    EXPECT_EQ(made->getDamageIndicator(), AnimatedText::NoIndicator);
    EXPECT_EQ(made->getCachedText().getAlign(), Fw::AlignLeft);
    made->setColor(180);
    EXPECT_EQ(made->getColor(), Color::from8bit(180));
}

TEST_F(AnimatedTextTest, RisesFromBelowTheSquaresTopToItsCap)
{
    const AnimatedTextPtr made = text();
    ASSERT_EQ(made->getCachedText().getTextSize(), Size(15, 8));
    struct Case {
        int64_t elapsed;
        int y;
    };
    // 8 below the top, 48 pixels a second up, never more than 48 up.
    const Case cases[] = { { 0, 208 }, { 100, 203 }, { 500, 184 }, { 1000, 160 }, { 1166, 153 }, { 1200, 152 }, { 5000, 152 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(made->getTextRect(m_dest, c.elapsed), Rect(100 + 24 - 7, c.y, 15, 8));
    }
    made->setOffset(Point(-3, 5));
    made->setScale(2.0f);
    // Scaling enlarges the rectangle but not the distances used to place it: left is 100 + 24 - 7
    // - 3 = 114 and top is 200 + 8 + 5 = 213, both from the unscaled 15 by 8.
    EXPECT_EQ(made->getTextRect(m_dest, 0), Rect(114, 213, 30, 16));
}

TEST_F(AnimatedTextTest, DriftsLeftOverItsLifeWithTheFeatureEvenForLongDurations)
{
    FakeSession game(860, { kDriftFeature });
    struct Case {
        int duration;
        int64_t elapsed;
        int drift;
    };
    // 8 t^2 / d^2 + 4 t / d: 12 pixels at the end of the life, 4 half way. The long durations
    // square beyond 32 bits.
    const Case cases[] = { { 1000, 0, 0 }, { 1000, 500, 4 }, { 1000, 1000, 12 }, { 100000, 50000, 4 }, { 100000, 100000, 12 },
        { INT_MAX, 0, 0 }, { 1 << 22, 1 << 21, 4 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        // Without drift the left edge is 117, so half a life gives 8 / 4 + 4 / 2 = 4 and an edge
        // of 113.
        EXPECT_EQ(text(c.duration)->getTextRect(m_dest, c.elapsed).left(), 117 - c.drift);
    }
    game.setFeature(kDriftFeature, false);
    EXPECT_EQ(text(1000)->getTextRect(m_dest, 1000).left(), 117);
}

TEST_F(AnimatedTextTest, FadesOverTheLastSixthOfItsLife)
{
    const AnimatedTextPtr made = text(1000);
    made->setColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    struct Case {
        int64_t elapsed;
        float alpha;
    };
    // For a life of 1000 ms the fade starts near 833 and lasts about 167, so at 900 the remaining
    // 100 ms give 0.6. Past the end the value stays at 0 instead of turning negative.
    const Case cases[] = { { 0, 1.0f }, { 833, 1.0f }, { 900, 0.6f }, { 950, 0.3f }, { 1000, 0.0f }, { 1100, 0.0f } };
    for (const Case& c : cases)
        EXPECT_NEAR(made->getAlphaAt(c.elapsed), c.alpha, 0.002f) << c.elapsed;
    // Zero and negative durations count as fully faded, with no division by the duration showing
    // through as an odd value.
    EXPECT_FLOAT_EQ(text(0)->getAlphaAt(0), 0.0f);
    EXPECT_FLOAT_EQ(text(-5)->getAlphaAt(10), 0.0f);
}

TEST_F(AnimatedTextTest, ATextWithoutDurationDrawsNothing)
{
    for (int duration : { 0, -1, INT_MIN }) {
        SCOPED_TRACE(duration);
        const AnimatedTextPtr made = text(duration);
        // The indicator is set as well, so the empty recording shows that it is not drawn on its
        // own either.
        made->setDamageIndicator(AnimatedText::RedArrowDown);
        made->onAppear();
        m_clock.advance(10);
        RecordingPainter painter;
        made->drawText(m_dest, m_screen);
        EXPECT_TRUE(painter.draws().empty());
    }
}

TEST_F(AnimatedTextTest, TheFontIsScaledOnlyWhileTheTextDraws)
{
    const AnimatedTextPtr made = text();
    made->setScale(1.5f);
    made->onAppear();
    RecordingPainter painter;
    made->drawText(m_dest, m_screen);
    // The text draws at 1.5, yet afterwards the font is back at 1 and the painter at its default
    // colour, so later drawing does not inherit either.
    EXPECT_FLOAT_EQ(made->getCachedText().getFont()->getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(made->getCachedText().getFont()->getScaleY(), 1.0f);
    EXPECT_EQ(painter.getColor(), Color());
}

TEST_F(AnimatedTextTest, LeavesTheMapWhenItsDurationHasPassed)
{
    const Position pos(101, 101, 7);
    const AnimatedTextPtr rising = text(1000);
    g_map.addThing(rising, pos, -1);
    EXPECT_EQ(rising->getPosition(), pos);
    advance(999);
    EXPECT_EQ(g_map.getAnimatedTexts(), std::vector<ThingPtr> { rising });
    advance(1);
    EXPECT_TRUE(g_map.getAnimatedTexts().empty());

    // No duration: gone on the next dispatcher pass.
    const AnimatedTextPtr instant = text(0);
    g_map.addThing(instant, pos, -1);
    // The text is still listed right after being added: even with no duration, removal waits for
    // the dispatcher and does not happen inside addThing.
    EXPECT_EQ(g_map.getAnimatedTexts().size(), 1u);
    g_dispatcher.poll();
    EXPECT_TRUE(g_map.getAnimatedTexts().empty());
}

} // namespace

/*
 * Checks how g_map keeps effects and texts that are added through addThing. An effect made for a
 * creature goes into a list of its own, one without a creature goes onto the tile of its square,
 * and rising and static texts go into two further lists, where a new text may be shifted or merged
 * into one already there. The fixture registers a counting view, so the tests can also tell which
 * changes ask the views for an update. The last two tests draw a tile into a recording painter and
 * compare the draws with ones worked out by hand.
 */
#include "framework/core/Clock.h"

#include "client/objects/AnimatedText.h"
#include "client/objects/Effect.h"
#include "client/objects/EffectFixture.h"
#include "client/objects/StaticText.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"

#include <gtest/gtest.h>

#include <vector>

using namespace embr::test;

namespace {

// What the map hears in its views: one count per request.
class CountingView : public Map::ViewListener {
public:
    void requestVisibleTilesCacheUpdate() override { ++updates; }
    int updates = 0;
};

// The view is a member of the test while g_map is global, so it has to be taken off the map before
// the test object goes.
class MapEffectsTest : public EffectFixture {
protected:
    void SetUp() override
    {
        // If the base set-up fails, this returns before the view is added. The test framework
        // still calls TearDown then, so removeMapView also runs for a view the map never got.
        ASSERT_NO_FATAL_FAILURE(EffectFixture::SetUp());
        g_map.addMapView(&m_view);
    }
    void TearDown() override
    {
        g_map.removeMapView(&m_view);
        EffectFixture::TearDown();
    }

    // The offset is left at zero, which the stacking tests count from: a text added 100 ms after
    // such a one lands at 7.
    AnimatedTextPtr rising()
    {
        AnimatedTextPtr made(new AnimatedText);
        made->getCachedText().setFont(measuredFont());
        made->setText("10");
        return made;
    }
    // The check is an EXPECT because an ASSERT can't be used in a function that returns a value. A
    // refused message therefore fails the test but still hands back a text.
    StaticTextPtr said(const std::string& name, int mode, const std::string& text)
    {
        StaticTextPtr made(new StaticText);
        made->getCachedText().setFont(measuredFont());
        EXPECT_TRUE(made->addMessage(name, mode, text));
        return made;
    }
    // Sets the text whole instead of adding a message, which leaves it with mode zero and no line
    // that could join another bubble.
    static StaticTextPtr sign(const std::string& text)
    {
        StaticTextPtr made(new StaticText);
        made->setText(text);
        return made;
    }

    CountingView m_view;
    const Position m_pos { 101, 102, 7 };
};

TEST_F(MapEffectsTest, AnEffectOnACreatureIsKeptApartFromTheSquares)
{
    const EffectPtr aura = effect(1, 77);
    // Looping keeps the effect from running out; the same type without it leaves the list after
    // 400 ms.
    aura->setLoopAnimation(true);
    aura->setPosition(Position(5, 5, 5));
    // Time passes before the effect is added, so the zero ticks expected below show that adding it
    // restarts its animation.
    m_clock.advance(500);
    g_map.addThing(aura, m_pos, -1);
    EXPECT_EQ(g_map.getAttachedEffects(), std::vector<EffectPtr> { aura });
    EXPECT_FALSE(g_map.getTile(m_pos));
    // The square passed to addThing is ignored for such an effect: it keeps its old position and
    // no tile is created at m_pos.
    EXPECT_EQ(aura->getPosition(), Position(5, 5, 5));
    EXPECT_EQ(aura->getAnimationTimer().ticksElapsed(), 0);
    EXPECT_EQ(m_view.updates, 1);

    // Creatures and texts go with the dynamic things; the effects on creatures stay.
    g_map.cleanDynamicThings();
    EXPECT_EQ(g_map.getAttachedEffects().size(), 1u);

    EXPECT_TRUE(g_map.removeThing(aura));
    EXPECT_TRUE(g_map.getAttachedEffects().empty());
    EXPECT_EQ(m_view.updates, 2);
    // Off the map already, and never added: still a yes.
    EXPECT_TRUE(g_map.removeThing(aura));
    EXPECT_TRUE(g_map.removeThing(effect(3, 9)));
}

// The list doesn't refuse duplicates: the same effect added twice stands in it twice, in the order
// of adding, and one removal clears both entries.
TEST_F(MapEffectsTest, RemovingAnAttachedEffectTakesEveryOccurrence)
{
    const EffectPtr aura = effect(1, 77);
    aura->setLoopAnimation(true);
    const EffectPtr other = effect(2, 78);
    other->setLoopAnimation(true);
    g_map.addThing(aura, m_pos, -1);
    g_map.addThing(other, m_pos, -1);
    g_map.addThing(aura, m_pos, -1);
    EXPECT_EQ(g_map.getAttachedEffects(), (std::vector<EffectPtr> { aura, other, aura }));
    EXPECT_TRUE(g_map.removeThing(aura));
    EXPECT_EQ(g_map.getAttachedEffects(), std::vector<EffectPtr> { other });
}

TEST_F(MapEffectsTest, AnAttachedEffectThatRunsOutTakesItselfOffTheList)
{
    const EffectPtr burst = effect(1, 77);
    g_map.addThing(burst, m_pos, -1);
    // The effect lasts 400 ms: at 399 it is still listed, and the next millisecond removes it
    // without a call from the test.
    advance(399);
    EXPECT_EQ(g_map.getAttachedEffects().size(), 1u);
    advance(1);
    EXPECT_TRUE(g_map.getAttachedEffects().empty());
}

TEST_F(MapEffectsTest, AnEffectOnASquareStandsOnItsTile)
{
    const EffectPtr burst = effect(1);
    g_map.addThing(burst, m_pos, -1);
    ASSERT_TRUE(g_map.getTile(m_pos));
    EXPECT_EQ(g_map.getTile(m_pos)->getEffects(), std::vector<ThingPtr> { burst });
    EXPECT_TRUE(g_map.getAttachedEffects().empty());
    EXPECT_EQ(burst->getPosition(), m_pos);
    EXPECT_TRUE(g_map.removeThing(burst));
    // Unlike an effect on a creature, one that has already left its tile gives a no when it is
    // removed again.
    EXPECT_FALSE(g_map.removeThing(burst));
}

TEST_F(MapEffectsTest, ARisingTextStartsBelowOneThatHasJustStartedOnItsSquare)
{
    struct Case {
        const char* name;
        int firstOffset;
        int64_t gap;
        int secondOffset;
    };
    const Case cases[] = {
        { "at once, 12 below, which is the cap", 0, 0, 12 },
        { "100 ms later, 12 - 4.8 below", 0, 100, 7 },
        { "249 ms later, 12 - 11.95 below", 0, 249, 0 },
        { "250 ms later, where the first is", 0, 250, 0 },
        { "300 ms later, where the first is", -5, 300, -5 },
        { "below a lower one, capped", 9, 100, 12 },
        { "above the cap already, brought back to it", 20, 300, 12 },
        { "far above, 50 ms later", -40, 50, -31 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Texts left from the case before would still stand on the square and shift this case's
        // first text.
        g_map.cleanTexts();
        const AnimatedTextPtr first = rising();
        first->setOffset(Point(3, c.firstOffset));
        g_map.addThing(first, m_pos, -1);
        m_clock.advance(c.gap);
        const AnimatedTextPtr second = rising();
        // An offset of its own shows that both parts are overwritten: x is taken over from the
        // first text as it is, y is computed.
        second->setOffset(Point(-8, -8));
        g_map.addThing(second, m_pos, -1);
        EXPECT_EQ(second->getOffset(), Point(3, c.secondOffset));
        EXPECT_EQ(g_map.getAnimatedTexts(), (std::vector<ThingPtr> { first, second }));
    }
}

TEST_F(MapEffectsTest, TextsStackOnTheLastOfTheirSquareOnly)
{
    const AnimatedTextPtr first = rising();
    g_map.addThing(first, m_pos, -1);
    const AnimatedTextPtr elsewhere = rising();
    elsewhere->setOffset(Point(0, -30));
    g_map.addThing(elsewhere, Position(m_pos.x + 1, m_pos.y, m_pos.z), -1);
    EXPECT_EQ(elsewhere->getOffset(), Point(0, -30));
    m_clock.advance(100);
    // The latest text in the list is now the one on the next square. Stacking on that one would
    // give about -23 instead of 7.
    const AnimatedTextPtr second = rising();
    g_map.addThing(second, m_pos, -1);
    EXPECT_EQ(second->getOffset(), Point(0, 7));
    m_clock.advance(100);
    // Below the second: 7 + 7, capped at 12.
    const AnimatedTextPtr third = rising();
    g_map.addThing(third, m_pos, -1);
    EXPECT_EQ(third->getOffset(), Point(0, 12));
    EXPECT_EQ(g_map.getAnimatedTexts().size(), 4u);
}

TEST_F(MapEffectsTest, SpeechOfTheSameSpeakerAndModeJoinsTheBubbleAtItsPosition)
{
    const StaticTextPtr bubble = said("Tom", 1, "hello");
    g_map.addThing(bubble, m_pos, -1);
    // Taken after the first bubble, so that the checks below count just what the later texts
    // cause: nothing for a joined line, one request for each new bubble.
    const int updates = m_view.updates;

    const StaticTextPtr more = said("Tom", 1, "again");
    g_map.addThing(more, m_pos, -1);
    EXPECT_EQ(g_map.getStaticTexts(), std::vector<ThingPtr> { bubble });
    EXPECT_EQ(bubble->getText(), "Tom says:\nhello\nagain");
    // The joined text gave its line away and was never placed, so it has no position.
    EXPECT_FALSE(more->getPosition().isValid());
    EXPECT_EQ(m_view.updates, updates);

    // Another speaker, another mode or another square: a bubble of its own.
    const StaticTextPtr ann = said("Ann", 1, "hi");
    const StaticTextPtr yelled = said("Tom", 3, "HEY");
    const StaticTextPtr next = said("Tom", 1, "hello");
    g_map.addThing(ann, m_pos, -1);
    g_map.addThing(yelled, m_pos, -1);
    g_map.addThing(next, Position(m_pos.x, m_pos.y + 1, m_pos.z), -1);
    EXPECT_EQ(g_map.getStaticTexts(), (std::vector<ThingPtr> { bubble, ann, yelled, next }));
    EXPECT_EQ(next->getPosition(), Position(m_pos.x, m_pos.y + 1, m_pos.z));
    EXPECT_EQ(m_view.updates, updates + 3);
}

TEST_F(MapEffectsTest, AMarkedLineJoinsWithItsFlagAndTimingText)
{
    const StaticTextPtr bubble = said("Tom", 1, "hello");
    g_map.addThing(bubble, m_pos, -1);
    StaticTextPtr marked(new StaticText);
    ASSERT_TRUE(marked->addMessage("Tom", 1, "short", true, std::string(150, 'x')));
    g_map.addThing(marked, m_pos, -1);
    ASSERT_EQ(bubble->getMessages().size(), 2u);
    EXPECT_TRUE(bubble->getMessages().back().marked);
    // The expiry is a point in time on g_clock, so the current time is taken off to get the 7000
    // ms that remain.
    EXPECT_EQ(bubble->getMessages().back().expiry - g_clock.millis(), 7000);
    EXPECT_EQ(bubble->getTimingText(), std::string(150, 'x'));
}

TEST_F(MapEffectsTest, ACustomTextReplacesTheCustomTextOfItsSpeaker)
{
    const StaticTextPtr custom = said("Tom", StaticText::kCustomMode, "first");
    g_map.addThing(custom, m_pos, -1);
    // The map keeps the bubble it already has and gives it the new words; the text passed in here
    // doesn't enter the list.
    g_map.addThing(said("Tom", StaticText::kCustomMode, "second"), m_pos, -1);
    EXPECT_EQ(g_map.getStaticTexts(), std::vector<ThingPtr> { custom });
    EXPECT_EQ(custom->getText(), "second");
}

// Neither a custom text nor a sign holds a line with a speaker to compare, so speech on the same
// square must open a new bubble and leave both as they were.
TEST_F(MapEffectsTest, ABubbleWithoutLinesIsNotTakenOverByAnotherSpeaker)
{
    const StaticTextPtr custom = said("Tom", StaticText::kCustomMode, "a custom text");
    const StaticTextPtr board = sign("a sign");
    g_map.addThing(custom, m_pos, -1);
    g_map.addThing(board, m_pos, -1);
    const StaticTextPtr say = said("Ann", 1, "hi");
    g_map.addThing(say, m_pos, -1);
    EXPECT_EQ(g_map.getStaticTexts(), (std::vector<ThingPtr> { custom, board, say }));
    EXPECT_EQ(custom->getText(), "a custom text");
    EXPECT_EQ(board->getText(), "a sign");
    // A custom text of another speaker is a bubble of its own as well.
    const StaticTextPtr annCustom = said("Ann", StaticText::kCustomMode, "her own");
    g_map.addThing(annCustom, m_pos, -1);
    EXPECT_EQ(g_map.getStaticTexts(), (std::vector<ThingPtr> { custom, board, say, annCustom }));
    EXPECT_EQ(custom->getText(), "a custom text");
    // Nor does a text set whole join anything: it has no line to hand over.
    const StaticTextPtr second = sign("another sign");
    g_map.addThing(second, m_pos, -1);
    EXPECT_EQ(g_map.getStaticTexts().size(), 5u);
    EXPECT_EQ(board->getText(), "a sign");
}

// Speech has a mode other than zero and survives the cleaning, as does a sign on another square.
TEST_F(MapEffectsTest, CleaningASquareTakesItsTextsOfModeZero)
{
    g_map.addThing(Item::create(kGround), m_pos, -1);
    const StaticTextPtr board = sign("a sign");
    const StaticTextPtr say = said("Tom", 1, "hi");
    const StaticTextPtr elsewhere = sign("another");
    g_map.addThing(board, m_pos, -1);
    g_map.addThing(say, m_pos, -1);
    g_map.addThing(elsewhere, Position(m_pos.x + 1, m_pos.y, m_pos.z), -1);
    g_map.cleanTile(m_pos);
    EXPECT_EQ(g_map.getStaticTexts(), (std::vector<ThingPtr> { say, elsewhere }));
    // Without a square there the texts go all the same.
    g_map.cleanTile(Position(m_pos.x + 1, m_pos.y, m_pos.z));
    EXPECT_EQ(g_map.getStaticTexts(), std::vector<ThingPtr> { say });
}

// Speech is kept however far away it is; a sign goes once its square is out of range, here 14
// squares east of the centre.
TEST_F(MapEffectsTest, TextsOfModeZeroOutOfSightGoWithTheUnawareThings)
{
    const StaticTextPtr near = sign("near");
    const StaticTextPtr far = sign("far");
    const StaticTextPtr farSay = said("Tom", 1, "far words");
    g_map.addThing(near, Position(kCentre.x + 3, kCentre.y, 7), -1);
    g_map.addThing(far, Position(kCentre.x + 14, kCentre.y, 7), -1);
    g_map.addThing(farSay, Position(kCentre.x + 14, kCentre.y, 7), -1);
    g_map.removeUnawareThings();
    EXPECT_EQ(g_map.getStaticTexts(), (std::vector<ThingPtr> { near, farSay }));
    // Moving the centre is enough to drop the sign that was near; no separate call to
    // removeUnawareThings is needed.
    g_map.setCentralPosition(Position(kCentre.x + 100, kCentre.y, 7));
    EXPECT_EQ(g_map.getStaticTexts(), std::vector<ThingPtr> { farSay });
}

TEST_F(MapEffectsTest, CleanTextsEmptiesBothLists)
{
    g_map.addThing(rising(), m_pos, -1);
    g_map.addThing(said("Tom", 1, "hi"), m_pos, -1);
    g_map.cleanTexts();
    EXPECT_TRUE(g_map.getAnimatedTexts().empty());
    EXPECT_TRUE(g_map.getStaticTexts().empty());
    // The pending expiries find nothing left to remove.
    advance(10000);
    EXPECT_TRUE(g_map.getStaticTexts().empty());
}

TEST_F(MapEffectsTest, ASquaresEffectsAreDrawnAtTheirHeightWithPatternsFromTheCentre)
{
    const TilePtr tile = g_map.createTile(Position(kCentre.x + 3, kCentre.y - 2, 7));
    const EffectPtr low = effect(6);
    const EffectPtr high = effect(6);
    high->setAttachment(2);
    // This one belongs to a creature, so the tile doesn't draw it: two draws are expected from
    // three effects.
    const EffectPtr following = effect(6, 5);
    for (const EffectPtr& each : { low, high, following }) {
        each->setColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
        tile->addThing(each, -1);
    }
    const Point dest(64, 64);
    RecordingPainter painter;
    tile->draw(dest, 2.0f, Kzn::DrawEffects | Kzn::DrawAnimations);
    // Patterns 3 and -2 wrap into 2 x 3 as 1 and 1; a height counts 6 pixels a step.
    ASSERT_EQ(painter.draws().size(), 2u);
    // Created after the tile was drawn, so that the draws made by hand land here and not among the
    // tile's own.
    RecordingPainter expected;
    effectType(6)->draw(dest, 2.0f, 0, 1, 1, 0, 0);
    // The height moves the picture up and left by 2 steps of 6 pixels at scale 2, which is 24.
    effectType(6)->draw(dest - Point(24, 24), 2.0f, 0, 1, 1, 0, 0);
    ASSERT_EQ(expected.draws().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        expectSameDraw(painter.draws()[i], expected.draws()[i]);
}

TEST_F(MapEffectsTest, AnEffectWithoutHeightStandsOnTheElevationOfItsSquare)
{
    const TilePtr tile = g_map.createTile(Position(kCentre.x, kCentre.y, 7));
    tile->addThing(Item::create(kGround), -1);
    tile->addThing(Item::create(kRaised), -1);
    const EffectPtr low = effect(7);
    const EffectPtr high = effect(7);
    high->setAttachment(3);
    for (const EffectPtr& each : { low, high }) {
        each->setColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
        tile->addThing(each, -1);
    }
    const Point dest(64, 64);
    RecordingPainter painter;
    // The first call of a frame leaves the elevation; the effect call uses it.
    tile->draw(dest, 1.0f, Kzn::DrawGround | Kzn::DrawItems);
    // Drops the draws of the ground and the item, so that the two effects are at indexes 0 and 1.
    painter.clearDraws();
    tile->draw(dest, 1.0f, Kzn::DrawEffects | Kzn::DrawAnimations);
    ASSERT_EQ(painter.draws().size(), 2u);
    // Without a height the effect is lifted by the 10 pixels of the raised item below it.
    expectSameDraw(painter.draws()[0], typeDraw(effectType(7), dest - Point(10, 10), 0, 0, 0));
    // A height replaces the elevation: 3 steps of 6 pixels.
    expectSameDraw(painter.draws()[1], typeDraw(effectType(7), dest - Point(18, 18), 0, 0, 0));
}

} // namespace

/*
 * Checks what a tile draws, in which order, where and with which colour and opacity. stack() fills
 * the tile at m_pos with probes that log their ids, and a RecordingPainter living in the test
 * receives the draws. Creatures are not probes: they show up among the recorded draws but not in
 * the id log, which is why several tests compare both. The elevation gathered by one draw call
 * stays on the tile until a call with the bottom pass starts it again, so the order of calls
 * within a test matters.
 */
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/objects/LightView.h"
#include "client/map/MapFixture.h"

#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

// An item of a loaded type that draws a square where the tile puts it and notes its id, and
// whether it was asked to animate, in the test's log.
class ProbeItem : public Item {
public:
    // Both logs are borrowed from the fixture and are written on each draw, so the item must not
    // be drawn after they are gone.
    ProbeItem(uint16_t id, std::vector<uint32_t>* log, std::vector<bool>* animated)
        : m_log(log)
        , m_animated(animated)
    {
        setId(id);
    }
    void draw(const Point& dest, float scaleFactor, bool animate, LightView*) override
    {
        m_log->push_back(getId());
        m_animated->push_back(animate);
        // Going through g_painter puts the probe among the recorded draws, with the colour and
        // opacity the tile has set at that moment.
        g_painter->drawFilledRect(Rect(dest, Size(int(32 * scaleFactor), int(32 * scaleFactor))));
    }

private:
    std::vector<uint32_t>* m_log;
    std::vector<bool>* m_animated;
};

// Keeps every opacity set, to see the five faint draws of a flying shadow.
class OpacityPainter : public RecordingPainter {
public:
    void setOpacity(float opacity) override
    {
        opacities.push_back(opacity);
        // Forwarding keeps the base painter's state right, so getOpacity() still tells what the
        // tile left behind.
        RecordingPainter::setOpacity(opacity);
    }
    std::vector<float> opacities;
};

class TileDrawTest : public MapFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MapFixture::SetUp());
        g_lua.exposeClass<ProbeItem, Item>();
    }

    // Leaves out effects, missiles and animations. Without the animation flag creatures are drawn
    // as standing on their square.
    static constexpr int kGroundToCreatures
        = Kzn::DrawGround | Kzn::DrawGroundBorders | Kzn::DrawOnBottom | Kzn::DrawOnTop | Kzn::DrawItems | Kzn::DrawCreatures;

    ItemPtr probe(uint16_t id) { return ItemPtr(new ProbeItem(id, &m_log, &m_animated)); }
    // The tile at m_pos with the probes of these ids appended in this order.
    TilePtr stack(const std::vector<uint16_t>& ids)
    {
        // The tile starts empty, so the stack is exactly the given ids and index 0 is the first of
        // them.
        const TilePtr tile = g_map.createTile(m_pos);
        for (uint16_t id : ids)
            tile->addThing(probe(id), -2);
        return tile;
    }
    // Gives the upper left corners in the order of drawing, creatures included, so the list can be
    // longer than the id log.
    static std::vector<Point> pointsOf(const RecordingPainter& painter)
    {
        std::vector<Point> points;
        for (const RecordingPainter::Draw& draw : painter.draws())
            points.push_back(draw.dest.topLeft());
        return points;
    }

    const Position m_pos { 100, 100, 7 };
    const Point m_dest { 64, 64 };
    std::vector<uint32_t> m_log;
    std::vector<bool> m_animated;
};

TEST_F(TileDrawTest, PassesDrawBottomThenItemsTopDownThenCreaturesThenOnTop)
{
    // The final stack is ground, border, wall, top thing, creature, common, raised. Items go from
    // the top down, so the raised one is drawn at dest and lifts the common one and the creature
    // by 10. The top thing comes last and is not lifted.
    const TilePtr tile = stack({ Ground, Border, Wall, OnTop });
    const auto standing = creature(9);
    tile->addThing(standing, -2);
    tile->addThing(probe(Common), -2);
    tile->addThing(probe(Raised), -2);

    for (const float scale : { 1.0f, 2.0f }) {
        SCOPED_TRACE(scale);
        m_log.clear();
        RecordingPainter painter;
        tile->draw(m_dest, scale, kGroundToCreatures);
        // The elevation of 10 is in unscaled pixels and grows with the scale: at 2 the things
        // above move by 20 up and left.
        const int raised = int(10 * scale);
        EXPECT_EQ(m_log, (std::vector<uint32_t> { Ground, Border, Wall, Raised, Common, OnTop }));
        EXPECT_EQ(pointsOf(painter),
            (std::vector<Point> {
                m_dest, m_dest, m_dest, m_dest, m_dest - Point(raised, raised), m_dest - Point(raised, raised), m_dest }));
        // The tile keeps the unscaled value, so it is 10 at both scales.
        EXPECT_EQ(tile->getDrawElevation(), 10);
    }
}

TEST_F(TileDrawTest, EachFlagDrawsOnlyItsClassAndTheElevationIsCapped)
{
    // From the top down the common item comes first and then the three raised ones, which is the
    // reverse of the order they are stacked in.
    const TilePtr tile = stack({ Ground, Border, Wall, OnTop, Raised, Raised, Raised, Common });
    struct Case {
        int flags;
        std::vector<uint32_t> drawn;
    };
    const std::vector<Case> cases = {
        { Kzn::DrawGround, { Ground } },
        { Kzn::DrawGroundBorders, { Border } },
        { Kzn::DrawOnBottom, { Wall } },
        { Kzn::DrawOnTop, { OnTop } },
        { Kzn::DrawItems, { Common, Raised, Raised, Raised } },
        { Kzn::DrawCreatures, {} },
        { Kzn::DrawMissiles, {} },
    };
    // Places are not compared here: a call without the bottom pass goes on from the elevation an
    // earlier call left, while the ids drawn do not depend on it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        m_log.clear();
        RecordingPainter painter;
        tile->draw(m_dest, 1.0f, c.flags);
        EXPECT_EQ(m_log, c.drawn);
    }
    // 10, 20, then 24 at most, counted from the bottom pass on.
    RecordingPainter painter;
    tile->draw(m_dest, 1.0f, Kzn::DrawGround | Kzn::DrawItems);
    EXPECT_EQ(tile->getDrawElevation(), 24);
    // The last raised item is drawn before its own height is added. It uses the 20 left by the two
    // before it, not the capped 24.
    EXPECT_EQ(pointsOf(painter).back(), m_dest - Point(20, 20));
    // The bottom pass starts again from 0.
    tile->draw(m_dest, 1.0f, Kzn::DrawGround);
    EXPECT_EQ(tile->getDrawElevation(), 0);
}

TEST_F(TileDrawTest, ZoneAndSelectionTintTheBottomThings)
{
    // A zone changes the ground's colour and opacity but leaves the border alone. Selection
    // colours both, and takes the place of the zone's colour while the ground keeps the zone's
    // opacity.
    const TilePtr tile = stack({ Ground, Border });
    const Color red(255, 0, 0);
    const Color teal(0.0f, 1.0f, 1.0f, 1.0f);
    const Color none(0.0f, 0.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        uint32_t tileFlags;
        bool colourHouse;
        bool selected;
        Color ground;
        float groundOpacity;
        Color border;
    };
    // The first case carries two zone bits, of which 0x40 has a colour, and red is used. With 0x1
    // alone the ground gets the fully transparent black of a zone without a colour. The bit 0x2
    // changes nothing.
    const std::vector<Case> cases = {
        { "house zone with its colour", 0x40 | 0x1, true, false, red, 0.5f, Color() },
        { "protection zone without a colour", 0x1, true, false, none, 0.5f, Color() },
        { "no zone on the square", 0x2, true, false, Color(), 1.0f, Color() },
        { "selected over a zone", 0x40, true, true, teal, 0.5f, teal },
        { "selected alone", 0, false, true, teal, 1.0f, teal },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.setShowZones(false);
        g_map.setShowZones(true);
        g_map.setZoneOpacity(0.5f);
        if (c.colourHouse)
            g_map.setZoneColor(0x40, red);
        // One tile serves all the cases, so flags and selection are both set anew for each.
        // setFlags replaces the earlier bits instead of adding to them.
        tile->setFlags(c.tileFlags);
        c.selected ? tile->select() : tile->unselect();
        RecordingPainter painter;
        tile->draw(m_dest, 1.0f, Kzn::DrawGround | Kzn::DrawGroundBorders);
        // This has to stop the test on failure, because the two draws are indexed below.
        ASSERT_EQ(painter.draws().size(), 2u);
        EXPECT_EQ(painter.draws()[0].color, c.ground);
        EXPECT_FLOAT_EQ(painter.draws()[0].opacity, c.groundOpacity);
        EXPECT_EQ(painter.draws()[1].color, c.border);
        EXPECT_FLOAT_EQ(painter.draws()[1].opacity, 1.0f);
        // The tile must hand the painter back with the default colour and full opacity, or the
        // tint would spread to whatever is drawn next.
        EXPECT_EQ(painter.getColor(), Color());
        EXPECT_FLOAT_EQ(painter.getOpacity(), 1.0f);
    }
}

TEST_F(TileDrawTest, WalkingCreaturesAreDrawnWhereTheirWalkTookThem)
{
    const TilePtr tile = stack({ Ground, Raised });
    const auto passing = creature(1);
    // The walker's own position is one square east of the tile that lists it. Its place on screen
    // follows from that difference: 32 pixels right, less the elevation of 10, doubled by the
    // scale.
    passing->setPosition(Position(m_pos.x + 1, m_pos.y, m_pos.z));
    tile->addWalkingCreature(passing);
    const auto stepping = creature(2);
    tile->addThing(stepping, -1);
    // A walking creature in the stack is passed over when animations are drawn, which is why four
    // draws are expected below and not five.
    stepping->setWalking(true);
    const auto standing = creature(3);
    tile->addThing(standing, -1);

    RecordingPainter painter;
    // With x = 64 + (32 - 10) * 2 = 108 and y = 64 - 20 = 44 for the walker, the standing creature
    // ends at (44, 44).
    tile->draw(m_dest, 2.0f, Kzn::DrawGround | Kzn::DrawItems | Kzn::DrawCreatures | Kzn::DrawAnimations);
    // Ground, the raised item, the walker a square east less the elevation, the standing one.
    EXPECT_EQ(pointsOf(painter), (std::vector<Point> { m_dest, m_dest, Point(64 + (32 - 10) * 2, 64 - 20), m_dest - Point(20, 20) }));
    EXPECT_EQ(m_animated, (std::vector<bool> { true, true }));

    // Without animation the walking list is not drawn and every creature stands on its square.
    painter.clearDraws();
    // There is no bottom pass here, so the elevation of 10 from the call before still applies. The
    // two draws are the creatures in the stack, the walking one included.
    tile->draw(m_dest, 1.0f, Kzn::DrawCreatures);
    EXPECT_EQ(pointsOf(painter), (std::vector<Point> { m_dest - Point(10, 10), m_dest - Point(10, 10) }));
}

TEST_F(TileDrawTest, EffectsUseTheElevationOfTheFirstCall)
{
    const TilePtr tile = stack({ Ground, Raised });
    tile->addThing(kindThing(KindThing::Kind::Effect, 5), -1);
    RecordingPainter painter;
    // This call gathers the elevation of 10 and draws no effect. The second call has no bottom
    // pass, so it finds that value and lifts the effect by it.
    tile->draw(m_dest, 1.0f, kGroundToCreatures);
    painter.clearDraws();
    tile->draw(m_dest, 1.0f, Kzn::DrawEffects | Kzn::DrawAnimations);
    EXPECT_EQ(pointsOf(painter), std::vector<Point> { m_dest - Point(10, 10) });
}

TEST_F(TileDrawTest, AGroundFloorSquareLitFromAboveAddsAFaintLight)
{
    const TilePtr tile = stack({ Ground });
    RecordingPainter painter;
    LightView lightView;
    tile->draw(m_dest, 1.0f, kGroundToCreatures, &lightView);
    EXPECT_TRUE(lightView.getLightSources().empty());

    tile->setFlag(Tile::FlagLightFromAbove);
    // Flags with the effect pass in them add no light, and neither does a call without a light
    // view. Both leave the list empty although the square is flagged.
    tile->draw(m_dest, 1.0f, kGroundToCreatures | Kzn::DrawEffects, &lightView);
    tile->draw(m_dest, 1.0f, kGroundToCreatures, nullptr);
    EXPECT_TRUE(lightView.getLightSources().empty());
    tile->draw(m_dest, 2.0f, kGroundToCreatures, &lightView);
    ASSERT_EQ(lightView.getLightSources().size(), 1u);
    // At scale 2 the square is 64 pixels wide, so its middle lies 32 in from dest. The radius is
    // the full width.
    EXPECT_EQ(lightView.getLightSources()[0].center, m_dest + Point(32, 32));
    EXPECT_EQ(lightView.getLightSources()[0].radius, 64);
}

TEST_F(TileDrawTest, ALargeCorpseRedrawsTheCreaturesAndTopThingsToItsUpperLeft)
{
    const auto neighbour = creature(1);
    g_map.createTile(Position(m_pos.x - 1, m_pos.y - 1, m_pos.z))->addThing(neighbour, -1);
    g_map.createTile(Position(m_pos.x, m_pos.y - 2, m_pos.z))->addThing(probe(OnTop), -1);
    // This item lies within reach of the redraw and shows that plain items there are left out of
    // it.
    g_map.createTile(Position(m_pos.x - 1, m_pos.y, m_pos.z))->addThing(probe(Common), -1);
    const TilePtr tile = stack({ Ground, Corpse });

    m_log.clear();
    RecordingPainter painter;
    tile->draw(m_dest, 1.0f, Kzn::DrawGround | Kzn::DrawItems | Kzn::DrawCreatures | Kzn::DrawOnTop);
    // The ground, the corpse, then from x = -2 and y = -2 on: the creature at (-1, -1), the top
    // thing at (0, -2); the item at (-1, 0) is not drawn again.
    EXPECT_EQ(m_log, (std::vector<uint32_t> { Ground, Corpse, OnTop }));
    // One square is 32 pixels here: (-1, -1) from dest 64 gives (32, 32), and (0, -2) gives (64,
    // 0).
    EXPECT_EQ(pointsOf(painter), (std::vector<Point> { m_dest, m_dest, Point(32, 32), Point(64, 0) }));

    // The redraw does not happen when the effect pass is asked for too, nor when the creature pass
    // is missing. The single draw left is the corpse itself.
    for (const int flags : std::vector<int> { Kzn::DrawItems | Kzn::DrawCreatures | Kzn::DrawEffects, Kzn::DrawItems }) {
        SCOPED_TRACE(flags);
        painter.clearDraws();
        tile->draw(m_dest, 1.0f, flags);
        EXPECT_EQ(painter.draws().size(), 1u);
    }
}

TEST_F(TileDrawTest, OnlyCreaturesInTheAirCastAShadow)
{
    Outfit mounted;
    mounted.setMount(kMountId);
    const TilePtr below = stack({ Ground });
    const auto flyer = creature(1);
    flyer->setOutfit(mounted);
    // The flyer is two floors above, on a square that has nothing but the creature on it.
    g_map.createTile(Position(m_pos.x, m_pos.y, 5))->addThing(flyer, -1);

    // The vectors are compared exactly, so this must be the very float the tile sets.
    const auto fiveFaint = std::vector<float>(5, 0.11f);
    // Returns the opacities below 1 that were set while drawing. Setting the opacity back to 1 is
    // recorded as well and has to be filtered out. The painter's colour and opacity must be back
    // at their defaults afterwards.
    auto shadowOpacities = [&](const TilePtr& tile) {
        OpacityPainter painter;
        tile->drawFlyingShadows(m_dest, 1.0f);
        std::vector<float> faint;
        for (float opacity : painter.opacities)
            if (opacity < 1.0f)
                faint.push_back(opacity);
        EXPECT_EQ(painter.getColor(), Color());
        EXPECT_FLOAT_EQ(painter.getOpacity(), 1.0f);
        return faint;
    };
    EXPECT_EQ(shadowOpacities(below), fiveFaint);

    // Standing on a ground two floors up: no shadow.
    g_map.getTile(Position(m_pos.x, m_pos.y, 5))->addThing(probe(Ground), 0);
    EXPECT_TRUE(shadowOpacities(below).empty());
    g_map.cleanTile(Position(m_pos.x, m_pos.y, 5));
    // Cleaning took the flyer away along with the ground, so it is placed again on a square
    // without one.
    g_map.createTile(Position(m_pos.x, m_pos.y, 5))->addThing(flyer, -1);
    EXPECT_EQ(shadowOpacities(below), fiveFaint);
    // A ground between them too.
    g_map.createTile(Position(m_pos.x, m_pos.y, 6))->addThing(probe(Ground), -1);
    EXPECT_TRUE(shadowOpacities(below).empty());
    g_map.cleanTile(Position(m_pos.x, m_pos.y, 6));

    // Without a mount, or on a square without ground, nothing.
    flyer->setOutfit(Outfit());
    EXPECT_TRUE(shadowOpacities(below).empty());
    flyer->setOutfit(mounted);
    // Here the square that would receive the shadow loses its ground, while the flyer is mounted
    // and in the air as before.
    below->clean();
    EXPECT_TRUE(shadowOpacities(below).empty());
}

} // namespace

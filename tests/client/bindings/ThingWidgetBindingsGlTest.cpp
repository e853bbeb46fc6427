// The item, sprite, effect and creature widgets set up through the script API and drawn on a real
// GL context (Mesa under Xvfb), the pixels read back where the members' results show: the sprite
// of an id in its tint, the item of an id while visible, the creature facing the forced
// direction, and the effect that hides itself once its duration is over.
#include "client/widgets/UICreature.h"
#include "client/widgets/UIEffect.h"
#include "client/widgets/UIItem.h"
#include "client/widgets/UISprite.h"

#include "WidgetBindingsGlFixture.h"

#include <gtest/gtest.h>

using namespace embr::test;

namespace {

using Fixture = WidgetBindingsFixture;

const Rgba kScreen = rgba(0, 0, 255);

class ThingWidgetBindingsGlTest : public WidgetBindingsGlTest { };

TEST_F(ThingWidgetBindingsGlTest, TheSpriteOfAnIdIsDrawnInTheScriptsTint)
{
    run("w = keep(UISprite.create()) w:setRect({x = 0, y = 0, width = 64, height = 64}) settle() w:setSpriteId(5)");
    const UISpritePtr w = global<UISprite>("w");
    ASSERT_TRUE(w);
    EXPECT_TRUE(m_lua->eval<bool>("w:hasSprite()"));
    frame(w);
    EXPECT_EQ(pixel(30, 30), rgbaOf(Fixture::itemColour(Fixture::Plain)));
    run("w:setSpriteColor({r = 0, g = 0, b = 255, a = 255})");
    frame(w);
    EXPECT_EQ(pixel(30, 30), rgba(0, 0, 255)) << "magenta in a blue tint";
    run("w:setSpriteId(1)");
    frame(w);
    EXPECT_EQ(pixel(30, 30), rgba(0, 0, 0)) << "red in the same tint";
    run("w:clearSprite()");
    EXPECT_FALSE(m_lua->eval<bool>("w:hasSprite()"));
    frame(w);
    EXPECT_EQ(pixel(30, 30), kScreen) << "no sprite, nothing drawn";
}

TEST_F(ThingWidgetBindingsGlTest, TheItemOfAnIdIsDrawnWhileItIsVisible)
{
    run("w = keep(UIItem.create()) w:setRect({x = 0, y = 0, width = 64, height = 64}) settle() w:setItemId(104)");
    const UIItemPtr w = global<UIItem>("w");
    frame(w);
    EXPECT_EQ(pixel(32, 32), rgbaOf(Fixture::itemColour(Fixture::Plain)));
    run("w:setItemId(100)");
    frame(w);
    EXPECT_EQ(pixel(32, 32), rgbaOf(Fixture::itemColour(Fixture::Ground)));
    run("w:setItemVisible(false)");
    frame(w);
    EXPECT_EQ(pixel(32, 32), kScreen);
    run("w:setItemVisible(true) w:clearItem()");
    frame(w);
    EXPECT_EQ(pixel(32, 32), kScreen);
}

TEST_F(ThingWidgetBindingsGlTest, TheCreatureFacesTheForcedDirectionUntilItIsInvalid)
{
    run("w = keep(UICreature.create()) w:setRect({x = 0, y = 0, width = 64, height = 64}) settle() w:setOutfitId(1)");
    const UICreaturePtr w = global<UICreature>("w");
    const auto colours = Fixture::directionColours();
    frame(w);
    EXPECT_EQ(pixel(40, 40), rgbaOf(colours[Kzn::South])) << "a made creature faces South";
    run("w:setForcedDirection(1)");
    frame(w);
    EXPECT_EQ(pixel(40, 40), rgbaOf(colours[Kzn::East]));
    run("w:setForcedDirection(8)");
    frame(w);
    EXPECT_EQ(pixel(40, 40), rgbaOf(colours[Kzn::South])) << "the creature's own direction";
}

TEST_F(ThingWidgetBindingsGlTest, AnEffectWithADurationAfterItsIdHidesAtItsFirstDrawPastTheEnd)
{
    run("w = keep(UIEffect.create()) w:setRect({x = 0, y = 0, width = 64, height = 64}) settle() "
        "w:setEffectId(1) w:setDuration(1000)");
    const UIEffectPtr w = global<UIEffect>("w");
    EXPECT_FALSE(m_lua->eval<bool>("w:isActive()")) << "until the first draw";
    frame(w);
    EXPECT_TRUE(m_lua->eval<bool>("w:isActive()"));
    EXPECT_EQ(pixel(45, 45), rgbaOf(Fixture::effectColour(0)));
    m_clock.advance(999);
    frame(w);
    EXPECT_TRUE(m_lua->eval<bool>("w:isActive() and w:isVisible()"));
    m_clock.advance(2);
    frame(w);
    EXPECT_FALSE(m_lua->eval<bool>("w:isActive()"));
    EXPECT_FALSE(m_lua->eval<bool>("w:isVisible()"));

    // A duration before the id is dropped by the id: the effect never ends.
    run("v = keep(UIEffect.create()) v:setRect({x = 0, y = 0, width = 64, height = 64}) settle() "
        "v:setDuration(1000) v:setEffectId(1)");
    const UIEffectPtr v = global<UIEffect>("v");
    frame(v);
    m_clock.advance(5000);
    frame(v);
    EXPECT_TRUE(m_lua->eval<bool>("v:isActive() and v:isVisible()"));
}

} // namespace

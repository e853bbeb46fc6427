#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PngEncoder.h"
#include "framework/ui/UIFontFixture.h"

#include "client/things/GameConfig.h"
#include "client/things/SpriteManager.h"
#include "client/things/ThingDrawFixture.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/AnimatedText.h"
#include "client/objects/Creature.h"
#include "client/objects/Effect.h"
#include "client/objects/Item.h"
#include "client/objects/Missile.h"
#include "client/objects/StaticText.h"
#include "client/map/Map.h"

#include "support/DispatcherScope.h"
#include "support/ManualClock.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace embr::test {

// Effect and missile thing types with sprites of their own, an empty g_map that the effects,
// missiles and texts take themselves off, a settable clock and the real dispatcher.
//
// Effects: 1, 5 and 33 have four phases of 100 ms each; 2 has three phases; 6 has 2 x 3
// patterns; every other id up to kEffectCount one phase. Missiles: 1 has the 3 x 3 direction
// patterns; 2 the same with three phases; 3 up to kMissileCount one plain picture. The phases of
// several-phase types last 100 ms each (an animator); loaded without animators they take the
// type's default duration.
class EffectFixture : public ThingDrawFixture {
protected:
    static constexpr int kEffectCount = 1300;
    static constexpr int kMissileCount = 5;
    static constexpr int kPhaseMs = 100;
    static constexpr uint16_t kGround = 100;
    // An item that raises what stands above it by 10 pixels.
    static constexpr uint16_t kRaised = 101;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ThingDrawFixture::SetUp());
        Creature::setMapAccess(&g_map);
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_lua.exposeClass<Effect, Thing>();
        g_lua.exposeClass<Missile, Thing>();
        g_lua.exposeClass<AnimatedText, Thing>();
        g_lua.exposeClass<StaticText, Thing>();
        ASSERT_NO_FATAL_FAILURE(loadTypes());
        g_map.clean();
        g_map.setCentralPosition(kCentre);
        m_effectsOpacity = g_graphics.getEffectsOpacity();
    }

    void TearDown() override
    {
        g_map.clean();
        g_map.setCentralPosition(Position());
        g_graphics.setEffectsOpacity(m_effectsOpacity);
        // The pending removals hold their things: they go while the types live.
        g_dispatcher.reset();
        ThingDrawFixture::TearDown();
    }

    // A group of phases x patterns pictures, each of a colour of its own.
    Group pictures(int patternX, int patternY, int phases, bool animator) { return picturesOf(patternX, patternY, phases, animator); }
    Group picturesOf(int patternX, int patternY, int phases, bool animator)
    {
        Group group;
        group.patternX = uint8_t(patternX);
        group.patternY = uint8_t(patternY);
        group.phases = uint8_t(phases);
        for (int i = 0; i < patternX * patternY * phases; ++i)
            group.sprites.push_back(uint32_t(solidSprite(Pixel(uint8_t(20 + m_nextShade++ % 200), 40, 60))));
        if (animator && phases > 1) {
            ThingDataWriter::AnimatorRecord record;
            record.async = 1;
            record.loopCount = 0;
            record.startPhase = 0;
            record.durations.assign(size_t(phases), { uint32_t(kPhaseMs), uint32_t(kPhaseMs) });
            group.animator = record;
        }
        return group;
    }

    // With animators off the thing data is read as files without them are, and several-phase
    // types time their phases by the type's default.
    void loadTypes(bool animators = true)
    {
        g_gameConfig.setFeature(Kzn::GameEnhancedAnimations, animators);
        const int plainSprite = solidSprite(Pixel(200, 200, 200));
        Group plain;
        plain.sprites = { uint32_t(plainSprite) };
        ThingDataWriter writer;
        writer.setCounts(kRaised, 0, kEffectCount, kMissileCount);
        writer.addRecord(recordOf(plain, { ThingDataWriter::withU16(Kzn::ThingAttrGround, 100) }));
        writer.addRecord(recordOf(plain, { ThingDataWriter::withU16(Kzn::ThingAttrElevation, 10) }));
        for (int id = 1; id <= kEffectCount; ++id) {
            if (id == 1 || id == 5 || id == 33)
                writer.addRecord(recordOf(pictures(1, 1, 4, animators)));
            else if (id == 2)
                writer.addRecord(recordOf(pictures(1, 1, 3, animators)));
            else if (id == 6)
                writer.addRecord(recordOf(pictures(2, 3, 1, animators)));
            else
                writer.addRecord(recordOf(plain));
        }
        writer.addRecord(recordOf(pictures(3, 3, 1, animators)));
        writer.addRecord(recordOf(pictures(3, 3, 3, animators)));
        for (int id = 3; id <= kMissileCount; ++id)
            writer.addRecord(recordOf(pictures(3, 3, 1, animators)));
        write("/things.edpx", writer.bytes());
        ASSERT_TRUE(g_things.loadDat("/things"));
        write("/sprites.espx", m_sprites.bytes());
        ASSERT_TRUE(g_sprites.loadSpr("/sprites"));
    }

    static EffectPtr effect(uint32_t id, uint32_t attachedTo = 0)
    {
        EffectPtr made(new Effect);
        made->setId(id);
        made->setAttachedId(attachedTo);
        return made;
    }
    static MissilePtr missile(uint32_t id)
    {
        MissilePtr made(new Missile);
        made->setId(id);
        return made;
    }
    // A rising text appeared just now at the clock's time.
    static AnimatedTextPtr risingText(const std::string& text, int duration = 1000)
    {
        AnimatedTextPtr made(new AnimatedText);
        made->setText(text);
        made->setDuration(duration);
        made->onAppear();
        return made;
    }

    static const ThingTypePtr& effectType(int id) { return g_things.getThingType(uint16_t(id), Kzn::ThingCategoryEffect); }
    static const ThingTypePtr& missileType(int id) { return g_things.getThingType(uint16_t(id), Kzn::ThingCategoryMissile); }

    // What a thing type draws itself for these patterns and phase.
    static RecordingPainter::Draw typeDraw(const ThingTypePtr& type, const Point& dest, int xPattern, int yPattern, int phase)
    {
        RecordingPainter painter;
        type->draw(dest, 1.0f, 0, xPattern, yPattern, 0, phase);
        EXPECT_EQ(painter.draws().size(), 1u);
        return painter.draws().empty() ? RecordingPainter::Draw {} : painter.draws()[0];
    }
    static void expectSameDraw(const RecordingPainter::Draw& actual, const RecordingPainter::Draw& expected)
    {
        EXPECT_EQ(actual.dest, expected.dest);
        EXPECT_EQ(actual.src, expected.src);
        EXPECT_EQ(actual.texture, expected.texture);
    }

    // Moves the clock and runs what fell due.
    void advance(int64_t ms)
    {
        m_clock.advance(ms);
        g_dispatcher.poll();
    }

    // A font that measures like the widget tests' smallest one (3 x 8 glyphs, spaces of 2) and
    // has no texture to draw with; its sheet is written for the measuring the first time.
    BitmapFontPtr measuredFont()
    {
        if (!m_font) {
            const UITestFont& font = uiTestFonts().back();
            const ImagePtr sheet = font.sheet().image();
            std::ostringstream png;
            EXPECT_TRUE(savePng(png, uint32_t(sheet->getSize().width()), uint32_t(sheet->getSize().height()), sheet->getPixels().data()));
            write("/fonts/" + font.name + ".efx", png.str());
            m_font = measuredUITestFont(font);
        }
        return m_font;
    }

    const Position kCentre { 100, 100, 7 };
    ManualClock m_clock;
    DispatcherScope m_dispatcher;

private:
    BitmapFontPtr m_font;
    int m_nextShade = 0;
    float m_effectsOpacity = 0.0f;
};

} // namespace embr::test

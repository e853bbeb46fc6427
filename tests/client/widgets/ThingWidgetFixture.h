#pragma once

#include "framework/core/Clock.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/bindings/ClassBindings.h"

#include "client/things/GameConfig.h"
#include "client/things/ThingDrawFixture.h"
#include "client/objects/Creature.h"
#include "client/objects/Effect.h"
#include "client/objects/Item.h"
#include "client/widgets/UICreature.h"
#include "client/widgets/UIEffect.h"
#include "client/widgets/UIItem.h"
#include "client/widgets/UIProgressRect.h"
#include "client/widgets/UISprite.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace embr::test {

// The thing types the item, creature and effect widgets show, written as files by the test and
// loaded: items of solid colours from 100 (a ground, a stackable, a fluid container, a
// chargeable and a plain one), one outfit whose four direction patterns have colours of their
// own, and one effect of two 100 ms phases, red then blue.
struct ThingWidgetTypes {
    using Pixel = SpriteRun::Pixel;

    enum ItemId : uint16_t { Ground = 100, Stackable, Fluid, Chargeable, Plain };
    static constexpr uint16_t kOutfit = 1;
    static constexpr uint16_t kEffect = 1;
    static constexpr int kPhaseMs = 100;

    static Pixel groundColour() { return Pixel(255, 0, 0); }
    static Pixel stackableColour() { return Pixel(0, 255, 0); }
    static Pixel fluidColour() { return Pixel(0, 0, 255); }
    static Pixel chargeableColour() { return Pixel(255, 255, 0); }
    static Pixel plainColour() { return Pixel(255, 0, 255); }
    // North, east, south, west.
    static std::vector<Pixel> directionColours()
    {
        return { Pixel(10, 20, 30), Pixel(40, 50, 60), Pixel(70, 80, 90), Pixel(100, 110, 120) };
    }
    static Pixel effectPhaseColour(int phase) { return phase == 0 ? Pixel(255, 0, 0) : Pixel(0, 0, 255); }

    static void load(ThingDrawFixture& t)
    {
        using Group = ThingDataWriter::Group;
        auto solid = [&](const Pixel& pixel) {
            Group group;
            group.sprites = { uint32_t(t.solidSprite(pixel)) };
            return group;
        };
        ThingDataWriter writer;
        writer.setCounts(Plain, kOutfit, kEffect, 0);
        writer.addRecord(ThingDrawFixture::recordOf(solid(groundColour()), { ThingDataWriter::withU16(Kzn::ThingAttrGround, 100) }));
        writer.addRecord(ThingDrawFixture::recordOf(solid(stackableColour()), { ThingDataWriter::flag(Kzn::ThingAttrStackable) }));
        writer.addRecord(ThingDrawFixture::recordOf(solid(fluidColour()), { ThingDataWriter::flag(Kzn::ThingAttrFluidContainer) }));
        writer.addRecord(ThingDrawFixture::recordOf(solid(chargeableColour()), { ThingDataWriter::flag(Kzn::ThingAttrChargeable) }));
        writer.addRecord(ThingDrawFixture::recordOf(solid(plainColour())));

        Group outfit;
        outfit.patternX = 4;
        for (const Pixel& pixel : directionColours())
            outfit.sprites.push_back(uint32_t(t.solidSprite(pixel)));
        writer.addRecord(ThingDrawFixture::recordOf(outfit));

        Group effect;
        effect.phases = 2;
        effect.sprites = { uint32_t(t.solidSprite(effectPhaseColour(0))), uint32_t(t.solidSprite(effectPhaseColour(1))) };
        ThingDataWriter::AnimatorRecord animator;
        animator.async = 1;
        animator.durations.assign(2, { uint32_t(kPhaseMs), uint32_t(kPhaseMs) });
        effect.animator = animator;
        writer.addRecord(ThingDrawFixture::recordOf(effect));

        g_gameConfig.setFeature(Kzn::GameEnhancedAnimations, true);
        t.write("/things.edpx", writer.bytes());
        ASSERT_TRUE(g_things.loadDat("/things"));
        t.write("/sprites.espx", t.m_sprites.bytes());
        ASSERT_TRUE(g_sprites.loadSpr("/sprites"));
    }

    static ThingType* itemType(uint16_t id) { return g_things.getThingType(id, Kzn::ThingCategoryItem).get(); }
};

// The wall clock the item cooldowns and the effect's end read, moved by the test's clock: the
// system time at which the program clock stood at 0, plus the program clock.
class ManualWallClock {
public:
    static constexpr int64_t kEpochMs = 1'800'000'000'000;

    explicit ManualWallClock(const ManualClock& clock)
    {
        g_clock.setWallTimeSource([&clock] { return kEpochMs + clock.micros() / 1000; });
    }
    ~ManualWallClock() { g_clock.setWallTimeSource(nullptr); }
    ManualWallClock(const ManualWallClock&) = delete;
    ManualWallClock& operator=(const ManualWallClock&) = delete;
};

// The five widget classes as the script API will declare them, each with its create function.
inline void exposeThingWidgetClasses()
{
    registerUIWidgetClass();
    g_lua.exposeClass<Thing, LuaObject>();
    g_lua.exposeClass<Item, Thing>();
    g_lua.exposeClass<Creature, Thing>();
    g_lua.exposeClass<Effect, Thing>();
    g_lua.exposeClass<UIItem, UIWidget>();
    g_lua.exposeClassStatic<UIItem>("create", [] { return UIItemPtr(new UIItem); });
    g_lua.exposeClass<UICreature, UIWidget>();
    g_lua.exposeClassStatic<UICreature>("create", [] { return UICreaturePtr(new UICreature); });
    g_lua.exposeClass<UIEffect, UIWidget>();
    g_lua.exposeClassStatic<UIEffect>("create", [] { return UIEffectPtr(new UIEffect); });
    g_lua.exposeClass<UISprite, UIWidget>();
    g_lua.exposeClassStatic<UISprite>("create", [] { return UISpritePtr(new UISprite); });
    g_lua.exposeClass<UIProgressRect, UIWidget>();
    g_lua.exposeClassStatic<UIProgressRect>("create", [] { return UIProgressRectPtr(new UIProgressRect); });
}

} // namespace embr::test

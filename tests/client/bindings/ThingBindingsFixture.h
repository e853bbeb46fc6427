#pragma once

#include "framework/stdext/format.h"
#include "framework/luaengine/LuaObject.h"

#include "client/things/ThingTypeManager.h"
#include "client/things/const.h"
#include "client/map/Map.h"
#include "client/session/Game.h"

#include "ClientLuaFixture.h"
#include "support/KsbFileWriter.h"
#include "support/TempDir.h"
#include "support/ThingDataWriter.h"
#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace embr::test {

constexpr const char* kNilObject = "failed to call a member function because the passed object is nil";
constexpr const char* kCastsANumber = "attempt to cast a 'number' lua value to";

// The attribute tests of ThingType by the attribute each reads; Thing has those marked too.
struct AttributeTest {
    int attr;
    const char* name;
    bool onThing;
};
constexpr AttributeTest kAttributeTests[] = {
    { 0, "isGround", true },
    { 1, "isGroundBorder", true },
    { 2, "isOnBottom", true },
    { 3, "isOnTop", true },
    { 4, "isContainer", true },
    { 5, "isStackable", true },
    { 6, "isForceUse", true },
    { 7, "isMultiUse", true },
    { 8, "isWritable", false },
    { 254, "isChargeable", false },
    { 9, "isWritableOnce", false },
    { 10, "isFluidContainer", false },
    { 11, "isSplash", false },
    { 12, "isNotWalkable", false },
    { 13, "isNotMoveable", true },
    { 14, "blockProjectile", false },
    { 15, "isNotPathable", false },
    { 16, "isPickupable", true },
    { 17, "isHangable", false },
    { 18, "isHookSouth", true },
    { 19, "isHookEast", false },
    { 20, "isRotateable", true },
    { 21, "hasLight", false },
    { 22, "isDontHide", false },
    { 23, "isTranslucent", true },
    { 24, "hasDisplacement", false },
    { 25, "hasElevation", false },
    { 26, "isLyingCorpse", true },
    { 27, "isAnimateAlways", false },
    { 28, "hasMiniMapColor", false },
    { 29, "hasLensHelp", false },
    { 30, "isFullGround", true },
    { 31, "isIgnoreLook", true },
    { 32, "isCloth", false },
    { 33, "isMarketable", true },
};

// Both script APIs over a data directory whose thing types the tests read: item type 100 + n
// carries attribute n alone (n from 0 to 33, its value where it has one), 134 the chargeable
// attribute, 135 none but a large frame group, 136 both writable lengths. Creature type 1 is
// stackable, so a creature answers the attribute tests differently from a plain thing; there
// are two effect and two missile types. The items file names server ids 100 to 102.
class ThingBindingsFixture : public ClientLuaFixture {
protected:
    static constexpr uint16_t kFirstItem = 100;
    static constexpr uint16_t kChargeable = 134;
    static constexpr uint16_t kPlain = 135;
    static constexpr uint16_t kBothWritable = 136;
    static constexpr uint16_t kCreatureType = 1;
    static constexpr uint16_t kEffectTypes = 2;
    static constexpr uint16_t kMissileTypes = 2;
    static constexpr int kClientVersion = 1000;

    static uint16_t withAttribute(int attr) { return static_cast<uint16_t>(kFirstItem + attr); }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClientLuaFixture::SetUp());
        openVfs();
        ASSERT_NO_FATAL_FAILURE(mountDataDir(m_dir));
        g_things.init();
        ASSERT_NO_FATAL_FAILURE(loadThings());
        ASSERT_NO_FATAL_FAILURE(loadItemTypes());
        g_game.setClientVersion(kClientVersion);
    }

    void TearDown() override
    {
        g_map.clean();
        g_game.clearContainers();
        g_things.terminate();
        g_game.setClientVersion(0);
        ClientLuaFixture::TearDown();
        closeVfs();
    }

    // The value of a Lua expression as tostring gives it.
    std::string shown(const std::string& expression) { return eval<std::string>("tostring(" + expression + ")"); }

    // The object as a Lua global.
    static void global(const std::string& name, const LuaObjectPtr& object)
    {
        g_lua.pushLuaObject(object);
        g_lua.setGlobal(name);
    }

private:
    // The 860 layout reads the raw attribute ids as the client's own; the features that would
    // add fields to the records stay off while it reads.
    void loadThings()
    {
        using W = ThingDataWriter;
        std::vector<W::Attribute> single = {
            W::withU16(0, 150),
        };
        for (uint8_t attr = 1; attr <= 33; ++attr)
            single.push_back(W::flag(attr));
        single[8] = W::withU16(8, 100);
        single[9] = W::withU16(9, 40);
        single[21] = W::withTwoU16(21, 7, 180);
        single[24] = W::withTwoU16(24, 8, 16);
        single[25] = W::withU16(25, 12);
        single[28] = W::withU16(28, 300);
        single[29] = W::withU16(29, 1112);
        single[32] = W::withU16(32, 5);
        single[33] = W::market(33, 3, 2001, 2002, "gold coin", 4, 20);
        single.push_back(W::flag(254));

        W writer;
        writer.setCounts(kBothWritable, 1, kEffectTypes, kMissileTypes);
        for (const W::Attribute& attribute : single) {
            W::Record record;
            record.attributes = { attribute };
            writer.addRecord(record);
        }
        W::Record plain;
        W::Group large;
        large.width = 2;
        large.height = 2;
        large.layers = 2;
        large.patternX = 2;
        large.patternY = 3;
        large.phases = 2;
        plain.groups = { large };
        writer.addRecord(plain);
        W::Record bothWritable;
        bothWritable.attributes = { W::withU16(8, 100), W::withU16(9, 40) };
        writer.addRecord(bothWritable);
        W::Record creature;
        creature.attributes = { W::flag(Kzn::ThingAttrStackable) };
        writer.addRecord(creature);
        for (int i = 0; i < kEffectTypes + kMissileTypes; ++i)
            writer.addRecord({});
        writeEnciphered("/things.edpx", writer.bytes());

        g_game.setClientVersion(860);
        for (Kzn::GameFeature feature : { Kzn::GameSpritesU32, Kzn::GameEnhancedAnimations, Kzn::GameIdleAnimations })
            g_game.disableFeature(feature);
        ASSERT_TRUE(g_things.loadDat("/things"));
    }

    void loadItemTypes()
    {
        KsbFileWriter writer;
        writer.add(100, kPlain, "crate", Kzn::ItemCategoryWeapon);
        writer.add(101, withAttribute(Kzn::ThingAttrStackable), "gold coin").attributes.push_back(KsbAttribute::writable());
        // An entry whose client id no thing type has.
        writer.add(102, 9000, "ghost");
        ASSERT_TRUE(g_resources.writeFileContents("/items.ksb", writer.bytes()));
        g_things.loadKsb("/items.ksb");
        ASSERT_TRUE(g_things.isKsbLoaded());
    }

    TempDir m_dir;
};

} // namespace embr::test

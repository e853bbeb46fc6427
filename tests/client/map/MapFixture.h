#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"

#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/ObjectFixture.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"

#include "support/DispatcherScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace embr::test {

// A creature whose kind the test picks and whose movement state it sets; the movement
// operations record their calls and move nothing.
class TestCreature : public Creature {
public:
    enum class Kind { Plain, LocalPlayer, Monster, Player };

    explicit TestCreature(uint32_t id, Kind kind = Kind::Plain, const std::string& name = "")
        : m_kind(kind)
    {
        setId(id);
        if (!name.empty())
            setName(name);
    }

    bool isLocalPlayer() const override { return m_kind == Kind::LocalPlayer; }
    bool isPlayer() const override { return m_kind == Kind::Player || m_kind == Kind::LocalPlayer; }
    bool isMonster() const override { return m_kind == Kind::Monster; }
    void walk(const Position&, const Position&) override { ++walks; }
    void stopWalk() override { }
    // What the last draw got, with the painter's colour then.
    void draw(const Point& dest, float scaleFactor, bool, LightView*) override
    {
        g_painter->drawFilledRect(Rect(dest, Size(int(32 * scaleFactor), int(32 * scaleFactor))));
    }

    void setWalking(bool walking) { m_walking = walking; }
    void setStepFrom(const Position& from) { m_lastStepFromPosition = from; }
    void setArrow(const TexturePtr& texture, int angle, const Rect& rect)
    {
        m_directionArrowTexture = texture;
        setDirectionArrowAngle(angle);
        setDirectionArrowRect(rect);
    }

    int walks = 0;

private:
    Kind m_kind;
};

// Missiles, texts and effects until their own classes come: a thing of one kind, with an id.
class KindThing : public Thing {
public:
    enum class Kind { Missile, AnimatedText, StaticText, Effect };

    KindThing(Kind kind, uint32_t id = 0)
        : m_kind(kind)
        , m_id(id)
    {
    }
    uint32_t getId() const override { return m_id; }
    bool isMissile() const override { return m_kind == Kind::Missile; }
    bool isAnimatedText() const override { return m_kind == Kind::AnimatedText; }
    bool isStaticText() const override { return m_kind == Kind::StaticText; }
    bool isEffect() const override { return m_kind == Kind::Effect; }
    void onAppear() override { ++appearances; }
    void onDisappear() override { ++disappearances; }
    void draw(const Point& dest, float scaleFactor, bool, LightView*) override
    {
        g_painter->drawFilledRect(Rect(dest, Size(int(32 * scaleFactor), int(32 * scaleFactor))));
    }

    int appearances = 0;
    int disappearances = 0;

private:
    Kind m_kind;
    uint32_t m_id;
};

// Stand-ins of a map view and a discovering minimap that count what they hear.
class RecordingView : public Map::ViewListener {
public:
    void requestVisibleTilesCacheUpdate() override { ++updates; }
    int updates = 0;
};
class RecordingMinimap : public Map::MinimapListener {
public:
    void updateTile(const Position& pos, const TilePtr& tile) override { updates.emplace_back(pos, tile); }
    std::vector<std::pair<Position, TilePtr>> updates;
};

// Item thing types of every stack class and the attributes the tile and the map read, a real
// Lua state, the dispatcher, and an empty g_map before and after each test.
class MapFixture : public ObjectFixture {
protected:
    // Client ids of the item types below, in load order from 100.
    enum Id : uint16_t {
        Ground = 100,
        Border,
        Wall,
        OnTop,
        Common,
        Raised,
        Translucent,
        LensHelp,
        NotPathable,
        Splash,
        ForceUse,
        IgnoreLook,
        NotMoveable,
        Corpse,
        HookSouth,
        HookEast,
        Hangable,
        OpenGround,
        Blocking,
        ColouredBorder,
        PreferredUse = 4365,
    };
    // The creature types: 1 is a mount.
    static constexpr uint16_t kMountId = 1;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectFixture::SetUp());
        exposeClasses();
        Creature::setMapAccess(&g_map);
        using W = ThingDataWriter;
        ThingDataWriter::Group wide;
        wide.width = 2;
        wide.height = 2;
        ThingDataWriter::Group hanging;
        hanging.patternX = 3;
        std::vector<ThingDataWriter::Record> records = {
            withAttributes(
                { W::withU16(Kzn::ThingAttrGround, 150), W::flag(Kzn::ThingAttrFullGround), W::withU16(Kzn::ThingAttrMinimapColor, 0x10) }),
            withAttributes({ W::flag(Kzn::ThingAttrGroundBorder), W::withU16(Kzn::ThingAttrMinimapColor, 0x20) }),
            withAttributes({ W::flag(Kzn::ThingAttrOnBottom), W::flag(Kzn::ThingAttrBlockProjectile), W::flag(Kzn::ThingAttrNotWalkable) }),
            withFlags({ Kzn::ThingAttrOnTop }),
            withFlags({}),
            withAttributes({ W::withU16(Kzn::ThingAttrElevation, 10) }),
            withFlags({ Kzn::ThingAttrTranslucent }),
            withAttributes({ W::withU16(Kzn::ThingAttrLensHelp, 1100) }),
            withFlags({ Kzn::ThingAttrNotPathable }),
            withFlags({ Kzn::ThingAttrSplash }),
            withFlags({ Kzn::ThingAttrForceUse }),
            withFlags({ Kzn::ThingAttrIgnoreLook }),
            withFlags({ Kzn::ThingAttrNotMoveable }),
            withFlags({ Kzn::ThingAttrLyingCorpse }, wide),
            withFlags({ Kzn::ThingAttrHookSouth }),
            withFlags({ Kzn::ThingAttrHookEast }),
            withFlags({ Kzn::ThingAttrHangable }, hanging),
            withAttributes({ W::withU16(Kzn::ThingAttrGround, 100) }),
            withFlags({ Kzn::ThingAttrNotWalkable }),
            withAttributes({ W::flag(Kzn::ThingAttrGroundBorder), W::flag(Kzn::ThingAttrNotWalkable) }),
        };
        ASSERT_NO_FATAL_FAILURE(loadItems(records, 1));
        g_map.clean();
        g_map.setCentralPosition(Position(100, 100, 7));
    }

    void TearDown() override
    {
        g_map.clean();
        g_map.setCentralPosition(Position());
        g_map.setShowZones(false);
        g_map.setZoneOpacity(0.0f);
        // The creatures' pending disappearances hold them: they go while Lua and the types live.
        g_dispatcher.reset();
        ObjectFixture::TearDown();
    }

    // The script classes of the things the tests put on the map.
    static void exposeClasses();

    static ThingDataWriter::Record withAttributes(std::vector<ThingDataWriter::Attribute> attributes)
    {
        ThingDataWriter::Record record;
        record.attributes = std::move(attributes);
        record.groups = { ThingDataWriter::Group {} };
        return record;
    }

    static ItemPtr item(uint16_t id) { return Item::create(id); }
    static stdext::shared_object_ptr<KindThing> kindThing(KindThing::Kind kind, uint32_t id = 0)
    {
        return stdext::shared_object_ptr<KindThing>(new KindThing(kind, id));
    }
    static stdext::shared_object_ptr<TestCreature> creature(
        uint32_t id, TestCreature::Kind kind = TestCreature::Kind::Plain, const std::string& name = "")
    {
        return stdext::shared_object_ptr<TestCreature>(new TestCreature(id, kind, name));
    }
    // A known creature placed on the map, as the creature reader does.
    static stdext::shared_object_ptr<TestCreature> placeCreature(
        uint32_t id, const Position& pos, TestCreature::Kind kind = TestCreature::Kind::Plain, const std::string& name = "")
    {
        auto placed = creature(id, kind, name);
        g_map.addCreature(placed);
        g_map.addThing(placed, pos, -1);
        return placed;
    }
    static TilePtr tileWith(const Position& pos, const std::vector<ThingPtr>& things)
    {
        const TilePtr tile = g_map.createTile(pos);
        for (const ThingPtr& thing : things)
            tile->addThing(thing, -1);
        return tile;
    }

    DispatcherScope m_dispatcher;
};

} // namespace embr::test

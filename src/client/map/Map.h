#pragma once

#include "framework/stdext/dynamic_storage.h"
#include "framework/util/Color.h"
#include "framework/util/Size.h"

#include "client/things/ThingType.h"
#include "client/objects/Creature.h"
#include "client/objects/Effect.h"
#include "client/objects/Item.h"
#include "client/objects/Position.h"
#include "client/objects/Thing.h"
#include "client/map/Tile.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

// 32 x 32 squares of one floor; the slots of squares never created stay empty.
struct TileBlock {
    static constexpr int kSize = 32;
    std::array<TilePtr, kSize * kSize> tiles;

    static uint32_t keyOf(const Position& pos)
    {
        return static_cast<uint32_t>(pos.y / kSize) * 2048u + static_cast<uint32_t>(pos.x / kSize);
    }
    static size_t slotOf(const Position& pos) { return static_cast<size_t>(pos.x % kSize + (pos.y % kSize) * kSize); }
};

// What the automatic walk's path search found: its status, the steps from start towards the
// destination, and how many squares it took off its queue.
struct PathFindResult {
    Kzn::PathFindResult status = Kzn::PathFindResultNoWay;
    std::vector<Kzn::Direction> path;
    int complexity = 0;
    Position start;
    Position destination;
};
using PathFindResultPtr = std::shared_ptr<PathFindResult>;

// The known world: sixteen floors of tile blocks, the creatures by id, the missiles per floor,
// the texts, the camera centre with the aware range around it and the zone display settings.
// The views and minimaps that draw from it hear about every change of a square.
class Map : public Thing::TileSource, public Creature::MapAccess {
public:
    static constexpr int kFloors = 16;
    static constexpr uint8_t kMaxZ = 15;
    static constexpr uint8_t kSeaFloor = 7;

    // What a map view needs to hear: its cache of visible squares is out of date.
    class ViewListener {
    public:
        virtual ~ViewListener() = default;
        virtual void requestVisibleTilesCacheUpdate() = 0;
    };
    // What a discovering minimap needs to hear: the square at pos changed (tile null when gone).
    class MinimapListener {
    public:
        virtual ~MinimapListener() = default;
        virtual void updateTile(const Position& pos, const TilePtr& tile) = 0;
    };

    Map();
    ~Map() override;

    // A position the map can hold a square at.
    static bool isMapPosition(const Position& pos) { return pos.x >= 0 && pos.y >= 0 && pos.x < 65535 && pos.y < 65535 && pos.z <= kMaxZ; }

    const TilePtr& createTile(const Position& pos);
    const TilePtr& getOrCreateTile(const Position& pos);
    const TilePtr& getTile(const Position& pos) const;
    TileVector getTiles(int floor) const;
    void cleanTile(const Position& pos);
    size_t getBlockCount(uint8_t floor) const { return floor <= kMaxZ ? m_tileBlocks[floor].size() : 0; }
    static const TilePtr& getNullTile();

    void addThing(const ThingPtr& thing, const Position& pos, int stackPos = -1);
    bool removeThing(const ThingPtr& thing) override;
    ThingPtr getThing(const Position& pos, int stackPos) const;
    bool removeThingByPos(const Position& pos, int stackPos);
    void colorizeThing(const ThingPtr& thing, const Color& color);
    void removeThingColor(const ThingPtr& thing);
    // Floor first, then row, then column.
    struct PositionOrder {
        bool operator()(const Position& a, const Position& b) const { return std::tie(a.z, a.y, a.x) < std::tie(b.z, b.y, b.x); }
    };
    std::map<Position, ItemPtr, PositionOrder> findItemsById(uint16_t itemId, uint32_t max) const;

    void addCreature(const CreaturePtr& creature);
    CreaturePtr getCreatureById(uint32_t id) override;
    void removeCreatureById(uint32_t id);
    const std::vector<ThingPtr>& getFloorMissiles(uint8_t z) const;
    const std::vector<ThingPtr>& getAnimatedTexts() const { return m_animatedTexts; }
    const std::vector<ThingPtr>& getStaticTexts() const { return m_staticTexts; }
    // Effects that follow a creature rather than stand on a square (MapEffects.cpp, with the
    // stacking of rising texts and the merging of speech).
    const std::vector<EffectPtr>& getAttachedEffects() const { return m_attachedEffects; }
    // Logs how many effects were made and how many destroyed since the start.
    void debugEffects() const;

    CreatureVector getSpectators(const Position& center, bool multiFloor) const;
    CreatureVector getSpectatorsInRange(const Position& center, bool multiFloor, int xRange, int yRange) const;
    CreatureVector getSpectatorsInRangeEx(
        const Position& center, bool multiFloor, int minXRange, int maxXRange, int minYRange, int maxYRange) const;

    void setCentralPosition(const Position& pos);
    const Position& getCentralPosition() const { return m_centralPosition; }
    void setAwareRange(const AwareRange& range);
    const AwareRange& getAwareRange() const { return m_awareRange; }
    void resetAwareRange();
    int getFirstAwareFloor() const;
    int getLastAwareFloor() const;
    bool isAwareOfPosition(const Position& pos) const;
    void removeUnawareThings();

    bool isLookPossible(const Position& pos) const;
    bool isCovered(const Position& pos, int firstFloor) const;
    bool isCompletelyCovered(const Position& pos, int firstFloor) const
    {
        const TilePtr& tile = getTile(pos);
        return isCompletelyCoveredBy(pos, firstFloor, tile.get(), [this](const Position& at) {
            const TilePtr& above = getTile(at);
            return above && above->isFullyOpaque();
        });
    }
    // The same for the square's tile (null for none), reading whether a square is there and
    // fully opaque through opaqueAt(position): a caller that holds the answers of an area saves
    // the look-ups.
    template <class OpaqueAt> static bool isCompletelyCoveredBy(const Position& pos, int firstFloor, const Tile* tile, OpaqueAt&& opaqueAt);
    // Moves whenever what a square says about covering the squares below may have changed: its
    // first thing came or went or changed its type, or squares left the map. Views keep their
    // covered answers while it stands (and while the thing types stay loaded).
    uint32_t getGroundGeneration() const { return m_groundGeneration; }
    void noteGroundChange() { ++m_groundGeneration; }

    void clean();
    void cleanDynamicThings();
    void cleanTexts();

    void setShowZone(uint32_t zone, bool show);
    void setShowZones(bool show);
    bool showZones() const { return m_zoneFlags != 0; }
    bool showZone(uint32_t zone) const { return (m_zoneFlags & zone) == zone; }
    uint32_t getZoneFlags() const { return m_zoneFlags; }
    void setZoneColor(uint32_t zone, const Color& color);
    Color getZoneColor(uint32_t zone) const;
    void setZoneOpacity(float opacity) { m_zoneOpacity = opacity; }
    float getZoneOpacity() const { return m_zoneOpacity; }
    void setShowAnimations(bool show);
    bool isShowingAnimations() const { return (m_animationFlags & kShowAnimations) != 0; }
    // Forcing is not a setting of its own: animations are always allowed to be forced.
    void setForceShowAnimations(bool) { }
    bool isForcingAnimations() const { return true; }
    void beginGhostMode(float opacity);
    void endGhostMode();
    void setLight(const Light& light) { m_light = light; }
    const Light& getLight() const { return m_light; }
    // The shader the map views draw the whole map with, as the server names it; empty for none.
    void setShaderName(const std::string& name) { m_shaderName = name; }
    const std::string& getShaderName() const { return m_shaderName; }

    // The views and minimaps stay registered until they remove themselves.
    void addMapView(ViewListener* view);
    void removeMapView(ViewListener* view);
    ViewListener* getFirstMapView() const { return m_mapViews.empty() ? nullptr : m_mapViews.front(); }
    void addMinimap(MinimapListener* minimap);
    void removeMinimap(MinimapListener* minimap);
    void clearMinimaps() { m_minimaps.clear(); }
    void setBaseMinimap(MinimapListener* minimap) { m_baseMinimap = minimap; }
    MinimapListener* getBaseMinimap() const { return m_baseMinimap; }
    void notifyTileUpdate(const Position& pos);

    // What a map file says about the world beside its squares: a description, the names of the
    // spawns and houses files that go with it, the size, and named places.
    void setDescription(const std::string& description) { m_attribs.set(AttrDescription, description); }
    std::vector<std::string> getDescriptions() const;
    void clearDescriptions() { m_attribs.remove(AttrDescription); }
    void setSpawnFile(const std::string& file) { m_attribs.set(AttrSpawnFile, file); }
    std::string getSpawnFile() const { return m_attribs.get<std::string>(AttrSpawnFile); }
    void setHouseFile(const std::string& file) { m_attribs.set(AttrHouseFile, file); }
    std::string getHouseFile() const { return m_attribs.get<std::string>(AttrHouseFile); }
    void setWidth(uint16_t width) { m_attribs.set(AttrWidth, width); }
    void setHeight(uint16_t height) { m_attribs.set(AttrHeight, height); }
    Size getSize() const { return Size(m_attribs.get<uint16_t>(AttrWidth), m_attribs.get<uint16_t>(AttrHeight)); }
    using WaypointTable = std::map<Position, std::string, PositionOrder>;
    // A place that has a name already keeps it.
    void addWaypoint(const Position& pos, const std::string& name) { m_waypoints.emplace(pos, name); }
    const WaypointTable& getWaypoints() const { return m_waypoints; }

    // The world map file and the cache of seen squares; failures are logged.
    void loadKsbm(const std::string& fileName);
    void saveKsbm(const std::string& fileName);
    bool loadKscm(const std::string& fileName);
    void saveKscm(const std::string& fileName);

    // Thing::TileSource: what things below the map ask about their square.
    Tile* getTileOf(const Position& pos) const override { return getTile(pos).get(); }
    int getStackPosIn(const Tile* tile, const Thing* thing) const override { return tile->getThingStackPos(thing); }
    bool tileHasAttribute(const Tile* tile, Kzn::ThingAttr attr) const override { return tile->hasThingWithAttribute(attr); }
    void thingTypeChanged(const Position& pos) const override;
    // Creature::MapAccess: what creatures ask of the map.
    void removeEffect(const Position& pos, uint16_t effectId) override;
    Light getWorldLight() override { return m_light; }
    // What the local player asks: the thing on top of a square it switches, and the range it sees.
    ThingPtr getTopThingAt(const Position& pos) override
    {
        const TilePtr& tile = getTile(pos);
        return tile ? tile->getTopThing() : nullptr;
    }
    AwareRange getSightRange() override { return m_awareRange; }
    // The scale of the first view's squares in its widget (MapLocalPlayer.cpp).
    float getFirstViewZoom() override;
    // What a moving creature asks of its squares (MapPath.cpp).
    int getGroundSpeedAt(const Position& pos) override;
    int getDrawElevationAt(const Position& pos) override;
    Tile* moveWalkingCreature(const CreaturePtr& creature, const Position& from, const Position& to) override;
    // The local player's automatic walk: searchPath's answer in the seam's terms.
    WalkPath searchWalkPath(const Position& start, const Position& goal) override;

    // Path search (MapPath.cpp). findPath serves scripts: steps over the eight neighbours within
    // maxComplexity nodes, entering what the Kzn::PathFindFlags allow. searchPath serves the
    // automatic walk: over the known squares and the base minimap's, stopping before the first
    // square never seen. A seed is a square the search starts out knowing (a total of 0 walls
    // it off); without seeds every tile of the floor is one.
    struct PathSeed {
        Position position;
        float cost = 0;
        float total = 0;
    };
    using PathSeeds = std::shared_ptr<std::vector<PathSeed>>;
    static constexpr int kSearchPathBudget = 50000;
    std::tuple<std::vector<Kzn::Direction>, Kzn::PathFindResult> findPath(
        const Position& start, const Position& goal, int maxComplexity, int flags = 0) const;
    PathFindResultPtr searchPath(const Position& start, const Position& goal, const PathSeeds& seeds = nullptr) const;

private:
    static constexpr uint8_t kShowAnimations = 0x1;
    enum MapAttr : uint8_t { AttrDescription = 1, AttrSpawnFile = 11, AttrHouseFile = 13, AttrWidth = 129, AttrHeight = 130 };
    using BlockTable = std::unordered_map<uint32_t, TileBlock>;
    using BlockEntry = BlockTable::value_type;
    // The floor's block of that key, or null; found through the floor's cache of blocks met.
    BlockEntry* findBlock(uint8_t z, uint32_t key) const;
    // Called whenever blocks of the floor leave the table.
    void forgetFoundBlocks(size_t z) const;
    // The square's block, made if the table has none.
    TileBlock& blockFor(const Position& pos);
    // Every square that holds a thing: floors in order, blocks in the table's order, slots in order.
    template <class Visit> void forEachTileWithThings(Visit&& visit) const
    {
        for (const BlockTable& blocks : m_tileBlocks)
            for (const auto& [key, block] : blocks)
                for (const TilePtr& tile : block.tiles)
                    if (tile && !tile->isEmpty())
                        visit(tile);
    }

    void requestViewsUpdate();
    bool addAttachedEffect(const ThingPtr& thing, const Position& pos);
    bool removeAttachedEffect(const ThingPtr& thing);
    void stackAnimatedText(const ThingPtr& thing, const Position& pos) const;
    bool mergeStaticText(const ThingPtr& thing, const Position& pos);
    void removeSpeechAt(const Position& pos);
    void removeUnawareSpeech();

    // The path searches' buffers, kept between searches (MapPath.cpp).
    struct PathScratch;
    mutable std::atomic<std::shared_ptr<PathScratch>> m_pathScratch;
    std::array<BlockTable, kFloors> m_tileBlocks;
    // The blocks last found on each floor, a slot for each parity of a block's column and row, so
    // that the 2 x 2 blocks a screen can span keep theirs. A table's nodes stay where they are
    // while others come and go, and a slot holds its node's key: a slot of a block the table no
    // longer has is all that can go stale, and forgetFoundBlocks empties the floor's. Atomic
    // because a path search on another thread reads the map through the same calls; the node a
    // slot shows was made before the slot was written (release, acquire).
    mutable std::array<std::array<std::atomic<BlockEntry*>, 4>, kFloors> m_foundBlocks {};
    uint32_t m_groundGeneration = 0;
    std::unordered_map<uint32_t, CreaturePtr> m_knownCreatures;
    // The creature last found by id: a move asks for its creature twice. A node stays where it is
    // until it is erased, and erasing empties this.
    const std::pair<const uint32_t, CreaturePtr>* m_lastFoundCreature = nullptr;
    std::array<std::vector<ThingPtr>, kFloors> m_floorMissiles;
    std::vector<ThingPtr> m_animatedTexts;
    std::vector<ThingPtr> m_staticTexts;
    std::vector<EffectPtr> m_attachedEffects;
    std::vector<ViewListener*> m_mapViews;
    std::vector<MinimapListener*> m_minimaps;
    MinimapListener* m_baseMinimap = nullptr;
    Position m_centralPosition;
    AwareRange m_awareRange;
    uint8_t m_animationFlags = 0;
    uint32_t m_zoneFlags = 0;
    std::map<uint32_t, Color> m_zoneColors;
    float m_zoneOpacity = 0.0f;
    Light m_light;
    std::string m_shaderName;
    stdext::dynamic_storage<uint8_t> m_attribs;
    WaypointTable m_waypoints;
};

template <class OpaqueAt> bool Map::isCompletelyCoveredBy(const Position& pos, int firstFloor, const Tile* checkTile, OpaqueAt&& opaqueAt)
{
    // Whether the square's things stay within it, asked once a square above is opaque.
    int small = -1;
    Position p = pos;
    while (p.x + 1 <= 65535 && p.y + 1 <= 65535 && p.z >= 1 && p.z - 1 >= firstFloor) {
        p = Position(p.x + 1, p.y + 1, static_cast<uint8_t>(p.z - 1));
        bool covered = true;
        bool done = false;
        for (int a = 0; a < 2 && !done; ++a) {
            for (int b = 0; b < 2 && !done; ++b) {
                if (!opaqueAt(Position(p.x - a, p.y - b, p.z))) {
                    covered = false;
                    done = true;
                    break;
                }
                if (a == 0 && b == 0) {
                    // A square whose things stay within it needs only the square straight above.
                    if (small < 0)
                        small = !checkTile || checkTile->keepsWithinItsSquare() ? 1 : 0;
                    if (small != 0)
                        done = true;
                }
            }
        }
        if (covered)
            return true;
    }
    return false;
}

extern Map g_map;

/*
 * Holds the world the client knows: tiles in blocks per floor, known creatures, missiles and
 * texts, and the views and minimaps to tell of changes. addThing and removeThing sort a thing by
 * kind to a tile or to a list of the map, and report the position through notifyTileUpdate. A new
 * centre or aware range drops creatures and speech outside it, and tiles too unless a game feature
 * keeps them. Tile lookups go through findBlock, whose remembered entries point into the block
 * tables, so forgetFoundBlocks has to run before blocks are erased.
 */
#include "client/map/Map.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/graphics/Painter.h"

#include "client/things/GameConfig.h"
#include "client/map/CreatureManager.h"
#include "client/map/HouseManager.h"
#include "client/map/TownManager.h"

#include <algorithm>

Map g_map;

namespace {

const AwareRange kDefaultAwareRange {};
// The creature lists of a spectator search start with this much room.
constexpr size_t kSpectatorReserve = 100;
// The last x and y a square can have (isMapPosition).
constexpr int64_t kLastCoordinate = 65534;

std::vector<ThingPtr>& emptyThingList()
{
    static std::vector<ThingPtr> empty;
    return empty;
}

// Erases the first entry equal to value, keeping the order; true when there was one.
template <class T> bool eraseFirst(std::vector<T>& list, const T& value)
{
    const auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

} // namespace

Map::Map()
{
    Thing::setTileSource(this);
    Creature::setMapAccess(this);
}

Map::~Map()
{
    // Only this map's own registration is taken back; one made since by another map stays.
    if (Thing::getTileSource() == this)
        Thing::setTileSource(nullptr);
    if (Creature::getMapAccess() == this)
        Creature::setMapAccess(nullptr);
}

const TilePtr& Map::getNullTile()
{
    static const TilePtr nullTile;
    return nullTile;
}

Map::BlockEntry* Map::findBlock(uint8_t z, uint32_t key) const
{
    // Four slots per floor, picked by bits 0 and 11 of the key: a key with both set uses slot 1 |
    // 2 = 3. Different keys share a slot, so the stored key is compared before the entry is used.
    // The acquire here pairs with the release store below, so a thread that sees the pointer also
    // sees the entry behind it.
    std::atomic<BlockEntry*>& found = m_foundBlocks[z][(key & 1u) | (key >> 10 & 2u)];
    BlockEntry* entry = found.load(std::memory_order_acquire);
    if (entry && entry->first == key)
        return entry;
    const auto it = m_tileBlocks[z].find(key);
    if (it == m_tileBlocks[z].end())
        return nullptr;
    // The const table is this map's own; the slot hands its node out only to the map's calls.
    entry = const_cast<BlockEntry*>(&*it);
    found.store(entry, std::memory_order_release);
    return entry;
}

void Map::forgetFoundBlocks(size_t z) const
{
    for (std::atomic<BlockEntry*>& found : m_foundBlocks[z])
        found.store(nullptr, std::memory_order_release);
}

TileBlock& Map::blockFor(const Position& pos)
{
    const uint32_t key = TileBlock::keyOf(pos);
    if (BlockEntry* entry = findBlock(pos.z, key))
        return entry->second;
    return m_tileBlocks[pos.z][key];
}

// Replaces a tile that already stands here, unlike getOrCreateTile. The result refers to the slot
// itself, so it follows later changes to the square and ends with the block.
const TilePtr& Map::createTile(const Position& pos)
{
    if (!isMapPosition(pos))
        return getNullTile();
    TilePtr& slot = blockFor(pos).tiles[TileBlock::slotOf(pos)];
    if (slot)
        noteGroundChange();
    slot = TilePtr(new Tile(pos));
    return slot;
}

const TilePtr& Map::getOrCreateTile(const Position& pos)
{
    if (!isMapPosition(pos))
        return getNullTile();
    TilePtr& slot = blockFor(pos).tiles[TileBlock::slotOf(pos)];
    if (!slot)
        slot = TilePtr(new Tile(pos));
    return slot;
}

const TilePtr& Map::getTile(const Position& pos) const
{
    if (!isMapPosition(pos))
        return getNullTile();
    const BlockEntry* entry = findBlock(pos.z, TileBlock::keyOf(pos));
    return entry ? entry->second.tiles[TileBlock::slotOf(pos)] : getNullTile();
}

TileVector Map::getTiles(int floor) const
{
    TileVector tiles;
    if (floor > kMaxZ)
        return tiles;
    const int first = floor < 0 ? 0 : floor;
    const int last = floor < 0 ? kMaxZ : floor;
    for (int z = first; z <= last; ++z)
        for (const auto& [key, block] : m_tileBlocks[static_cast<size_t>(z)])
            for (const TilePtr& tile : block.tiles)
                if (tile)
                    tiles.push_back(tile);
    return tiles;
}

void Map::cleanTile(const Position& pos)
{
    if (!isMapPosition(pos))
        return;
    if (BlockEntry* entry = findBlock(pos.z, TileBlock::keyOf(pos))) {
        TilePtr& slot = entry->second.tiles[TileBlock::slotOf(pos)];
        if (slot) {
            // A reference of its own keeps the tile alive should the slot change while clean runs.
            const TilePtr tile = slot;
            tile->clean();
            if (tile->isBare())
                slot = nullptr;
            notifyTileUpdate(pos);
        }
    }
    // Done even where no tile is held, because texts live in lists of the map and not on the
    // tiles.
    removeSpeechAt(pos);
}

void Map::thingTypeChanged(const Position& pos) const
{
    if (const TilePtr& tile = getTile(pos))
        tile->onThingTypeChange();
}

void Map::addThing(const ThingPtr& thing, const Position& pos, int stackPos)
{
    if (!thing)
        return;

    // An effect that addAttachedEffect accepts goes no further: it is put on no tile here and
    // sends no update notice from here.
    if (thing->isEffect() && addAttachedEffect(thing, pos))
        return;
    if (thing->isItem() || thing->isCreature() || thing->isEffect()) {
        // Off the map getOrCreateTile gives the null tile, so nothing is placed, and
        // notifyTileUpdate ignores the position too.
        if (const TilePtr& tile = getOrCreateTile(pos))
            tile->addThing(thing, stackPos);
        notifyTileUpdate(pos);
        return;
    }

    if (thing->isMissile()) {
        // The missiles are kept per floor; a position above the last floor has no list.
        if (pos.z > kMaxZ) {
            g_logger.error(stdext::format("a missile at %s is off the map and is dropped", pos.toString().c_str()));
            return;
        }
        m_floorMissiles[pos.z].push_back(thing);
    } else if (thing->isAnimatedText()) {
        stackAnimatedText(thing, pos);
        m_animatedTexts.push_back(thing);
    } else if (thing->isStaticText()) {
        // A text that mergeStaticText takes over ends here: it is not listed, positioned or
        // announced itself.
        if (mergeStaticText(thing, pos))
            return;
        m_staticTexts.push_back(thing);
    } else {
        return;
    }
    thing->setPosition(pos);
    thing->onAppear();
    notifyTileUpdate(pos);
}

bool Map::removeThing(const ThingPtr& target)
{
    if (!target)
        return false;
    // The caller's reference may be a slot of the lists below.
    const ThingPtr thing = target;
    // Copied before the removal, so the notice at the end names the square the thing stood on.
    // That notice goes out even when nothing was removed.
    const Position pos = thing->getPosition();
    bool removed = false;
    if (thing->isMissile()) {
        if (pos.z <= kMaxZ)
            removed = eraseFirst(m_floorMissiles[pos.z], thing);
    } else if (thing->isAnimatedText()) {
        removed = eraseFirst(m_animatedTexts, thing);
    } else if (thing->isStaticText()) {
        removed = eraseFirst(m_staticTexts, thing);
    } else if (removeAttachedEffect(thing)) {
        removed = true;
    } else if (const TilePtr& tile = getTile(pos)) {
        removed = tile->removeThing(thing);
    }
    notifyTileUpdate(pos);
    return removed;
}

ThingPtr Map::getThing(const Position& pos, int stackPos) const
{
    // Bounded by the things alone: the thing count also counts the effects, which have no index.
    const TilePtr& tile = getTile(pos);
    return tile ? tile->getThing(stackPos) : nullptr;
}

bool Map::removeThingByPos(const Position& pos, int stackPos)
{
    if (!getTile(pos))
        return false;
    return removeThing(getThing(pos, stackPos));
}

// An item is tinted itself. For a creature the colour goes to the top thing of its tile, and only
// if that is an item; other kinds are left alone.
void Map::colorizeThing(const ThingPtr& thing, const Color& color)
{
    if (!thing)
        return;
    if (thing->isItem()) {
        stdext::static_pointer_cast<Item>(thing)->setColor(color);
        return;
    }
    if (!thing->isCreature())
        return;
    const TilePtr& tile = getTile(thing->getPosition());
    if (!tile)
        return;
    const ThingPtr top = tile->getTopThing();
    if (top && top->isItem())
        stdext::static_pointer_cast<Item>(top)->setColor(color);
}

void Map::removeThingColor(const ThingPtr& thing)
{
    // A new item is white, and white is what it gets back: its draw tints with any other colour.
    colorizeThing(thing, Color());
}

std::map<Position, ItemPtr, Map::PositionOrder> Map::findItemsById(uint16_t itemId, uint32_t max) const
{
    std::map<Position, ItemPtr, PositionOrder> found;
    uint32_t count = 0;
    for (const BlockTable& blocks : m_tileBlocks) {
        for (const auto& [key, block] : blocks) {
            for (const TilePtr& tile : block.tiles) {
                if (!tile || tile->isEmpty())
                    continue;
                for (const ItemPtr& item : tile->getItems()) {
                    if (item->getId() != itemId)
                        continue;
                    // The limit counts items, while the result keeps one item per position: two
                    // matches on one tile with a max of 2 end the search with a single entry.
                    found.emplace(tile->getPosition(), item);
                    if (++count >= max)
                        return found;
                }
            }
        }
    }
    return found;
}

void Map::addCreature(const CreaturePtr& creature)
{
    if (creature)
        m_knownCreatures[creature->getId()] = creature;
}

CreaturePtr Map::getCreatureById(uint32_t id)
{
    // Remembers the last hit by the address of its table entry. A creature that addCreature puts
    // under the same id shows here at once, but before the entry is erased the pointer has to be
    // reset.
    if (m_lastFoundCreature && m_lastFoundCreature->first == id)
        return m_lastFoundCreature->second;
    const auto it = m_knownCreatures.find(id);
    if (it == m_knownCreatures.end())
        return nullptr;
    m_lastFoundCreature = &*it;
    return it->second;
}

// Goes to the tile directly, so unlike removeThing it sends no update notice from here.
void Map::removeEffect(const Position& pos, uint16_t effectId)
{
    if (const TilePtr& tile = getTile(pos))
        if (const ThingPtr effect = tile->getEffect(effectId))
            tile->removeThing(effect);
}

void Map::removeCreatureById(uint32_t id)
{
    if (id == 0)
        return;
    if (m_lastFoundCreature && m_lastFoundCreature->first == id)
        m_lastFoundCreature = nullptr;
    m_knownCreatures.erase(id);
}

const std::vector<ThingPtr>& Map::getFloorMissiles(uint8_t z) const { return z <= kMaxZ ? m_floorMissiles[z] : emptyThingList(); }

CreatureVector Map::getSpectators(const Position& center, bool multiFloor) const
{
    return getSpectatorsInRangeEx(center, multiFloor, m_awareRange.left, m_awareRange.right, m_awareRange.top, m_awareRange.bottom);
}

CreatureVector Map::getSpectatorsInRange(const Position& center, bool multiFloor, int xRange, int yRange) const
{
    return getSpectatorsInRangeEx(center, multiFloor, xRange, xRange, yRange, yRange);
}

// The ranges come from scripts and may be any int: the rectangle is first clipped to the squares
// a position can name, and a floor is walked square by square only while that costs no more than
// walking the squares it holds; a larger rectangle takes the held blocks' squares inside it
// instead, in the same row-by-row order.
CreatureVector Map::getSpectatorsInRangeEx(
    const Position& center, bool multiFloor, int minXRange, int maxXRange, int minYRange, int maxYRange) const
{
    CreatureVector creatures;
    creatures.reserve(kSpectatorReserve);
    // The 64-bit sums keep extreme ranges from overflowing: 100 minus a range of -2147483648 is
    // 2147483748, past the largest 32-bit int. Negative ranges can leave the rectangle empty: a
    // minimum of -3 and a maximum of 1 around 100 give left 103 and right 101.
    const int64_t left = std::max<int64_t>(0, int64_t(center.x) - minXRange);
    const int64_t right = std::min<int64_t>(kLastCoordinate, int64_t(center.x) + maxXRange);
    const int64_t top = std::max<int64_t>(0, int64_t(center.y) - minYRange);
    const int64_t bottom = std::min<int64_t>(kLastCoordinate, int64_t(center.y) + maxYRange);
    if (left > right || top > bottom)
        return creatures;
    // Both edges count: ranges of 8 and 6 each way give 17 * 13 = 221 squares, away from the map's
    // border.
    const uint64_t squares = static_cast<uint64_t>(right - left + 1) * static_cast<uint64_t>(bottom - top + 1);
    constexpr uint64_t kBlockSquares = TileBlock::kSize * TileBlock::kSize;

    // With multiFloor the centre floor and those below it, as the callers expect.
    const int floors = multiFloor ? kMaxZ : 0;
    for (int k = 0; k <= floors; ++k) {
        const int z = center.z + k;
        if (z > kMaxZ)
            break;
        const BlockTable& blocks = m_tileBlocks[static_cast<size_t>(z)];
        // A floor without blocks fails this test, since squares is at least 1, and takes the
        // second way, which finds nothing.
        if (squares <= blocks.size() * kBlockSquares) {
            for (int64_t y = top; y <= bottom; ++y) {
                for (int64_t x = left; x <= right; ++x) {
                    if (const TilePtr& tile = getTile(Position(static_cast<int>(x), static_cast<int>(y), static_cast<uint8_t>(z))))
                        tile->appendCreaturesTopFirst(creatures);
                }
            }
            continue;
        }
        std::vector<const Tile*> inside;
        for (const auto& [key, block] : blocks) {
            for (const TilePtr& tile : block.tiles) {
                if (!tile)
                    continue;
                const Position& pos = tile->getPosition();
                if (pos.x >= left && pos.x <= right && pos.y >= top && pos.y <= bottom)
                    inside.push_back(tile.get());
            }
        }
        std::sort(inside.begin(), inside.end(), [](const Tile* a, const Tile* b) {
            return std::tie(a->getPosition().y, a->getPosition().x) < std::tie(b->getPosition().y, b->getPosition().x);
        });
        for (const Tile* tile : inside)
            tile->appendCreaturesTopFirst(creatures);
    }
    return creatures;
}

void Map::setCentralPosition(const Position& pos)
{
    if (pos == m_centralPosition)
        return;
    // Stored first, because removeUnawareThings measures against it.
    m_centralPosition = pos;
    removeUnawareThings();
    requestViewsUpdate();
}

void Map::setAwareRange(const AwareRange& range)
{
    m_awareRange = range;
    removeUnawareThings();
}

void Map::resetAwareRange() { setAwareRange(kDefaultAwareRange); }

// With the centre on the sea floor or above, the aware floors run from 0 to the sea floor. Deeper
// down they reach two floors either way, cut at kMaxZ, so a centre on kMaxZ gives kMaxZ - 2 to
// kMaxZ.
int Map::getFirstAwareFloor() const { return m_centralPosition.z <= kSeaFloor ? 0 : m_centralPosition.z - 2; }

int Map::getLastAwareFloor() const
{
    return m_centralPosition.z <= kSeaFloor ? kSeaFloor : std::min(m_centralPosition.z + 2, static_cast<int>(kMaxZ));
}

bool Map::isAwareOfPosition(const Position& pos) const
{
    if (pos.z < getFirstAwareFloor() || pos.z > getLastAwareFloor())
        return false;
    const Position& c = m_centralPosition;
    // With the centre at (100, 100), a square at (98, 98) two floors below is compared as (100,
    // 100), and so is one at (102, 102) two floors above. If a coordinate runs out first, z has
    // not reached the centre's floor and the answer is false.
    int x = pos.x;
    int y = pos.y;
    int z = pos.z;
    // Carried along the view diagonal to the centre's floor; a step off the coordinates stops it.
    while (z != c.z) {
        if (z > c.z) {
            if (x >= 65535 || y >= 65535 || z - 1 < 0)
                break;
            ++x;
            ++y;
            --z;
        } else {
            if (x <= 0 || y <= 0 || z + 1 > kMaxZ)
                break;
            --x;
            --y;
            ++z;
        }
    }
    return z == c.z && x >= c.x - m_awareRange.left && x <= c.x + m_awareRange.right && y >= c.y - m_awareRange.top
        && y <= c.y + m_awareRange.bottom;
}

void Map::removeUnawareThings()
{
    // Collected first, so that the table is not being walked while removeThing runs.
    std::vector<CreaturePtr> unaware;
    for (const auto& [id, creature] : m_knownCreatures)
        if (!isAwareOfPosition(creature->getPosition()))
            unaware.push_back(creature);
    for (const CreaturePtr& creature : unaware)
        removeThing(creature);
    removeUnawareSpeech();

    // With this feature the creatures and speech outside the range still go, but the tiles stay.
    if (g_gameConfig.getFeature(Kzn::GameKeepUnawareTiles))
        return;
    noteGroundChange();
    for (size_t z = 0; z < m_tileBlocks.size(); ++z) {
        BlockTable& blocks = m_tileBlocks[z];
        // The remembered entries may point at blocks the loop erases.
        forgetFoundBlocks(z);
        for (auto it = blocks.begin(); it != blocks.end();) {
            // One tile in range keeps the block; a block left without tiles is erased whole.
            bool anyAware = false;
            for (TilePtr& tile : it->second.tiles) {
                if (!tile)
                    continue;
                if (isAwareOfPosition(tile->getPosition()))
                    anyAware = true;
                else
                    tile = nullptr;
            }
            it = anyAware ? std::next(it) : blocks.erase(it);
        }
    }
}

bool Map::isLookPossible(const Position& pos) const
{
    const TilePtr& tile = getTile(pos);
    return tile && tile->isLookPossible();
}

// Climbs the view diagonal and does not test the square itself: from (100, 100, 7) with firstFloor
// 5 it looks at (101, 101, 6) and then (102, 102, 5). The first full-ground tile on the way ends
// it with true.
bool Map::isCovered(const Position& pos, int firstFloor) const
{
    Position p = pos;
    while (p.x + 1 <= 65535 && p.y + 1 <= 65535 && p.z >= 1 && p.z - 1 >= firstFloor) {
        p = Position(p.x + 1, p.y + 1, static_cast<uint8_t>(p.z - 1));
        const TilePtr& tile = getTile(p);
        if (tile && tile->isFullGround())
            return true;
    }
    return false;
}

void Map::clean()
{
    // Comes while the tiles still stand, because removeThing reaches a creature through the tile
    // at its position.
    cleanDynamicThings();
    // The effects on creatures outlive the dynamic things but not the world they were in.
    m_attachedEffects.clear();
    for (size_t z = 0; z < m_tileBlocks.size(); ++z) {
        forgetFoundBlocks(z);
        m_tileBlocks[z].clear();
    }
    noteGroundChange();
    m_waypoints.clear();
    g_towns.clear();
    g_houses.clear();
    g_creatures.clearSpawns();
}

void Map::cleanDynamicThings()
{
    // Walks a copy, so changes to the known creatures during a removal cannot upset the loop.
    const auto creatures = m_knownCreatures;
    for (const auto& [id, creature] : creatures)
        removeThing(creature);
    m_lastFoundCreature = nullptr;
    m_knownCreatures.clear();
    for (std::vector<ThingPtr>& missiles : m_floorMissiles)
        missiles.clear();
    cleanTexts();
}

void Map::cleanTexts()
{
    m_animatedTexts.clear();
    m_staticTexts.clear();
}

void Map::setShowZone(uint32_t zone, bool show)
{
    if (show)
        m_zoneFlags |= zone;
    else
        m_zoneFlags &= ~zone;
}

void Map::setShowZones(bool show)
{
    // The house and protection zones are what "show zones" means when none is picked yet.
    static constexpr uint32_t kDefaultZones = 0x1 | 0x40;
    // Hiding drops the picked zones, so showing again afterwards gives the default pair, 0x41,
    // while showing over existing picks changes nothing.
    if (!show)
        m_zoneFlags = 0;
    else if (m_zoneFlags == 0)
        m_zoneFlags = kDefaultZones;
}

void Map::setZoneColor(uint32_t zone, const Color& color)
{
    // A colour given for a zone that is not shown is dropped, not kept for later.
    if (showZone(zone))
        m_zoneColors[zone] = color;
}

Color Map::getZoneColor(uint32_t zone) const
{
    const auto it = m_zoneColors.find(zone);
    return it == m_zoneColors.end() ? Color(0.0f, 0.0f, 0.0f, 0.0f) : it->second;
}

void Map::setShowAnimations(bool show)
{
    // Either way only this one bit changes. The complement is computed as an int, so it is cut
    // back to 8 bits.
    if (show)
        m_animationFlags |= kShowAnimations;
    else
        m_animationFlags &= static_cast<uint8_t>(~kShowAnimations);
}

// Before the window is up there is no painter to fade.
void Map::beginGhostMode(float opacity)
{
    if (g_painter)
        g_painter->setOpacity(opacity);
}

// Sets full opacity rather than the value from before beginGhostMode, which is not kept.
void Map::endGhostMode()
{
    if (g_painter)
        g_painter->setOpacity(1.0f);
}

// Views are held by bare pointer and not owned, so each has to leave through removeMapView before
// it is destroyed. One added twice is told twice and needs two removals.
void Map::addMapView(ViewListener* view)
{
    if (view)
        m_mapViews.push_back(view);
}

void Map::removeMapView(ViewListener* view) { eraseFirst(m_mapViews, view); }

void Map::addMinimap(MinimapListener* minimap)
{
    if (minimap)
        m_minimaps.push_back(minimap);
}

void Map::removeMinimap(MinimapListener* minimap) { eraseFirst(m_minimaps, minimap); }

void Map::requestViewsUpdate()
{
    // A view must not add or remove views from within this call, as that would invalidate the
    // loop.
    for (ViewListener* view : m_mapViews)
        view->requestVisibleTilesCacheUpdate();
}

void Map::notifyTileUpdate(const Position& pos)
{
    if (!isMapPosition(pos))
        return;
    requestViewsUpdate();
    for (MinimapListener* minimap : m_minimaps)
        minimap->updateTile(pos, getTile(pos));
}

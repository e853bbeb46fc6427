#pragma once

#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/graphics/declarations.h"

#include "client/objects/Position.h"
#include "client/map/Map.h"
#include "client/map/MinimapBlock.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class Minimap;
using MinimapPtr = stdext::shared_object_ptr<Minimap>;

// The colour, passability and speed of every square seen or loaded, in 64 x 64 blocks per
// floor, drawn one texture per block and kept in KSMM files.
//
// The block lock orders the creation of blocks against lookups from a path search running on
// another thread: getBlock, getTile and findTile hold it while they find (or create) a block and
// never while they touch the tile bytes. A block lives until clean, so a reader holding it
// through getTile's copy or findTile's reference is never left with freed memory before then.
class Minimap : public LuaObject, public Map::MinimapListener {
public:
    static constexpr int kFloors = 16;
    static constexpr uint8_t kMaxZ = 15;
    // zlib's bound for a whole block of tiles: the reader's buffer, and what the saver offers.
    static constexpr size_t kCompressedBound = 12304;

    Minimap();
    ~Minimap() override;

    void clean();

    void draw(const Rect& screenRect, float scale, const Position& center, bool sepia);
    // The squares a rectangle of the screen shows around center at scale pixels per square.
    static Rect getVisibleArea(const Rect& screenRect, float scale, const Position& center);
    // Where a square lands on the screen; (-1, -1) for an invalid rectangle or another floor.
    static Point positionToPoint(const Position& pos, const Rect& screenRect, const Position& center, float scale);

    bool loadImage(const std::string& fileName, const Position& topLeft, float colorFactor);
    // Offered to scripts; writing an image of the minimap is not done.
    void saveImage(const std::string&, const Rect&) { }
    bool loadKsmm(const std::string& fileName);
    void saveKsmm(const std::string& fileName, bool base);

    // Map::MinimapListener: a square the map changed, the tile null when the map has none.
    void updateTile(const Position& pos, const TilePtr& tile) override;

    // A copy of the square, the new-square value when its block does not exist; for the path
    // search, which may call it from another thread.
    MinimapTile getTile(const Position& pos) const;
    // A reference to the square in its block, or to a shared read-only new-square value when the
    // block does not exist (nothing is created).
    const MinimapTile& findTile(const Position& pos) const;
    // The block covering pos on floor pos.z, created when missing; pos.z must be at most 15.
    MinimapBlock& getBlock(const Position& pos);
    bool hasBlock(const Position& pos) const;
    size_t getBlockCount(uint8_t z) const;
    // The keys of the floor's blocks, in the table's order.
    std::vector<uint32_t> getBlockKeys(uint8_t z) const;

    // Every block existing now, and the minimap's own colour, take c as transparent; blocks made
    // later start with no ignored colour of their own.
    void setIgnoredColor(uint8_t color);
    uint8_t getIgnoredColor() const { return m_ignoredColor; }
    bool isIgnoringTileUpdates() const { return m_ignoreTileUpdates; }
    void setIgnoreTileUpdates(bool ignore) { m_ignoreTileUpdates = ignore; }

    static const MinimapTile& getNewTile();

private:
    using BlockTable = std::unordered_map<uint32_t, MinimapBlockPtr>;

    MinimapBlockPtr findBlock(const Position& pos) const;
    // The block lock is held by the caller.
    MinimapBlock& createBlockLocked(const Position& pos);

    std::array<BlockTable, kFloors> m_blocks;
    PainterShaderProgramPtr m_sepiaProgram;
    mutable std::mutex m_blockLock;
    // The block createBlockLocked found last, under the block lock.
    MinimapBlock* m_lastBlock = nullptr;
    uint32_t m_lastBlockKey = 0;
    uint8_t m_lastBlockZ = 0;
    bool m_ignoreTileUpdates = false;
    uint8_t m_ignoredColor = MinimapTile::kNoColor;
};

extern Minimap g_minimap;

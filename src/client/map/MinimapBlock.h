#pragma once

#include "framework/graphics/declarations.h"

#include "client/objects/Position.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// What a minimap knows of one square: three bytes in the order the KSMM file stores them.
struct MinimapTile {
    enum Flag : uint8_t {
        FlagSeen = 0x1,
        FlagNotPathable = 0x2,
        FlagNotWalkable = 0x4,
        FlagNoTile = 0x8,
    };
    static constexpr uint8_t kNoColor = 255;

    uint8_t flags = 0;
    uint8_t color = kNoColor;
    uint8_t speed = 10;

    bool hasFlag(uint8_t flag) const { return (flags & flag) == flag; }
    bool isWalkable() const { return (flags & FlagNotWalkable) == 0; }
    bool isPathable() const { return (flags & FlagNotPathable) == 0; }
    bool operator==(const MinimapTile& other) const = default;
};
static_assert(sizeof(MinimapTile) == 3, "the KSMM file copies tiles byte for byte");

// 64 x 64 squares of one floor with the texture drawn for them. The texture is rebuilt lazily,
// only after a colour changed, so a walk that changes flags and speeds alone costs no upload.
class MinimapBlock {
public:
    static constexpr int kSize = 64;
    static constexpr size_t kTileCount = size_t(kSize) * kSize;
    static constexpr size_t kByteCount = kTileCount * sizeof(MinimapTile);

    static uint32_t keyOf(const Position& pos) { return uint32_t(pos.y / kSize) * 1024u + uint32_t(pos.x / kSize); }
    static size_t indexOf(const Position& pos) { return size_t(pos.y % kSize) * kSize + size_t(pos.x % kSize); }
    // The first square of the block of a key.
    static int originX(uint32_t key) { return int(key % 1024u) * kSize; }
    static int originY(uint32_t key) { return int(key / 1024u) * kSize; }

    MinimapBlock();
    ~MinimapBlock();
    MinimapBlock(const MinimapBlock&) = delete;
    MinimapBlock& operator=(const MinimapBlock&) = delete;

    MinimapTile& getTile(const Position& pos) { return m_tiles[indexOf(pos)]; }
    const MinimapTile& getTile(const Position& pos) const { return m_tiles[indexOf(pos)]; }
    MinimapTile& getTileAt(size_t index) { return m_tiles[index]; }
    const std::array<MinimapTile, kTileCount>& getTiles() const { return m_tiles; }
    // kByteCount bytes, tile after tile.
    const uint8_t* data() const { return &m_tiles[0].flags; }
    void replaceTiles(const uint8_t* bytes);

    // Builds the texture from the colours when a colour changed since the last draw; the texture
    // is released when no square has a colour to show.
    void update();
    const TexturePtr& getTexture() const { return m_texture; }

    bool mustUpdate() const { return m_mustUpdate; }
    void setMustUpdate() { m_mustUpdate = true; }
    bool isChanged() const { return m_changed; }
    void setChanged(bool changed) { m_changed = changed; }
    uint8_t getIgnoredColor() const { return m_ignoredColor; }
    void setIgnoredColor(uint8_t color) { m_ignoredColor = color; }

private:
    TexturePtr m_texture;
    std::array<MinimapTile, kTileCount> m_tiles {};
    bool m_mustUpdate = true;
    bool m_changed = false;
    uint8_t m_ignoredColor = MinimapTile::kNoColor;
};

// Shared between the minimap's table and a reader that looked it up on another thread.
using MinimapBlockPtr = std::shared_ptr<MinimapBlock>;

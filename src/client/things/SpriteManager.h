#pragma once

#include "framework/core/FileStream.h"
#include "framework/graphics/declarations.h"

#include <cstdint>
#include <string>
#include <vector>

// The sprite file: a header, a table of one u32 position per sprite id and, at those positions,
// each sprite's pixel runs. The whole file is held in memory and every sprite is decoded when
// asked for; nothing decoded is kept here. Decodes share the one stream and must not overlap.
class SpriteManager {
public:
    static constexpr int kSpriteSize = 32;
    static constexpr int kSpritePixels = kSpriteSize * kSpriteSize;

    // The name as given, or with ".espx" when no such file exists. A failure leaves nothing
    // open and the header cleared.
    bool loadSpr(std::string file);
    // Drops the file and clears the header; the loaded flag keeps its value.
    void unload();

    bool isLoaded() const { return m_loaded; }
    uint32_t getSprSignature() const { return m_signature; }
    int getSpritesCount() const { return m_spritesCount; }

    // A 32 x 32 RGBA image with what the sprite does not cover fully transparent; null for an
    // empty sprite, an id outside 1 to the count, or nothing loaded. A damaged entry is logged.
    ImagePtr getSpriteImage(int id);

private:
    void clearHeader();

    bool m_loaded = false;
    uint32_t m_signature = 0;
    int m_spritesCount = 0;
    uint32_t m_dataOffset = 0;
    FileStreamPtr m_spritesFile;
    // One sprite's run bytes, copied out of the stream in one read.
    std::vector<uint8_t> m_runs;
};

extern SpriteManager g_sprites;

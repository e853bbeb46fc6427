#include "client/things/SpriteManager.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/graphics/Image.h"

#include "client/things/GameConfig.h"
#include "client/things/const.h"

#include <algorithm>
#include <cstring>
#include <exception>

SpriteManager g_sprites;

namespace {

constexpr uint32_t kColourKeySize = 3;
constexpr uint32_t kRunHeaderSize = 4;

}

bool SpriteManager::loadSpr(std::string file)
{
    m_loaded = false;
    clearHeader();
    try {
        file = g_resources.guessFilePath(file, "espx");
        m_spritesFile = g_resources.openDecodedFile(file);
        if (!m_spritesFile)
            stdext::throw_exception(stdext::format("unable to open file '%s'", file));
        m_signature = m_spritesFile->getU32();
        m_spritesCount = static_cast<int>(g_gameConfig.getFeature(Kzn::GameSpritesU32) ? m_spritesFile->getU32() : m_spritesFile->getU16());
        m_dataOffset = m_spritesFile->tell();
        m_loaded = true;
        g_lua.callGlobalHandler("g_sprites", "onLoadSpr", file);
        return true;
    } catch (const std::exception& e) {
        // The new stream replaced the old one already: it goes too, so that no decode reads a
        // half-read file through an offset of the previous one.
        g_logger.error(stdext::format("Failed to load sprites from '%s': %s", file, e.what()));
        m_loaded = false;
        clearHeader();
        return false;
    }
}

void SpriteManager::unload() { clearHeader(); }

void SpriteManager::clearHeader()
{
    m_signature = 0;
    m_spritesCount = 0;
    m_dataOffset = 0;
    m_spritesFile = nullptr;
}

ImagePtr SpriteManager::getSpriteImage(int id)
{
    // An id past the table would read whatever lies behind it as a position.
    if (id <= 0 || !m_spritesFile || static_cast<uint32_t>(id) > static_cast<uint32_t>(m_spritesCount))
        return nullptr;

    try {
        const uint64_t tableEntry = m_dataOffset + (static_cast<uint64_t>(id) - 1) * 4;
        if (tableEntry > UINT32_MAX)
            m_spritesFile->throwError("seek failed");
        m_spritesFile->seek(static_cast<uint32_t>(tableEntry));
        const uint32_t position = m_spritesFile->getU32();
        if (position == 0)
            return nullptr;
        m_spritesFile->seek(position);
        m_spritesFile->skip(kColourKeySize);
        const uint32_t dataSize = m_spritesFile->getU16();

        const uint32_t channels = g_gameConfig.getFeature(Kzn::GameSpritesAlphaChannel) ? 4 : 3;
        // The last run may start just below dataSize and still claim a whole image of pixels: one
        // read takes that much, or what the file still holds.
        const uint32_t wanted = dataSize + kRunHeaderSize + kSpritePixels * channels;
        if (m_runs.size() < wanted)
            m_runs.resize(wanted);
        const uint32_t available = m_spritesFile->read(m_runs.data(), 1, wanted);
        const uint8_t* runs = m_runs.data();
        uint32_t read = 0;
        auto need = [&](uint32_t count) {
            if (count > available - read)
                m_spritesFile->throwError("read failed");
        };

        ImagePtr image(new Image(Size(kSpriteSize, kSpriteSize), 4));
        uint8_t* pixels = image->getPixels().data();
        uint32_t consumed = 0;
        uint32_t writePos = 0;
        while (consumed < dataSize && writePos < kSpritePixels) {
            need(kRunHeaderSize);
            const uint32_t transparent = runs[read] | (runs[read + 1] << 8);
            const uint32_t coloured = runs[read + 2] | (runs[read + 3] << 8);
            read += kRunHeaderSize;
            writePos = std::min<uint32_t>(writePos + transparent, kSpritePixels);
            // The pixels that still fit: their bytes must all be there, as a pixel-by-pixel read
            // would find out at the first missing one.
            const uint32_t count = std::min<uint32_t>(coloured, kSpritePixels - writePos);
            need(count * channels);
            uint8_t* out = pixels + writePos * 4;
            if (channels == 4) {
                std::memcpy(out, runs + read, count * 4);
            } else {
                for (uint32_t i = 0; i < count; ++i) {
                    out[i * 4] = runs[read + i * 3];
                    out[i * 4 + 1] = runs[read + i * 3 + 1];
                    out[i * 4 + 2] = runs[read + i * 3 + 2];
                    out[i * 4 + 3] = 255;
                }
            }
            read += count * channels;
            writePos += count;
            consumed += kRunHeaderSize + coloured * channels;
        }
        return image;
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("Failed to get sprite id %d: %s", id, e.what()));
        return nullptr;
    }
}

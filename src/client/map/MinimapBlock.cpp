/*
 * Turns the colours of a 64 x 64 block of minimap squares into a texture, working only when the
 * block is marked for update and dropping the texture when nothing would show.
 */
#include "client/map/MinimapBlock.h"

#include "framework/util/Color.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"

#include <cstring>

MinimapBlock::MinimapBlock() = default;

MinimapBlock::~MinimapBlock() = default;

// bytes must point to at least kByteCount bytes, 64 * 64 * 3 = 12288. The update mark stays as it
// was, so a caller who wants the new colours drawn also calls setMustUpdate.
void MinimapBlock::replaceTiles(const uint8_t* bytes) { std::memcpy(m_tiles.data(), bytes, kByteCount); }

void MinimapBlock::update()
{
    if (!m_mustUpdate)
        return;
    const ImagePtr image(new Image(Size(kSize, kSize)));
    bool coloured = false;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint8_t color = m_tiles[size_t(y) * kSize + size_t(x)].color;
            uint8_t* pixel = image->getPixel(x, y);
            if (color == MinimapTile::kNoColor || color == m_ignoredColor) {
                std::memset(pixel, 0, 4);
                continue;
            }
            const Color rgba = Color::from8bit(color);
            pixel[0] = rgba.r8();
            pixel[1] = rgba.g8();
            pixel[2] = rgba.b8();
            pixel[3] = rgba.a8();
            coloured = true;
        }
    }
    if (!coloured)
        m_texture = nullptr;
    else if (m_texture)
        m_texture->uploadImage(image, true, false);
    else
        m_texture = TexturePtr(new Texture(image, true));
    m_mustUpdate = false;
}

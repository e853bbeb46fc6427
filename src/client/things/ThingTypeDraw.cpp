// Drawing of thing types: the per-phase atlases of their frame groups and the draws made from
// them, kept apart from the loading code of ThingType.cpp and FrameGroup.cpp.
#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/util/Color.h"
#include "framework/core/Logger.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"

#include "client/things/AtlasPage.h"
#include "client/things/FrameAtlas.h"
#include "client/things/FrameGroup.h"
#include "client/things/SpriteManager.h"
#include "client/things/ThingType.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kSprite = SpriteManager::kSpriteSize;

// Every sprite of the sprite file, decoded on the first image painting and kept for the run so
// that painting items into images never decodes twice. Index 0 stays empty, as id 0 is no
// sprite. Filled only once a sprite file is loaded, so an early call does not leave it empty.
const std::vector<ImagePtr>& decodedSprites()
{
    static std::vector<ImagePtr> sprites;
    if (sprites.empty() && g_sprites.getSpritesCount() > 0) {
        const int count = g_sprites.getSpritesCount();
        sprites.resize(size_t(count) + 1);
        for (int id = 1; id <= count; ++id)
            sprites[id] = g_sprites.getSpriteImage(id);
    }
    return sprites;
}

bool inRange(int value, int count) { return value >= 0 && value < count; }

}

const TexturePtr& FrameGroup::getTexture(int phase)
{
    static const TexturePtr none;
    if (!inRange(phase, m_animationPhases) || size_t(phase) >= m_textures.size())
        return none;
    TexturePtr& texture = m_textures[phase];
    if (texture)
        return texture;
    uploadOwnTexture(phase, FrameAtlas::build(*this, phase));
    return texture;
}

void FrameGroup::uploadOwnTexture(int phase, FrameAtlas::Built built)
{
    TexturePtr& texture = m_textures[phase];
    m_framesRects[phase] = std::move(built.framesRects);
    m_framesOriginRects[phase] = std::move(built.framesOriginRects);
    m_framesOffsets[phase] = std::move(built.framesOffsets);
    // A phase that failed keeps an empty texture, so that it is not tried again every frame.
    texture = TexturePtr(new Texture());
    if (!built.image || !g_graphics.isAlive())
        return;
    try {
        TexturePtr uploaded(new Texture(built.image, true, false));
        uploaded->setSmooth(true);
        texture = uploaded;
    } catch (const stdext::exception& e) {
        g_logger.error(stdext::format(
            "thing type %d: the texture of phase %d cannot be made: %s", m_thingType ? m_thingType->getId() : 0, phase, e.what()));
        m_framesRects[phase].clear();
        m_framesOriginRects[phase].clear();
        m_framesOffsets[phase].clear();
    }
}

const FrameGroup::Placement& FrameGroup::getPlacement(int phase)
{
    static const Placement none { nullptr, Point(), true };
    if (!inRange(phase, m_animationPhases) || size_t(phase) >= m_placements.size())
        return none;
    Placement& placement = m_placements[phase];
    if (placement.tried)
        return placement;
    placement.tried = true;
    if (!g_graphics.isAlive())
        return placement;
    // A phase whose own texture failed is not built again (nor logged again).
    if (m_textures[phase] && m_textures[phase]->isEmpty())
        return placement;
    FrameAtlas::Built built = FrameAtlas::build(*this, phase);
    if (built.image) {
        try {
            placement.page = AtlasPage::place(built.image, placement.origin);
        } catch (const stdext::exception&) {
            placement.page = nullptr;
        }
    }
    if (placement.page) {
        m_framesRects[phase] = std::move(built.framesRects);
        m_framesOriginRects[phase] = std::move(built.framesOriginRects);
        m_framesOffsets[phase] = std::move(built.framesOffsets);
    } else if (!m_textures[phase]) {
        // Too large for a page, or not built at all: the phase's own texture from the same
        // build, so that it is neither built nor logged twice.
        uploadOwnTexture(phase, std::move(built));
    }
    return placement;
}

int FrameGroup::getExactSize(int layer, int xPattern, int yPattern, int zPattern, int phase)
{
    if (!m_thingType || m_thingType->isNull())
        return 0;
    // The layer counts texture layers, which an outfit has more of than sprite layers: the frame
    // lists bound it below.
    if (layer < 0 || !inRange(xPattern, m_numPatternX) || !inRange(yPattern, m_numPatternY) || !inRange(zPattern, m_numPatternZ)
        || !inRange(phase, m_animationPhases))
        return 0;
    if (!getPlacement(phase).page)
        getTexture(phase);
    const int i = FrameAtlas::frameIndex(*this, layer, xPattern, yPattern, zPattern);
    if (size_t(i) >= m_framesOriginRects[phase].size())
        return 0;
    const Rect& origin = m_framesOriginRects[phase][i];
    const Point& offset = m_framesOffsets[phase][i];
    return std::max(origin.width() - offset.x, origin.height() - offset.y);
}

void ThingType::draw(const Point& dest, float scaleFactor, int layer, int xPattern, int yPattern, int zPattern, int animationPhase,
    LightSink* lightView, int16_t offsetX, int16_t offsetY, const FrameGroupPtr& frameGroup)
{
    if (m_null)
        return;
    FrameGroupPtr group = frameGroup;
    if (!group) {
        if (m_category == Kzn::ThingCategoryCreature)
            return;
        group = getFrameGroup(Kzn::FrameGroupIdle);
        if (!group)
            return;
    }
    if (!inRange(animationPhase, group->getAnimationPhases()))
        return;
    // At scale 1 every texel lands on one pixel, so a frame samples the same from a shared page
    // as from its group's own texture, and frames of many types share one draw call where the
    // painter holds draws back; scaled draws filter across neighbours and mipmaps, which only the
    // group's own texture keeps.
    const FrameGroup::Placement* placement = nullptr;
    if (scaleFactor == 1.0f && g_painter && g_painter->isBatching()) {
        placement = &group->getPlacement(animationPhase);
        if (!placement->page)
            placement = nullptr;
    }
    const TexturePtr& texture = placement ? placement->page->getTexture() : group->getTexture(animationPhase);
    if (!texture)
        return;
    const int i = FrameAtlas::frameIndex(*group, layer, xPattern, yPattern, zPattern);
    const std::vector<Rect>& rects = group->framesRects()[animationPhase];
    if (i < 0 || size_t(i) >= rects.size())
        return;

    Rect textureRect;
    Point textureOffset;
    if (scaleFactor == 1.0f) {
        textureRect = rects[i];
        textureOffset = group->framesOffsets()[animationPhase][i];
    } else {
        textureRect = group->framesOriginRects()[animationPhase][i];
    }
    const int left
        = dest.x + int((textureOffset.x - int((group->getWidth() - 1) * double(kSprite)) - offsetX - m_displacement.x) * scaleFactor);
    const int top
        = dest.y + int((textureOffset.y - offsetY - m_displacement.y - int((group->getHeight() - 1) * double(kSprite))) * scaleFactor);
    const Rect screenRect(left, top, int(textureRect.width() * scaleFactor), int(textureRect.height() * scaleFactor));

    const Rect sourceRect
        = placement ? Rect(textureRect.topLeft() + placement->origin, textureRect.bottomRight() + placement->origin) : textureRect;
    if (m_opacity < 1.0f) {
        g_painter->setColor(Color(1.0f, 1.0f, 1.0f, m_opacity));
        g_painter->drawTexturedRect(screenRect, texture, sourceRect);
        g_painter->setColor(Color());
    } else {
        g_painter->drawTexturedRect(screenRect, texture, sourceRect);
    }

    // The local player's blindness, which hides lights, joins here once the player exists.
    if (!lightView || !hasLight())
        return;
    const Light light = getLight();
    const Point center = screenRect.center();
    if (light.color == 1)
        lightView->addShade(center, int(light.intensity * kSprite * scaleFactor));
    if (light.intensity != 0)
        lightView->addLightSource(center, scaleFactor, light);
}

void ThingType::drawToImage(const Point& dest, int xPattern, int yPattern, int zPattern, const ImagePtr& image)
{
    if (m_null || !image)
        return;
    const FrameGroupPtr group = getFrameGroup(Kzn::FrameGroupIdle);
    if (!group)
        return;
    const std::vector<ImagePtr>& decoded = decodedSprites();
    const std::vector<int>& sprites = group->getSprites();
    for (int l = 0; l < group->getLayers(); ++l) {
        for (int h = 0; h < group->getHeight(); ++h) {
            for (int w = 0; w < group->getWidth(); ++w) {
                const Point at(dest.x - w * kSprite, dest.y - h * kSprite);
                if (at.x < 0 || at.y < 0)
                    continue;
                const size_t index = group->getSpriteIndex(w, h, l, xPattern, yPattern, zPattern, 0);
                if (index >= sprites.size())
                    continue;
                // An id past the file's sprites is no sprite.
                const int id = sprites[index];
                if (id <= 0 || size_t(id) >= decoded.size())
                    continue;
                image->blit(at, decoded[id]);
            }
        }
    }
}

int ThingType::getExactSize(int layer, int xPattern, int yPattern, int zPattern, int animationPhase, Kzn::FrameGroupType group)
{
    const FrameGroupPtr frameGroup = getFrameGroup(group);
    if (!frameGroup)
        return 0;
    return frameGroup->getExactSize(layer, xPattern, yPattern, zPattern, animationPhase);
}

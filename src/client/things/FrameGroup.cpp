/*
 * Reads a frame group's record from the file stream and finds where a given cell's sprite id lies
 * in the list it read. The bytes are taken strictly in file order, and the client version and
 * features decide which are present and how wide they are, so both must be set before loading.
 * Counts are checked before any list is sized by them. The index arithmetic depends on those
 * nonzero counts.
 */
#include "client/things/FrameGroup.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/core/FileStream.h"
#include "framework/graphics/Texture.h"

#include "client/things/GameConfig.h"

FrameGroup::FrameGroup(Kzn::FrameGroupType type, ThingType* thingType)
    : m_thingType(thingType)
    , m_type(type)
{
}

FrameGroup::~FrameGroup() = default;

void FrameGroup::unserialize(uint16_t clientId, Kzn::ThingCategory category, const FileStreamPtr& fin)
{
    const int width = fin->getU8();
    const int height = fin->getU8();
    m_width = static_cast<uint8_t>(width);
    m_height = static_cast<uint8_t>(height);
    // This byte is in the record only when a side exceeds one tile; reading it for a 1 x 1 group
    // would shift every later field.
    m_realSize = width > 1 || height > 1 ? fin->getU8() : 0;
    m_layers = fin->getU8();
    m_numPatternX = fin->getU8();
    m_numPatternY = fin->getU8();
    m_numPatternZ = g_gameConfig.getClientVersion() >= 755 ? fin->getU8() : 1;
    m_animationPhases = fin->getU8();

    if (width == 0 || height == 0 || m_layers == 0 || m_numPatternX == 0 || m_numPatternY == 0 || m_numPatternZ == 0
        || m_animationPhases == 0)
        stdext::throw_exception(
            stdext::format("corrupt frame group (id: %d, category: %d, size: %dx%d, layers: %d, patterns: %dx%dx%d, phases: %d)", clientId,
                static_cast<int>(category), width, height, m_layers, m_numPatternX, m_numPatternY, m_numPatternZ, m_animationPhases));

    // The stored size is capped by the longer side: 2 x 1 tiles with a real size of 48 give 48,
    // with 100 they give 64.
    m_exactSize = static_cast<uint16_t>(width <= 1 && height <= 1 ? 32 : std::min<int>(m_realSize, std::max(width, height) * 32));

    if (m_animationPhases > 1 && g_gameConfig.getFeature(Kzn::GameEnhancedAnimations)) {
        m_animator = AnimatorPtr(new Animator);
        m_animator->unserialize(m_animationPhases, fin);
    }

    // Each factor is a byte: the product of seven of them needs more than 32 bits.
    const uint64_t count = uint64_t(width) * height * m_layers * m_numPatternX * m_numPatternY * m_numPatternZ * m_animationPhases;
    if (count > kMaxSprites)
        stdext::throw_exception("a thing type has more than 4096 sprites");

    bool wideIds = g_gameConfig.getFeature(Kzn::GameSpritesU32);
    m_spritesIndex.resize(count);
    for (uint64_t i = 0; i < count; ++i)
        m_spritesIndex[i] = static_cast<int>(wideIds ? fin->getU32() : fin->getU16());

    m_textures.resize(m_animationPhases);
    m_placements.resize(m_animationPhases);
    m_framesRects.resize(m_animationPhases);
    m_framesOriginRects.resize(m_animationPhases);
    m_framesOffsets.resize(m_animationPhases);
}

const std::string& FrameGroup::getImage() const
{
    static const std::string none;
    return m_image ? *m_image : none;
}

void FrameGroup::setImage(const std::string& image)
{
    if (image.empty())
        m_image.reset();
    else
        m_image = std::make_unique<std::string>(image);
}

int FrameGroup::getSpriteIndex(int w, int h, int layer, int xPattern, int yPattern, int zPattern, int phase) const
{
    // Only the phase wraps; the other positions must be within their counts, or the result names
    // another cell. With width 2, four x patterns, three phases and all else 1, w 1, xPattern 2
    // and phase 1 give (1 * 4 + 2) * 2 + 1 = 13.
    int index
        = ((((((phase % m_animationPhases) * m_numPatternZ + zPattern) * m_numPatternY + yPattern) * m_numPatternX + xPattern) * m_layers
               + layer)
                  * m_height
              + h)
            * m_width
        + w;
    return index;
}

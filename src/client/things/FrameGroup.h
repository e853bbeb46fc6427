#pragma once

#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/graphics/declarations.h"

#include "client/things/Animator.h"
#include "client/things/AtlasPage.h"
#include "client/things/FrameAtlas.h"
#include "client/things/const.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileStream;
class FrameGroup;
class ThingType;
using FileStreamPtr = stdext::shared_object_ptr<FileStream>;
using FrameGroupPtr = stdext::shared_object_ptr<FrameGroup>;

// One animated picture of a thing type: its size in tiles, layers, patterns and phases and the
// sprite ids that fill them. The per-phase textures and frame rectangles count one empty entry
// per phase from loading on, but take memory only once drawing first reaches them; drawing
// builds each phase's on its first use.
class FrameGroup : public LuaObject {
public:
    // One entry per phase, made all at once on the first access that may write; until then the
    // list costs a pointer and its count, and reading answers empty entries.
    template <class T> class PhaseList {
    public:
        size_t size() const { return m_count; }
        bool empty() const { return m_count == 0; }
        void resize(size_t count)
        {
            m_items.reset();
            m_count = static_cast<uint16_t>(count);
        }
        T& operator[](size_t phase)
        {
            if (!m_items)
                m_items = std::make_unique<T[]>(m_count);
            return m_items[phase];
        }
        const T& operator[](size_t phase) const
        {
            static const T none {};
            return m_items ? m_items[phase] : none;
        }
        // Whether any entry has been made.
        bool isMade() const { return m_items != nullptr; }

    private:
        std::unique_ptr<T[]> m_items;
        uint16_t m_count = 0;
    };

    // The most sprites one group may name.
    static constexpr uint64_t kMaxSprites = 4096;

    FrameGroup(Kzn::FrameGroupType type, ThingType* thingType);
    ~FrameGroup() override;

    // Reads the group's layout, its animator and its sprite ids. A count of 0 anywhere would
    // leave nothing to index and later divide by zero, so it makes the record corrupt like more
    // than kMaxSprites sprites do.
    void unserialize(uint16_t clientId, Kzn::ThingCategory category, const FileStreamPtr& fin);

    Kzn::FrameGroupType getType() const { return m_type; }
    ThingType* getThingType() const { return m_thingType; }
    Size getSize() const { return Size(m_width, m_height); }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getRealSize() const { return m_realSize; }
    int getExactSize() const { return m_exactSize; }
    int getLayers() const { return m_layers; }
    int getNumPatternX() const { return m_numPatternX; }
    int getNumPatternY() const { return m_numPatternY; }
    int getNumPatternZ() const { return m_numPatternZ; }
    int getAnimationPhases() const { return m_animationPhases; }
    const AnimatorPtr& getAnimator() const { return m_animator; }
    const std::vector<int>& getSprites() const { return m_spritesIndex; }
    // The image file phase 0 shows in place of the sprites, when one is named: the markup's,
    // which the owner hands to its groups.
    const std::string& getImage() const;
    void setImage(const std::string& image);

    // Index into the sprite ids of one cell: width position fastest, phase slowest.
    int getSpriteIndex(int w, int h, int layer, int xPattern, int yPattern, int zPattern, int phase) const;

    // The atlas of a phase, built on its first use; an empty texture for a phase that cannot be
    // built (its frame lists stay empty, so nothing draws). Without a graphics manager the
    // rectangles are built all the same and the texture is left empty.
    const TexturePtr& getTexture(int phase);
    // Where a phase's atlas lies in the shared pages, for drawing at scale 1 (the frame
    // rectangles moved by origin, on the page's texture). Built and placed on first use, with a
    // graphics manager alive; the page is null when the phase cannot be built or does not fit a
    // page, and getTexture then serves it (a phase that does not build is not tried again).
    struct Placement {
        AtlasPagePtr page;
        Point origin;
        bool tried = false;
    };
    const Placement& getPlacement(int phase);
    // The exact size of one frame (see ThingType::getExactSize); builds the phase's atlas.
    int getExactSize(int layer, int xPattern, int yPattern, int zPattern, int phase);

    PhaseList<TexturePtr>& textures() { return m_textures; }
    PhaseList<std::vector<Rect>>& framesRects() { return m_framesRects; }
    PhaseList<std::vector<Rect>>& framesOriginRects() { return m_framesOriginRects; }
    PhaseList<std::vector<Point>>& framesOffsets() { return m_framesOffsets; }

private:
    // Takes a phase's build as its frame lists and its own texture (empty when it failed).
    void uploadOwnTexture(int phase, FrameAtlas::Built built);

    // The owner, whose category and null flag drawing reads; it owns this group.
    ThingType* m_thingType;
    AnimatorPtr m_animator;
    // Made only for a group that names an image.
    std::unique_ptr<std::string> m_image;
    std::vector<int> m_spritesIndex;
    PhaseList<TexturePtr> m_textures;
    PhaseList<Placement> m_placements;
    PhaseList<std::vector<Rect>> m_framesRects;
    PhaseList<std::vector<Rect>> m_framesOriginRects;
    PhaseList<std::vector<Point>> m_framesOffsets;
    // Every count is a byte of the file; the exact size is at most 255 tiles of 32 pixels.
    uint16_t m_exactSize = 0;
    Kzn::FrameGroupType m_type;
    uint8_t m_width = 0;
    uint8_t m_height = 0;
    uint8_t m_realSize = 0;
    uint8_t m_layers = 0;
    uint8_t m_numPatternX = 0;
    uint8_t m_numPatternY = 0;
    uint8_t m_numPatternZ = 0;
    uint8_t m_animationPhases = 0;
};

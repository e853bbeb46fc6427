#pragma once

#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/graphics/declarations.h"

#include "client/things/Animator.h"
#include "client/things/AtlasPage.h"
#include "client/things/FrameAtlas.h"
#include "client/things/const.h"

#include <cstdint>
#include <string>
#include <vector>

class FileStream;
class FrameGroup;
class ThingType;
using FileStreamPtr = stdext::shared_object_ptr<FileStream>;
using FrameGroupPtr = stdext::shared_object_ptr<FrameGroup>;

// One animated picture of a thing type: its size in tiles, layers, patterns and phases and the
// sprite ids that fill them. The per-phase textures and frame rectangles exist from construction
// on as empty entries; drawing builds each phase's on its first use.
class FrameGroup : public LuaObject {
public:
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
    Size getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    int getRealSize() const { return m_realSize; }
    int getExactSize() const { return m_exactSize; }
    int getLayers() const { return m_layers; }
    int getNumPatternX() const { return m_numPatternX; }
    int getNumPatternY() const { return m_numPatternY; }
    int getNumPatternZ() const { return m_numPatternZ; }
    int getAnimationPhases() const { return m_animationPhases; }
    const AnimatorPtr& getAnimator() const { return m_animator; }
    const std::vector<int>& getSprites() const { return m_spritesIndex; }
    const std::string& getImage() const { return m_image; }
    void setImage(const std::string& image) { m_image = image; }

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

    std::vector<TexturePtr>& textures() { return m_textures; }
    std::vector<std::vector<Rect>>& framesRects() { return m_framesRects; }
    std::vector<std::vector<Rect>>& framesOriginRects() { return m_framesOriginRects; }
    std::vector<std::vector<Point>>& framesOffsets() { return m_framesOffsets; }

private:
    // Takes a phase's build as its frame lists and its own texture (empty when it failed).
    void uploadOwnTexture(int phase, FrameAtlas::Built built);

    Kzn::FrameGroupType m_type;
    // The owner, whose category and null flag drawing reads; it owns this group.
    ThingType* m_thingType;
    Size m_size;
    int m_realSize = 0;
    int m_exactSize = 0;
    int m_layers = 0;
    int m_numPatternX = 0;
    int m_numPatternY = 0;
    int m_numPatternZ = 0;
    int m_animationPhases = 0;
    AnimatorPtr m_animator;
    std::string m_image;
    std::vector<int> m_spritesIndex;
    std::vector<TexturePtr> m_textures;
    std::vector<Placement> m_placements;
    std::vector<std::vector<Rect>> m_framesRects;
    std::vector<std::vector<Rect>> m_framesOriginRects;
    std::vector<std::vector<Point>> m_framesOffsets;
};

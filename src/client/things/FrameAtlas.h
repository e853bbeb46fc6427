#pragma once

#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/graphics/declarations.h"

#include <vector>

class FrameGroup;

// The atlas image of one phase of a frame group, before it becomes a texture: every frame of
// the phase (one per texture layer and pattern) assembled from its 32 x 32 sprites into a cell,
// with the colour masks of creature outfits, and each frame's drawn (trimmed) rectangle. Kept
// apart from the upload so that what drawing will show can be checked on pixels.
class FrameAtlas {
public:
    // The largest side of an atlas in 32-pixel cells and the most cells it may hold.
    static constexpr int kMaxSide = 32;
    static constexpr int kMaxCells = 1024;

    // Texture layers of a creature outfit of two layers or more: the base, then the masks its
    // colour layer makes for the head, body, legs and feet colours.
    static constexpr int kOutfitTextureLayers = 5;

    // The smallest atlas, in cells, holding count frames of width x height tiles (each side
    // rounded up to a power of two); among atlases of one area the squarest, the narrower first.
    // Size(0, 0) when no atlas within kMaxSide x kMaxSide and kMaxCells can hold them.
    static Size getBestTextureDimension(int width, int height, int count);

    struct Built {
        // Null when the phase cannot be built; the lists are then empty.
        ImagePtr image;
        std::vector<Rect> framesRects;
        std::vector<Rect> framesOriginRects;
        std::vector<Point> framesOffsets;
    };

    // Builds the atlas of one phase. Phase 0 of a group naming an image file takes that picture
    // in place of the sprites. An atlas too large, an image file that does not load and a phase
    // out of range are logged and give a Built without an image.
    static Built build(const FrameGroup& group, int phase);

    // The frame index of a texture layer and patterns within a phase.
    static int frameIndex(const FrameGroup& group, int layer, int xPattern, int yPattern, int zPattern);
    // How many texture layers the group's frames come in (1 or kOutfitTextureLayers).
    static int textureLayers(const FrameGroup& group);
};

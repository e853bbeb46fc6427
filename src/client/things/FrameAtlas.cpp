/*
 * Packs all frames of one animation phase of a frame group into a single image and records where
 * each frame's visible pixels lie. build picks a grid with getBestTextureDimension, fills its
 * cells from sprites unless an image file supplies the picture, and then measures every cell. The
 * cell of a frame follows from frameIndex alone, so whoever looks up a rectangle must use the same
 * index. Outfits get extra frames, white where the colour sprite has the colour of that mask
 * layer.
 */
#include "client/things/FrameAtlas.h"

#include "framework/stdext/format.h"
#include "framework/util/Color.h"
#include "framework/core/Logger.h"
#include "framework/graphics/Image.h"

#include "client/things/FrameGroup.h"
#include "client/things/SpriteManager.h"
#include "client/things/ThingType.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kSprite = SpriteManager::kSpriteSize;

// 5 gives 8 and 8 stays 8; anything below 1 gives 1.
int powerOfTwoAtLeast(int value)
{
    int power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

// The colour each mask layer of an outfit is cut from, by texture layer (layer 0 is the base).
const Color kMaskColors[FrameAtlas::kOutfitTextureLayers] = {
    Color(255, 255, 255, 255),
    Color(255, 0, 0, 255),
    Color(0, 255, 0, 255),
    Color(0, 0, 255, 255),
    Color(255, 255, 0, 255),
};

// The smallest rectangle inside the cell that holds every pixel with alpha; the empty rectangle
// (left past right, top past bottom) when there is none. The cell is clipped to the image, which
// a picture from an image file may not fill.
Rect drawnRect(const Image& image, const Rect& cell)
{
    // The bounds start crossed over, each at the opposite edge, so the first visible pixel pulls
    // them all into place. If none is found they stay crossed, which is the empty rectangle.
    int left = cell.right();
    int top = cell.bottom();
    int right = cell.left();
    int bottom = cell.top();
    const int x0 = std::max(cell.left(), 0), x1 = std::min(cell.right(), image.getWidth() - 1);
    const int y0 = std::max(cell.top(), 0), y1 = std::min(cell.bottom(), image.getHeight() - 1);
    for (int y = y0; y <= y1; ++y) {
        const uint8_t* row = image.getPixel(0, y);
        int first = -1;
        for (int x = x0; x <= x1; ++x) {
            if (row[x * 4 + 3] != 0) {
                first = x;
                break;
            }
        }
        if (first < 0)
            continue;
        // Only the outermost pixels of a row matter, so the second scan comes from the right and
        // stops at the first hit; a row with a single visible pixel keeps last equal to first.
        int last = first;
        for (int x = x1; x > first; --x) {
            if (row[x * 4 + 3] != 0) {
                last = x;
                break;
            }
        }
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    return Rect(Point(left, top), Point(right, bottom));
}

// What blitting the sprite's mask of one colour does (pixels of that colour white, all others
// transparent and so not copied), without making the mask: the atlas turns white where the
// sprite has the colour. One decode of the colour layer then serves all four masks.
void blitMask(Image& atlas, const Point& dest, const Image& sprite, const Color& color)
{
    const uint8_t key[4] = { color.r8(), color.g8(), color.b8(), color.a8() };
    // Clips the sprite to the atlas: a dest.x of -5 starts at sprite column 5, which lands in
    // atlas column 0.
    const int x0 = std::max(0, -dest.x), y0 = std::max(0, -dest.y);
    const int x1 = std::min(sprite.getWidth(), atlas.getWidth() - dest.x);
    const int y1 = std::min(sprite.getHeight(), atlas.getHeight() - dest.y);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* src = sprite.getPixel(x0, y);
        uint8_t* out = atlas.getPixel(dest.x + x0, dest.y + y);
        for (int x = x0; x < x1; ++x, src += 4, out += 4) {
            // The match is exact in all four bytes, so a shade of the key colour or a pixel of
            // other alpha leaves the atlas as it was.
            if (std::memcmp(src, key, 4) == 0)
                std::memset(out, 255, 4);
        }
    }
}

}

// Returns the atlas size in tiles, not pixels: the smallest power-of-two area that holds the
// frames, and among equal areas the one nearest a square. Five frames of 2x1 need 10 tiles; 2x8
// and 4x4 both have 16, and 4x4 wins with the smaller sum of sides. Size(0, 0) means that there is
// nothing to place or that it does not fit.
Size FrameAtlas::getBestTextureDimension(int width, int height, int count)
{
    if (width <= 0 || height <= 0 || count <= 0)
        return Size(0, 0);
    // Frames are counted at their rounded-up size. Both sides of the atlas are then multiples of k
    // and l, so the real, possibly smaller frames fit in whole rows and columns.
    const int k = powerOfTwoAtLeast(width);
    const int l = powerOfTwoAtLeast(height);
    // The product is taken in 64 bits and checked against kMaxCells before n repeats it as an int.
    if (k > kMaxSide || l > kMaxSide || int64_t(count) * k * l > kMaxCells)
        return Size(0, 0);
    const int n = count * k * l;
    Size best(kMaxSide, kMaxSide);
    for (int i = k; i <= kMaxSide; i <<= 1) {
        for (int j = l; j <= kMaxSide; j <<= 1) {
            const int area = i * j;
            if (area < n)
                continue;
            const int bestArea = best.width() * best.height();
            if (area < bestArea || (area == bestArea && i + j < best.width() + best.height()))
                best = Size(i, j);
        }
    }
    return best;
}

// Counts the layers in the atlas, not those in the sprite data: a creature with two or more sprite
// layers gets a base and its masks, while anything else has its layers merged into one.
int FrameAtlas::textureLayers(const FrameGroup& group)
{
    const ThingType* type = group.getThingType();
    const bool creature = type && type->getCategory() == Kzn::ThingCategoryCreature;
    return creature && group.getLayers() >= 2 ? kOutfitTextureLayers : 1;
}

// x runs fastest, then y, then z, and the layer slowest. With 4, 3 and 2 patterns, layer 1, x 2, y
// 1, z 0 gives ((1 * 2 + 0) * 3 + 1) * 4 + 2 = 30.
int FrameAtlas::frameIndex(const FrameGroup& group, int layer, int xPattern, int yPattern, int zPattern)
{
    return ((layer * group.getNumPatternZ() + zPattern) * group.getNumPatternY() + yPattern) * group.getNumPatternX() + xPattern;
}

// The result has no image when the phase is out of range, the frames do not fit or the image file
// is unusable; callers must check for that.
FrameAtlas::Built FrameAtlas::build(const FrameGroup& group, int phase)
{
    Built built;
    if (phase < 0 || phase >= group.getAnimationPhases())
        return built;

    const int width = group.getWidth();
    const int height = group.getHeight();
    const int textureLayerCount = textureLayers(group);
    const int layers = group.getLayers();
    const bool outfit = textureLayerCount > 1;
    const int frames = textureLayerCount * group.getNumPatternX() * group.getNumPatternY() * group.getNumPatternZ();
    const Size cells = getBestTextureDimension(width, height, frames);
    const ThingType* type = group.getThingType();
    const int id = type ? type->getId() : 0;
    if (cells.width() == 0) {
        g_logger.warning(
            stdext::format("thing type %d: %d frames of %dx%d tiles do not fit one texture; it is not drawn", id, frames, width, height));
        return built;
    }

    // An image file stands in for the sprites in phase 0 only; later phases are put together from
    // sprites.
    const bool useImage = phase == 0 && !group.getImage().empty();
    ImagePtr image;
    if (useImage) {
        // Logged by the loader when the file cannot be read.
        image = Image::load(group.getImage());
        if (image && image->getBpp() != 4) {
            g_logger.warning(stdext::format("thing type %d: image '%s' is not RGBA; it is not drawn", id, group.getImage()));
            image = nullptr;
        }
        if (!image)
            return built;
    } else {
        image = ImagePtr(new Image(Size(cells.width() * kSprite, cells.height() * kSprite)));
    }

    built.framesRects.resize(frames);
    built.framesOriginRects.resize(frames);
    built.framesOffsets.resize(frames);
    // Rounded down, so a frame never straddles the right edge: 8 tiles across hold 2 frames of
    // width 3, and 2 tiles stay unused.
    const int perRow = cells.width() / width;
    const Size cellSize(width * kSprite, height * kSprite);
    const std::vector<int>& sprites = group.getSprites();
    auto spriteImage = [&](int w, int h, int layer, int x, int y, int z) -> ImagePtr {
        const size_t index = group.getSpriteIndex(w, h, layer, x, y, z, phase);
        return index < sprites.size() ? g_sprites.getSpriteImage(sprites[index]) : nullptr;
    };
    // With 2 frames per row, frame 5 lands in column 1 of row 2.
    auto cellOf = [&](int i) { return Rect(Point((i % perRow) * cellSize.width(), (i / perRow) * cellSize.height()), cellSize); };
    // The sprite at (0, 0) is the bottom-right one of the frame.
    auto spritePos
        = [&](const Rect& cell, int w, int h) { return cell.topLeft() + Point((width - w - 1) * kSprite, (height - h - 1) * kSprite); };
    for (int z = 0; z < group.getNumPatternZ(); ++z) {
        for (int y = 0; y < group.getNumPatternY(); ++y) {
            for (int x = 0; x < group.getNumPatternX(); ++x) {
                if (!useImage) {
                    // An outfit's base layer, or every layer of anything else, into frame 0 of
                    // the patterns; then an outfit's masks, from its layer 1, into the others.
                    const Rect base = cellOf(frameIndex(group, 0, x, y, z));
                    // The layers go into the same cell in ascending order, so a later one covers
                    // those before it.
                    for (int l = 0; l < (outfit ? 1 : layers); ++l) {
                        for (int h = 0; h < height; ++h) {
                            for (int w = 0; w < width; ++w)
                                image->blit(spritePos(base, w, h), spriteImage(w, h, l, x, y, z));
                        }
                    }
                    for (int h = 0; h < height && outfit; ++h) {
                        for (int w = 0; w < width; ++w) {
                            // The masks all come from sprite layer 1. A tile without a sprite
                            // there adds nothing to any mask frame.
                            const ImagePtr colours = spriteImage(w, h, 1, x, y, z);
                            if (!colours)
                                continue;
                            for (int l = 1; l < textureLayerCount; ++l)
                                blitMask(*image, spritePos(cellOf(frameIndex(group, l, x, y, z)), w, h), *colours, kMaskColors[l]);
                        }
                    }
                }
                // Measured only now that every layer of this pattern is in place; a picture from a
                // file is measured the same way, by the same grid.
                for (int l = 0; l < textureLayerCount; ++l) {
                    const int i = frameIndex(group, l, x, y, z);
                    const Rect cell = cellOf(i);
                    const Rect drawn = drawnRect(*image, cell);
                    built.framesRects[i] = drawn;
                    built.framesOriginRects[i] = cell;
                    // The offset tells how far the visible part sits inside its cell: a cell
                    // starting at 64 whose first visible column is 70 gives 6. A frame with
                    // nothing visible has an empty rectangle, and its offset points at the last
                    // pixel of the cell.
                    built.framesOffsets[i] = Point(drawn.left() - cell.left(), drawn.top() - cell.top());
                }
            }
        }
    }
    built.image = image;
    return built;
}

/*
 * Keeps a colour, walk flags and a speed for each known map square in blocks created on first use,
 * and draws, loads and saves those blocks. Squares arrive from map updates, from an image or from
 * a KSMM file; all three paths take m_blockLock, get the block from createBlockLocked and mark it
 * for redrawing, for saving or for both. Drawing looks blocks up without creating them, and saving
 * writes the ones marked changed. The mutex is not recursive, so code that holds it must call
 * createBlockLocked and not getBlock, findBlock or another method that locks. Loading a base file
 * also switches off later map updates through m_ignoreTileUpdates.
 */
#include "client/map/Minimap.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/stdext/little_endian.h"
#include "framework/util/Color.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/Texture.h"

#include "client/things/ShaderManager.h"
#include "client/things/ThingType.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

Minimap g_minimap;

namespace {

// The decoded layout of a KSMM file: the header, then one record per block up to the marker.
constexpr char kMagic[4] = { 'K', 'S', 'M', 'M' };
// The loader refuses a file with another version, so a change to the record layout needs a new
// number here.
constexpr uint16_t kVersion = 1;
constexpr char kDescription[] = "KSMM 1.0";
constexpr uint16_t kEndX = 65535;
constexpr uint16_t kEndY = 65535;
// Lies above kMaxZ, so the end marker cannot be mistaken for a block on a real floor.
constexpr uint8_t kEndZ = 255;
constexpr int kCompressionLevel = 3;

// The sepia the blocks get when no shader can tint them.
const Color kSepiaCover(0.23137255f, 0.11764706f, 0.07450981f, 0.8f);

// The index in the 6 x 6 x 6 colour cube of a colour of 8-bit channels.
constexpr uint8_t colorIndex(int r, int g, int b) { return static_cast<uint8_t>(r / 51 * 36 + g / 51 * 6 + b / 51); }

// Works out as 1 * 36 + 0 * 6 + 4 = 40; loadImage leaves out the pixels that land on this index.
constexpr uint8_t kWaterColor = colorIndex(0x33, 0x00, 0xcc);

// A channel scaled by the colour factor; bright channels stay at full brightness instead of
// wrapping round to dark. Clamped before the conversion: a large factor's product does not fit
// an int.
int scaleChannel(uint8_t channel, float factor) { return static_cast<int>(std::min(factor * channel, 255.0f)); }

void putU8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }
void putU16(std::string& out, uint16_t v)
{
    uint8_t bytes[2];
    stdext::write_le(bytes, v);
    out.append(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}
void putU32(std::string& out, uint32_t v)
{
    uint8_t bytes[4];
    stdext::write_le(bytes, v);
    out.append(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// The file records and the block lookups share this range: a coordinate has to fit in 16 bits.
bool isBlockCoordinate(int v) { return v >= 0 && v <= 65535; }

} // namespace

Minimap::Minimap() = default;

// The map lists its minimaps without owning them: one that goes takes itself off the list first,
// so that the map never calls a minimap that is gone. The global one outlives every map update
// and is never destroyed before the map is.
Minimap::~Minimap()
{
    if (this == &g_minimap)
        return;
    g_map.removeMinimap(this);
    if (g_map.getBaseMinimap() == this)
        g_map.setBaseMinimap(nullptr);
}

const MinimapTile& Minimap::getNewTile()
{
    static const MinimapTile kNewTile;
    return kNewTile;
}

void Minimap::clean()
{
    // The cached pointer is reset under the same lock as the tables are emptied; left alone,
    // createBlockLocked could hand out a freed block for the same key and floor.
    std::lock_guard lock(m_blockLock);
    for (BlockTable& blocks : m_blocks)
        blocks.clear();
    m_lastBlock = nullptr;
}

// The lock covers only the search or creation; the reference is used after it is released and is
// good until clean.
MinimapBlock& Minimap::getBlock(const Position& pos)
{
    std::lock_guard lock(m_blockLock);
    return createBlockLocked(pos);
}

MinimapBlock& Minimap::createBlockLocked(const Position& pos)
{
    // Only the floor is checked here, since it indexes a fixed array; callers bring x and y into
    // range themselves.
    if (pos.z > kMaxZ)
        throw stdext::exception(stdext::format("minimap floor %d out of range", int(pos.z)));
    const uint32_t key = MinimapBlock::keyOf(pos);
    // A map description updates its squares row by row, so most squares fall in the block of the
    // one before; blocks live until clean, which forgets this one too.
    if (m_lastBlock && m_lastBlockKey == key && m_lastBlockZ == pos.z)
        return *m_lastBlock;
    // The table holds pointers, so a rehash moves those and not the blocks, and references and
    // m_lastBlock stay good as the table grows.
    MinimapBlockPtr& block = m_blocks[pos.z][key];
    if (!block)
        block = std::make_shared<MinimapBlock>();
    m_lastBlock = block.get();
    m_lastBlockKey = key;
    m_lastBlockZ = pos.z;
    return *block;
}

// Returns a shared pointer, so the caller's block stays alive after the lock is released, even if
// clean empties the table meanwhile. A position out of range gives null before any lock is taken.
MinimapBlockPtr Minimap::findBlock(const Position& pos) const
{
    if (pos.z > kMaxZ || !isBlockCoordinate(pos.x) || !isBlockCoordinate(pos.y))
        return nullptr;
    std::lock_guard lock(m_blockLock);
    const BlockTable& blocks = m_blocks[pos.z];
    const auto it = blocks.find(MinimapBlock::keyOf(pos));
    return it == blocks.end() ? nullptr : it->second;
}

bool Minimap::hasBlock(const Position& pos) const { return findBlock(pos) != nullptr; }

size_t Minimap::getBlockCount(uint8_t z) const
{
    if (z > kMaxZ)
        return 0;
    std::lock_guard lock(m_blockLock);
    return m_blocks[z].size();
}

// Copies the keys under the lock so that the caller can walk them without it; blocks created
// afterwards are not in the list.
std::vector<uint32_t> Minimap::getBlockKeys(uint8_t z) const
{
    std::vector<uint32_t> keys;
    if (z > kMaxZ)
        return keys;
    std::lock_guard lock(m_blockLock);
    keys.reserve(m_blocks[z].size());
    for (const auto& [key, block] : m_blocks[z])
        keys.push_back(key);
    return keys;
}

MinimapTile Minimap::getTile(const Position& pos) const
{
    if (pos.z > kMaxZ || !isBlockCoordinate(pos.x) || !isBlockCoordinate(pos.y))
        return getNewTile();
    // The copy is taken under the lock too: the map's updates write the bytes under it.
    std::lock_guard lock(m_blockLock);
    const BlockTable& blocks = m_blocks[pos.z];
    const auto it = blocks.find(MinimapBlock::keyOf(pos));
    return it == blocks.end() ? getNewTile() : it->second->getTile(pos);
}

const MinimapTile& Minimap::findTile(const Position& pos) const
{
    const MinimapBlockPtr block = findBlock(pos);
    // The table keeps the block until clean, so the reference outlives this copy of the pointer.
    return block ? block->getTile(pos) : getNewTile();
}

void Minimap::setIgnoredColor(uint8_t color)
{
    // One lock spans the new colour and the loop, so no block can be created halfway through. Each
    // block is marked for redrawing because its texture was made with the earlier ignored colour.
    std::lock_guard lock(m_blockLock);
    m_ignoredColor = color;
    for (BlockTable& blocks : m_blocks) {
        for (auto& [key, block] : blocks) {
            block->setIgnoredColor(color);
            block->setMustUpdate();
        }
    }
}

void Minimap::updateTile(const Position& pos, const TilePtr& tile)
{
    // While m_ignoreTileUpdates is set, as after loading a base file, updates from the map are
    // dropped here and the stored squares stay as they are.
    if (m_ignoreTileUpdates || pos.z > kMaxZ || !isBlockCoordinate(pos.x) || !isBlockCoordinate(pos.y))
        return;
    MinimapTile value;
    if (tile) {
        value.color = tile->getMinimapColor();
        value.flags = MinimapTile::FlagSeen;
        if (!tile->isWalkable(true))
            value.flags |= MinimapTile::FlagNotWalkable;
        if (!tile->isPathable())
            value.flags |= MinimapTile::FlagNotPathable;
        // The square keeps its ground's speed among its walk facts, -1 without a ground; the
        // speed is a u16, so the rounded-up tenth is exact in integers.
        const int tileSpeed = tile->getGroundSpeed();
        // A square without a ground counts as speed 100. Speeds are stored in tenths, rounded up
        // and capped to fit a byte: 100 gives 10, 155 gives 16, and anything above 2550 gives 255.
        const int groundSpeed = tileSpeed < 0 ? 100 : tileSpeed;
        value.speed = static_cast<uint8_t>(std::min((groundSpeed + 9) / 10, 255));
    } else {
        value.color = MinimapTile::kNoColor;
        value.flags = MinimapTile::FlagNoTile;
        value.speed = 1;
    }
    // A value no different from a new square's returns before createBlockLocked, so it does not
    // bring a block into being.
    if (value == getNewTile())
        return;

    std::lock_guard lock(m_blockLock);
    MinimapBlock& block = createBlockLocked(pos);
    MinimapTile& stored = block.getTile(pos);
    // Only a colour change calls for a redraw; a change of flags or speed alone still marks the
    // block changed below, so that it is saved.
    if (stored.color != value.color)
        block.setMustUpdate();
    stored = value;
    block.setChanged(true);
}

Rect Minimap::getVisibleArea(const Rect& screenRect, float scale, const Position& center)
{
    // The corners are inclusive, hence the less one. A 200 x 100 rectangle at scale 2 around
    // (1000, 1000) gives w = 99 and h = 49, so x runs from 951 to 1050 and y from 976 to 1025. A
    // part of a square left over is dropped across but counted in full down.
    const int w = static_cast<int>(screenRect.width() / scale) - 1;
    const int h = static_cast<int>(std::ceil(screenRect.height() / scale)) - 1;
    const int x1 = center.x - w / 2;
    const int y1 = center.y - h / 2;
    return Rect(Point(x1, y1), Point(x1 + w, y1 + h));
}

namespace {

// Where the visible area starts on the screen along one axis so that it is centred in the
// rectangle: the rectangle's start less half of what the area overhangs it by.
int centredStart(int areaFrom, int areaTo, int rectFrom, int rectTo, float scale)
{
    // Both ends are inclusive, so this is the area's size in pixels less the rectangle's. Thirteen
    // squares at scale 8 in a rectangle from 0 to 99 make 104 + 0 - 99 - 1 = 4, and the area
    // starts at -2. An area smaller than the rectangle gives a negative overhang and starts inside
    // it.
    const int overhang = static_cast<int>((areaTo - areaFrom + 1) * scale) + rectFrom - rectTo - 1;
    return rectFrom - static_cast<int>(overhang * 0.5);
}

} // namespace

Point Minimap::positionToPoint(const Position& pos, const Rect& screenRect, const Position& center, float scale)
{
    if (!screenRect.isValid() || pos.z != center.z)
        return Point(-1, -1);
    const Rect area = getVisibleArea(screenRect, scale, center);
    // Moves the point from the square's corner to about its middle: 2 pixels at scale 4, and none
    // below scale 2.
    const int half = static_cast<int>(static_cast<int>(scale) * 0.5);
    // Uses the same area and centred start as draw, so points line up with the drawn blocks;
    // change both together. With the area starting at 951, a rectangle from 0 to 199 and scale 2,
    // square 1000 lands at 49 * 2 + 1 + 0 = 99.
    const int x = static_cast<int>((pos.x - area.left()) * scale) + half
        + centredStart(area.left(), area.right(), screenRect.left(), screenRect.right(), scale);
    const int y = static_cast<int>((pos.y - area.top()) * scale) + half
        + centredStart(area.top(), area.bottom(), screenRect.top(), screenRect.bottom(), scale);
    return Point(x, y);
}

void Minimap::draw(const Rect& screenRect, float scale, const Position& center, bool sepia)
{
    if (!screenRect.isValid())
        return;
    // Each way out from here on has to restore this state, or the clip rectangle would stay in
    // force for whatever is drawn next.
    g_painter->saveState();
    g_painter->setClipRect(screenRect);
    // A block must cover more than one pixel, which also guarantees that the loops below move
    // forward on each round and come to an end.
    if (MinimapBlock::kSize * scale <= 1.0f || !Map::isMapPosition(center)) {
        g_painter->restoreSavedState();
        return;
    }

    const Rect area = getVisibleArea(screenRect, scale, center);
    // Drawing starts at the origin of the block holding the first visible square, shifted back by
    // the part outside the area. With left = 951, 951 % 64 = 55, so blockX is 896 and at scale 2
    // the start moves 110 pixels left. For a negative left the remainder is negative too: -10
    // gives block 0 and moves the start 20 pixels right.
    const int blockX = area.left() - area.left() % MinimapBlock::kSize;
    const int blockY = area.top() - area.top() % MinimapBlock::kSize;
    const int startX = centredStart(area.left(), area.right(), screenRect.left(), screenRect.right(), scale)
        - static_cast<int>(area.left() % MinimapBlock::kSize * scale);
    const int startY = centredStart(area.top(), area.bottom(), screenRect.top(), screenRect.bottom(), scale)
        - static_cast<int>(area.top() % MinimapBlock::kSize * scale);
    // Offsets are the index times this unrounded step, so that fractions do not add up: at scale
    // 0.3 the step is 19.2 and column 6 starts at 115, not at 6 * 19 = 114.
    const float step = MinimapBlock::kSize * scale;
    const int drawnSize = static_cast<int>(step);

    const bool shaded = sepia && g_graphics.canUseShaders();
    const bool covered = sepia && !shaded;
    if (shaded) {
        // Looked up on the first shaded draw and kept in the member for the later ones.
        if (!m_sepiaProgram)
            m_sepiaProgram = g_shaders.getShader("Sepia");
        g_painter->setShaderProgram(m_sepiaProgram);
    }

    int row = 0;
    for (int squareY = blockY; startY + static_cast<int>(row * step) < screenRect.bottom(); squareY += MinimapBlock::kSize, ++row) {
        const int y = startY + static_cast<int>(row * step);
        int column = 0;
        for (int squareX = blockX; startX + static_cast<int>(column * step) < screenRect.right();
             squareX += MinimapBlock::kSize, ++column) {
            const int x = startX + static_cast<int>(column * step);
            // The loop goes on rather than stopping, so row and column keep pace with the screen;
            // there are no blocks past this edge.
            if (squareX > 65535 || squareY > 65535)
                continue;
            const MinimapBlockPtr block = findBlock(Position(squareX, squareY, center.z));
            if (!block)
                continue;
            // Comes before getTexture, so that pending changes are in the texture when it is
            // fetched.
            block->update();
            const TexturePtr& texture = block->getTexture();
            if (!texture)
                continue;
            // Set on each draw, since the scale may differ from one call to the next; smoothing
            // applies only when squares are shrunk below a pixel.
            texture->setSmooth(scale < 1.0f);
            const Rect dest(x, y, drawnSize, drawnSize);
            g_painter->drawTexturedRect(dest, texture, Rect(0, 0, MinimapBlock::kSize, MinimapBlock::kSize));
            // Without shaders the tint is a translucent rectangle over each drawn block. The
            // colour goes back to white so that the next block's texture is not drawn in the
            // cover's colour.
            if (covered) {
                g_painter->setColor(kSepiaCover);
                g_painter->drawFilledRect(dest);
                g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
            }
        }
    }

    if (shaded)
        g_painter->setShaderProgram(nullptr);
    g_painter->restoreSavedState();
}

bool Minimap::loadImage(const std::string& fileName, const Position& topLeft, float colorFactor)
{
    // A factor that is not a number or infinite (scripts pass any) counts as the small ones do.
    if (!(colorFactor > 0.01f) || !std::isfinite(colorFactor))
        colorFactor = 1.0f;
    try {
        const ImagePtr image = Image::load(fileName);
        if (!image)
            throw stdext::exception(stdext::format("unable to load image '%s'", fileName));
        const int bpp = image->getBpp();
        const Size size = image->getSize();
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const uint8_t* pixel = image->getPixel(x, y);
                // Pixels with fewer than four bytes carry no alpha and count as opaque.
                const uint8_t alpha = bpp >= 4 ? pixel[3] : 255;
                const uint8_t color = colorIndex(
                    scaleChannel(pixel[0], colorFactor), scaleChannel(pixel[1], colorFactor), scaleChannel(pixel[2], colorFactor));
                // The test is on the scaled cube index, not the exact colour: at factor 1, red 51
                // to 101, green 0 to 50 and blue 204 to 254 all give 40 and are skipped.
                if (color == kWaterColor || alpha == 0)
                    continue;
                // Coordinates wrap to 16 bits, because createBlockLocked does not check them:
                // 65530 + 10 becomes 4.
                const Position pos((topLeft.x + x) & 0xffff, (topLeft.y + y) & 0xffff, topLeft.z);
                // Taken for one pixel at a time, so a lookup on another thread does not wait for
                // the whole image.
                std::lock_guard lock(m_blockLock);
                MinimapBlock& block = createBlockLocked(pos);
                MinimapTile& tile = block.getTile(pos);
                // What the map has reported wins over the image, which only fills squares not seen
                // yet.
                if (tile.hasFlag(MinimapTile::FlagSeen))
                    continue;
                tile.color = color;
                // Without FlagSeen the square stays open to a later image as well as to the map's
                // own update.
                tile.flags = 0;
                block.setMustUpdate();
                block.setChanged(true);
            }
        }
        return true;
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("failed to load KSMM minimap: %s", e.what()));
        return false;
    }
}

void Minimap::saveKsmm(const std::string& fileName, bool base)
{
    try {
        const std::string file = g_resources.guessFilePath(fileName, "eox");
        std::string out;
        out.append(kMagic, sizeof(kMagic));
        // The offset of the first block record is not known yet, so two zero bytes hold its place
        // at position 4 and are overwritten once the header is complete. With the 8-character
        // description the header takes 24 bytes.
        const size_t offsetAt = out.size();
        putU16(out, 0);
        putU16(out, kVersion);
        putU32(out, 0);
        // loadKsmm reads 0 here as a base minimap and stops taking map updates; 1 leaves them on.
        putU16(out, base ? 0 : 1);
        putU16(out, sizeof(kDescription) - 1);
        out.append(kDescription, sizeof(kDescription) - 1);
        uint8_t offset[2];
        stdext::write_le(offset, static_cast<uint16_t>(out.size()));
        out[offsetAt] = static_cast<char>(offset[0]);
        out[offsetAt + 1] = static_cast<char>(offset[1]);

        std::vector<uint8_t> compressed(kCompressedBound);
        // Held until the file is written, so the records are one consistent state of all floors;
        // other users of the blocks wait meanwhile.
        std::lock_guard lock(m_blockLock);
        for (uint8_t z = 0; z <= kMaxZ; ++z) {
            for (const auto& [key, block] : m_blocks[z]) {
                // The mark is not cleared after saving, so each save writes the full set of
                // changed blocks and not just those since the last one. Blocks that came from a
                // base file are left out unless something has changed them since.
                if (!block->isChanged())
                    continue;
                // The whole bound is offered: a block of noise compresses to more than its size.
                uLongf length = kCompressedBound;
                const int result = compress2(compressed.data(), &length, block->data(), MinimapBlock::kByteCount, kCompressionLevel);
                if (result != Z_OK)
                    throw stdext::exception(stdext::format("zlib error %d compressing a block", result));
                putU16(out, static_cast<uint16_t>(MinimapBlock::originX(key)));
                putU16(out, static_cast<uint16_t>(MinimapBlock::originY(key)));
                putU8(out, z);
                // The bound of 12304 fits in 16 bits, so the length is not cut.
                putU16(out, static_cast<uint16_t>(length));
                out.append(reinterpret_cast<const char*>(compressed.data()), length);
            }
        }
        putU16(out, kEndX);
        putU16(out, kEndY);
        putU8(out, kEndZ);
        // Everything is gathered in memory first, so a compression error throws before the target
        // file is touched.
        if (!g_resources.writeEncodedFileContents(file, out))
            throw stdext::exception(stdext::format("unable to write '%s'", file));
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("failed to save KSMM minimap: %s", e.what()));
    }
}

bool Minimap::loadKsmm(const std::string& fileName)
{
    FileStreamPtr in;
    try {
        in = g_resources.openDecodedFile(g_resources.guessFilePath(fileName, "eox"));
    } catch (const std::exception&) {
    }
    // A failed open ends up here whether it threw or returned null.
    if (!in) {
        g_logger.error("unable to load minimap ksmm file");
        return false;
    }
    try {
        char magic[4];
        if (in->read(magic, 1, sizeof(magic)) != sizeof(magic) || !std::equal(magic, magic + 4, kMagic))
            throw stdext::exception("invalid KSMM file");
        const uint16_t blocksOffset = in->getU16();
        const uint16_t version = in->getU16();
        in->getU32();
        m_ignoreTileUpdates = in->getU16() == 0;
        if (version != kVersion)
            throw stdext::exception("KSMM version not supported");
        in->getString();
        // Goes to the stored offset instead of reading on, so the header's length does not matter
        // to the records.
        in->seek(blocksOffset);

        std::vector<uint8_t> compressed(kCompressedBound);
        std::vector<uint8_t> tiles(MinimapBlock::kByteCount);
        while (true) {
            const uint16_t x = in->getU16();
            const uint16_t y = in->getU16();
            const uint8_t z = in->getU8();
            // Checked before the length is read, since the end marker has none. Any floor above 15
            // ends the loop as well, so createBlockLocked does not throw for these positions.
            if ((x == kEndX && y == kEndY && z == kEndZ) || z > kMaxZ)
                break;
            const Position pos(x, y, z);
            const uint16_t length = in->getU16();
            // A record longer than any compressed block cannot be one: it ends the load as a
            // record that does not decompress does, before a byte of it is read.
            if (length > kCompressedBound) {
                g_logger.warning(stdext::format("minimap block record of %d bytes is too long; loading stops", length));
                break;
            }
            if (in->read(compressed.data(), 1, length) != length)
                throw stdext::exception("unexpected end of file");
            // uncompress takes the buffer's size in this variable and returns the actual size in
            // it, so it is set afresh for each record.
            uLongf size = MinimapBlock::kByteCount;
            // A record must fill a whole block; a shorter one would leave tiles of the previous
            // record in the buffer. Stopping here keeps the blocks loaded so far and still returns
            // true, whereas a short read throws and returns false.
            if (uncompress(tiles.data(), &size, compressed.data(), length) != Z_OK || size != MinimapBlock::kByteCount) {
                g_logger.warning("minimap block record does not decompress; loading stops");
                break;
            }
            // Taken after the decompression, so other threads wait only while the tiles are copied
            // in.
            std::lock_guard lock(m_blockLock);
            MinimapBlock& block = createBlockLocked(pos);
            // Overwrites the whole block, squares already seen included, unlike loadImage.
            block.replaceTiles(tiles.data());
            block.setMustUpdate();
            // Blocks from a file that is not a base one are marked so that the next save writes
            // them again; otherwise they would be missing from it.
            if (!m_ignoreTileUpdates)
                block.setChanged(true);
        }
        return true;
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("failed to load KSMM minimap: %s", e.what()));
        return false;
    }
}

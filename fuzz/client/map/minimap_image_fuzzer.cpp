// Scripts import images into g_minimap from the data directory, which anyone can replace, at a
// corner and with a colour factor of their choosing. Any bytes must import or fail through the
// loader's error line: an import writes only the floor it was given and only the blocks the image
// covers from its corner, and marks every block it made as changed; an image that does not decode
// or a floor above the last one leaves the minimap empty.
//
// Input: u16 x, u16 y and u8 z of the corner (little-endian), a byte that picks the colour factor,
// then the image file (PNG).
#include "framework/graphics/Image.h"

#include "client/map/Minimap.h"
#include "client/map/MinimapBlock.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

constexpr size_t kHeader = 6;
// The factors scripts pass, the clamped ones and those no script should pass but may.
constexpr std::array<float, 12> kFactors { 0.0f, 0.005f, 0.3f, 0.5f, 1.0f, 1.5f, 2.0f, 255.0f, -1.0f, 1e12f,
    std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// Block origins the image covers along one axis from its first square, modulo 65536.
bool covered(int origin, int first, int length)
{
    for (int offset = 0; offset < length; offset += MinimapBlock::kSize) {
        const int start = (first + offset) & 0xffff;
        if (origin == start - start % MinimapBlock::kSize)
            return true;
    }
    const int last = (first + length - 1) & 0xffff;
    return origin == last - last % MinimapBlock::kSize;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader)
        return 0;
    static FuzzWorkspace workspace;
    const Position topLeft(data[0] | data[1] << 8, data[2] | data[3] << 8, data[4]);
    const float factor = kFactors[data[5] % kFactors.size()];
    const std::string file(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
    workspace.writeEncoded("/fuzz.efx", file);

    const bool loaded = g_minimap.loadImage("/fuzz", topLeft, factor);
    const ImagePtr image = Image::fromPNG(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    check(!loaded || image);
    for (uint8_t z = 0; z <= Minimap::kMaxZ; ++z) {
        if (z != topLeft.z || !loaded) {
            check(g_minimap.getBlockCount(z) == 0);
            continue;
        }
        for (uint32_t key : g_minimap.getBlockKeys(z)) {
            const Position origin(MinimapBlock::originX(key), MinimapBlock::originY(key), z);
            check(covered(origin.x, topLeft.x, image->getWidth()) && covered(origin.y, topLeft.y, image->getHeight()));
            check(g_minimap.getBlock(origin).isChanged());
        }
    }
    g_minimap.clean();
    FuzzLog::forget();
    return 0;
}

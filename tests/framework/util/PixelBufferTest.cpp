#include "framework/util/PixelBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The window takes a buffer only when its bytes are exactly four per pixel of its size.
TEST(PixelBufferTest, ValidOnlyWithFourBytesPerPixelOfAPositiveSize)
{
    struct Case {
        Size size;
        size_t bytes;
        bool valid;
    };
    const Case cases[] = {
        { Size(2, 3), 24, true },
        { Size(1, 1), 4, true },
        { Size(2, 3), 23, false },
        { Size(2, 3), 25, false },
        { Size(2, 3), 6, false }, // one byte per pixel
        { Size(0, 4), 0, false },
        { Size(4, 0), 0, false },
        { Size(-1, -4), 16, false },
    };
    for (const Case& c : cases) {
        const PixelBuffer buffer(c.size, std::vector<uint8_t>(c.bytes, 7));
        EXPECT_EQ(buffer.isValid(), c.valid) << c.size.width() << "x" << c.size.height() << " with " << c.bytes << " bytes";
        EXPECT_EQ(buffer.rgba().size(), c.bytes);
    }
    EXPECT_FALSE(PixelBuffer().isValid());
}

} // namespace

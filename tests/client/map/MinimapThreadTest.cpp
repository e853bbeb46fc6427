#include "client/map/Minimap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A path search on another thread reads squares while the main thread's tile updates create the
// blocks they lie in. Under ThreadSanitizer a lookup that touched a block table or a square
// outside the block lock is reported as a race; without it the test checks what the reader saw.
TEST(MinimapThreadTest, LookupsFromAnotherThreadSeeNewOrWrittenSquares)
{
    Minimap minimap;
    constexpr int kBlocks = 400;
    std::atomic<int> written { 0 };
    std::atomic<bool> wrong { false };
    std::atomic<long> seenWritten { 0 };

    std::thread reader([&] {
        const MinimapTile missing { 0x8, 255, 1 };
        while (written.load() < kBlocks) {
            for (int i = 0; i < kBlocks; ++i) {
                const Position pos(i * 64 + 5, (i % 7) * 64 + 9, uint8_t(i % 16));
                const MinimapTile tile = minimap.getTile(pos);
                if (tile == missing)
                    ++seenWritten;
                else if (tile != Minimap::getNewTile())
                    wrong = true;
                minimap.hasBlock(pos);
            }
        }
    });
    for (int i = 0; i < kBlocks; ++i) {
        minimap.updateTile(Position(i * 64 + 5, (i % 7) * 64 + 9, uint8_t(i % 16)), nullptr);
        // Writes to a block that already exists race with nothing either.
        minimap.updateTile(Position(i * 64 + 6, (i % 7) * 64 + 9, uint8_t(i % 16)), nullptr);
        ++written;
    }
    reader.join();

    EXPECT_FALSE(wrong);
    size_t blocks = 0;
    for (uint8_t z = 0; z <= 15; ++z)
        blocks += minimap.getBlockCount(z);
    EXPECT_EQ(blocks, size_t(kBlocks));
    EXPECT_EQ(minimap.getTile(Position(5, 9, 0)), (MinimapTile { 0x8, 255, 1 }));
}

// Blocks made from both sides at once: the path search never creates blocks, but the ignored
// colour of a widget can be set while the map's updates arrive.
TEST(MinimapThreadTest, IgnoredColourAndBlockCreationDoNotRace)
{
    Minimap minimap;
    std::atomic<bool> done { false };
    std::thread colours([&] {
        uint8_t color = 0;
        while (!done.load())
            minimap.setIgnoredColor(color++);
    });
    for (int i = 0; i < 1024; ++i)
        minimap.updateTile(Position(i * 64, 0, 7), nullptr);
    done = true;
    colours.join();
    EXPECT_EQ(minimap.getBlockCount(7), 1024u);
}

} // namespace

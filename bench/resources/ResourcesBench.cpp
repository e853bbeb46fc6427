// Throughput of the paths every data file takes: whole-file AES deciphering, typed reads from a
// cached stream, and reading a node tree (the shape of the item and map files).
#include "framework/core/BinaryTree.h"
#include "framework/core/DataFileKeys.h"
#include "framework/core/DecodeMachine.h"
#include "framework/core/FileStream.h"
#include "framework/core/OutputBinaryTree.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_DecipherWholeFile(benchmark::State& state)
{
    // The cipher text is made once, ahead of the loop, so the time covers decrypt alone.
    const DecodeMachine machine(DataFileKeys::key(), DataFileKeys::iv(), 0);
    const std::string cipher = machine.encrypt(std::string(static_cast<size_t>(state.range(0)), 'd'));
    for (auto _ : state)
        benchmark::DoNotOptimize(machine.decrypt(cipher));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// Sizes in bytes of the plain text: 64 KiB, 4 MiB and 32 MiB.
BENCHMARK(BM_DecipherWholeFile)->Arg(64 << 10)->Arg(4 << 20)->Arg(32 << 20);

void BM_CachedTypedReads(benchmark::State& state)
{
    std::string content;
    // 1,048,576 bytes; the cast keeps the low eight bits of i * 7, so i = 37 gives 259, stored as
    // 3.
    for (int i = 0; i < 1 << 20; ++i)
        content += static_cast<char>(i * 7);
    FileStreamPtr stream(new FileStream("bench", content));
    for (auto _ : state) {
        // Each iteration reads to within a few bytes of the end, so the next one has to start over
        // from the beginning.
        stream->seek(0);
        uint32_t sum = 0;
        // A thing-type record's mix: a byte, a u16, a u32 (7 bytes).
        for (uint32_t n = content.size() / 7; n > 0; --n)
            sum += stream->getU8() + stream->getU16() + stream->getU32();
        benchmark::DoNotOptimize(sum);
    }
    // Counts whole records only: 1,048,576 / 7 is 149,796 records, or 1,048,572 bytes, and the
    // last four bytes are never read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (content.size() / 7 * 7));
}
BENCHMARK(BM_CachedTypedReads);

// A map-file shape: a root with areas, each with tiles, each with items; about 10 MB.
std::string makeTree()
{
    FileStreamPtr out(new FileStream("tree", "", true));
    OutputBinaryTree tree(out);
    tree.startNode(0);
    for (int area = 0; area < 256; ++area) {
        tree.startNode(4);
        // The largest coordinate is 255 * 256 = 65,280, which still fits a uint16_t.
        tree.addPos(static_cast<uint16_t>(area * 256), static_cast<uint16_t>(area * 256), 7);
        for (int tile = 0; tile < 256; ++tile) {
            tree.startNode(5);
            tree.addU8(static_cast<uint8_t>(tile));
            tree.addU8(static_cast<uint8_t>(area));
            for (int item = 0; item < 13; ++item) {
                tree.startNode(6);
                tree.addU16(static_cast<uint16_t>(tile * 13 + item + 0xFD)); // some payload needs escapes
                // Every item carries a 0xFE and a 0xFF byte here, whatever its id, so the reader
                // meets such bytes throughout the tree.
                tree.addU32(0xFEFF0000u + static_cast<uint32_t>(item));
                tree.endNode();
            }
            tree.endNode();
        }
        tree.endNode();
    }
    tree.endNode();
    // Writing left the position at the end; without the seek the read below would not start at the
    // root.
    out->seek(0);
    std::string content(out->size(), '\0');
    out->read(content.data(), 1, out->size());
    return content;
}

void BM_ReadNodeTree(benchmark::State& state)
{
    const std::string content = makeTree();
    uint64_t nodes = 0;
    for (auto _ : state) {
        FileStreamPtr stream(new FileStream("tree", content));
        // An explicit stack instead of recursion: a node is popped, its payload drained, then its
        // children pushed, so the last child is visited first.
        std::vector<BinaryTreePtr> pending { stream->getBinaryTree() };
        while (!pending.empty()) {
            BinaryTreePtr node = pending.back();
            pending.pop_back();
            while (node->canRead())
                benchmark::DoNotOptimize(node->getU8());
            for (const BinaryTreePtr& child : node->getChildren())
                pending.push_back(child);
            // Adds up over all iterations, and kAvgIterations divides it again: one pass gives 1 +
            // 256 + 65,536 + 851,968 = 917,761 nodes.
            ++nodes;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
    state.counters["file_MB"] = static_cast<double>(content.size()) / (1 << 20);
    state.counters["nodes"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadNodeTree)->Unit(benchmark::kMillisecond);

} // namespace

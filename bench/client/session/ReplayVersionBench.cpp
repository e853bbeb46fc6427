// A recording's version read from a 50 MB xz file whose metadata comes last, beside liblzma
// decoding the same file into a buffer of one chunk that is thrown away. The recording is made
// when the benchmark starts, in a directory of its own: every record before the metadata is one
// that decides nothing (no bytes, or the marker and up to two bytes), so the whole file is read.
#include "client/session/Game.h"

#include "common/FloorRatio.h"
#include "support/ReplayFileWriter.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <lzma.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

using embr::test::ReplayFileWriter;
using embr::test::TempDir;

namespace {

constexpr size_t kRecordingBytes = 50u << 20;
constexpr size_t kChunkSize = 65536;
const char* const kVersion = "10.98-bench";

struct Recording {
    TempDir dir;
    std::string path;
    size_t decodedSize = 0;
};

const Recording& recording()
{
    static const std::unique_ptr<Recording> made = [] {
        auto r = std::make_unique<Recording>();
        ReplayFileWriter writer;
        std::minstd_rand random(1098);
        uint32_t time = 0;
        for (size_t i = 0; writer.size() < kRecordingBytes; ++i) {
            // Times that grow by a random step and payloads of 0 to 3 bytes, both directions.
            time += static_cast<uint32_t>(random() % 200);
            writer.record(time, i % 4 == 0, std::string(random() % 4, '\0'));
        }
        writer.record(time, false, std::string("\0\x01\x02", 3) + "{\"version\":\"" + kVersion + "\"}");
        r->decodedSize = writer.size();
        r->path = r->dir.file("session.lzma");
        std::ofstream(r->path, std::ios::binary) << ReplayFileWriter::xz(writer.bytes(), 1);
        return r;
    }();
    return *made;
}

// The file through liblzma alone, in the same chunks, every output dropped; the decoded size.
size_t decodeDiscarding(const std::string& path)
{
    lzma_stream decoder = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&decoder, Game::kReplayDecoderMemoryLimit, LZMA_CONCATENATED) != LZMA_OK)
        return 0;
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> input(kChunkSize);
    std::vector<uint8_t> output(kChunkSize);
    lzma_action action = LZMA_RUN;
    lzma_ret result = LZMA_OK;
    size_t decoded = 0;
    while (result == LZMA_OK) {
        if (decoder.avail_in == 0 && action == LZMA_RUN) {
            file.read(reinterpret_cast<char*>(input.data()), static_cast<std::streamsize>(input.size()));
            decoder.next_in = input.data();
            decoder.avail_in = static_cast<size_t>(file.gcount());
            if (decoder.avail_in == 0)
                action = LZMA_FINISH;
        }
        decoder.next_out = output.data();
        decoder.avail_out = output.size();
        result = lzma_code(&decoder, action);
        decoded += output.size() - decoder.avail_out;
        benchmark::DoNotOptimize(output.data());
    }
    lzma_end(&decoder);
    return result == LZMA_STREAM_END ? decoded : 0;
}

void BM_ReplayVersionOfXzRecording(benchmark::State& state)
{
    const Recording& r = recording();
    FloorRatio ratio;
    bool ok = true;
    for (auto _ : state) {
        ratio.run(
            [&] { ok = g_game.getReplayVersion(r.path) == kVersion && ok; }, [&] { ok = decodeDiscarding(r.path) == r.decodedSize && ok; });
    }
    if (!ok) {
        state.SkipWithError("the version or the decoded size did not come back");
        return;
    }
    ratio.report(state, static_cast<double>(r.decodedSize));
}
BENCHMARK(BM_ReplayVersionOfXzRecording)->Unit(benchmark::kMillisecond);

} // namespace

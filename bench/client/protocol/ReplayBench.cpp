// Reading a recorded session of 50 MB as an xz stream into the replay timeline, beside liblzma
// decoding the same file into one buffer. The recording is made when the benchmark starts, in a
// directory of its own: records of 20 to 620 bytes in both directions.
#include "client/protocol/ProtocolGame.h"

#include "common/FloorRatio.h"
#include "support/FakeServerSession.h"
#include "support/ReplayFileWriter.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <lzma.h>
#include <memory>
#include <string>
#include <vector>

using embr::test::ReplayFileWriter;
using embr::test::TempDir;

namespace {

constexpr size_t kRecordingBytes = 50u << 20;

struct Recording {
    TempDir dir;
    std::string path;
    size_t decodedSize = 0;
    size_t records = 0;
};

const Recording& recording()
{
    static const std::unique_ptr<Recording> made = [] {
        auto r = std::make_unique<Recording>();
        ReplayFileWriter writer;
        uint32_t state = 2463534242u;
        auto next = [&] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        };
        std::string packet;
        while (writer.size() < kRecordingBytes) {
            const uint32_t length = 20 + next() % 601;
            packet.assign(length, '\0');
            // Runs of one byte beside random ones, so that xz has matches and literals to decode.
            for (uint32_t i = 0; i < length; ++i)
                packet[i] = static_cast<char>(i % 8 < 5 ? i / 8 : next());
            writer.record(r->records * 50, next() % 4 == 0, packet);
            ++r->records;
        }
        r->decodedSize = writer.size();
        r->path = r->dir.file("session.lzma");
        std::ofstream(r->path, std::ios::binary) << ReplayFileWriter::xz(writer.bytes(), 1);
        return r;
    }();
    return *made;
}

// The file through liblzma alone into a buffer of the decoded size.
bool decodeIntoBuffer(const std::string& path, std::vector<uint8_t>& buffer)
{
    lzma_stream decoder = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&decoder, ProtocolGame::kReplayDecoderMemoryLimit, LZMA_CONCATENATED) != LZMA_OK)
        return false;
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> input(65536);
    decoder.next_out = buffer.data();
    decoder.avail_out = buffer.size();
    lzma_action action = LZMA_RUN;
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK) {
        if (decoder.avail_in == 0 && action == LZMA_RUN) {
            file.read(reinterpret_cast<char*>(input.data()), static_cast<std::streamsize>(input.size()));
            decoder.next_in = input.data();
            decoder.avail_in = static_cast<size_t>(file.gcount());
            if (decoder.avail_in < input.size())
                action = LZMA_FINISH;
        }
        result = lzma_code(&decoder, action);
    }
    lzma_end(&decoder);
    return result == LZMA_STREAM_END && decoder.avail_out == 0;
}

void BM_ReadXzReplay(benchmark::State& state)
{
    const Recording& r = recording();
    embr::test::FakeServerSession game;
    const ProtocolGamePtr protocol = ProtocolGame::create();
    std::vector<uint8_t> buffer(r.decodedSize);
    FloorRatio ratio;
    bool ok = true;
    for (auto _ : state) {
        ratio.run(
            [&] {
                protocol->readReplayFile(r.path);
                ok = ok && protocol->getReplayTimeline().size() == r.records;
            },
            [&] { ok = decodeIntoBuffer(r.path, buffer) && ok; });
    }
    if (!ok) {
        state.SkipWithError("the recording did not read back whole");
        return;
    }
    ratio.report(state, static_cast<double>(r.decodedSize));
    state.counters["records"] = static_cast<double>(r.records);
}
BENCHMARK(BM_ReadXzReplay)->Unit(benchmark::kMillisecond);

} // namespace

// Recorded sessions: a recording is a run of records {u32 time, u8 direction (1: the client's
// message), u16 length, the message's bytes}, little-endian, up to the end of the data; a name
// ending in ".lzma" holds it as xz streams. Reading fills the replay timeline, and starting a
// replay builds the world from its recorded map and movement messages.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"
#include "framework/net/declarations.h"

#include "client/objects/SessionLink.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ServerEvents.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <istream>
#include <lzma.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr size_t kRecordHeaderSize = 7;
constexpr uint8_t kOutgoingDirection = 1;
constexpr size_t kChunkSize = 65536;
// A record is parsed from one InputMessage, whose buffer holds this much after its header area.
constexpr size_t kLargestRecord = kNetworkMessageMaxSize - MAX_HEADER_SIZE;
constexpr std::string_view kCompressedSuffix = ".lzma";
// The messages that lay out the world: remote viewing, the map description and its four moves,
// tile updates and changes, creature moves and the floor changes.
constexpr std::array<uint8_t, 12> kPreloadedOpcodes = { 66, 100, 101, 102, 103, 104, 105, 106, 107, 109, 190, 191 };

const char* const kCorruptedText = "Corrupted CAM file";

// Complete records cut from the front of the bytes read so far; what is left waits for more.
class RecordCutter {
public:
    RecordCutter(std::vector<ReplayTimelineEvent>& timeline, uint64_t cap, std::string overflowText)
        : m_timeline(timeline)
        , m_cap(cap)
        , m_overflowText(std::move(overflowText))
    {
    }

    void feed(const uint8_t* bytes, size_t size)
    {
        m_pending.insert(m_pending.end(), bytes, bytes + size);
        size_t offset = 0;
        while (m_pending.size() - offset >= kRecordHeaderSize) {
            const uint8_t* record = m_pending.data() + offset;
            const uint32_t time = record[0] | record[1] << 8 | record[2] << 16 | static_cast<uint32_t>(record[3]) << 24;
            const bool outgoing = record[4] == kOutgoingDirection;
            const size_t length = record[5] | record[6] << 8;
            // A longer record would not fit the message that replays it.
            if (length > kLargestRecord)
                throw std::runtime_error(kCorruptedText);
            if (m_pending.size() - offset - kRecordHeaderSize < length)
                break;
            m_bytes += sizeof(ReplayTimelineEvent) + length;
            if (m_bytes > m_cap)
                throw std::runtime_error(m_overflowText);
            const uint8_t* body = record + kRecordHeaderSize;
            m_timeline.push_back({ outgoing, time, std::vector<uint8_t>(body, body + length) });
            offset += kRecordHeaderSize + length;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    // A header read whole whose body is missing; a few bytes of a header are not a record yet.
    bool holdsCutRecord() const { return m_pending.size() >= kRecordHeaderSize; }

private:
    std::vector<ReplayTimelineEvent>& m_timeline;
    uint64_t m_cap;
    std::string m_overflowText;
    uint64_t m_bytes = 0;
    std::vector<uint8_t> m_pending;
};

std::string lzmaFailure(lzma_ret code) { return "LZMA decompression failed (code " + std::to_string(static_cast<int>(code)) + ")"; }

// Reads up to a chunk; the count is 0 only at the end (or on a failing read).
size_t readChunk(std::istream& stream, std::vector<uint8_t>& chunk)
{
    stream.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    return static_cast<size_t>(stream.gcount());
}

} // namespace

void ProtocolGame::readReplayFile(const std::string& path)
{
    m_replayTimeline.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("Failed to open CAM file: " + path);
    if (path.size() >= kCompressedSuffix.size() && std::string_view(path).ends_with(kCompressedSuffix)) {
        decompressReplay(file);
        return;
    }

    RecordCutter cutter(m_replayTimeline, m_replayTimelineCap, "CAM file too large");
    std::vector<uint8_t> chunk(kChunkSize);
    while (const size_t count = readChunk(file, chunk))
        cutter.feed(chunk.data(), count);
    if (cutter.holdsCutRecord())
        throw std::runtime_error(kCorruptedText);
}

void ProtocolGame::decompressReplay(std::istream& stream)
{
    lzma_stream decoder = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&decoder, m_replayDecoderMemory, LZMA_CONCATENATED) != LZMA_OK)
        throw std::runtime_error("Failed to initialize LZMA decoder");
    struct DecoderEnd {
        lzma_stream& decoder;
        ~DecoderEnd() { lzma_end(&decoder); }
    } decoderEnd { decoder };

    // Past the cap the decoder would have to give more than the timeline may hold.
    RecordCutter cutter(m_replayTimeline, m_replayTimelineCap, lzmaFailure(LZMA_MEM_ERROR));
    std::vector<uint8_t> input(kChunkSize);
    std::vector<uint8_t> output(kChunkSize);
    lzma_action action = LZMA_RUN;
    for (;;) {
        if (decoder.avail_in == 0 && action == LZMA_RUN) {
            const size_t count = readChunk(stream, input);
            decoder.next_in = input.data();
            decoder.avail_in = count;
            if (count < input.size())
                action = LZMA_FINISH;
        }
        decoder.next_out = output.data();
        decoder.avail_out = output.size();
        const lzma_ret result = lzma_code(&decoder, action);
        cutter.feed(output.data(), output.size() - decoder.avail_out);
        // A record cut short by the end of the data is dropped.
        if (result == LZMA_STREAM_END)
            return;
        if (result != LZMA_OK)
            throw std::runtime_error(lzmaFailure(result));
    }
}

void ProtocolGame::loadReplay(const std::string& path)
{
    m_replayMode = true;
    m_firstRecv = true;
    readReplayFile(path);

    m_localPlayer = SessionLink::current().getLocalPlayer();
    // The replay's start stands in for the session's game start.
    m_gameStartProcessed = true;
    m_replayPreloading = true;
    const InputMessagePtr msg = InputMessage::create();
    for (const ReplayTimelineEvent& event : m_replayTimeline) {
        if (event.outgoing || event.packet.empty())
            continue;
        if (std::find(kPreloadedOpcodes.begin(), kPreloadedOpcodes.end(), event.packet.front()) == kPreloadedOpcodes.end())
            continue;
        msg->setHeaderSize(0);
        msg->fillBuffer(event.packet.data(), static_cast<uint32_t>(event.packet.size()));
        parseMessage(msg);
    }
    m_replayPreloading = false;

    ServerEvents::current().setOnline(true);
    // The flag is down while the start handler runs and up again once it returns.
    ServerEvents::current().setOnline(false);
    g_lua.callGlobalHandler("g_game", "onGameStart");
    ServerEvents::current().setOnline(true);
}

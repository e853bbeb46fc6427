// Replay playback: the version of a recording read without loading it, the login into a
// recording, and the timeline the scripts walk. A recording is a run of records {u32 time, u8
// direction, u16 length, the message's bytes}, little-endian; a name ending in ".lzma" holds it
// as xz streams. Its metadata is the first record with bytes: a 0, two bytes the recorder keeps
// for itself, then a JSON object whose "version" is the recording's version.
#include "framework/stdext/exception.h"
#include "framework/net/InputMessage.h"

#include "client/objects/LocalPlayer.h"
#include "client/objects/Position.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ReplayTimelineEvent.h"
#include "client/session/Game.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <lzma.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kRecordHeaderSize = 7;
constexpr size_t kLengthOffset = 5;
constexpr size_t kChunkSize = 65536;
// The metadata's JSON follows the marker byte and the two bytes kept for the recorder.
constexpr size_t kMetadataTextOffset = 3;
constexpr uint8_t kMetadataMarker = 0;
constexpr std::string_view kCompressedSuffix = ".lzma";
constexpr std::string_view kReplayName = "REPLAY";

const char* const kNoVersion = "none";
const char* const kJsonError = "JSON error";

size_t recordLength(const uint8_t* header) { return header[kLengthOffset] | header[kLengthOffset + 1] << 8; }

// The version a deciding payload gives; none while the payload does not decide (empty, or a
// marker too short to carry any text), so that the next record is read.
std::optional<std::string> versionOf(const uint8_t* payload, size_t size)
{
    if (size == 0)
        return std::nullopt;
    if (payload[0] != kMetadataMarker)
        return kNoVersion;
    if (size <= kMetadataTextOffset)
        return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(payload) + kMetadataTextOffset, size - kMetadataTextOffset);
    const nlohmann::json metadata = nlohmann::json::parse(text, nullptr, false);
    if (metadata.is_discarded())
        return kJsonError;
    if (!metadata.is_object())
        return kNoVersion;
    const auto version = metadata.find("version");
    if (version == metadata.end() || !version->is_string())
        return kNoVersion;
    return version->get<std::string>();
}

// Cuts decoded bytes into records as they arrive and stops at the first that decides. Only the
// record being cut is kept between two outputs of the decoder, and a payload that starts with
// anything but the marker decides at its first byte, so at most one record's bytes are held.
class MetadataScanner {
public:
    // True once a record has decided.
    bool feed(const uint8_t* bytes, size_t size)
    {
        if (!m_pending.empty())
            completePending(bytes, size);
        // Records whole in this output are looked at where they lie.
        while (!m_result && size >= kRecordHeaderSize) {
            const size_t length = recordLength(bytes);
            if (length > 0 && size > kRecordHeaderSize && bytes[kRecordHeaderSize] != kMetadataMarker)
                m_result = kNoVersion;
            else if (size - kRecordHeaderSize >= length) {
                m_result = versionOf(bytes + kRecordHeaderSize, length);
                bytes += kRecordHeaderSize + length;
                size -= kRecordHeaderSize + length;
                continue;
            }
            break;
        }
        if (!m_result && size > 0)
            completePending(bytes, size);
        return m_result.has_value();
    }

    std::string result() const { return m_result.value_or(kNoVersion); }

private:
    // Adds to the record being cut until it is whole (then it is looked at and let go) or the
    // bytes run out.
    void completePending(const uint8_t*& bytes, size_t& size)
    {
        while (size > 0 && !m_result) {
            const size_t wanted = m_pending.size() < kRecordHeaderSize ? kRecordHeaderSize : kRecordHeaderSize + m_length;
            const size_t taken = std::min(wanted - m_pending.size(), size);
            m_pending.insert(m_pending.end(), bytes, bytes + taken);
            bytes += taken;
            size -= taken;
            if (m_pending.size() == kRecordHeaderSize)
                m_length = recordLength(m_pending.data());
            if (m_pending.size() > kRecordHeaderSize && m_pending[kRecordHeaderSize] != kMetadataMarker)
                m_result = kNoVersion;
            else if (m_pending.size() == kRecordHeaderSize + m_length) {
                m_result = versionOf(m_pending.data() + kRecordHeaderSize, m_length);
                m_pending.clear();
                return;
            }
        }
    }

    std::vector<uint8_t> m_pending;
    size_t m_length = 0;
    std::optional<std::string> m_result;
};

std::string lzmaFailure(lzma_ret code) { return "LZMA decompression failed (code " + std::to_string(static_cast<int>(code)) + ")"; }

bool readInto(std::istream& file, uint8_t* bytes, size_t size)
{
    file.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size));
    return static_cast<size_t>(file.gcount()) == size;
}

// The version from an xz recording, read in chunks and decoded chunk by chunk up to the record
// that decides.
std::string readReplayMetadata(std::istream& file, uint64_t memoryLimit)
{
    lzma_stream decoder = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&decoder, memoryLimit, LZMA_CONCATENATED) != LZMA_OK)
        throw stdext::exception("Failed to initialize LZMA decoder");
    struct DecoderEnd {
        lzma_stream& decoder;
        ~DecoderEnd() { lzma_end(&decoder); }
    } decoderEnd { decoder };

    MetadataScanner scanner;
    std::vector<uint8_t> input(kChunkSize);
    std::vector<uint8_t> output(kChunkSize);
    lzma_action action = LZMA_RUN;
    for (;;) {
        if (decoder.avail_in == 0 && action == LZMA_RUN) {
            file.read(reinterpret_cast<char*>(input.data()), static_cast<std::streamsize>(input.size()));
            decoder.next_in = input.data();
            decoder.avail_in = static_cast<size_t>(file.gcount());
            if (decoder.avail_in == 0)
                action = LZMA_FINISH;
        }
        decoder.next_out = output.data();
        decoder.avail_out = output.size();
        const lzma_ret result = lzma_code(&decoder, action);
        if (scanner.feed(output.data(), output.size() - decoder.avail_out) || result == LZMA_STREAM_END)
            return scanner.result();
        if (result != LZMA_OK)
            throw stdext::exception(lzmaFailure(result));
    }
}

} // namespace

std::string Game::getReplayVersion(const std::string& fileName) const
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        throw stdext::exception("Failed to open CAM file: " + fileName);
    if (fileName.size() >= kCompressedSuffix.size() && std::string_view(fileName).ends_with(kCompressedSuffix))
        return readReplayMetadata(file, m_replayDecoderMemoryLimit);

    std::array<uint8_t, kRecordHeaderSize> header {};
    std::vector<uint8_t> payload;
    while (readInto(file, header.data(), header.size())) {
        payload.resize(recordLength(header.data()));
        if (!readInto(file, payload.data(), payload.size()))
            throw stdext::exception("Invalid CAM file structure for file: " + fileName);
        if (std::optional<std::string> version = versionOf(payload.data(), payload.size()))
            return *version;
    }
    return kNoVersion;
}

void Game::setReplayDecoderMemoryLimit(uint64_t bytes) { m_replayDecoderMemoryLimit = bytes; }

void Game::loginReplayMode(const std::string& fileName)
{
    if (m_protocolGame || isOnline())
        throw stdext::exception("Unable to open replay while already online or logging.");
    if (g_gameConfig.getProtocolVersion() == 0)
        throw stdext::exception("Must set a valid game protocol version before loading a replay file.");

    resetGameState();
    m_localPlayer = LocalPlayerPtr(new LocalPlayer);
    m_localPlayer->setPosition(Position(0, 0, 0));
    m_localPlayer->setName(std::string(kReplayName));
    m_characterName = kReplayName;
    m_worldName = kReplayName;
    m_protocolGame = ProtocolGame::create();
    m_protocolGame->setReplayLimits(m_replayDecoderMemoryLimit, ProtocolGame::kReplayTimelineLimit);
    try {
        m_protocolGame->loadReplay(fileName);
    } catch (...) {
        // A recording that cannot be read leaves the session offline, so the next login may try
        // again.
        m_protocolGame = nullptr;
        resetGameState();
        m_characterName.clear();
        m_worldName.clear();
        throw;
    }
}

bool Game::isReplay() const { return m_protocolGame && m_protocolGame->isReplayMode(); }

uint32_t Game::getReplayTimelineSize() const
{
    return m_protocolGame ? static_cast<uint32_t>(m_protocolGame->getReplayTimeline().size()) : 0;
}

ReplayTimelineEvent Game::getReplayTimelineEvent(uint32_t index) const
{
    if (!m_protocolGame || index >= m_protocolGame->getReplayTimeline().size())
        return {};
    return m_protocolGame->getReplayTimeline()[index];
}

void Game::readReplayServerPacket(const stdext::shared_object_ptr<InputMessage>& msg)
{
    // A script may hand nil, which the parser would read from.
    if (m_protocolGame && msg)
        m_protocolGame->parseMessage(msg);
}

// Input: one byte choosing the form (bit 0 set: xz streams, else plain records), then the
// recording's bytes. Plain recordings are read from a file of the workspace, xz ones from memory.
// Whatever the bytes, reading ends in a timeline or in std::runtime_error, every record fits the
// message that would replay it, and the decoder and the timeline stay within their limits.
#include "framework/net/declarations.h"

#include "client/protocol/ProtocolGame.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static FuzzWorkspace workspace;
    static const std::string plainPath = workspace.dir() + "/replay.cam";

    ProtocolGamePtr protocol = ProtocolGame::create();
    // Lower limits than the program's keep each input's memory small; the rules are the same.
    constexpr uint64_t kDecoderMemory = uint64_t(16) << 20;
    constexpr uint64_t kTimelineBytes = uint64_t(32) << 20;
    protocol->setReplayLimits(kDecoderMemory, kTimelineBytes);
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        if (data[0] & 1) {
            std::istringstream stream(bytes);
            protocol->decompressReplay(stream);
        } else {
            std::ofstream(plainPath, std::ios::binary | std::ios::trunc) << bytes;
            protocol->readReplayFile(plainPath);
        }
    } catch (const std::runtime_error&) {
    }

    uint64_t held = 0;
    for (const ReplayTimelineEvent& event : protocol->getReplayTimeline()) {
        check(event.packet.size() <= kNetworkMessageMaxSize - MAX_HEADER_SIZE);
        held += sizeof(ReplayTimelineEvent) + event.packet.size();
    }
    check(held <= kTimelineBytes);
    FuzzLog::forget();
    return 0;
}

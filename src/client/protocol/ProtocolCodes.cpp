#include "client/protocol/ProtocolCodes.h"

#include <array>
#include <cstddef>

namespace Proto {

namespace {

    // Both directions as tables of every byte: talk and text messages translate their mode each.
    struct MessageModes {
        MessageModes() { clear(); }
        void clear()
        {
            toServer.fill(ModeInvalid);
            fromServer.fill(ModeInvalid);
            count = 0;
        }
        std::array<uint8_t, 256> toServer;
        std::array<uint8_t, 256> fromServer;
        size_t count;
    };

    MessageModes& messageModes()
    {
        static MessageModes modes;
        return modes;
    }

    // The server's numbering is the client's shifted by one from 11 on, with the few modes the
    // servers added later placed by hand.
    struct ModeRun {
        uint8_t firstClient, lastClient;
        int shift;
    };
    constexpr ModeRun kModeRuns[] = {
        { 0, 10, 0 },
        { 11, 41, 1 },
        { 52, 52, 43 - 52 },
        { 53, 53, 0 },
        { 54, 54, 44 - 54 },
        { 55, 55, 0 },
        { 60, 61, 0 },
        { 99, 105, 0 },
    };

    constexpr std::array<bool, 256> makeCutSceneSet()
    {
        std::array<bool, 256> set {};
        for (uint8_t op : { 82, 99, 106, 107, 108, 109, 129, 131, 132, 133, 134, 137, 139, 140, 141, 142, 143, 144, 145, 146, 147, 149, 153,
                 170, 180, 181 })
            set[op] = true;
        return set;
    }
    constexpr std::array<bool, 256> kCutSceneOpcodes = makeCutSceneSet();

} // namespace

void buildMessageModesMap()
{
    auto& modes = messageModes();
    modes.clear();
    // Runs in rising client order: a server byte two client modes shared would answer the lower.
    for (const ModeRun& run : kModeRuns) {
        for (int mode = run.firstClient; mode <= run.lastClient; ++mode) {
            const auto server = static_cast<uint8_t>(mode + run.shift);
            modes.toServer[static_cast<size_t>(mode)] = server;
            if (modes.fromServer[server] == ModeInvalid)
                modes.fromServer[server] = static_cast<uint8_t>(mode);
            ++modes.count;
        }
    }
}

uint8_t translateMessageModeToServer(uint8_t clientMode) { return messageModes().toServer[clientMode]; }

uint8_t translateMessageModeFromServer(uint8_t serverByte) { return messageModes().fromServer[serverByte]; }

size_t messageModeCount() { return messageModes().count; }

bool isCutSceneOpcode(uint8_t opcode) { return kCutSceneOpcodes[opcode]; }

} // namespace Proto

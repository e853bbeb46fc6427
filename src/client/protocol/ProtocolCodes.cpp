#include "client/protocol/ProtocolCodes.h"

#include <array>
#include <map>

namespace Proto {

namespace {

    std::map<uint8_t, uint8_t>& messageModes()
    {
        static std::map<uint8_t, uint8_t> modes;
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
    for (const ModeRun& run : kModeRuns)
        for (int mode = run.firstClient; mode <= run.lastClient; ++mode)
            modes[static_cast<uint8_t>(mode)] = static_cast<uint8_t>(mode + run.shift);
}

uint8_t translateMessageModeToServer(uint8_t clientMode)
{
    const auto& modes = messageModes();
    const auto it = modes.find(clientMode);
    return it == modes.end() ? ModeInvalid : it->second;
}

uint8_t translateMessageModeFromServer(uint8_t serverByte)
{
    for (const auto& [client, server] : messageModes())
        if (server == serverByte)
            return client;
    return ModeInvalid;
}

size_t messageModeCount() { return messageModes().size(); }

bool isCutSceneOpcode(uint8_t opcode) { return kCutSceneOpcodes[opcode]; }

} // namespace Proto

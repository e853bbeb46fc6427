#pragma once

#include <cstdint>
#include <vector>

// One record of a recorded session: a message the client sent (outgoing) or received, its time
// value as the recording stores it, and its bytes from the opcode on.
struct ReplayTimelineEvent {
    bool outgoing = false;
    uint32_t time = 0;
    std::vector<uint8_t> packet;

    bool operator==(const ReplayTimelineEvent&) const = default;
};

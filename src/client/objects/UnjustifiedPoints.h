#pragma once

#include <cstdint>

// The kills the server counts against the player, with what remains of each period's limit and
// the time left on the player's skull.
struct UnjustifiedPoints {
    uint8_t killsDay = 0;
    uint8_t killsDayRemaining = 0;
    uint8_t killsWeek = 0;
    uint8_t killsWeekRemaining = 0;
    uint8_t killsMonth = 0;
    uint8_t killsMonthRemaining = 0;
    uint8_t skullTime = 0;
    bool operator==(const UnjustifiedPoints&) const = default;
};

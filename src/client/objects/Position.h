#pragma once

#include "framework/luaengine/LuaObject.h"

#include "client/things/const.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// A square of the map, or, with x 65535, a place outside it: then bit 0x40 of y marks a
// container slot (the container id is y without that bit, z the slot) and otherwise y names an
// inventory slot. The script-object base is only a header here: scripts see positions as tables.
class Position : public LuaObject {
public:
    static constexpr int32_t kInvalidCoordinate = 65535;
    static constexpr uint8_t kInvalidFloor = 255;
    static constexpr int32_t kContainerFlag = 0x40;

    Position() = default;
    Position(int32_t x, int32_t y, uint8_t z)
        : x(x)
        , y(y)
        , z(z)
    {
    }

    bool isValid() const { return !(x == kInvalidCoordinate && y == kInvalidCoordinate && z == kInvalidFloor); }
    Position translatedToDirection(Kzn::Direction direction) const;
    // The squares along a path from here, this one first, ending before the first step that lands
    // on the invalid position; none from an invalid start.
    std::vector<Position> translatedToDirections(const std::vector<Kzn::Direction>& directions) const;
    bool isInRange(const Position& other, uint16_t xRange, uint16_t yRange) const;
    bool isInRange(const Position& other, uint16_t minXRange, uint16_t maxXRange, uint16_t minYRange, uint16_t maxYRange) const;
    float distance(const Position& other) const;

    // The angle from one square to another in [0, 2 pi), east 0 and north pi / 2; -1 for the
    // same square (floors ignored).
    static float getAngleFromPos(const Position& from, const Position& to);
    static Kzn::Direction getDirectionFromPos(const Position& from, const Position& to);

    std::string toString() const;

    bool operator==(const Position& other) const { return x == other.x && y == other.y && z == other.z; }
    bool operator!=(const Position& other) const { return !(*this == other); }

    int32_t x = kInvalidCoordinate;
    int32_t y = kInvalidCoordinate;
    uint8_t z = kInvalidFloor;
};

std::ostream& operator<<(std::ostream& out, const Position& position);

// How far around the central position the client keeps things, in squares.
struct AwareRange {
    int32_t top = 10;
    int32_t right = 13;
    int32_t bottom = 11;
    int32_t left = 12;

    int horizontal() const { return left + right + 1; }
    int vertical() const { return top + bottom + 1; }
};

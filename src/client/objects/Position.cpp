/*
 * Does the geometry of map squares: stepping in a direction, following a path, testing ranges and
 * finding the direction from one square to another. Steps come from a table indexed by direction;
 * the reverse way goes through an angle, which getDirectionFromPos sorts into eight sectors.
 * Differences are taken in a wider type than the coordinates, so extreme values cannot overflow
 * them.
 */
#include "client/objects/Position.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <ostream>

namespace {

struct Step {
    int dx;
    int dy;
};

// Indexed by Kzn::Direction; north is y - 1 since rows grow southwards.
constexpr std::array<Step, Kzn::InvalidDirection> kSteps = { {
    { 0, -1 }, // North
    { 1, 0 }, // East
    { 0, 1 }, // South
    { -1, 0 }, // West
    { 1, -1 }, // NorthEast
    { 1, 1 }, // SouthEast
    { -1, 1 }, // SouthWest
    { -1, -1 }, // NorthWest
} };

struct Sector {
    double below; // upper bound in degrees, exclusive
    Kzn::Direction direction;
};

// The 45-degree sectors counter-clockwise from east; what lies at or above 337.5 is east again.
constexpr std::array<Sector, 8> kSectors = { {
    { 22.5, Kzn::East },
    { 67.5, Kzn::NorthEast },
    { 112.5, Kzn::North },
    { 157.5, Kzn::NorthWest },
    { 202.5, Kzn::West },
    { 247.5, Kzn::SouthWest },
    { 292.5, Kzn::South },
    { 337.5, Kzn::SouthEast },
} };

} // namespace

// Moves one square on the same floor. A direction outside the table, such as InvalidDirection,
// returns the position unchanged.
Position Position::translatedToDirection(Kzn::Direction direction) const
{
    Position moved = *this;
    if (direction < kSteps.size()) {
        moved.x += kSteps[direction].dx;
        moved.y += kSteps[direction].dy;
    }
    return moved;
}

// From (100, 100, 7), North then East gives (100, 100, 7), (100, 99, 7) and (101, 99, 7). An
// invalid direction in the list repeats the square before it.
std::vector<Position> Position::translatedToDirections(const std::vector<Kzn::Direction>& directions) const
{
    std::vector<Position> positions;
    if (!isValid())
        return positions;
    positions.reserve(directions.size() + 1);
    positions.push_back(*this);
    Position current = *this;
    for (Kzn::Direction direction : directions) {
        current = current.translatedToDirection(direction);
        if (!current.isValid())
            break;
        positions.push_back(current);
    }
    return positions;
}

bool Position::isInRange(const Position& other, uint16_t xRange, uint16_t yRange) const
{
    return z == other.z && std::abs(static_cast<int64_t>(x) - other.x) <= xRange && std::abs(static_cast<int64_t>(y) - other.y) <= yRange;
}

// The min ranges reach west and north of this position, the max ranges east and south, with both
// ends included: x 100 with minXRange 1 and maxXRange 2 accepts 99 to 102.
bool Position::isInRange(const Position& other, uint16_t minXRange, uint16_t maxXRange, uint16_t minYRange, uint16_t maxYRange) const
{
    const int64_t ox = other.x;
    const int64_t oy = other.y;
    return z == other.z && ox >= static_cast<int64_t>(x) - minXRange && ox <= static_cast<int64_t>(x) + maxXRange
        && oy >= static_cast<int64_t>(y) - minYRange && oy <= static_cast<int64_t>(y) + maxYRange;
}

// Straight-line length in squares; the floors are not compared.
float Position::distance(const Position& other) const
{
    const double dx = static_cast<double>(other.x) - x;
    const double dy = static_cast<double>(other.y) - y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

float Position::getAngleFromPos(const Position& from, const Position& to)
{
    if (from.x == to.x && from.y == to.y)
        return -1.0f;
    // The y difference is taken as from minus to, because rows grow southwards and north must come
    // out as a positive angle. atan2 gives negative angles for the southern half, which the next
    // step lifts by a full turn.
    auto angle = static_cast<float>(std::atan2(static_cast<double>(from.y) - to.y, static_cast<double>(to.x) - from.x));
    if (angle < 0)
        angle += 6.2831855f;
    return angle;
}

Kzn::Direction Position::getDirectionFromPos(const Position& from, const Position& to)
{
    // The -1 of equal squares lands below 22.5 degrees and so reads as east.
    const double degrees = getAngleFromPos(from, to) * 180.0 / std::acos(-1.0);
    if (degrees >= 337.5)
        return Kzn::East;
    // The bounds ascend, so the first one above the angle decides. A target 3 east and 1 north
    // lies at about 18.4 degrees and reads as East; 2 east and 1 north is about 26.6 and reads as
    // NorthEast.
    for (const Sector& sector : kSectors) {
        if (degrees < sector.below)
            return sector.direction;
    }
    return Kzn::InvalidDirection;
}

std::string Position::toString() const { return std::to_string(x) + ' ' + std::to_string(y) + ' ' + std::to_string(static_cast<int>(z)); }

std::ostream& operator<<(std::ostream& out, const Position& position) { return out << position.toString(); }

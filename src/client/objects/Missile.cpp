#include "client/objects/Missile.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/LightView.h"
#include "client/objects/MapRemoval.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

namespace {

// The sprite pattern of each direction of flight, by Kzn::Direction; anything else is (1, 1).
struct Pattern {
    int x;
    int y;
};
constexpr Pattern kPatterns[] = {
    { 1, 0 }, // North
    { 2, 1 }, // East
    { 1, 2 }, // South
    { 0, 1 }, // West
    { 2, 0 }, // NorthEast
    { 2, 2 }, // SouthEast
    { 0, 2 }, // SouthWest
    { 0, 0 }, // NorthWest
};

constexpr int kPixelsPerSquare = 32;

} // namespace

Missile::Missile() = default;

Missile::~Missile() = default;

Point Missile::patternOf(Kzn::Direction direction)
{
    const auto index = static_cast<size_t>(direction);
    return index < std::size(kPatterns) ? Point(kPatterns[index].x, kPatterns[index].y) : Point(1, 1);
}

void Missile::setId(uint32_t id)
{
    const size_t count = g_things.getThingTypes(Kzn::ThingCategoryMissile).size();
    m_id = id != 0 && id < count ? static_cast<uint16_t>(id) : 0;
}

const ThingTypePtr& Missile::getThingType() const { return g_things.getThingType(m_id, Kzn::ThingCategoryMissile); }

ThingType* Missile::getRawThingType() const { return getThingType().get(); }

void Missile::setPath(const Position& from, const Position& to)
{
    m_direction = Position::getDirectionFromPos(from, to);
    if (m_speedFactor == 0)
        m_speedFactor = kDefaultSpeedFactor;
    setPosition(from);
    const float dx = static_cast<float>(to.x - from.x);
    const float dy = static_cast<float>(to.y - from.y);
    // The flight lasts as long as the square root of its length in squares says.
    m_duration = std::sqrt(std::sqrt(dx * dx + dy * dy)) * static_cast<float>(m_speedFactor);

    const ThingType* type = getRawThingType();
    m_lastPhase = type->getAnimationPhases() - 1;
    if (m_lastPhase > 0)
        m_phaseDuration = type->getAnimationPhaseDuration();
    m_animationPhase = 0;
    m_dx = static_cast<int>(dx * kPixelsPerSquare);
    m_dy = static_cast<int>(dy * kPixelsPerSquare);
    m_flightTimer.restart();
    m_animationTimer.restart();

    // A speed factor that scripts set negative or huge still gives a delay the dispatcher takes.
    scheduleMapRemoval(MissilePtr(this), static_cast<int64_t>(std::clamp(m_duration, 0.0f, static_cast<float>(INT_MAX / 2))));
}

float Missile::getFlightFraction() const
{
    // A flight of no length is over as soon as it starts; elapsed / 0 would be no place at all.
    if (!(m_duration > 0.0f))
        return 1.0f;
    return static_cast<float>(m_flightTimer.ticksElapsed()) / m_duration;
}

void Missile::draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView)
{
    if (m_id == 0)
        return;
    const Point pattern = patternOf(m_direction);
    if (animate && m_animationTimer.ticksElapsed() > m_phaseDuration) {
        m_animationPhase = m_animationPhase + 1 > m_lastPhase ? 0 : m_animationPhase + 1;
        m_animationTimer.restart();
    }
    const int phase = animate ? m_animationPhase : 0;
    const float fraction = getFlightFraction();
    const int flownX = static_cast<int>(static_cast<float>(m_dx) * fraction);
    const int flownY = static_cast<int>(static_cast<float>(m_dy) * fraction);
    const Point point(dest.x + static_cast<int>(static_cast<float>(flownX) * scaleFactor),
        dest.y + static_cast<int>(static_cast<float>(flownY) * scaleFactor));
    getRawThingType()->draw(point, scaleFactor, 0, pattern.x, pattern.y, 0, phase, lightView);
}

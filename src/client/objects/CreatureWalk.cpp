#include "framework/core/EventDispatcher.h"

#include "client/things/GameConfig.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/Creature.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/SessionLink.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

// The game feature that makes the server count speeds twice as high.
constexpr auto kDoubledSpeedFeature = static_cast<Kzn::GameFeature>(36);
// The speed formula's coefficients before the server sets them.
constexpr double kUnsetCoefficient = -1;
// Ground speeds: no ground at all, and a ground whose stored speed is 0.
constexpr int kNoGroundSpeed = 100;
constexpr int kZeroGroundSpeed = 150;
constexpr int kStepRounding = 50;
constexpr float kDiagonalFactor = 1.4142135f;
constexpr int kSquarePixels = 32;
// The walking frames change no faster than a step of this length would need.
constexpr int kMinFootCycle = 600;
constexpr int kFootCycleSlack = 50;
constexpr int kWalkFinishAnimDelay = 50;
// Every dash lasts this long, over one or two squares.
constexpr int kDashDuration = 320;
constexpr float kPathMoveRepeatFactor = 1.5f;
constexpr float kTwoPi = 6.2831855f;

bool isDiagonal(Kzn::Direction direction) { return direction >= Kzn::NorthEast && direction <= Kzn::NorthWest; }

// How one axis of a dash offset follows the dashed pixels p out of D, with h = p / 2.
enum class DashAxis { Zero, DMinusP, PMinusD, ThirtyTwoMinusH, HMinusThirtyTwo };
using A = DashAxis;
// Indexed by the 22.5-degree sector, east first, counting counter-clockwise.
constexpr std::array<DashAxis, 16> kDashX = { A::PMinusD, A::PMinusD, A::PMinusD, A::HMinusThirtyTwo, A::Zero, A::ThirtyTwoMinusH,
    A::DMinusP, A::DMinusP, A::DMinusP, A::DMinusP, A::DMinusP, A::ThirtyTwoMinusH, A::Zero, A::HMinusThirtyTwo, A::PMinusD, A::PMinusD };
constexpr std::array<DashAxis, 16> kDashY = { A::Zero, A::ThirtyTwoMinusH, A::DMinusP, A::DMinusP, A::DMinusP, A::DMinusP, A::DMinusP,
    A::ThirtyTwoMinusH, A::Zero, A::HMinusThirtyTwo, A::PMinusD, A::PMinusD, A::PMinusD, A::PMinusD, A::PMinusD, A::HMinusThirtyTwo };

int dashAxisValue(DashAxis axis, int p, int d)
{
    const int h = p / 2;
    switch (axis) {
    case DashAxis::DMinusP:
        return d - p;
    case DashAxis::PMinusD:
        return p - d;
    case DashAxis::ThirtyTwoMinusH:
        return kSquarePixels - h;
    case DashAxis::HMinusThirtyTwo:
        return h - kSquarePixels;
    case DashAxis::Zero:
        break;
    }
    return 0;
}

float pointDistance(const Point& a, const Point& b)
{
    const auto dx = static_cast<float>(b.x - a.x);
    const auto dy = static_cast<float>(b.y - a.y);
    return std::sqrt(dx * dx + dy * dy);
}

// The share of a path move's duration that belongs to a segment of the given length. A segment
// of no length takes no time (its share would divide by zero).
float segmentTime(int duration, int pathLength, float segmentLength)
{
    if (segmentLength <= 0 || pathLength <= 0)
        return 0;
    return static_cast<float>(duration) / (static_cast<float>(pathLength) / segmentLength);
}

// The speed formula's interval. The logarithm needs a positive argument whatever the
// coefficients are (the unset ones are -1, which a test of the speed alone lets through), and
// the interval divides the step's length: one that is not finite or below 1 counts as 1.
int stepInterval(int speed, double coefA, double coefB, double coefC)
{
    const double argument = static_cast<double>(speed / 2) + coefB;
    if (argument <= 0)
        return 1;
    const double value = std::floor(coefA * std::log(argument) + coefC + 0.5);
    if (!std::isfinite(value) || value < 1)
        return 1;
    return value >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

// A step goes to one of the eight squares around: their directions are the angle's, worked out
// once, so that a step needs no arc tangent.
Kzn::Direction stepDirection(const Position& from, const Position& to)
{
    const int64_t dx = static_cast<int64_t>(to.x) - from.x;
    const int64_t dy = static_cast<int64_t>(to.y) - from.y;
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1)
        return Position::getDirectionFromPos(from, to);
    static const std::array<Kzn::Direction, 9> kNeighbours = [] {
        std::array<Kzn::Direction, 9> directions {};
        const Position centre(100, 100, 7);
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
                directions[static_cast<size_t>((y + 1) * 3 + x + 1)] = Position::getDirectionFromPos(centre, Position(100 + x, 100 + y, 7));
        return directions;
    }();
    return kNeighbours[static_cast<size_t>((dy + 1) * 3 + dx + 1)];
}

void cancelEvent(ScheduledEventPtr& event)
{
    if (event) {
        event->cancel();
        event = nullptr;
    }
}

} // namespace

class Creature::HeldStepDuration {
public:
    explicit HeldStepDuration(Creature& creature)
        : m_creature(creature)
    {
        m_creature.m_stepDurationHeld = true;
        m_creature.m_heldStepDuration = -1;
    }
    ~HeldStepDuration() { m_creature.m_stepDurationHeld = false; }
    HeldStepDuration(const HeldStepDuration&) = delete;
    HeldStepDuration& operator=(const HeldStepDuration&) = delete;

private:
    Creature& m_creature;
};

int Creature::getStepDuration(bool ignoreDiagonal, Kzn::Direction direction, bool exact)
{
    int duration;
    if (m_stepDurationHeld && direction == Kzn::InvalidDirection && exact) {
        if (m_heldStepDuration < 0)
            m_heldStepDuration = straightStepDuration(direction, exact);
        duration = m_heldStepDuration;
    } else {
        duration = straightStepDuration(direction, exact);
    }
    if (!ignoreDiagonal && isDiagonal(m_lastStepDirection))
        duration = static_cast<int>(static_cast<float>(duration) * kDiagonalFactor);
    return duration;
}

int Creature::straightStepDuration(Kzn::Direction direction, bool exact)
{
    int speed = static_cast<int>(m_speed);
    if (speed < 1)
        return 0;
    if (g_gameConfig.getFeature(kDoubledSpeedFeature))
        speed *= 2;

    if (m_speedCoefA == kUnsetCoefficient || m_speedCoefB == kUnsetCoefficient || m_speedCoefC == kUnsetCoefficient) {
        const CreaturePtr localPlayer = SessionLink::current().getLocalPlayer();
        if (localPlayer && localPlayer.get() != this && localPlayer->getSpeedCoefA() != kUnsetCoefficient
            && localPlayer->getSpeedCoefB() != kUnsetCoefficient && localPlayer->getSpeedCoefC() != kUnsetCoefficient) {
            m_speedCoefA = localPlayer->getSpeedCoefA();
            m_speedCoefB = localPlayer->getSpeedCoefB();
            m_speedCoefC = localPlayer->getSpeedCoefC();
        }
    }

    StepInterval& memo = m_stepInterval;
    if (memo.speed != speed || memo.coefA != m_speedCoefA || memo.coefB != m_speedCoefB || memo.coefC != m_speedCoefC)
        memo = { speed, m_speedCoefA, m_speedCoefB, m_speedCoefC, stepInterval(speed, m_speedCoefA, m_speedCoefB, m_speedCoefC) };
    const int interval = memo.interval;

    Position destination = direction == Kzn::InvalidDirection ? m_lastStepToPosition : m_position.translatedToDirection(direction);
    if (!destination.isValid())
        destination = m_position;

    int groundSpeed = kNoGroundSpeed;
    if (MapAccess* map = getMapAccess()) {
        const int stored = map->getGroundSpeedAt(destination);
        if (stored == 0)
            groundSpeed = kZeroGroundSpeed;
        else if (stored > 0)
            groundSpeed = stored;
    }

    auto duration = static_cast<int>(static_cast<uint32_t>(groundSpeed) * 1000u / static_cast<uint32_t>(interval));
    if (!exact)
        duration = (duration + kStepRounding - 1) / kStepRounding * kStepRounding;
    return std::max(duration, g_gameConfig.getServerBeat());
}

Point Creature::getDrawOffset() const
{
    MapAccess* map = getMapAccess();
    if (m_walking) {
        const int elevation = map && m_walkingTilePosition.isValid() ? map->getDrawElevationAt(m_walkingTilePosition) : 0;
        return m_walkOffset - Point(elevation, elevation);
    }
    const int elevation = map ? map->getDrawElevationAt(m_position) : 0;
    return Point(-elevation, -elevation);
}

void Creature::walk(const Position& oldPos, const Position& newPos)
{
    if (oldPos == newPos)
        return;
    // A step needs two squares with a direction between them; anything else is a faulty caller.
    const Kzn::Direction direction = stepDirection(oldPos, newPos);
    if (direction == Kzn::InvalidDirection || !oldPos.isValid() || !newPos.isValid())
        return;

    m_stepDurationHeld = false;
    m_lastStepDirection = direction;
    m_lastStepFromPosition = oldPos;
    m_lastStepToPosition = newPos;
    m_direction = direction;

    m_walkTimer.restart();
    m_walking = true;
    m_walkedPixels = 0;
    cancelEvent(m_walkFinishAnimEvent);
    m_turnDirectionAfterStep = Kzn::InvalidDirection;
    nextWalkUpdate();
}

void Creature::stopWalk()
{
    if (m_walking)
        terminateWalk();
}

void Creature::nextWalkUpdate()
{
    // The pending update, or the one running now, is re-armed for the next rather than replaced:
    // a step of 32 updates then makes no events. Out of the member meanwhile, as a replaced one
    // was.
    ScheduledEventPtr event = std::move(m_walkUpdateEvent);
    int delay = 0;
    {
        const HeldStepDuration held(*this);
        updateWalk();
        if (m_walking)
            delay = getStepDuration(false, Kzn::InvalidDirection, true) / kSquarePixels;
    }
    if (!m_walking) {
        cancelEvent(event);
        return;
    }
    if (!event || !g_dispatcher.rearmEvent(event, delay)) {
        const CreaturePtr self(this);
        event = g_dispatcher.scheduleEvent([self] { self->nextWalkUpdate(); }, delay);
    }
    m_walkUpdateEvent = std::move(event);
}

void Creature::updateWalk()
{
    const int duration = getStepDuration(false, Kzn::InvalidDirection, true);
    const int64_t elapsed = m_walkTimer.ticksElapsed();
    // A step that takes no time (speed 0) is done at once instead of dividing by its length.
    int pixels = kSquarePixels;
    if (duration > 0) {
        const float progress = static_cast<float>(elapsed) / (static_cast<float>(duration) * 0.03125f);
        pixels = static_cast<int>(std::min(progress, static_cast<float>(kSquarePixels)));
    }
    m_walkedPixels = std::max(m_walkedPixels, pixels);

    updateWalkAnimation(pixels);
    updateWalkOffset(m_walkedPixels);
    updateWalkingTile(m_walkOffset);

    if (m_walking && (duration <= 0 || elapsed >= duration))
        terminateWalk();
}

void Creature::updateWalkOffset(int pixelsWalked)
{
    // Signed like the step itself (x grows eastwards, y southwards); no facing, no offset.
    const Position step = Position(0, 0, 0).translatedToDirection(m_direction);
    m_walkOffset = Point(step.x * (pixelsWalked - kSquarePixels), step.y * (pixelsWalked - kSquarePixels));
}

void Creature::updateWalkAnimation(int pixelsWalked)
{
    if (m_outfit.getCategory() != Kzn::ThingCategoryCreature)
        return;

    ThingType* type = getRawThingType();
    if (type && !type->isAnimateAlways() && m_walkTimer.running()) {
        const int footCycle = std::max(kMinFootCycle, getStepDuration(true, Kzn::InvalidDirection, true) + kFootCycleSlack);
        int phases = type->getAnimationPhases(Kzn::FrameGroupMoving);
        int footDelay = footCycle / std::max(1, phases);
        if (m_outfit.getMount() != 0) {
            const ThingTypePtr& mountType = g_things.getThingType(m_outfit.getMount(), Kzn::ThingCategoryCreature);
            if (mountType && !mountType->isAnimateAlways()) {
                phases = mountType->getAnimationPhases(Kzn::FrameGroupMoving);
                footDelay = footCycle / std::max(1, phases);
            }
        }

        if (phases == 0) {
            m_walkAnimationPhase = 0;
        } else if (m_footTimer.ticksElapsed() >= footDelay) {
            m_walkAnimationPhase = m_walkAnimationPhase + 1 >= phases ? 0 : m_walkAnimationPhase + 1;
            m_footTimer.restart();
        }
    }

    if (pixelsWalked == kSquarePixels && !m_walkFinishAnimEvent)
        scheduleWalkFinishAnimation();
}

void Creature::scheduleWalkFinishAnimation()
{
    const CreaturePtr self(this);
    m_walkFinishAnimEvent = g_dispatcher.scheduleEvent(
        [self] {
            const int footCycle = std::max(kMinFootCycle, self->getStepDuration(true, Kzn::InvalidDirection, true) + kFootCycleSlack);
            if (!self->m_walking || self->m_walkTimer.ticksElapsed() >= footCycle)
                self->m_walkAnimationPhase = 0;
            self->m_walkFinishAnimEvent = nullptr;
        },
        kWalkFinishAnimDelay);
}

void Creature::terminateWalk()
{
    m_stepDurationHeld = false;
    cancelEvent(m_walkUpdateEvent);
    if (m_turnDirectionAfterStep != Kzn::InvalidDirection) {
        m_direction = m_turnDirectionAfterStep;
        m_turnDirectionAfterStep = Kzn::InvalidDirection;
    }
    leaveWalkingTile();
    m_walking = false;
    m_walkedPixels = 0;
    m_walkTimer.restart();
    m_walkTimer.stop();
    m_walkOffset = Point();
}

void Creature::updateWalkingTile(const Point& offset)
{
    MapAccess* map = getMapAccess();
    if (!map)
        return;

    // The 3 x 3 squares around the creature, 32 pixels each; the drawn point is where its
    // picture's bottom-right pixel lands.
    const Point displacement = getAxisDisplacement();
    const Point drawn(offset.x - displacement.x + 63, offset.y - displacement.y + 63);
    constexpr int kSpan = 3 * kSquarePixels;
    if (drawn.x < 0 || drawn.y < 0 || drawn.x >= kSpan || drawn.y >= kSpan)
        return;
    const Position square(m_position.x + drawn.x / kSquarePixels - 1, m_position.y + drawn.y / kSquarePixels - 1, m_position.z);
    if (square == m_walkingTilePosition && m_walkingTile)
        return;

    m_walkingTile = map->moveWalkingCreature(CreaturePtr(this), m_walkingTilePosition, square);
    m_walkingTilePosition = m_walkingTile ? square : Position();
}

void Creature::leaveWalkingTile()
{
    if (MapAccess* map = getMapAccess(); map && m_walkingTilePosition.isValid())
        map->moveWalkingCreature(CreaturePtr(this), m_walkingTilePosition, Position());
    m_walkingTile = nullptr;
    m_walkingTilePosition = Position();
}

void Creature::dash(const Position& oldPos, const Position& newPos)
{
    if (oldPos == newPos)
        return;
    if (m_walkUpdateEvent)
        terminateWalk();

    // The same square on another floor has no angle: its sector falls outside the tables and
    // the dash shows no offset.
    const double degrees = Position::getAngleFromPos(oldPos, newPos) * 180.0 / std::numbers::pi;
    int sector = static_cast<int>((degrees + 11.25) / 22.5);
    if (sector == 16)
        sector = 0;
    m_dashSector = sector;
    m_dashFromPosition = oldPos;
    m_dashToPosition = newPos;
    m_dashDistance = std::abs(newPos.x - oldPos.x) > 1 || std::abs(newPos.y - oldPos.y) > 1 ? 2 : 1;

    m_dashTimer.restart();
    m_dashing = true;
    m_dashedPixels = 0;
    nextDashUpdate();
}

void Creature::nextDashUpdate()
{
    cancelEvent(m_dashUpdateEvent);
    updateDash();
    if (!m_dashing)
        return;
    const CreaturePtr self(this);
    m_dashUpdateEvent = g_dispatcher.scheduleEvent(
        [self] {
            self->m_dashUpdateEvent = nullptr;
            self->nextDashUpdate();
        },
        kDashDuration / (kSquarePixels * m_dashDistance));
}

void Creature::updateDash()
{
    const int total = kSquarePixels * m_dashDistance;
    const int64_t elapsed = m_dashTimer.ticksElapsed();
    const int pixels = static_cast<int>(std::min<int64_t>(elapsed / (kDashDuration / total), total));
    m_dashedPixels = std::max(m_dashedPixels, pixels);
    updateDashOffset(m_dashedPixels);
    updateWalkingTile(m_dashOffset);
    if (m_dashing && elapsed >= kDashDuration)
        terminateDash();
}

void Creature::updateDashOffset(int pixels)
{
    m_dashOffset = Point();
    if (m_dashSector < 0 || m_dashSector >= static_cast<int>(kDashX.size()))
        return;
    const int total = kSquarePixels * m_dashDistance;
    m_dashOffset = Point(dashAxisValue(kDashX[m_dashSector], pixels, total), dashAxisValue(kDashY[m_dashSector], pixels, total));
}

void Creature::terminateDash()
{
    cancelEvent(m_dashUpdateEvent);
    leaveWalkingTile();
    m_dashing = false;
    m_dashedPixels = 0;
    m_dashOffset = Point();
}

void Creature::pathMove(int duration, const std::vector<Point>& offsets)
{
    if (m_walkUpdateEvent)
        terminateWalk();

    const float factor = m_pathMoving ? kPathMoveRepeatFactor : 1.0f;
    m_pathMoveTimer.restart();
    m_pathMoving = true;
    m_pathDuration = duration;
    m_pathMovedPixels = 0;
    m_pathLength = 0;
    m_pathSegmentStartPixels = 0;

    m_pathOffsets.clear();
    m_pathOffsets.reserve(offsets.size());
    for (const Point& offset : offsets)
        m_pathOffsets.emplace_back(
            static_cast<int>(static_cast<float>(offset.x) * factor), static_cast<int>(static_cast<float>(offset.y) * factor));

    m_pathSegment = 0;
    Point previous;
    for (const Point& offset : m_pathOffsets) {
        m_pathLength = static_cast<int>(static_cast<float>(m_pathLength) + pointDistance(previous, offset));
        previous = offset;
    }

    // Nothing to glide along, or no time to do it in: the move is over before it began
    // (its timing would divide by the zero length or read a first offset that is not there).
    if (m_pathOffsets.empty() || m_pathLength <= 0 || duration <= 0) {
        terminatePathMove();
        return;
    }

    m_pathSegmentEnd = segmentTime(duration, m_pathLength, pointDistance(Point(), m_pathOffsets.front()));
    const Point& first = offsets.front();
    if (first == Point()) {
        m_pathAngle = -1;
    } else {
        m_pathAngle = std::atan2(-static_cast<float>(first.y), static_cast<float>(first.x));
        if (m_pathAngle < 0)
            m_pathAngle += kTwoPi;
    }
    nextPathMoveUpdate();
}

void Creature::nextPathMoveUpdate()
{
    cancelEvent(m_pathMoveUpdateEvent);
    updatePathMove();
    if (!m_pathMoving)
        return;
    const CreaturePtr self(this);
    m_pathMoveUpdateEvent = g_dispatcher.scheduleEvent(
        [self] {
            self->m_pathMoveUpdateEvent = nullptr;
            self->nextPathMoveUpdate();
        },
        m_pathDuration / m_pathLength);
}

void Creature::updatePathMove()
{
    const int64_t elapsed = m_pathMoveTimer.ticksElapsed();
    const auto time = static_cast<float>(elapsed);
    if (m_pathLength > 0 && m_pathDuration > 0) {
        const float perPixel = static_cast<float>(m_pathDuration) / static_cast<float>(m_pathLength);
        const auto pixels = static_cast<int>(std::min(time / perPixel, static_cast<float>(m_pathLength)));
        m_pathMovedPixels = std::max(m_pathMovedPixels, pixels);
    } else {
        m_pathMovedPixels = m_pathLength;
    }

    const size_t next = static_cast<size_t>(m_pathSegment) + 1;
    if (time >= m_pathSegmentEnd && next < m_pathOffsets.size()) {
        m_pathSegmentStartPixels = m_pathMovedPixels;
        const float length = pointDistance(m_pathOffsets[m_pathSegment], m_pathOffsets[next]);
        ++m_pathSegment;
        m_pathSegmentEnd += segmentTime(m_pathDuration, m_pathLength, length);
    }

    updatePathMoveOffset(m_pathMovedPixels - m_pathSegmentStartPixels);

    if (m_pathMoving && elapsed >= m_pathDuration)
        terminatePathMove();
}

void Creature::updatePathMoveOffset(int pixels)
{
    const float s = std::sin(m_pathAngle);
    const float c = std::cos(m_pathAngle);
    const auto n = static_cast<float>(pixels);
    if (m_pathSegment == 0 || static_cast<size_t>(m_pathSegment) > m_pathOffsets.size()) {
        m_pathMoveOffset = Point(static_cast<int>(n * c), static_cast<int>(-s * n));
        return;
    }
    const Point& previous = m_pathOffsets[m_pathSegment - 1];
    m_pathMoveOffset
        = Point(static_cast<int>(static_cast<float>(previous.x) - n * c), static_cast<int>(n * s + static_cast<float>(previous.y)));
}

void Creature::terminatePathMove()
{
    cancelEvent(m_pathMoveUpdateEvent);
    leaveWalkingTile();
    m_pathSegment = 0;
    m_pathMoving = false;
    m_pathMovedPixels = 0;
    m_pathSegmentStartPixels = 0;
    m_pathMoveOffset = Point();
}

void Creature::jump(int height, int duration)
{
    // A hop of no height or no time has no curve (its terms divide by the duration); one that
    // runs is not started again, not even in its first millisecond while it is still at 0.
    if (height <= 0 || duration <= 0)
        return;
    if (m_jumpOffset != PointF() || m_jumpEvent)
        return;
    m_jumpTimer.restart();
    m_jumpHeight = static_cast<float>(height);
    m_jumpDuration = static_cast<float>(duration);
    updateJump();
}

void Creature::updateJump()
{
    m_jumpEvent = nullptr;
    const int64_t elapsed = m_jumpTimer.ticksElapsed();
    const float h = m_jumpHeight;
    const float d = m_jumpDuration;
    const double a = -4.0f * h / (d * d);
    const double b = 4.0f * h / d;
    const auto t = static_cast<double>(elapsed);
    const double height = a * t * t + b * t;
    const long rounded = std::lround(height);
    const auto half = static_cast<int64_t>(d * 0.5f);

    if (elapsed >= static_cast<int64_t>(std::ceil(d))) {
        m_jumpOffset = PointF();
        return;
    }
    m_jumpOffset = PointF(static_cast<float>(height), static_cast<float>(height));

    // The next time the rounded height changes by a pixel: the curve solved for it. The root is
    // taken of the discriminant itself: at pixel heights over hundreds of milliseconds it lies
    // below 1, and cut to an integer it would hold the hop on the ground until its top.
    int diff = elapsed < half ? 1 : (elapsed > half ? -1 : 0);
    int64_t nextTime = elapsed;
    for (int i = 1;; ++i) {
        const double root = std::sqrt(std::max(0.0, 4 * a * static_cast<double>(rounded + diff * i) + b * b));
        nextTime = std::llround((root * diff - b) / (2 * a));
        if (nextTime < half)
            diff = 1;
        else if (nextTime > half)
            diff = -1;
        if (!(nextTime == elapsed && i < 3))
            break;
    }

    // The hop always moves on in time and lands when its duration is over, not after.
    const int64_t untilEnd = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(d)) - elapsed);
    const auto delay = static_cast<int>(std::clamp<int64_t>(nextTime - elapsed, 1, untilEnd));
    const CreaturePtr self(this);
    m_jumpEvent = g_dispatcher.scheduleEvent([self] { self->updateJump(); }, delay);
}

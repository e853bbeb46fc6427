/*
 * Plays one animation of a thing type and times its own end. setId fixes the type and works out
 * how long each phase lasts; onAppear then restarts the timer and, unless the lifetime is
 * negative, schedules the removal from the map. Each drawEffect turns the time on that timer into
 * a phase through getPhaseAt. Lifetime and phase both rest on the same cached durations and the
 * same start and end range, so a change to either one moves both.
 */
#include "client/objects/Effect.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"

#include "client/things/FrameGroup.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/LightView.h"
#include "client/objects/MapRemoval.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// This effect's phases and its lifetime are both stretched four times, so it runs sixteen
// times as long as its type says.
constexpr uint16_t kSlowEffectId = 33;
constexpr int kSlowEffectFactor = 4;
// A type without an animator answers this phase duration, which is far too slow for an effect.
constexpr int kTypeDefaultPhaseDuration = 500;
// Stands in only for a type duration of exactly 500, so ten such phases run 750 ms instead of
// 5000.
constexpr int kEffectPhaseDuration = 75;

// The effects drawn at full opacity whatever the effects opacity, as inclusive ranges.
constexpr std::pair<uint16_t, uint16_t> kOpaqueEffects[] = {
    { 1, 4 },
    { 8, 9 },
    { 11, 11 },
    { 13, 15 },
    { 45, 45 },
    { 56, 57 },
    { 71, 74 },
    { 83, 85 },
    { 115, 122 },
    { 124, 124 },
    { 126, 126 },
    { 136, 136 },
    { 139, 141 },
    { 144, 147 },
    { 151, 154 },
    { 157, 157 },
    { 194, 204 },
    { 208, 208 },
    { 831, 832 },
    { 842, 850 },
    { 881, 905 },
    { 907, 923 },
    { 937, 938 },
    { 987, 996 },
    { 1004, 1042 },
    { 1205, 1205 },
    { 1207, 1207 },
    { 1245, 1260 },
    { 1262, 1263 },
    { 1266, 1268 },
    { 1270, 1273 },
};

// Both ends of a range count: 4 is opaque through { 1, 4 }, while 5 lies in no range. Id 0 is in
// none either.
bool isOpaqueEffect(uint16_t id)
{
    return std::any_of(
        std::begin(kOpaqueEffects), std::end(kOpaqueEffects), [id](const auto& range) { return id >= range.first && id <= range.second; });
}

// A pattern index wrapped into [0, count - 1]; a type without patterns has only pattern 0.
int wrapPattern(int pattern, int count)
{
    if (count <= 0)
        return 0;
    // The remainder in C++ takes the sign of the pattern: -1 % 4 is -1, which the next step lifts
    // to 3.
    const int wrapped = pattern % count;
    return wrapped < 0 ? wrapped + count : wrapped;
}

// Raised only in the constructor, as its partner is only in the destructor. Neither is ever reset,
// so a gap that keeps growing means effects are being held somewhere.
uint64_t s_created = 0;
uint64_t s_destroyed = 0;

} // namespace

Effect::Effect() { ++s_created; }

Effect::~Effect() { ++s_destroyed; }

uint64_t Effect::getCreatedCount() { return s_created; }

uint64_t Effect::getDestroyedCount() { return s_destroyed; }

void Effect::setId(uint32_t id)
{
    // The check runs on the full 32-bit id, before the cast, so a large id cannot wrap round to a
    // valid 16-bit one.
    const size_t count = g_things.getThingTypes(Kzn::ThingCategoryEffect).size();
    m_id = id != 0 && id < count ? static_cast<uint16_t>(id) : 0;
    // Worked out again on each id change, since the cached durations belong to the previous type.
    // It reads m_id, so it has to come after the assignment.
    computePhaseDurations();
    m_useEffectsOpacity = !isOpaqueEffect(m_id);
}

const ThingTypePtr& Effect::getThingType() const { return g_things.getThingType(m_id, Kzn::ThingCategoryEffect); }

ThingType* Effect::getRawThingType() const { return getThingType().get(); }

// Fills one duration per phase of the idle group. Without that group the list stays empty and the
// last phase is 0, which still counts as ready.
void Effect::computePhaseDurations()
{
    m_phaseDurations.clear();
    const ThingType* type = getRawThingType();
    const FrameGroupPtr idle = type->getFrameGroup(Kzn::FrameGroupIdle);
    const int phases = idle ? idle->getAnimationPhases() : 0;
    m_lastPhase = static_cast<uint8_t>(std::clamp(phases - 1, 0, 255));
    if (phases > 0) {
        const AnimatorPtr& animator = idle->getAnimator();
        const int factor = m_id == kSlowEffectId ? kSlowEffectFactor : 1;
        m_phaseDurations.reserve(static_cast<size_t>(phases));
        for (int phase = 0; phase < phases; ++phase) {
            int duration = 0;
            // An animator may cover fewer phases than the group has; the phases beyond it take the
            // type's duration.
            if (animator && phase < animator->getAnimationPhases()) {
                duration = animator->getPhaseDuration(phase);
            } else {
                duration = type->getAnimationPhaseDuration();
                if (duration == kTypeDefaultPhaseDuration)
                    duration = kEffectPhaseDuration;
            }
            m_phaseDurations.push_back(duration * factor);
        }
    }
    m_phaseDurationsReady = true;
}

const std::vector<int>& Effect::getPhaseDurations()
{
    if (!m_phaseDurationsReady)
        computePhaseDurations();
    return m_phaseDurations;
}

int Effect::getLastPhase()
{
    getPhaseDurations();
    return m_lastPhase;
}

// Phase 0 cannot be a chosen bound: start 0 with end 5 leaves the whole animation running.
int Effect::firstPhase() const { return m_startPhase != 0 && m_endPhase != 0 ? m_startPhase : 0; }

int Effect::lastPhaseOfRange() const { return m_startPhase != 0 && m_endPhase != 0 ? m_endPhase : m_lastPhase; }

// Reads the cached durations without filling them, so callers run getPhaseDurations first. The end
// is cut to the list; an empty list or a start past the end gives 0.
int64_t Effect::rangeDuration() const
{
    int64_t sum = 0;
    const int last = std::min(lastPhaseOfRange(), static_cast<int>(m_phaseDurations.size()) - 1);
    for (int phase = firstPhase(); phase <= last; ++phase)
        sum += m_phaseDurations[static_cast<size_t>(phase)];
    return sum;
}

int64_t Effect::getLifetime()
{
    getPhaseDurations();
    if (m_loopAnimation && m_customDuration == 0 && m_repeatCount == 0)
        return -1;
    // A custom duration wins over the repeat count and is not stretched for the slow effect.
    if (m_customDuration != 0)
        return m_customDuration;
    // Four phases of 75 ms give 300; a repeat count of 3 makes that 900.
    int64_t lifetime = rangeDuration();
    if (m_id == kSlowEffectId)
        lifetime *= kSlowEffectFactor;
    if (m_repeatCount != 0)
        lifetime *= m_repeatCount;
    return lifetime;
}

int Effect::getPhaseAt(int64_t elapsed)
{
    getPhaseDurations();
    // Only a looping effect wraps its time, and a sum of 0 must not reach the remainder.
    const int64_t sum = rangeDuration();
    if (m_loopAnimation && sum != 0)
        elapsed %= sum;
    const int first = firstPhase();
    const int last = lastPhaseOfRange();
    const int counted = std::min(last, static_cast<int>(m_phaseDurations.size()) - 1);
    int64_t total = 0;
    for (int phase = first; phase <= counted; ++phase) {
        total += m_phaseDurations[static_cast<size_t>(phase)];
        // A phase ends just before its total: with phases of 75 ms, 74 still gives the first and
        // 75 the second. Time past the range holds the last phase.
        if (total > elapsed)
            return phase;
    }
    return last;
}

void Effect::onAppear()
{
    m_animationTimer.restart();
    const int64_t lifetime = getLifetime();
    if (lifetime < 0)
        return;
    // A lifetime of 0 is scheduled too; only a negative one leaves the effect without a removal.
    scheduleMapRemoval(EffectPtr(this), lifetime);
}

void Effect::drawEffect(const Point& dest, float scaleFactor, bool animate, int xPattern, int yPattern, LightView* lightView)
{
    if (m_id == 0)
        return;
    getPhaseDurations();

    const int phase = animate ? getPhaseAt(m_animationTimer.ticksElapsed()) : 0;
    ThingType* type = getRawThingType();
    xPattern = wrapPattern(xPattern, type->getNumPatternX());
    yPattern = wrapPattern(yPattern, type->getNumPatternY());

    if (m_useEffectsOpacity)
        g_painter->setOpacity(g_graphics.getEffectsOpacity());

    // The tint test reads the colour as the 8-bit cube index of its byte channels, the products
    // taken before the divisions; only that index and alpha both 0 spare the second, tinted draw.
    const int colorIndex = 36 * m_color.r8() / 51 + 6 * m_color.g8() / 51 + m_color.b8() / 51;
    // The tinted draw goes over the plain one at this same point. Red 1, green 8 and blue 50 each
    // still divide down to 0, while red 2 gives 72 / 51 = 1 and counts as a tint.
    const Point point = dest + m_pixelDisplacement;
    type->draw(point, scaleFactor, 0, xPattern, yPattern, 0, phase, lightView);
    if (colorIndex != 0 || m_color.a8() != 0) {
        g_painter->setColor(m_color);
        type->draw(point, scaleFactor, 0, xPattern, yPattern, 0, phase, lightView);
        g_painter->setColor(Color());
    }

    // The painter is shared, so the opacity goes back to full for whatever is drawn next.
    g_painter->setOpacity(1.0f);
}

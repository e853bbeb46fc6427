#include "client/objects/ItemEffect.h"

#include "framework/stdext/math_util.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr uint64_t kShakeInterval = 40;
constexpr int kShakeMin = 1;
constexpr int kShakeMax = 4;

} // namespace

void SpecialEffect::apply(Kzn::SpecialEffects type, int64_t value)
{
    if (type == Kzn::SpecialEffectShake) {
        m_offsetFunction = &SpecialEffect::shake;
        // The event holds the effect, so the shake ends cleanly even after the item is gone. A
        // second shake does not move this end: the first event still stops it at its own time.
        SpecialEffectPtr self(this);
        // The low 32 bits are the delay; past what a delay holds they wait as long as one can.
        const auto delay = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(value), INT32_MAX));
        g_dispatcher.scheduleEvent([self] { self->stopShaking(); }, delay);
    } else if (type == Kzn::SpecialEffectStopShake) {
        stopShaking();
    }
    m_type = type;
}

Point SpecialEffect::getOffset()
{
    Point offset;
    if (m_offsetFunction)
        m_offsetFunction(*this, offset);
    return offset;
}

void SpecialEffect::shake(SpecialEffect& effect, Point& out)
{
    const auto now = static_cast<uint64_t>(g_clock.millis());
    if (now - effect.m_lastOffsetChange < kShakeInterval) {
        out = effect.m_offset;
        return;
    }
    effect.m_lastOffsetChange = now;
    effect.m_offset = Point(stdext::random_range(kShakeMin, kShakeMax), stdext::random_range(kShakeMin, kShakeMax));
    out = effect.m_offset;
}

void SpecialEffect::stopShaking()
{
    m_offsetFunction = nullptr;
    m_offset = Point();
    m_lastOffsetChange = 0;
}

#pragma once

#include "framework/util/Color.h"
#include "framework/util/Point.h"
#include "framework/core/Timer.h"

#include "client/objects/Thing.h"

#include <cstdint>
#include <vector>

class Effect;
using EffectPtr = stdext::shared_object_ptr<Effect>;

// A short animation on a square (a spell hit, a puff of smoke) or on a creature (an aura). It
// knows how long its phases last, takes itself off the map when its animation has run, unless it
// loops, and draws the phase that the time since it appeared asks for.
class Effect : public Thing {
public:
    // A height of this value draws the effect at its square's elevation instead.
    static constexpr uint8_t kNoHeight = 255;

    Effect();
    ~Effect() override;

    // An id of 0 or beyond the effect thing types becomes 0, which draws nothing.
    void setId(uint32_t id) override;
    uint32_t getId() const override { return m_id; }
    bool isEffect() const override { return true; }
    const ThingTypePtr& getThingType() const override;
    ThingType* getRawThingType() const override;
    // Restarts the animation and schedules the removal after the lifetime, unless the effect
    // loops without a custom duration or a repeat count.
    void onAppear() override;

    // Draws the phase for the time since the effect appeared (phase 0 without animate); the
    // patterns wrap into the type's pattern counts.
    void drawEffect(const Point& dest, float scaleFactor, bool animate, int xPattern, int yPattern, LightView* lightView);

    void setLoopAnimation(bool loop) { m_loopAnimation = loop; }
    bool isLoopAnimation() const { return m_loopAnimation; }
    // Squares from the creature or square the effect is drawn for.
    void setOffset(int x, int y) { m_offset = Point(x, y); }
    const Point& getOffset() const { return m_offset; }
    // Pixels added to the drawing point.
    void setPixelDisplacement(int x, int y) { m_pixelDisplacement = Point(x, y); }
    const Point& getPixelDisplacement() const { return m_pixelDisplacement; }
    void setColor(const Color& color) { m_color = color; }
    const Color& getColor() const { return m_color; }
    // The height above the square in steps of 6 pixels; kNoHeight for the square's elevation.
    void setAttachment(uint8_t attachment) { m_attachment = attachment; }
    uint8_t getAttachment() const { return m_attachment; }
    // The creature an attached effect follows; 0 for an effect on a square.
    void setAttachedId(uint32_t id) { m_attachedCreatureId = id; }
    uint32_t getAttachedId() const { return m_attachedCreatureId; }
    // Both non-zero: the phases from start to end run; otherwise every phase does.
    void setStartPhase(uint8_t phase) { m_startPhase = phase; }
    uint8_t getStartPhase() const { return m_startPhase; }
    void setEndPhase(uint8_t phase) { m_endPhase = phase; }
    uint8_t getEndPhase() const { return m_endPhase; }
    void setRepeatCount(uint8_t count) { m_repeatCount = count; }
    uint8_t getRepeatCount() const { return m_repeatCount; }
    // A lifetime in ms that replaces the one the phases give; 0 for none.
    void setCustomDuration(uint16_t duration) { m_customDuration = duration; }
    uint16_t getCustomDuration() const { return m_customDuration; }
    bool isUsingEffectsOpacity() const { return m_useEffectsOpacity; }

    // The ms of each phase of the type's idle group, worked out on first use.
    const std::vector<int>& getPhaseDurations();
    int getLastPhase();
    // The ms from appearing to removal; -1 for an effect that stays until the map removes it.
    int64_t getLifetime();
    // The phase shown elapsed ms after the effect appeared.
    int getPhaseAt(int64_t elapsed);
    const Timer& getAnimationTimer() const { return m_animationTimer; }

    // Effects made and destroyed since the program started.
    static uint64_t getCreatedCount();
    static uint64_t getDestroyedCount();

private:
    void computePhaseDurations();
    int firstPhase() const;
    int lastPhaseOfRange() const;
    int64_t rangeDuration() const;

    bool m_phaseDurationsReady = false;
    bool m_loopAnimation = false;
    bool m_useEffectsOpacity = true;
    Timer m_animationTimer;
    std::vector<int> m_phaseDurations;
    uint16_t m_id = 0;
    Color m_color;
    Point m_pixelDisplacement;
    Point m_offset;
    uint8_t m_attachment = kNoHeight;
    uint32_t m_attachedCreatureId = 0;
    uint8_t m_startPhase = 0;
    uint8_t m_endPhase = 0;
    uint8_t m_lastPhase = 0;
    uint8_t m_repeatCount = 0;
    uint16_t m_customDuration = 0;
};

#pragma once

#include "framework/util/Color.h"
#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/core/Timer.h"
#include "framework/graphics/CachedText.h"

#include "client/objects/Thing.h"

#include <cstdint>
#include <string>

class AnimatedText;
using AnimatedTextPtr = stdext::shared_object_ptr<AnimatedText>;

// A short text that rises from a square and fades out (damage, healing, experience). The map
// keeps it in its list and stacks texts that appear on one square; the map view draws it every
// frame; it takes itself off the map when its duration has passed.
class AnimatedText : public Thing {
public:
    enum DamageIndicator { NoIndicator = 0, RedArrowDown = 1, GreenArrowUp = 2 };

    AnimatedText();
    ~AnimatedText() override;

    bool isAnimatedText() const override { return true; }
    // Restarts the rise and schedules the removal after the duration.
    void onAppear() override;

    // Draws the text for the time since it appeared, its top-left square at dest; the text
    // itself only when it lies wholly inside visibleRect, its arrow always. Nothing at all for a
    // duration of 0 or less.
    void drawText(const Point& dest, const Rect& visibleRect);
    // The rectangle drawText fills at the given ms since appearing.
    Rect getTextRect(const Point& dest, int64_t elapsed) const;
    // The painter's alpha for the text at that time: 1 until the last sixth of the life.
    float getAlphaAt(int64_t elapsed) const;

    // An index of the 216-colour cube.
    void setColor(int colorIndex);
    void setColor(const Color& color) { m_color = color; }
    const Color& getColor() const { return m_color; }
    void setText(const std::string& text) { m_cachedText.setText(text); }
    const std::string& getText() const { return m_cachedText.getText(); }
    void setFont(const std::string& fontName);
    void setDuration(int duration) { m_duration = duration; }
    int getDuration() const { return m_duration; }
    // Pixels; the map sets it when texts stack on one square.
    void setOffset(const Point& offset) { m_offset = offset; }
    const Point& getOffset() const { return m_offset; }
    void setScale(float scale) { m_scale = scale; }
    float getScale() const { return m_scale; }
    void setDamageIndicator(int indicator) { m_damageIndicator = indicator; }
    int getDamageIndicator() const { return m_damageIndicator; }
    const Timer& getTimer() const { return m_animationTimer; }
    CachedText& getCachedText() { return m_cachedText; }

private:
    Color m_color;
    Timer m_animationTimer;
    CachedText m_cachedText;
    Point m_offset;
    float m_scale = 1.0f;
    int m_duration = 1000;
    int m_damageIndicator = NoIndicator;
};

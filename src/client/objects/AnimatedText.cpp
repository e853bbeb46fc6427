#include "client/objects/AnimatedText.h"

#include "framework/const.h"
#include "framework/core/Clock.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"

#include "client/things/GameConfig.h"
#include "client/objects/MapRemoval.h"

#include <algorithm>

namespace {

constexpr const char* kFont = "verdana-11px-rounded";
// With this game feature the texts drift to the left as they rise.
constexpr auto kDriftFeature = static_cast<Kzn::GameFeature>(34);
// The text starts this far below the square's top and rises this fast until it is kMaxRise up.
constexpr float kStartDrop = 8.0f;
constexpr float kRisePerSecond = 48.0f;
constexpr float kMaxRise = 48.0f;
// The fade takes the last part of the life after duration / kFadeStart.
constexpr float kFadeStart = 1.2f;

struct IndicatorPicture {
    int indicator;
    const char* texture;
};
constexpr IndicatorPicture kIndicators[] = {
    { AnimatedText::RedArrowDown, "/images/game/damageindicators/red_arrow_down" },
    { AnimatedText::GreenArrowUp, "/images/game/damageindicators/green_arrow_up" },
};

const char* indicatorTexture(int indicator)
{
    for (const IndicatorPicture& picture : kIndicators)
        if (picture.indicator == indicator)
            return picture.texture;
    return nullptr;
}

} // namespace

AnimatedText::AnimatedText()
{
    m_cachedText.setFont(g_fonts.getFont(kFont));
    m_cachedText.setAlign(Fw::AlignLeft);
}

AnimatedText::~AnimatedText() = default;

void AnimatedText::setColor(int colorIndex) { m_color = Color::from8bit(colorIndex); }

void AnimatedText::setFont(const std::string& fontName) { m_cachedText.setFont(g_fonts.getFont(fontName)); }

void AnimatedText::onAppear()
{
    m_animationTimer.restart();
    scheduleMapRemoval(AnimatedTextPtr(this), m_duration);
}

Rect AnimatedText::getTextRect(const Point& dest, int64_t elapsed) const
{
    // Floats throughout: a duration from the server may be as long as it likes, and the squares
    // of the times would not fit in 32 bits.
    const float t = static_cast<float>(elapsed);
    const float d = static_cast<float>(m_duration);
    const Size textSize = m_cachedText.getTextSize();
    int x = dest.x + 24 - textSize.width() / 2;
    if (g_gameConfig.getFeature(kDriftFeature) && m_duration > 0)
        x = static_cast<int>(static_cast<float>(x) - (8.0f * t * t / (d * d) + 4.0f * t / d));
    x += m_offset.x;
    const int rise = static_cast<int>(std::max(-kMaxRise, kStartDrop - t * kRisePerSecond / 1000.0f));
    const int y = dest.y + rise + m_offset.y;
    return Rect(x, y, static_cast<int>(static_cast<float>(textSize.width()) * m_scale),
        static_cast<int>(static_cast<float>(textSize.height()) * m_scale));
}

float AnimatedText::getAlphaAt(int64_t elapsed) const
{
    if (m_duration <= 0)
        return 0.0f;
    const float t = static_cast<float>(elapsed);
    const float d = static_cast<float>(m_duration);
    const float fadeStart = d / kFadeStart;
    if (t <= fadeStart)
        return m_color.a();
    // A frame between the end of the life and the removal sees the text gone, not negative.
    return std::max(0.0f, 1.0f - (t - fadeStart) / (d - fadeStart));
}

void AnimatedText::drawText(const Point& dest, const Rect& visibleRect)
{
    // A text of no duration is removed on the next dispatcher pass; until then it has no life to
    // be drawn at any point of.
    if (m_duration <= 0)
        return;
    const int64_t elapsed = m_animationTimer.ticksElapsed();
    const Rect rect = getTextRect(dest, elapsed);

    if (const char* picture = indicatorTexture(m_damageIndicator)) {
        if (const TexturePtr texture = g_textures.getTexture(picture))
            g_painter->drawTexturedRect(
                Rect(Point(rect.left() - 11, rect.top() + 1), Point(rect.left() - 2, rect.top() + 10)), texture, Rect(0, 0, 16, 16));
    }

    const BitmapFontPtr& font = m_cachedText.getFont();
    if (font)
        font->setScale(m_scale, m_scale);
    const bool inside = rect.left() >= visibleRect.left() && rect.top() >= visibleRect.top() && rect.right() <= visibleRect.right()
        && rect.bottom() <= visibleRect.bottom();
    if (inside) {
        Color color = m_color;
        color.setAlpha(getAlphaAt(elapsed));
        g_painter->setColor(color);
        m_cachedText.draw(rect);
        g_painter->setColor(Color());
    }
    if (font)
        font->setScale(1.0f, 1.0f);
}

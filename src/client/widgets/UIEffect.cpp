/*
 * Plays an effect inside a widget, driven by drawing: setting an id clears the start flag and the
 * end time, and the next foreground draw starts the animation. A duration must therefore be set
 * after the id, or it is lost.
 */
#include "client/widgets/UIEffect.h"

#include "framework/core/Clock.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/Painter.h"

UIEffect::UIEffect() = default;

UIEffect::~UIEffect() = default;

void UIEffect::drawSelf(Fw::DrawPane drawPane)
{
    if (!(drawPane & Fw::ForegroundPane))
        return;

    UIWidget::drawSelf(drawPane);
    if (!m_effect)
        return;

    if (m_endTime != 0 && g_clock.timeSinceEpochMs() >= m_endTime) {
        // Once: the end is spent, so a widget shown again afterwards draws on.
        m_endTime = 0;
        m_active = false;
        setVisible(false);
        return;
    }
    // The loop setting reaches the effect just here, so changing it during play waits for the next
    // start.
    if (!m_active) {
        m_effect->setLoopAnimation(m_loop);
        m_effect->onAppear();
        m_active = true;
    }

    const Rect padding = getPaddingRect();
    const Point center((padding.left() + padding.right()) / 2, (padding.top() + padding.bottom()) / 2);
    g_painter->setColor(getImageColor());
    m_effect->drawEffect(center + m_effectOffset, m_effectScale, true, 0, 0, nullptr);
}

void UIEffect::onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for (const KSMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "effect-id")
            setEffectId(node->value<int>());
        else if (tag == "effect-offset")
            setEffectOffset(node->value<Point>());
        else if (tag == "effect-loop")
            setLoop(node->value<bool>());
    }
}

void UIEffect::setEffectId(int id)
{
    // Ids are cut to 16 bits: 65537 becomes 1.
    m_effectId = static_cast<uint16_t>(id);
    if (!m_effect)
        m_effect = EffectPtr(new Effect);
    m_effect->setId(m_effectId);
    m_endTime = 0;
    m_active = false;
}

void UIEffect::setDuration(uint16_t duration)
{
    m_duration = duration;
    // Time runs from this call, not from the first draw: 1500 set at 10000 ends at 11500. A
    // duration of 0 hides the widget at its next foreground draw.
    m_endTime = g_clock.timeSinceEpochMs() + duration;
}

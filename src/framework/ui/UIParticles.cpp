#include "framework/ui/UIParticles.h"

#include "framework/ksml/KSMLKeyTable.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/ParticleManager.h"

#include <GL/glew.h>

#include <algorithm>

UIParticles::~UIParticles() { m_effects.clear(); }

void UIParticles::addEffect(const std::string& name)
{
    // A widget restyled on every hover applies its "effect" entries again each time; effects
    // whose systems have all finished draw nothing, so they make room before the new one.
    dropFinishedEffects();
    if (ParticleEffectPtr effect = g_particles.createEffect(name))
        m_effects.push_back(effect);
}

void UIParticles::dropFinishedEffects()
{
    std::erase_if(m_effects, [](const ParticleEffectPtr& effect) { return effect->hasFinished(); });
}

void UIParticles::onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    static const KSMLKeyTable<UIParticles> kKeys = {
        { "effect", [](UIParticles& w, const KSMLNodePtr& e) { w.addEffect(e->value<std::string>()); } },
        // Exactly two numbers and nothing after them, not even a blank; a bad value leaves the
        // position as it was and stops the walk.
        { "reference-pos", [](UIParticles& w, const KSMLNodePtr& e) { w.setReferencePos(e->value<PointF>()); } },
    };
    kKeys.apply(*this, styleNode);
}

PointF UIParticles::getReferencePoint() const
{
    const Rect& r = getRect();
    if (m_referencePos.x >= 0.0f || m_referencePos.y >= 0.0f) {
        // A negative coordinate beside a non-negative one is used as it is.
        return PointF(static_cast<float>(r.left()) + static_cast<float>(r.right() - r.left() + 1) * m_referencePos.x,
            static_cast<float>(r.top()) + static_cast<float>(r.bottom() - r.top() + 1) * m_referencePos.y);
    }
    return PointF(static_cast<float>((r.left() + r.right()) / 2), static_cast<float>((r.top() + r.bottom()) / 2));
}

void UIParticles::drawSelf(Fw::DrawPane drawPane)
{
    const Rect& rect = getRect();
    if ((drawPane & Fw::ForegroundPane) && drawPane != Fw::BothPanes) {
        // Without blending the fill replaces the pixels: the foreground layer gets a hole. Held
        // draws go out first so that neither they nor the fill cross the switch.
        g_painter->flush();
        glDisable(GL_BLEND);
        g_painter->setColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
        g_painter->drawFilledRect(rect);
        g_painter->flush();
        glEnable(GL_BLEND);
    }
    if (!(drawPane & Fw::BackgroundPane))
        return;

    if (getBackgroundColor().a() > 0.003f)
        drawBackground(rect);
    drawImage(rect);
    drawIcon(rect);
    drawText(rect);
    drawBorder(rect);

    g_painter->saveAndResetState();
    g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    g_painter->setClipRect(Rect(Point(rect.left() + getPaddingLeft(), rect.top() + getPaddingTop()),
        Point(rect.right() - getPaddingRight(), rect.bottom() - getPaddingBottom())));
    const PointF origin = getReferencePoint();
    g_painter->translate(origin.x, origin.y);
    for (const ParticleEffectPtr& effect : m_effects)
        effect->draw();
    g_painter->restoreSavedState();
}

#pragma once

#include "framework/util/Point.h"
#include "framework/graphics/ParticleEffect.h"
#include "framework/ui/UIWidget.h"

#include <string>
#include <vector>

class UIParticles;
using UIParticlesPtr = stdext::shared_object_ptr<UIParticles>;

// Shows live particle effects around a reference point of its rectangle. The particle manager
// advances the effects; the widget only draws them. In the two-pane scheme the particles go to
// the background layer and the widget cuts a transparent hole into the foreground layer through
// which they show.
class UIParticles : public UIWidget {
public:
    UIParticles() = default;
    ~UIParticles() override;

    void drawSelf(Fw::DrawPane drawPane) override;
    void onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode) override;

    // Nothing is added when the manager cannot make the effect; it has logged why.
    void addEffect(const std::string& name);

    const std::vector<ParticleEffectPtr>& getEffects() const { return m_effects; }
    // Fractions of the width and height; both negative means the centre.
    const PointF& getReferencePos() const { return m_referencePos; }
    void setReferencePos(const PointF& referencePos) { m_referencePos = referencePos; }
    // Where the effects' origin lies on the screen.
    PointF getReferencePoint() const;

private:
    void dropFinishedEffects();

    std::vector<ParticleEffectPtr> m_effects;
    PointF m_referencePos { -1.0f, -1.0f };
};

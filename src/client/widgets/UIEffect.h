#pragma once

#include "framework/util/Point.h"
#include "framework/ui/UIWidget.h"

#include "client/objects/Effect.h"

#include <cstdint>
#include <string>

class UIEffect;
using UIEffectPtr = stdext::shared_object_ptr<UIEffect>;

// An effect's animation in the UI, centred in the padding rectangle. The animation starts on the
// first draw after the effect is set; with a duration the widget hides itself once the wall clock
// reaches its end.
class UIEffect : public UIWidget {
public:
    UIEffect();
    ~UIEffect() override;

    void drawSelf(Fw::DrawPane drawPane) override;
    void onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode) override;

    void setEffectId(int id);
    int getEffectId() const { return m_effectId; }
    const EffectPtr& getEffect() const { return m_effect; }
    void setEffectOffset(const Point& offset) { m_effectOffset = offset; }
    const Point& getEffectOffset() const { return m_effectOffset; }
    void setEffectScale(float scale) { m_effectScale = scale; }
    float getEffectScale() const { return m_effectScale; }
    void setLoop(bool loop) { m_loop = loop; }
    bool isLoop() const { return m_loop; }
    void setDuration(uint16_t duration);
    uint16_t getDuration() const { return m_duration; }
    int64_t getEndTime() const { return m_endTime; }
    // The animation has started; "isActive" of the scripts, beside the widget state's own.
    bool isEffectActive() const { return m_active; }

private:
    EffectPtr m_effect;
    Point m_effectOffset;
    uint16_t m_effectId = 0;
    float m_effectScale = 1.0f;
    bool m_active = false;
    bool m_loop = true;
    uint16_t m_duration = 0;
    int64_t m_endTime = 0;
};

#pragma once

#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/ui/UIWidget.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class UIProgressRect;
using UIProgressRectPtr = stdext::shared_object_ptr<UIProgressRect>;

// A clock-like wipe over the padding rectangle with a countdown text: the covered part shrinks
// clockwise from twelve o'clock as the timer runs. The timer reads the program clock; the
// widget text holds the remaining time.
class UIProgressRect : public UIWidget {
public:
    using Triangle = std::array<Point, 3>;

    UIProgressRect();
    ~UIProgressRect() override;

    void drawSelf(Fw::DrawPane drawPane) override;
    void onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode) override;

    // The triangles that cover a rectangle at a percentage: all of it at 0, none from 100 on.
    static std::vector<Triangle> wipeTriangles(const Rect& rect, float percent);
    // The wipe's triangles filled in the painter's colour.
    static void drawWipe(const Rect& rect, float percent);

    void setPercent(float percent);
    float getPercentLeft() const { return m_startPercent; }
    void setDrawPercent(float percent);
    float getPercent() const { return m_percent; }
    void setTimeout(uint32_t timeout) { m_timeout = timeout; }
    uint32_t getTimeout() const { return m_timeout; }
    void startTimer();
    void stopTimer();
    void hideText() { m_showText = false; }
    bool isStopped() const { return m_stopped; }
    float getElapsed() const { return m_elapsed; }

    // The remaining time as the widget shows it: whole minutes rounded up past a minute, two
    // decimals of seconds under ten, one otherwise.
    static std::string remainingText(double remainingMs);

private:
    float m_percent = 100.0f;
    float m_startPercent = 0.0f;
    int64_t m_startTime = 0;
    bool m_stopped = false;
    float m_elapsed = 0.0f;
    uint32_t m_timeout = 0;
    bool m_showText = true;
};

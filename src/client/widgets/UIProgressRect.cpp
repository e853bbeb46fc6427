/*
 * Turns clock time into a percentage and the percentage into a fan of triangles around the centre.
 * The countdown advances inside drawSelf, on the foreground pane, so the percentage, text and
 * stopped state are as fresh as the last draw. A run needs a timeout and startTimer; when it
 * expires the timeout is cleared, so the next run needs both again.
 */
#include "client/widgets/UIProgressRect.h"

#include "framework/stdext/format.h"
#include "framework/core/Clock.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/Painter.h"

#include <algorithm>
#include <cmath>

namespace {

// A percentage that is no number counts as none.
float clampedPercent(float percent) { return std::isnan(percent) ? 0.0f : std::clamp(percent, 0.0f, 100.0f); }

// The share of one of the wipe's sections that is already open, in whole percent. A section is
// drawn only below 100, so only a percentage far below 0 (or none at all) could leave int's
// range here: it opens nothing.
int64_t openedPast(double percent, double sectionStart)
{
    // Whole percents make the hand move in steps: 20 percent in the section starting at 12.5 opens
    // 7 of its 25.
    const double opened = std::trunc(percent - sectionStart);
    return opened > 0.0 ? static_cast<int64_t>(opened) : 0;
}

int truncated(double value) { return static_cast<int>(std::trunc(value)); }

} // namespace

// The timer is not stopped at first, so a timeout set without startTimer counts from construction.
UIProgressRect::UIProgressRect()
    : m_startTime(g_clock.millis())
{
}

UIProgressRect::~UIProgressRect() = default;

std::vector<UIProgressRect::Triangle> UIProgressRect::wipeTriangles(const Rect& rect, float percent)
{
    const int l = rect.left();
    const int t = rect.top();
    const int r = rect.right();
    const int b = rect.bottom();
    const double p = percent;
    const Point z((l + r) / 2, (t + b) / 2);
    const int hc = l + (r - l) / 2;

    // One section per octant pair, each covering what the hand has not yet passed in it; a
    // section the hand has left entirely draws nothing.
    std::vector<Triangle> triangles;
    // The sections end at the corners: 12.5, 37.5, 62.5 and 87.5 percent. At 25 the first is gone,
    // the second has opened 12 of 25, so with b - t = 50 its edge starts at t + 24, and the other
    // three are drawn whole.
    if (p < 12.5)
        triangles.push_back({ z, Point(r + 1, t), Point((l + r) / 2 + truncated(openedPast(p, 0) * (r - hc) / 12.5), t) });
    if (p < 37.5)
        triangles.push_back({ z, Point(r + 1, b + 1), Point(r + 1, t + truncated(openedPast(p, 12.5) * (b - t) / 25.0)) });
    if (p < 62.5)
        triangles.push_back({ z, Point(l, b + 1), Point(r - truncated(openedPast(p, 37.5) * (r - l) / 25.0) + 1, b + 1) });
    if (p < 87.5)
        triangles.push_back({ z, Point(l, t), Point(l, b - truncated(openedPast(p, 62.5) * (b - t) / 25.0) + 1) });
    if (p < 100.0)
        triangles.push_back({ z, Point((l + r) / 2, t), Point(l + truncated((r - l) / 2 * openedPast(p, 87.5) / 12.5), t) });
    return triangles;
}

void UIProgressRect::drawWipe(const Rect& rect, float percent)
{
    for (const Triangle& triangle : wipeTriangles(rect, percent))
        g_painter->drawFilledTriangle(triangle[0], triangle[1], triangle[2]);
}

std::string UIProgressRect::remainingText(double remainingMs)
{
    const double seconds = remainingMs / 1000.0;
    // 61 seconds read 2min, while exactly 60 still read 60.0s.
    if (seconds > 60.0)
        return stdext::format("%dmin", static_cast<int>(std::floor(seconds / 60.0)) + 1);
    if (seconds < 10.0)
        return stdext::format("%.2fs", seconds);
    return stdext::format("%.1fs", seconds);
}

void UIProgressRect::drawSelf(Fw::DrawPane drawPane)
{
    if (!(drawPane & Fw::ForegroundPane))
        return;

    g_painter->setColor(getBackgroundColor());
    // The start percentage counts as time already spent: with a timeout of 10000 and 25 percent,
    // 2500 ms after the start gives 5000 elapsed and a wipe at 50.
    m_elapsed = static_cast<float>(g_clock.millis() - m_startTime) + static_cast<float>(m_timeout) * m_startPercent / 100.0f;
    if (m_timeout != 0 && !m_stopped) {
        const float remaining = static_cast<float>(m_timeout) - m_elapsed;
        if (remaining <= 0.0f) {
            // With the timeout at zero, later draws skip this branch, and 100 percent leaves no
            // triangle to draw.
            m_timeout = 0;
            m_elapsed = 0.0f;
            m_startPercent = 0.0f;
            m_stopped = true;
            setText(std::string(), false, true);
            m_percent = 100.0f;
        } else {
            m_percent = 100.0f - remaining * 100.0f / static_cast<float>(m_timeout);
            if (m_showText)
                setText(remainingText(remaining), false, true);
        }
    }
    drawWipe(getPaddingRect(), m_percent);

    // The wipe used the background colour; white is set again before the image, which goes over
    // the wipe.
    g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    drawImage(getRect());
    drawBorder(getRect());
    drawIcon(getRect());
    drawText(getRect());
}

void UIProgressRect::onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for (const KSMLNodePtr& node : styleNode->children()) {
        if (node->tag() == "percent")
            setPercent(node->value<float>());
    }
}

// Sets the head start of the countdown, not the wipe shown now.
void UIProgressRect::setPercent(float percent) { m_startPercent = clampedPercent(percent); }

// Lasts only until the next foreground draw while a timer runs, since that works the percentage
// out anew.
void UIProgressRect::setDrawPercent(float percent) { m_percent = clampedPercent(percent); }

void UIProgressRect::startTimer()
{
    m_startTime = g_clock.millis();
    m_stopped = false;
}

void UIProgressRect::stopTimer()
{
    // Zero covers the whole rectangle, unlike a timer that runs out, which uncovers it.
    m_percent = 0.0f;
    m_stopped = true;
}

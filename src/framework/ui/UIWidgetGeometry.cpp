/*
 * Keeps a widget's rectangle, margins and padding, informs layouts and scripts of changes, and
 * paints the widget tree. Moves and resizes end in setRect, which stores the rectangle, updates
 * the layouts at once and leaves the notification to a queued event. Size, margin and padding
 * changes also record an original value unless m_scaling is set, and draw brings dirty scaling up
 * to date before painting. Drawing descends from a widget to its children and puts the painter's
 * clip, transform and opacity back on the way out.
 */
#include "framework/core/EventDispatcher.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/graphics/Painter.h"
#include "framework/ui/UILayout.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"

#include <cmath>

namespace {

// Below this a child is taken for invisible and not visited at all.
constexpr float kMinimumDrawnOpacity = 0.003f;
// Pi divided by 180, kept as a double so that draw narrows to float after the multiplication.
constexpr double kRadiansPerDegree = 0.017453293005625408;

} // namespace

// Moves the edges outward for sign 1 and inward for -1: a left edge at 10 with a left side of 3
// becomes 7 or 13. Sides larger than the rectangle turn its corners round, and inside() then finds
// no point in it.
Rect UIWidget::grown(const Rect& rect, const Sides& sides, int sign)
{
    return Rect(Point(rect.left() - sign * sides.left, rect.top() - sign * sides.top),
        Point(rect.right() + sign * sides.right, rect.bottom() + sign * sides.bottom));
}

// Both bounds included; a rectangle of negative size holds no point, whichever way its corners
// lie.
bool UIWidget::inside(const Rect& rect, const Point& point)
{
    return point.x >= rect.left() && point.x <= rect.right() && point.y >= rect.top() && point.y <= rect.bottom();
}

// Returns whether the rectangle changed. An equal one has no effect, so a layout that puts a
// widget where it already is sets off no further update.
bool UIWidget::setRect(const Rect& rect)
{
    if (rect == m_rect)
        return false;
    const Rect oldRect = m_rect;
    m_rect = rect;
    updateLayout();

    if (!m_geometryEventPending)
        scheduleGeometryEvent(oldRect);
    // A resting mouse can come to lie over the widget without moving, so the hover state is
    // rechecked here; the pending test keeps a run of moves from asking repeatedly.
    if (inside(rect, g_window.getMousePosition()) && !g_ui.isHoverUpdatePending())
        g_ui.requestHoverUpdate();
    return true;
}

// Apart from setRect, whose every call in a layout pass after the first finds the event pending:
// the event's making would cost each of them the registers it needs.
void UIWidget::scheduleGeometryEvent(const Rect& oldRect)
{
    // Every move of a pass coalesces into one notification from where the widget was to where
    // it ended, and none when it came back.
    const UIWidgetPtr keep = self();
    // The captured pointer keeps the widget alive until the event has run.
    g_dispatcher.addEvent([keep, oldRect] {
        // Cleared before the handler is called, so that a move made inside onGeometryChange can
        // queue an event of its own.
        keep->m_geometryEventPending = false;
        if (keep->m_rect != oldRect)
            keep->onGeometryChange(oldRect, keep->m_rect);
    });
    m_geometryEventPending = true;
}

// The far corner is inclusive: a widget 50 wide moved to x 100 ends at 149.
void UIWidget::move(int x, int y) { setRect(Rect(Point(x, y), Point(x + m_rect.width() - 1, y + m_rect.height() - 1))); }

// While m_scaling is set the original size stays untouched, so a scaled size does not become the
// base for the next scaling. With markDirty false, scaling is marked dirty just when the original
// size changes.
void UIWidget::resize(int width, int height, bool markDirty)
{
    if (!m_scaling && (m_origRect.width() != width || m_origRect.height() != height)) {
        m_origRect = Rect(m_origRect.topLeft(), Size(width, height));
        markScalingDirty();
    }
    setRect(Rect(m_rect.topLeft(), Size(width, height)));
    if (markDirty)
        markScalingDirty();
}

void UIWidget::setWidth(int width)
{
    if (width == m_rect.width())
        return;
    // The script runs before the resize and still finds the old rectangle. The height is read
    // after it, so a height the handler sets is kept.
    callScriptField("onWidthChange", m_rect.width(), width);
    resize(width, m_rect.height(), false);
}

void UIWidget::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    // A mere move leaves the line breaks as they are, so wrapped text is redone just for a new
    // size.
    if (m_textWrap && oldRect.size() != newRect.size())
        updateText();
    // Walks a copy, so the loop stays valid if moving a child changes m_children. Anchored
    // children are left to their anchors.
    for (const UIWidgetPtr& child : UIWidgetList(m_children)) {
        if (!child->isAnchored() && !child->isHidden())
            child->bindRectToParent();
    }
    callScriptField("onGeometryChange", oldRect, newRect);
}

void UIWidget::onLayoutUpdate() { callScriptField("onLayoutUpdate"); }

void UIWidget::bindRectToParent()
{
    if (m_destroyed)
        return;
    // Works on a copy because setRect compares against m_rect; binding m_rect itself would look
    // like no change.
    Rect rect = m_rect;
    if (m_parent)
        rect.bind(m_parent->getPaddingRect());
    setRect(rect);
}

// Joins the margin rectangles of the visible children, then extends the result right and down to
// at least the padding rectangle's size. Children spanning 20 to 59 under a padding width of 100
// give 20 to 119.
Rect UIWidget::getChildrenRect() const
{
    Rect rect;
    for (const UIWidgetPtr& child : m_children) {
        if (!child->m_visible || !child->m_rect.isValid())
            continue;
        const Rect area = child->getMarginRect();
        // An invalid rect means no child has been taken yet, so the first area is copied, not
        // merged with a default rectangle.
        if (!rect.isValid())
            rect = area;
        else
            rect = Rect(Point(std::min(rect.left(), area.left()), std::min(rect.top(), area.top())),
                Point(std::max(rect.right(), area.right()), std::max(rect.bottom(), area.bottom())));
    }
    const Rect padding = getPaddingRect();
    if (!rect.isValid())
        return padding;
    if (rect.width() < padding.width())
        rect.setRight(rect.left() + padding.width() - 1);
    if (rect.height() < padding.height())
        rect.setBottom(rect.top() + padding.height() - 1);
    return rect;
}

Rect UIWidget::getMarginRect() const { return grown(m_rect, m_margin, 1); }

Rect UIWidget::getPaddingRect() const { return grown(m_rect, m_padding, -1); }

bool UIWidget::containsPoint(const Point& point) const { return inside(m_rect, point); }

bool UIWidget::containsMarginPoint(const Point& point) const { return inside(getMarginRect(), point); }

bool UIWidget::containsPaddingPoint(const Point& point) const { return inside(getPaddingRect(), point); }

void UIWidget::setMarginSide(int Sides::*side, int value)
{
    m_margin.*side = value;
    if (!m_scaling)
        m_origMargin.*side = value;
    // A margin affects where the parent places this widget, hence the parent's layout; padding
    // affects the widget's own contents, so setPaddingSide updates its own.
    if (!m_destroyed)
        updateParentLayout();
    markScalingDirty();
}

void UIWidget::setPaddingSide(int Sides::*side, int value)
{
    m_padding.*side = value;
    if (!m_scaling)
        m_origPadding.*side = value;
    if (!m_destroyed)
        updateLayout();
    markScalingDirty();
}

void UIWidget::setMargin(int margin)
{
    for (int Sides::*side : { &Sides::top, &Sides::right, &Sides::bottom, &Sides::left })
        setMarginSide(side, margin);
}

void UIWidget::setMarginHorizontal(int margin)
{
    setMarginSide(&Sides::right, margin);
    setMarginSide(&Sides::left, margin);
}

void UIWidget::setMarginVertical(int margin)
{
    setMarginSide(&Sides::top, margin);
    setMarginSide(&Sides::bottom, margin);
}

void UIWidget::setMarginTop(int margin) { setMarginSide(&Sides::top, margin); }
void UIWidget::setMarginRight(int margin) { setMarginSide(&Sides::right, margin); }
void UIWidget::setMarginBottom(int margin) { setMarginSide(&Sides::bottom, margin); }
void UIWidget::setMarginLeft(int margin) { setMarginSide(&Sides::left, margin); }

void UIWidget::setPadding(int padding)
{
    for (int Sides::*side : { &Sides::top, &Sides::right, &Sides::bottom, &Sides::left })
        setPaddingSide(side, padding);
}

void UIWidget::setPaddingHorizontal(int padding)
{
    setPaddingSide(&Sides::right, padding);
    setPaddingSide(&Sides::left, padding);
}

void UIWidget::setPaddingVertical(int padding)
{
    setPaddingSide(&Sides::top, padding);
    setPaddingSide(&Sides::bottom, padding);
}

void UIWidget::setPaddingTop(int padding) { setPaddingSide(&Sides::top, padding); }
void UIWidget::setPaddingRight(int padding) { setPaddingSide(&Sides::right, padding); }
void UIWidget::setPaddingBottom(int padding) { setPaddingSide(&Sides::bottom, padding); }
void UIWidget::setPaddingLeft(int padding) { setPaddingSide(&Sides::left, padding); }

void UIWidget::updateLayout()
{
    if (m_destroyed)
        return;
    if (m_layout)
        m_layout->update();
    // The widget's own layout is updated directly, the parent's through updateLater, so that
    // changes to several siblings need not run it at once.
    if (m_parent && m_parent->m_layout)
        m_parent->m_layout->updateLater();
}

// Going through the parent's updateLayout also reaches the grandparent's layout. A widget without
// a parent updates itself instead.
void UIWidget::updateParentLayout()
{
    if (m_destroyed)
        return;
    if (m_parent)
        m_parent->updateLayout();
    else
        updateLayout();
}

void UIWidget::setFixedSize(bool fixed)
{
    m_fixedSize = fixed;
    if (!m_destroyed)
        updateParentLayout();
}

void UIWidget::setVirtualOffset(const Point& offset)
{
    m_virtualOffset = offset;
    // The widget's rectangle does not change, so the parent's layout is not told.
    if (m_layout)
        m_layout->update();
}

void UIWidget::setOpacity(float opacity) { m_opacity = std::clamp(opacity, 0.0f, 1.0f); }

void UIWidget::draw(const Rect& visibleRect, Fw::DrawPane drawPane)
{
    // Comes first because scaling can change the geometry that the drawing below reads.
    if (m_scaleDirty)
        updateScaling();

    Rect oldClipRect;
    if (m_clipping) {
        oldClipRect = g_painter->getClipRect();
        g_painter->setClipRect(visibleRect);
    }

    // A rotation that is not a number still takes the transform path, as any non-zero one does.
    const bool transformed = m_rotation != 0.0f || m_offset != Point();
    // Pushed before drawSelf and popped after the children, so they turn with the widget about its
    // centre. A rotation of 90 becomes about 1.5708 radians.
    if (transformed) {
        g_painter->pushTransformMatrix();
        const Point center = m_rect.center();
        g_painter->rotateAround(static_cast<float>(center.x), static_cast<float>(center.y),
            static_cast<float>(static_cast<double>(m_rotation) * kRadiansPerDegree));
        g_painter->translate(static_cast<float>(m_offset.x), static_cast<float>(m_offset.y));
    }

    drawSelf(drawPane);

    if (!m_children.empty()) {
        // The widget's own parts may paint over its padding; its children are clipped to the area
        // within it.
        if (m_clipping)
            g_painter->setClipRect(visibleRect.intersection(getPaddingRect()));
        drawChildren(visibleRect, drawPane);
    }

    if (transformed)
        g_painter->popTransformMatrix();
    if (m_clipping)
        g_painter->setClipRect(oldClipRect);

    // Drawn once the transform and clip are undone, so the boxes show the unrotated layout:
    // padding yellow, margin red, the widget itself green.
    if (g_ui.isDrawingDebugBoxes() && (drawPane & Fw::ForegroundPane)) {
        g_painter->setColor(Color(1.0f, 1.0f, 0.0f, 1.0f));
        g_painter->drawBoundingRect(getPaddingRect(), 1);
        g_painter->setColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
        g_painter->drawBoundingRect(getMarginRect(), 1);
        g_painter->setColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
        g_painter->drawBoundingRect(m_rect, 1);
    }
}

// Paints from back to front, so the border ends up over the icon and text. In a pass without the
// foreground pane nothing is painted here, yet draw still visits the children.
void UIWidget::drawSelf(Fw::DrawPane drawPane)
{
    if (!(drawPane & Fw::ForegroundPane))
        return;
    // An almost clear background is not worth a fill.
    if (m_backgroundColor.a() > 0.003f)
        drawBackground(m_rect);
    drawImage(m_rect);
    drawIcon(m_rect);
    drawText(m_rect);
    drawBorder(m_rect);
}

void UIWidget::drawChildren(const Rect& visibleRect, Fw::DrawPane drawPane)
{
    for (const UIWidgetPtr& child : UIWidgetList(m_children)) {
        if (!child->m_visible || !child->m_rect.isValid() || child->m_opacity < kMinimumDrawnOpacity)
            continue;
        // A child with no visible part is skipped together with its subtree, unless m_drawOutside
        // lets it keep its full rectangle.
        const Rect childVisibleRect = m_drawOutside ? child->m_rect : visibleRect.intersection(child->m_rect);
        if (!childVisibleRect.isValid())
            continue;
        // Nested opacities do not multiply: the smallest along the chain applies.
        const float oldOpacity = g_painter->getOpacity();
        // With the painter at 0.5, a child of 0.8 is drawn at 0.5 and one of 0.3 at 0.3. Restoring
        // the old value afterwards keeps one child's opacity from reaching its next sibling.
        if (oldOpacity > child->m_opacity)
            g_painter->setOpacity(child->m_opacity);
        child->draw(childVisibleRect, drawPane);
        g_painter->setOpacity(oldOpacity);
    }
}

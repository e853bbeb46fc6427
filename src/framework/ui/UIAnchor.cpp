/*
 * Turns an anchor into a coordinate in two steps: getHookedWidget finds the widget it hangs on,
 * then getHookedPoint reads the position of the hooked edge. Both need the same parent, because a
 * hook to the parent is recognised by comparing the two pointers.
 */
#include "framework/ui/UIAnchor.h"

#include "framework/ui/UIWidget.h"

UIAnchor::UIAnchor(Fw::AnchorEdge anchoredEdge, std::string hookedWidgetId, Fw::AnchorEdge hookedEdge)
    : m_anchoredEdge(anchoredEdge)
    , m_hookedEdge(hookedEdge)
    , m_hookedWidgetId(std::move(hookedWidgetId))
{
}

UIAnchor::~UIAnchor() = default;

UIWidgetPtr UIAnchor::getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget) const
{
    if (!parentWidget)
        return nullptr;
    // The reserved words are tested before ids, so a child whose id is "next" cannot be hooked by
    // that id.
    if (m_hookedWidgetId == "parent")
        return parentWidget;
    if (m_hookedWidgetId == "next")
        return parentWidget->getChildAfter(widget);
    if (m_hookedWidgetId == "prev")
        return parentWidget->getChildBefore(widget);
    return parentWidget->getChildById(m_hookedWidgetId);
}

int UIAnchor::getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget) const
{
    const bool hookedToParent = hookedWidget == parentWidget;
    const Rect rect = hookedToParent ? hookedWidget->getPaddingRect() : hookedWidget->getRect();
    // Only the parent's edges are shifted by the virtual offset; a sibling's rectangle is used as
    // it stands.
    const Point offset = hookedToParent ? parentWidget->getVirtualOffset() : Point();
    switch (m_hookedEdge) {
    case Fw::AnchorTop:
        return rect.top() - offset.y;
    case Fw::AnchorBottom:
        return rect.bottom() - offset.y;
    case Fw::AnchorLeft:
        return rect.left() - offset.x;
    case Fw::AnchorRight:
        return rect.right() - offset.x;
    case Fw::AnchorVerticalCenter:
        // The half is rounded down: top 10 and bottom 19 give 10 + 4 = 14.
        return rect.top() + (rect.bottom() - rect.top()) / 2 - offset.y;
    case Fw::AnchorHorizontalCenter:
        return rect.left() + (rect.right() - rect.left()) / 2 - offset.x;
    case Fw::AnchorNone:
        break;
    }
    return 0;
}

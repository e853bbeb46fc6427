#include "framework/ui/UIWidget.h"

namespace {

// Only the explicit flags count: a collection started on a disabled or hidden widget still
// enters its children.
bool enters(const UIWidget& child, const Point& mousePos)
{
    return child.isExplicitlyEnabled() && child.isExplicitlyVisible() && child.containsPoint(mousePos);
}

} // namespace

bool UIWidget::propagateOnMouseEvent(const Point& mousePos, UIWidgetList& widgetList)
{
    bool consumed = false;
    if (containsPaddingPoint(mousePos)) {
        for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
            const UIWidgetPtr& child = *it;
            // A phantom child is listed but lets the event fall through to the siblings below.
            if (enters(*child, mousePos) && child->propagateOnMouseEvent(mousePos, widgetList)) {
                consumed = true;
                break;
            }
        }
    }
    widgetList.push_back(self());
    return !m_phantom || consumed;
}

bool UIWidget::propagateOnMouseMove(const Point& mousePos, const Point& mouseMoved, UIWidgetList& widgetList)
{
    if (m_lootable || !containsPaddingPoint(mousePos))
        return true;
    for (const UIWidgetPtr& child : m_children) {
        if (enters(*child, mousePos))
            child->propagateOnMouseMove(mousePos, mouseMoved, widgetList);
    }
    widgetList.push_back(self());
    return true;
}

bool UIWidget::propagateOnMouseButtonDown(const std::string& buttonName)
{
    UIWidgetList focused;
    for (const UIWidgetPtr& child : m_children) {
        if (child->isExplicitlyEnabled() && child->isExplicitlyVisible() && child->isFocused())
            focused.push_back(child);
    }
    for (const UIWidgetPtr& child : focused) {
        if (child->propagateOnMouseButtonDown(buttonName))
            return true;
    }
    return onMouseButtonDown(buttonName);
}

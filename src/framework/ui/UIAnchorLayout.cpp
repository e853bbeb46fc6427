#include "framework/ui/UIAnchorLayout.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/ui/UIAnchor.h"
#include "framework/ui/UIAnchorGroup.h"
#include "framework/ui/UIWidget.h"

UIAnchorLayout::UIAnchorLayout(UIWidgetPtr parentWidget)
    : UILayout(std::move(parentWidget))
{
}

UIAnchorLayout::~UIAnchorLayout() = default;

void UIAnchorLayout::addWidget(const UIWidgetPtr&) { update(); }

void UIAnchorLayout::removeWidget(const UIWidgetPtr& widget) { removeAnchors(widget); }

void UIAnchorLayout::addAnchor(
    const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge, const std::string& hookedWidgetId, Fw::AnchorEdge hookedEdge)
{
    addAnchorObject(anchoredWidget, UIAnchorPtr(new UIAnchor(anchoredEdge, hookedWidgetId, hookedEdge)));
}

void UIAnchorLayout::addAnchorObject(const UIWidgetPtr& anchoredWidget, const UIAnchorPtr& anchor)
{
    if (!anchoredWidget || anchoredWidget == m_parentWidget)
        return;
    UIAnchorGroupPtr& group = m_anchorsGroups[anchoredWidget];
    if (!group)
        group = UIAnchorGroupPtr(new UIAnchorGroup);
    group->addAnchor(anchor);
    update();
}

void UIAnchorLayout::removeAnchors(const UIWidgetPtr& anchoredWidget)
{
    m_anchorsGroups.erase(anchoredWidget);
    update();
}

bool UIAnchorLayout::hasAnchors(const UIWidgetPtr& anchoredWidget) const { return m_anchorsGroups.contains(anchoredWidget); }

void UIAnchorLayout::centerIn(const UIWidgetPtr& anchoredWidget, const std::string& hookedWidgetId)
{
    addAnchor(anchoredWidget, Fw::AnchorHorizontalCenter, hookedWidgetId, Fw::AnchorHorizontalCenter);
    addAnchor(anchoredWidget, Fw::AnchorVerticalCenter, hookedWidgetId, Fw::AnchorVerticalCenter);
}

void UIAnchorLayout::fill(const UIWidgetPtr& anchoredWidget, const std::string& hookedWidgetId)
{
    addAnchor(anchoredWidget, Fw::AnchorLeft, hookedWidgetId, Fw::AnchorLeft);
    addAnchor(anchoredWidget, Fw::AnchorRight, hookedWidgetId, Fw::AnchorRight);
    addAnchor(anchoredWidget, Fw::AnchorTop, hookedWidgetId, Fw::AnchorTop);
    addAnchor(anchoredWidget, Fw::AnchorBottom, hookedWidgetId, Fw::AnchorBottom);
}

bool UIAnchorLayout::internalUpdate()
{
    if (m_anchorsGroups.empty())
        return false;
    for (auto& [widget, group] : m_anchorsGroups)
        group->setUpdated(false);
    // A widget's placement can reach setRect, whose handlers may change the map: walk a copy.
    const std::vector<std::pair<UIWidgetPtr, UIAnchorGroupPtr>> groups(m_anchorsGroups.begin(), m_anchorsGroups.end());
    bool changed = false;
    for (const auto& [widget, group] : groups) {
        if (!group->isUpdated() && updateWidget(widget, group))
            changed = true;
    }
    return changed;
}

bool UIAnchorLayout::updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup, UIWidgetPtr first)
{
    if (!m_parentWidget)
        return false;
    // Reaching a group again while it is still being placed is a cycle, wherever the pass
    // started: that step places nothing and the widgets on the way are placed from what they
    // find.
    if (first == widget || anchorGroup->isInProgress()) {
        g_logger.error(stdext::format("child '%s' of parent widget '%s' is recursively anchored to itself, please fix this",
            widget->getId(), m_parentWidget->getId()));
        return false;
    }
    if (!first)
        first = widget;
    anchorGroup->setInProgress(true);
    const bool changed = placeWidget(widget, anchorGroup, first);
    anchorGroup->setInProgress(false);
    return changed;
}

bool UIAnchorLayout::placeWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup, const UIWidgetPtr& first)
{
    const UIWidgetPtr parent = m_parentWidget;
    Rect rect = widget->getRect();
    bool verticalMoved = false;
    bool horizontalMoved = false;

    // The first of two opposite anchors moves the widget, the second stretches it.
    const auto placeEdge = [](bool& moved, auto move, auto set, int value) {
        if (!moved) {
            move(value);
            moved = true;
        } else {
            set(value);
        }
    };

    for (const UIAnchorPtr& anchor : anchorGroup->getAnchors()) {
        if (anchor->getHookedEdge() == Fw::AnchorNone)
            continue;
        const UIWidgetPtr hooked = anchor->getHookedWidget(widget, parent);
        if (!hooked)
            continue;
        if (hooked != parent) {
            const auto it = m_anchorsGroups.find(hooked);
            if (it != m_anchorsGroups.end() && !it->second->isUpdated())
                updateWidget(hooked, it->second, first);
        }
        const int point = anchor->getHookedPoint(hooked, parent);
        switch (anchor->getAnchoredEdge()) {
        case Fw::AnchorTop:
            placeEdge(
                verticalMoved, [&](int v) { rect.moveTop(v); }, [&](int v) { rect.setTop(v); }, point + widget->getMarginTop());
            break;
        case Fw::AnchorBottom:
            placeEdge(
                verticalMoved, [&](int v) { rect.moveBottom(v); }, [&](int v) { rect.setBottom(v); }, point - widget->getMarginBottom());
            break;
        case Fw::AnchorLeft:
            placeEdge(
                horizontalMoved, [&](int v) { rect.moveLeft(v); }, [&](int v) { rect.setLeft(v); }, point + widget->getMarginLeft());
            break;
        case Fw::AnchorRight:
            placeEdge(
                horizontalMoved, [&](int v) { rect.moveRight(v); }, [&](int v) { rect.setRight(v); }, point - widget->getMarginRight());
            break;
        case Fw::AnchorVerticalCenter: {
            const int h = rect.bottom() - rect.top();
            rect.setTop(point + widget->getMarginTop() - widget->getMarginBottom() - h / 2);
            rect.setBottom(rect.top() + h);
            verticalMoved = true;
            break;
        }
        case Fw::AnchorHorizontalCenter: {
            const int w = rect.right() - rect.left();
            rect.setLeft(point + widget->getMarginLeft() - widget->getMarginRight() - w / 2);
            rect.setRight(rect.left() + w);
            horizontalMoved = true;
            break;
        }
        case Fw::AnchorNone:
            break;
        }
    }

    const bool changed = widget->setRect(rect);
    anchorGroup->setUpdated(true);
    return changed;
}

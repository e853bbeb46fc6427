#include "framework/ui/UIAnchorLayout.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/ui/UIAnchor.h"
#include "framework/ui/UIAnchorGroup.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>

UIAnchorLayout::UIAnchorLayout(UIWidgetPtr parentWidget)
    : UILayout(std::move(parentWidget))
{
}

UIAnchorLayout::~UIAnchorLayout() = default;

// A new sibling can be what an id, "next" or "prev" of a suspended cycle now finds.
void UIAnchorLayout::addWidget(const UIWidgetPtr&)
{
    resumeCycles();
    update();
}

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
    resumeCycles();
    update();
}

void UIAnchorLayout::removeAnchors(const UIWidgetPtr& anchoredWidget)
{
    m_anchorsGroups.erase(anchoredWidget);
    // The widget may go away and another be made at its address.
    std::erase_if(m_reportedCycles, [&](const std::vector<const UIWidget*>& members) {
        return std::binary_search(members.begin(), members.end(), anchoredWidget.get());
    });
    resumeCycles();
    update();
}

void UIAnchorLayout::resumeCycles()
{
    for (auto& [widget, group] : m_anchorsGroups)
        group->setSuspended(false);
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
    // A suspended group counts as placed, so nothing waits on it and it is not placed itself.
    for (auto& [widget, group] : m_anchorsGroups)
        group->setUpdated(group->isSuspended());
    // A widget's placement can reach setRect, whose handlers may change the map: walk a copy.
    const std::vector<std::pair<UIWidgetPtr, UIAnchorGroupPtr>> groups(m_anchorsGroups.begin(), m_anchorsGroups.end());
    bool changed = false;
    for (const auto& [widget, group] : groups) {
        if (!group->isUpdated() && updateWidget(widget, group))
            changed = true;
    }
    // A reported cycle that this pass did not find again is broken: closing it anew reports it
    // anew.
    std::erase_if(m_reportedCycles, [this](const std::vector<const UIWidget*>& members) {
        return std::none_of(members.begin(), members.end(), [this](const UIWidget* member) {
            return std::any_of(m_anchorsGroups.begin(), m_anchorsGroups.end(),
                [member](const auto& entry) { return entry.first.get() == member && entry.second->isSuspended(); });
        });
    });
    return changed;
}

bool UIAnchorLayout::updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup, UIWidgetPtr first)
{
    if (!m_parentWidget)
        return false;
    // Reaching a group again while it is still being placed is a cycle, wherever the pass
    // started. Left to run, each pass moves the cycle along and the move asks for the next pass:
    // its widgets stay where they stand instead, and the widgets hanging on them are placed from
    // there.
    if (first == widget || anchorGroup->isInProgress()) {
        suspendCycle(widget);
        return false;
    }
    if (!first)
        first = widget;
    anchorGroup->setInProgress(true);
    m_placing.push_back(widget);
    const bool changed = placeWidget(widget, anchorGroup, first);
    m_placing.pop_back();
    anchorGroup->setInProgress(false);
    return changed;
}

void UIAnchorLayout::suspendCycle(const UIWidgetPtr& widget)
{
    std::vector<UIWidgetPtr> cycle(std::find(m_placing.begin(), m_placing.end(), widget), m_placing.end());
    if (cycle.empty())
        cycle.push_back(widget);
    for (const UIWidgetPtr& member : cycle) {
        if (const auto it = m_anchorsGroups.find(member); it != m_anchorsGroups.end())
            it->second->setSuspended(true);
    }

    std::vector<const UIWidget*> members;
    for (const UIWidgetPtr& member : cycle)
        members.push_back(member.get());
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    if (std::find(m_reportedCycles.begin(), m_reportedCycles.end(), members) != m_reportedCycles.end())
        return;
    m_reportedCycles.push_back(std::move(members));

    // The report starts at the member that comes first among the children, whichever the pass
    // happened to reach first, and follows what each hangs on.
    const UIWidgetList& children = m_parentWidget->getChildren();
    const auto rank
        = [&children](const UIWidgetPtr& member) { return std::find(children.begin(), children.end(), member) - children.begin(); };
    std::rotate(cycle.begin(),
        std::min_element(cycle.begin(), cycle.end(), [&rank](const UIWidgetPtr& a, const UIWidgetPtr& b) { return rank(a) < rank(b); }),
        cycle.end());
    std::string path;
    for (const UIWidgetPtr& member : cycle)
        path += "'" + member->getId() + "' -> ";
    path += "'" + cycle.front()->getId() + "'";
    g_logger.error(stdext::format("child '%s' of parent widget '%s' is recursively anchored to itself, please fix this (cycle: %s)",
        cycle.front()->getId(), m_parentWidget->getId(), path));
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

    anchorGroup->setUpdated(true);
    // Found on a cycle while its anchors were followed: it stays where it stood.
    if (anchorGroup->isSuspended())
        return false;
    return widget->setRect(rect);
}

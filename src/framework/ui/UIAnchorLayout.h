#pragma once

#include "framework/ui/UILayout.h"

#include <string>
#include <unordered_map>
#include <vector>

// Places each child by its anchors, resolving every widget after the widgets it hangs on.
class UIAnchorLayout : public UILayout {
public:
    explicit UIAnchorLayout(UIWidgetPtr parentWidget = nullptr);
    ~UIAnchorLayout() override;

    void addWidget(const UIWidgetPtr& widget) override;
    void removeWidget(const UIWidgetPtr& widget) override;
    bool isUIAnchorLayout() const override { return true; }

    virtual bool updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup, UIWidgetPtr first = nullptr);

    void addAnchor(
        const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge, const std::string& hookedWidgetId, Fw::AnchorEdge hookedEdge);
    void removeAnchors(const UIWidgetPtr& anchoredWidget);
    bool hasAnchors(const UIWidgetPtr& anchoredWidget) const;
    void centerIn(const UIWidgetPtr& anchoredWidget, const std::string& hookedWidgetId);
    void fill(const UIWidgetPtr& anchoredWidget, const std::string& hookedWidgetId);

protected:
    bool internalUpdate() override;
    // Adds an anchor of a derived layout's own kind to the widget's group, then updates; the
    // layout's own widget and a null widget are ignored.
    void addAnchorObject(const UIWidgetPtr& anchoredWidget, const UIAnchorPtr& anchor);

private:
    bool placeWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup, const UIWidgetPtr& first);
    // The widgets from the one reached again to the last one placed, each hanging on the next
    // and the last on the first; their groups are suspended and the cycle is logged unless it
    // was already.
    void suspendCycle(const UIWidgetPtr& widget);
    // After a change of anchors or children every suspended group is placed again; a cycle that
    // still stands is found again without a second report.
    void resumeCycles();

    std::unordered_map<UIWidgetPtr, UIAnchorGroupPtr> m_anchorsGroups;
    // The widgets being placed, outermost first: a cycle is the tail that starts at the widget
    // reached again.
    std::vector<UIWidgetPtr> m_placing;
    // The members of each reported cycle, sorted by address, kept while one of them is
    // suspended; only compared, never followed.
    std::vector<std::vector<const UIWidget*>> m_reportedCycles;
};

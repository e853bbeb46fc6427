#pragma once

#include "framework/ui/UILayout.h"

#include <string>
#include <unordered_map>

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

    std::unordered_map<UIWidgetPtr, UIAnchorGroupPtr> m_anchorsGroups;
};

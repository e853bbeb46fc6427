#pragma once

#include "framework/ui/UIAnchorLayout.h"

#include "client/objects/Position.h"

class UIMapAnchorLayout;
using UIMapAnchorLayoutPtr = stdext::shared_object_ptr<UIMapAnchorLayout>;

// The minimap's anchor layout: besides the usual anchors it holds anchors hooked to map
// positions, which follow the minimap's zoom and camera.
class UIMapAnchorLayout : public UIAnchorLayout {
public:
    explicit UIMapAnchorLayout(UIWidgetPtr parentWidget = nullptr);
    ~UIMapAnchorLayout() override;

    // A null widget and the minimap itself are ignored.
    void addPositionAnchor(
        const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge, const Position& hookedPosition, Fw::AnchorEdge hookedEdge);
};

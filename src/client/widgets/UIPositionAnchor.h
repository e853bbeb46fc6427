#pragma once

#include "framework/ui/UIAnchor.h"

#include "client/objects/Position.h"

// An anchor hooked to the square of a map position on its minimap: the hooked widget is the
// minimap itself, and the hooked point an edge of the square's rectangle there (0 while the
// square is not shown, on another floor or with no room to draw).
class UIPositionAnchor : public UIAnchor {
public:
    UIPositionAnchor(Fw::AnchorEdge anchoredEdge, const Position& hookedPosition, Fw::AnchorEdge hookedEdge);
    ~UIPositionAnchor() override;

    UIWidgetPtr getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget) const override;
    int getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget) const override;

    const Position& getHookedPosition() const { return m_hookedPosition; }

private:
    Position m_hookedPosition;
};

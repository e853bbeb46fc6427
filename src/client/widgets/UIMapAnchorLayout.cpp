/*
 * Wraps a map position and a pair of edges in a UIPositionAnchor and adds it through the base
 * class, so position anchors and ordinary ones share one layout.
 */
#include "client/widgets/UIMapAnchorLayout.h"

#include "framework/ui/UIWidget.h"

#include "client/widgets/UIPositionAnchor.h"

UIMapAnchorLayout::UIMapAnchorLayout(UIWidgetPtr parentWidget)
    : UIAnchorLayout(std::move(parentWidget))
{
}

UIMapAnchorLayout::~UIMapAnchorLayout() = default;

void UIMapAnchorLayout::addPositionAnchor(
    const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge, const Position& hookedPosition, Fw::AnchorEdge hookedEdge)
{
    addAnchorObject(anchoredWidget, UIAnchorPtr(new UIPositionAnchor(anchoredEdge, hookedPosition, hookedEdge)));
}

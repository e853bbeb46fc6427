/*
 * Adds an anchor to a group after searching it for the same edge.
 */
#include "framework/ui/UIAnchorGroup.h"

#include "framework/ui/UIAnchor.h"

void UIAnchorGroup::addAnchor(const UIAnchorPtr& anchor)
{
    for (UIAnchorPtr& other : m_anchors) {
        if (other->getAnchoredEdge() == anchor->getAnchoredEdge()) {
            // Keeping the slot matters because UIAnchorLayout applies anchors in list order.
            other = anchor;
            return;
        }
    }
    m_anchors.push_back(anchor);
}

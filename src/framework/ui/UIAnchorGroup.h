#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/ui/declarations.h"

#include <vector>

// The anchors of one widget, at most one per anchored edge, in the order they were first given.
class UIAnchorGroup : public stdext::shared_object {
public:
    using AnchorList = std::vector<UIAnchorPtr>;

    // An anchor of an edge already held replaces the old one in place.
    void addAnchor(const UIAnchorPtr& anchor);
    const AnchorList& getAnchors() const { return m_anchors; }

    bool isUpdated() const { return m_updated; }
    void setUpdated(bool updated) { m_updated = updated; }
    // Set while the group's widget is being placed, so that a cycle of anchors ends where it
    // comes back instead of recursing.
    bool isInProgress() const { return m_inProgress; }
    void setInProgress(bool inProgress) { m_inProgress = inProgress; }
    // Set when the group was found on an anchor cycle: its widget stays where it stands, and
    // counts as placed, until an anchor of the layout changes.
    bool isSuspended() const { return m_suspended; }
    void setSuspended(bool suspended) { m_suspended = suspended; }

private:
    AnchorList m_anchors;
    bool m_updated = true;
    bool m_inProgress = false;
    bool m_suspended = false;
};

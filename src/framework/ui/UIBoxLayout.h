#pragma once

#include "framework/ui/UILayout.h"

// What a row and a column share: the spacing between children, whether the parent takes the
// size its children need, and whether the children are walked last to first. A plain box places
// nothing.
class UIBoxLayout : public UILayout {
public:
    explicit UIBoxLayout(UIWidgetPtr parentWidget = nullptr);

    void applyStyle(const KSMLNodePtr& styleNode) override;
    void addWidget(const UIWidgetPtr& widget) override;
    void removeWidget(const UIWidgetPtr& widget) override;
    bool isUIBoxLayout() const override { return true; }

    void setSpacing(int spacing);
    void setFitChildren(bool fitChildren);
    void setLayoutReversed(bool reversed);
    int getSpacing() const { return m_spacing; }
    bool isFitChildren() const { return m_fitChildren; }
    bool isLayoutReversed() const { return m_layoutReversed; }

protected:
    // Whether a pass walks the children last first: when exactly one of alignedToEnd and the
    // reversed flag is set.
    bool walksReversed(bool alignedToEnd) const { return alignedToEnd != m_layoutReversed; }
    // The parent is resized one dispatcher pass later: resizing it inside the pass would start
    // another pass of this layout from within the first.
    void fitParentLater(int preferred, bool horizontal) const;

    bool m_fitChildren = false;
    bool m_layoutReversed = false;
    int m_spacing = 0;
};

#include "framework/ui/UIHorizontalLayout.h"

#include "framework/const.h"
#include "framework/ksml/KSMLKeyTable.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>

UIHorizontalLayout::UIHorizontalLayout(UIWidgetPtr parentWidget)
    : UIBoxLayout(std::move(parentWidget))
{
}

void UIHorizontalLayout::applyStyle(const KSMLNodePtr& styleNode)
{
    static const KSMLKeyTable<UIHorizontalLayout> keys {
        { "align-right", [](UIHorizontalLayout& l, const KSMLNodePtr& n) { l.setAlignRight(n->value<bool>()); } },
    };
    UIBoxLayout::applyStyle(styleNode);
    keys.apply(*this, styleNode);
}

void UIHorizontalLayout::setAlignRight(bool alignRight)
{
    m_alignRight = alignRight;
    update();
}

bool UIHorizontalLayout::internalUpdate()
{
    if (!m_parentWidget)
        return false;
    const UIWidgetPtr parent = m_parentWidget;
    const Rect area = parent->getPaddingRect();
    const Point offset = parent->getVirtualOffset();
    const int areaHeight = area.height();
    bool changed = false;

    // Aligned right, the cursor is the right end of the space still free (starting at the area's
    // last column, which stays empty as it always has), and each child is put its width and
    // margins to the left of it; the spacing moves the cursor further left, so a child never
    // overlaps the one placed before it.
    int x = m_alignRight ? area.right() : area.left();
    int used = 0;
    bool first = true;
    const bool complete = placeChildren(parent->getChildren(), walksReversed(m_alignRight), [&](UIWidget& child) {
        if (!child.isExplicitlyVisible())
            return true;
        const int spacing = first ? 0 : m_spacing;
        first = false;
        int w = child.getWidth();
        int h = child.getHeight();
        const int extent = child.getMarginLeft() + w + child.getMarginRight();
        const int left = m_alignRight ? x - spacing - child.getMarginRight() - w : x + spacing + child.getMarginLeft();
        x = m_alignRight ? x - spacing - extent : x + spacing + extent;
        used += spacing + extent;

        int y;
        if (!child.isFixedSize()) {
            h = areaHeight - (child.getMarginTop() + child.getMarginBottom());
            y = area.top() + (areaHeight - h) / 2;
        } else if (child.getTextAlign() & Fw::AlignTop)
            y = area.top() + child.getMarginTop();
        else if (child.getTextAlign() & Fw::AlignBottom)
            y = std::max(area.bottom() - h - child.getMarginBottom(), area.top());
        else
            y = std::max(area.top() + (areaHeight - (child.getMarginTop() + h + child.getMarginBottom())) / 2, area.top());

        changed |= child.setRect(Rect(left - offset.x, y - offset.y, w, h));
        return true;
    });

    // A pass cut short has measured part of the list; the one it asked for fits the parent.
    if (complete)
        fitParentLater(used + parent->getPaddingLeft() + parent->getPaddingRight(), true);
    return changed;
}

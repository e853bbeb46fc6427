#include "framework/ui/UIVerticalLayout.h"

#include "framework/const.h"
#include "framework/ksml/KSMLKeyTable.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>

UIVerticalLayout::UIVerticalLayout(UIWidgetPtr parentWidget)
    : UIBoxLayout(std::move(parentWidget))
{
}

void UIVerticalLayout::applyStyle(const KSMLNodePtr& styleNode)
{
    static const KSMLKeyTable<UIVerticalLayout> keys {
        { "align-bottom", [](UIVerticalLayout& l, const KSMLNodePtr& n) { l.setAlignBottom(n->value<bool>()); } },
        { "align-center", [](UIVerticalLayout& l, const KSMLNodePtr& n) { l.setAlignCenter(n->value<bool>()); } },
    };
    UIBoxLayout::applyStyle(styleNode);
    keys.apply(*this, styleNode);
}

void UIVerticalLayout::setAlignBottom(bool alignBottom)
{
    m_alignBottom = alignBottom;
    update();
}

void UIVerticalLayout::setAlignCenter(bool alignCenter)
{
    m_alignCenter = alignCenter;
    update();
}

bool UIVerticalLayout::internalUpdate()
{
    if (!m_parentWidget)
        return false;
    const UIWidgetPtr parent = m_parentWidget;
    const Rect area = parent->getPaddingRect();
    const Point offset = parent->getVirtualOffset();
    const int areaWidth = area.width();
    bool changed = false;

    // Centred, the column starts at the middle and each child's top lies half its height below
    // the cursor: layouts of existing windows are drawn for that placement. Aligned bottom, each
    // child goes above the cursor and the spacing moves the cursor further up, so children never
    // overlap.
    // The settings are read once a pass: a script run from a child's own layout that changes one
    // asks for another pass, which places every child with the new value.
    const bool alignBottom = m_alignBottom;
    const bool alignCenter = m_alignCenter;
    const int spacingBetween = m_spacing;
    const int sign = alignBottom ? -1 : 1;
    const int left = area.left();
    const int right = area.right();
    int y = alignCenter ? (area.top() + area.bottom()) / 2 : (alignBottom ? area.bottom() : area.top());
    int used = 0;
    bool first = true;
    const bool complete = placeChildren(parent->getChildren(), walksReversed(alignBottom), [&](UIWidget& child) {
        if (!child.isExplicitlyVisible())
            return true;
        const int spacing = first ? 0 : spacingBetween;
        first = false;
        int w = child.getWidth();
        const int h = child.getHeight();
        int before;
        int after;
        if (alignBottom) {
            before = h + child.getMarginBottom();
            after = child.getMarginTop();
        } else if (alignCenter) {
            before = h / 2 + child.getMarginTop();
            after = h / 2 + child.getMarginBottom();
        } else {
            before = child.getMarginTop();
            after = h + child.getMarginBottom();
        }
        y += sign * (spacing + before);
        used += spacing + before + after;

        int x;
        const int align = child.getTextAlign();
        if (!child.isFixedSize()) {
            w = areaWidth - (child.getMarginLeft() + child.getMarginRight());
            x = left + (areaWidth - w) / 2;
        } else if (align & Fw::AlignLeft)
            x = left + child.getMarginLeft();
        else if (align & Fw::AlignRight)
            x = std::max(right - w - child.getMarginRight(), left);
        else
            x = std::max(left + (areaWidth - (child.getMarginLeft() + w + child.getMarginRight())) / 2, left);

        changed |= child.setRect(Rect(x - offset.x, y - offset.y, w, h));
        y += sign * after;
        return true;
    });

    // A pass cut short has measured part of the list; the one it asked for fits the parent.
    if (complete)
        fitParentLater(used + parent->getPaddingTop() + parent->getPaddingBottom(), false);
    return changed;
}

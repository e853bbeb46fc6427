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
    int y = m_alignCenter ? (area.top() + area.bottom()) / 2 : (m_alignBottom ? area.bottom() : area.top());
    int used = 0;
    bool first = true;
    const bool complete = placeChildren(walksReversed(m_alignBottom), [&](UIWidget& child) {
        if (!child.isExplicitlyVisible())
            return true;
        const int spacing = first ? 0 : m_spacing;
        first = false;
        int w = child.getWidth();
        const int h = child.getHeight();
        int before;
        int after;
        if (m_alignBottom) {
            before = h + child.getMarginBottom();
            after = child.getMarginTop();
        } else if (m_alignCenter) {
            before = h / 2 + child.getMarginTop();
            after = h / 2 + child.getMarginBottom();
        } else {
            before = child.getMarginTop();
            after = h + child.getMarginBottom();
        }
        const int sign = m_alignBottom ? -1 : 1;
        y += sign * (spacing + before);
        used += spacing + before + after;

        int x;
        const int align = child.getTextAlign();
        if (!child.isFixedSize()) {
            w = areaWidth - (child.getMarginLeft() + child.getMarginRight());
            x = area.left() + (areaWidth - w) / 2;
        } else if (align & Fw::AlignLeft)
            x = area.left() + child.getMarginLeft();
        else if (align & Fw::AlignRight)
            x = std::max(area.right() - w - child.getMarginRight(), area.left());
        else
            x = std::max(area.left() + (areaWidth - (child.getMarginLeft() + w + child.getMarginRight())) / 2, area.left());

        changed |= child.setRect(Rect(x - offset.x, y - offset.y, w, h));
        y += sign * after;
        return true;
    });

    // A pass cut short has measured part of the list; the one it asked for fits the parent.
    if (complete)
        fitParentLater(used + parent->getPaddingTop() + parent->getPaddingBottom(), false);
    return changed;
}

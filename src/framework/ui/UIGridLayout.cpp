/*
 * Places the visible children in equal cells, left to right and line by line, and can ask the
 * parent to take the height they need. Setters store a value and call update(), except that
 * setCellSize can leave that out. In a pass, internalUpdate gets the column count from
 * columnsForPass, settles the spacing and then walks the children. With flow on, columnsForPass
 * also overwrites the stored column and line counts, so a pass can replace values that a style or
 * setter gave.
 */
#include "framework/ui/UIGridLayout.h"

#include "framework/core/EventDispatcher.h"
#include "framework/ksml/KSMLKeyTable.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/ui/UIWidget.h"

#include <cmath>

UIGridLayout::UIGridLayout(UIWidgetPtr parentWidget)
    : UILayout(std::move(parentWidget))
{
}

void UIGridLayout::applyStyle(const KSMLNodePtr& styleNode)
{
    static const KSMLKeyTable<UIGridLayout> keys {
        { "cell-size", [](UIGridLayout& l, const KSMLNodePtr& n) { l.setCellSize(n->value<Size>()); } },
        { "cell-width", [](UIGridLayout& l, const KSMLNodePtr& n) { l.setCellWidth(n->value<int>()); } },
        { "cell-height", [](UIGridLayout& l, const KSMLNodePtr& n) { l.setCellHeight(n->value<int>()); } },
        { "cell-spacing", [](UIGridLayout& l, const KSMLNodePtr& n) { l.setCellSpacing(n->value<int>()); } },
        { "num-columns", [](UIGridLayout& l, const KSMLNodePtr& n) { l.setNumColumns(n->value<int>()); } },
        { "num-lines", [](UIGridLayout& l, const KSMLNodePtr& n) { l.setNumLines(n->value<int>()); } },
        { "auto-spacing", [](UIGridLayout& l, const KSMLNodePtr& n) { l.setAutoSpacing(n->value<bool>()); } },
        { "fit-children", [](UIGridLayout& l, const KSMLNodePtr& n) { l.setFitChildren(n->value<bool>()); } },
        { "flow", [](UIGridLayout& l, const KSMLNodePtr& n) { l.setFlow(n->value<bool>()); } },
    };
    UILayout::applyStyle(styleNode);
    keys.apply(*this, styleNode);
}

void UIGridLayout::addWidget(const UIWidgetPtr&) { update(); }

void UIGridLayout::removeWidget(const UIWidgetPtr&) { update(); }

void UIGridLayout::setCellSize(const Size& size, bool skipUpdate)
{
    m_cellSize = size;
    // With skipUpdate the new size takes effect at the next pass that something else starts.
    if (!skipUpdate)
        update();
}

void UIGridLayout::setCellWidth(int width)
{
    m_cellSize.setWidth(width);
    update();
}

void UIGridLayout::setCellHeight(int height)
{
    m_cellSize.setHeight(height);
    update();
}

void UIGridLayout::setCellSpacing(int spacing)
{
    m_cellSpacing = spacing;
    update();
}

void UIGridLayout::setNumColumns(int columns)
{
    m_numColumns = columns;
    update();
}

void UIGridLayout::setNumLines(int lines)
{
    m_numLines = lines;
    update();
}

void UIGridLayout::setAutoSpacing(bool autoSpacing)
{
    m_autoSpacing = autoSpacing;
    update();
}

void UIGridLayout::setFitChildren(bool fitChildren)
{
    m_fitChildren = fitChildren;
    update();
}

void UIGridLayout::setFlow(bool flow)
{
    m_flow = flow;
    update();
}

// The result is at least 1, which internalUpdate relies on when it divides by it.
int UIGridLayout::columnsForPass(int areaWidth)
{
    int columns = m_numColumns;
    const int step = m_cellSize.width() + m_cellSpacing;
    // A step below one column would divide by zero or flip the sign: such a grid gets one column
    // for the pass and keeps what it had stored.
    if (m_flow && m_cellSize.width() >= 1) {
        // The last column needs no spacing after it, so one spacing is added to the width: 100
        // wide with cells of 32 and spacing 2 gives 102 / 34 = 3 columns, where 100 / 34 would
        // give 2.
        columns = step >= 1 ? (areaWidth + m_cellSpacing) / step : 0;
        if (columns >= 1) {
            // The line count is rounded up: 7 children in 3 columns need 3 lines.
            m_numColumns = columns;
            // Hidden children count here: a script toggling one does not reflow the lines.
            m_numLines = static_cast<int>(std::ceil(static_cast<float>(m_parentWidget->getChildCount()) / static_cast<float>(columns)));
        }
    }
    return columns < 1 ? 1 : columns;
}

bool UIGridLayout::internalUpdate()
{
    if (!m_parentWidget)
        return false;
    const UIWidgetPtr parent = m_parentWidget;
    const Rect area = parent->getPaddingRect();
    const Point offset = parent->getVirtualOffset();
    const int columns = columnsForPass(area.width());
    int spacing = m_cellSpacing;
    // Shares the leftover width among the gaps: 100 wide with 3 cells of 30 leaves 10 for 2 gaps,
    // 5 each. A single column has no gap to divide by. The result also replaces the spacing
    // between lines.
    if (m_autoSpacing && columns > 1)
        spacing = (area.width() - m_cellSize.width() * columns) / (columns - 1);

    bool changed = false;
    int index = 0;
    int preferred = 0;
    const bool complete = placeChildren(parent->getChildren(), false, [&](UIWidget& child) {
        // A hidden child takes no cell, since the index does not advance.
        if (!child.isExplicitlyVisible())
            return true;
        const int line = index / columns;
        const int column = index % columns;
        const Point cell(area.left() + column * (m_cellSize.width() + spacing), area.top() + line * (m_cellSize.height() + spacing));
        preferred = line * (m_cellSize.height() + spacing) + m_cellSize.height();
        const Point topLeft(cell.x + child.getMarginLeft(), cell.y + child.getMarginTop());
        // The corner is the last pixel inside the cell, hence the - 1: a cell 32 wide at x 0 ends
        // at 31. Margins shrink the child within its cell.
        const Point bottomRight(
            cell.x + m_cellSize.width() - 1 - child.getMarginRight(), cell.y + m_cellSize.height() - 1 - child.getMarginBottom());
        // The |= calls setRect for every child reached, even once a change is known.
        changed |= child.setRect(Rect(topLeft - offset, bottomRight - offset));
        ++index;
        // A line count of 0 sets no limit; 2 lines of 3 columns stop after the sixth visible
        // child.
        if (m_numLines > 0 && index >= m_numColumns * m_numLines)
            return false;
        return true;
    });

    // The cells were measured inside the padding, while the parent's height includes it.
    preferred += parent->getPaddingTop() + parent->getPaddingBottom();
    // A pass cut short has measured part of the list; the one it asked for fits the parent.
    if (complete && m_fitChildren && preferred != parent->getHeight()) {
        g_dispatcher.addEvent([parent, preferred] { parent->resize(parent->getWidth(), preferred); });
    }
    return changed;
}

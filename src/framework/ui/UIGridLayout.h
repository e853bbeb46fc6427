/*
 * Holds the settings of a grid and hooks into the passes that UILayout::update() runs. Untouched,
 * the settings describe a single column of 16 by 16 cells with no spacing, and auto spacing,
 * fitting and flow all start off. The members are private, so a subclass reads and changes them
 * through the accessors.
 */
#pragma once

#include "framework/util/Size.h"
#include "framework/ui/UILayout.h"

// Places the visible children in equal cells, line by line. Flowing, the number of columns
// follows the parent's width on every pass.
class UIGridLayout : public UILayout {
public:
    explicit UIGridLayout(UIWidgetPtr parentWidget = nullptr);

    void applyStyle(const KSMLNodePtr& styleNode) override;
    void addWidget(const UIWidgetPtr& widget) override;
    void removeWidget(const UIWidgetPtr& widget) override;
    bool isUIGridLayout() const override { return true; }

    void setCellSize(const Size& size, bool skipUpdate = false);
    void setCellWidth(int width);
    void setCellHeight(int height);
    void setCellSpacing(int spacing);
    void setNumColumns(int columns);
    void setNumLines(int lines);
    void setAutoSpacing(bool autoSpacing);
    void setFitChildren(bool fitChildren);
    void setFlow(bool flow);
    const Size& getCellSize() const { return m_cellSize; }
    int getCellSpacing() const { return m_cellSpacing; }
    int getNumColumns() const { return m_numColumns; }
    int getNumLines() const { return m_numLines; }
    bool isAutoSpacing() const { return m_autoSpacing; }
    bool isFitChildren() const { return m_fitChildren; }
    bool isFlow() const { return m_flow; }

protected:
    // Reached through UILayout::update(), it runs with a parent set and m_updating true, so an
    // update requested meanwhile is queued instead of nested.
    bool internalUpdate() override;

private:
    int columnsForPass(int areaWidth);

    Size m_cellSize { 16, 16 };
    int m_cellSpacing = 0;
    int m_numColumns = 1;
    int m_numLines = 0;
    bool m_autoSpacing = false;
    bool m_fitChildren = false;
    bool m_flow = false;
};

/*
 * Checks how the grid layout gives children their cells, counts columns and lines in flow mode,
 * fits the parent's height and reads its style keys. The fixture ties one grid to one parent, and
 * children() adds small widgets whose rectangles the grid replaces. Setters place the children at
 * once unless told to skip the update, while the parent's new height arrives only when
 * g_dispatcher is polled.
 */
#include "framework/ui/UIGridLayout.h"

#include "framework/ksml/KSMLNode.h"
#include "framework/ksml/KSMLTestSupport.h"
#include "framework/ui/UITestSupport.h"

#include <gtest/gtest.h>

namespace embr::test {
namespace {

    // A grid inside a parent at (10, 20) of 100 x 200 with no padding unless a test says otherwise.
    class UIGridLayoutTest : public UIFixture {
    protected:
        void SetUp() override
        {
            UIFixture::SetUp();
            parent = widget("parent");
            parent->setRect(Rect(10, 20, 100, 200));
            grid = UIGridLayoutPtr(new UIGridLayout(parent));
            parent->setLayout(grid);
        }

        // The 1 x 1 rectangle at (0, 0) matches no cell used here, so a child that was never
        // placed is easy to tell from a placed one.
        std::vector<UIWidgetPtr> children(int count)
        {
            std::vector<UIWidgetPtr> made;
            for (int i = 0; i < count; ++i) {
                made.push_back(widget("c" + std::to_string(i), parent));
                made.back()->setRect(Rect(0, 0, 1, 1));
            }
            return made;
        }

        UIWidgetPtr parent;
        UIGridLayoutPtr grid;
    };

    TEST_F(UIGridLayoutTest, CellsLineByLineWithMarginsAndSpacing)
    {
        const std::vector<UIWidgetPtr> c = children(3);
        c[2]->setMarginLeft(1);
        c[2]->setMarginBottom(2);
        grid->setCellSize(Size(30, 20));
        grid->setCellSpacing(4);
        grid->setNumColumns(2);
        // Columns step by 30 + 4, lines by 20 + 4, so the third child's cell starts at (10, 44).
        // Its margins shrink it inside the cell: the left edge moves to 11 and the bottom row from
        // 63 to 61.
        EXPECT_EQ(c[0]->getRect(), Rect(10, 20, 30, 20));
        EXPECT_EQ(c[1]->getRect(), Rect(44, 20, 30, 20));
        EXPECT_EQ(c[2]->getRect(), Rect(Point(11, 44), Point(39, 61)));

        parent->setVirtualOffset(Point(5, 6));
        EXPECT_EQ(c[1]->getRect().topLeft(), Point(39, 14));
    }

    TEST_F(UIGridLayoutTest, FlowCountsColumnsFromTheWidthAndLinesFromEveryChild)
    {
        const std::vector<UIWidgetPtr> c = children(7);
        c[1]->hide();
        grid->setCellWidth(30);
        grid->setCellSpacing(5);
        grid->setAutoSpacing(true);
        grid->setFlow(true);
        // The column count is (100 + 5) / (30 + 5) = 3; seven children in threes round up to 3
        // lines, although the six visible ones would fill only two.
        EXPECT_EQ(grid->getNumColumns(), 3) << "(100 + 5) / (30 + 5)";
        EXPECT_EQ(grid->getNumLines(), 3) << "seven children, the hidden one among them, in three columns";
        // Auto spacing (100 - 90) / 2 = 5; the hidden child takes no cell.
        EXPECT_EQ(c[2]->getX(), 45);
        EXPECT_EQ(c[3]->getX(), 80);
        // The fourth visible child opens the second line, at 20 + 16 + 5 = 41 with the default
        // cell height of 16.
        EXPECT_EQ(c[4]->getRect().topLeft(), Point(10, 41));
    }

    TEST_F(UIGridLayoutTest, FlowThatCannotDivideKeepsWhatWasStored)
    {
        struct Case {
            int cellWidth;
            int spacing;
        };
        // Narrower than one cell, a zero step and a negative step: one column for the pass.
        const Case cases[] = { { 150, 0 }, { 5, -5 }, { 5, -20 } };
        const std::vector<UIWidgetPtr> c = children(2);
        grid->setNumColumns(4);
        grid->setNumLines(0);
        grid->setFlow(true);
        for (const Case& tc : cases) {
            grid->setCellSpacing(tc.spacing);
            grid->setCellWidth(tc.cellWidth);
            // Stored again because the setters above run passes of their own: in the first case,
            // spacing 0 with the default cell width of 16 divides well and stores 100 / 16 = 6
            // columns.
            grid->setNumColumns(4);
            grid->setNumLines(0);
            parent->resize(100, 200);
            grid->update();
            EXPECT_EQ(grid->getNumColumns(), 4) << tc.cellWidth << " + " << tc.spacing;
            EXPECT_EQ(grid->getNumLines(), 0);
            // With a single column the second child sits below the first, at the parent's left
            // edge.
            EXPECT_EQ(c[1]->getX(), 10) << "one column for the pass";
        }
    }

    TEST_F(UIGridLayoutTest, StoredLinesLimitThePlacedChildren)
    {
        const std::vector<UIWidgetPtr> c = children(3);
        grid->setNumLines(1);
        // Set before the column count, whose pass then has room for just 1 x 2 children; the third
        // must come through that pass untouched.
        c[2]->setRect(Rect(1, 2, 3, 4));
        grid->setNumColumns(2);
        EXPECT_EQ(c[1]->getRect(), Rect(26, 20, 16, 16));
        EXPECT_EQ(c[2]->getRect(), Rect(1, 2, 3, 4)) << "the third child keeps its rectangle";
    }

    TEST_F(UIGridLayoutTest, FitChildrenResizesTheHeightOnePassLater)
    {
        parent->setPaddingTop(3);
        parent->setPaddingBottom(4);
        children(3);
        grid->setCellSize(Size(10, 20));
        grid->setCellSpacing(2);
        grid->setNumColumns(2);
        grid->setFitChildren(true);
        EXPECT_EQ(parent->getHeight(), 200);
        g_dispatcher.poll();
        // Three children in two columns make two lines, so the height is 3 + 20 + 2 + 20 + 4 = 49.
        // The width is not fitted and stays 100.
        EXPECT_EQ(parent->getSize(), Size(100, 3 + 22 + 20 + 4));
    }

    TEST_F(UIGridLayoutTest, StyleKeysAndSkippedUpdate)
    {
        const std::vector<UIWidgetPtr> c = children(2);
        grid->applyStyle(parseKsml("layout\n  cell-size: 12 14\n  cell-spacing: 3\n  num-columns: 5\n  num-lines: 2\n"
                                   "  auto-spacing: false\n  fit-children: false\n  flow: false\n  color: red\n")
                             ->childAt(0));
        EXPECT_EQ(grid->getCellSize(), Size(12, 14));
        EXPECT_EQ(grid->getCellSpacing(), 3);
        EXPECT_EQ(grid->getNumColumns(), 5);
        EXPECT_EQ(grid->getNumLines(), 2);
        // The second cell starts at 10 + 12 + 3 = 25.
        EXPECT_EQ(c[1]->getRect(), Rect(25, 20, 12, 14));

        grid->applyStyle(parseKsml("layout\n  cell-width: 8\n  cell-height: 9\n")->childAt(0));
        EXPECT_EQ(grid->getCellSize(), Size(8, 9));

        // The second argument stores the size without running a pass, so the children keep their
        // old cells until update() is called.
        grid->setCellSize(Size(40, 40), true);
        EXPECT_EQ(c[1]->getWidth(), 8) << "a skipped update leaves the children";
        grid->update();
        EXPECT_EQ(c[1]->getWidth(), 40);
    }

} // namespace
} // namespace embr::test

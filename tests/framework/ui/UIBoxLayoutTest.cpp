/*
 * Checks how the row and column layouts turn child sizes, margins, spacing and alignment into
 * exact rectangles. The fixture makes a parent widget, row() or column() hangs a new layout on it,
 * and child() adds the widgets to be placed. Setters such as setSpacing place the children at
 * once, while a fit to the children resizes the parent only when g_dispatcher is polled, so the
 * polls are part of what is tested. Later tests change the child list or the spacing from inside a
 * running pass, and the last one runs layouts that have no parent.
 */
#include "framework/const.h"
#include "framework/ksml/KSMLException.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/ksml/KSMLTestSupport.h"
#include "framework/ui/UIHorizontalLayout.h"
#include "framework/ui/UITestSupport.h"
#include "framework/ui/UIVerticalLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace embr::test {
namespace {

    // Rows and columns inside a parent at (100, 50) of 100 x 40 unless a test says otherwise.
    class UIBoxLayoutTest : public UIFixture {
    protected:
        void SetUp() override
        {
            UIFixture::SetUp();
            parent = widget("parent");
            parent->setRect(Rect(100, 50, 100, 40));
        }

        // The link has to go both ways: the layout gets the parent in its constructor, and the
        // parent gets the layout so that changes to it or its children start a pass.
        UIHorizontalLayoutPtr row()
        {
            const UIHorizontalLayoutPtr layout(new UIHorizontalLayout(parent));
            parent->setLayout(layout);
            return layout;
        }

        UIVerticalLayoutPtr column()
        {
            const UIVerticalLayoutPtr layout(new UIVerticalLayout(parent));
            parent->setLayout(layout);
            return layout;
        }

        // The rectangle starts at (0, 0), so a position read back later comes from the layout. A
        // row keeps the width and stretches the height to its own, a column does the reverse,
        // unless the child has a fixed size.
        UIWidgetPtr child(const std::string& id, int width, int height)
        {
            const UIWidgetPtr w = widget(id, parent);
            w->setRect(Rect(0, 0, width, height));
            return w;
        }

        // parseKsml returns the document's root, so the entry at the top of the text is its first
        // child.
        static KSMLNodePtr node(const std::string& text) { return parseKsml(text)->childAt(0); }

        UIWidgetPtr parent;
    };

    TEST_F(UIBoxLayoutTest, RowPlacesChildrenWithSpacingAndFitsTheParentOnePassLater)
    {
        const UIHorizontalLayoutPtr layout = row();
        const UIWidgetPtr a = child("a", 10, 7);
        const UIWidgetPtr b = child("b", 20, 7);
        layout->setFitChildren(true);
        layout->setSpacing(5);
        // The first child starts at the parent's left, 100, and the second at 100 + 10 + 5 = 115;
        // the height of 7 gives way to the parent's 40.
        EXPECT_EQ(a->getRect(), Rect(100, 50, 10, 40));
        EXPECT_EQ(b->getRect(), Rect(115, 50, 20, 40));
        EXPECT_EQ(parent->getWidth(), 100) << "the parent is resized only by a later dispatcher pass";
        g_dispatcher.poll();
        // The fit is 10 + 5 + 20 = 35: spacing counts only between children.
        EXPECT_EQ(parent->getWidth(), 35);
        EXPECT_EQ(b->getX(), 115);
    }

    TEST_F(UIBoxLayoutTest, RowAlignedRightNeverOverlapsAndFitsToWhatTheChildrenNeed)
    {
        const UIHorizontalLayoutPtr layout = row();
        const UIWidgetPtr a = child("a", 10, 7);
        const UIWidgetPtr b = child("b", 20, 7);
        layout->setSpacing(5);
        layout->setAlignRight(true);
        // The padding area's right column is 199; the last child ends one column left of it.
        EXPECT_EQ(b->getRect(), Rect(Point(179, 50), Point(198, 89)));
        // The last child begins at 179, so with a spacing of 5 this one ends at 179 - 5 - 1 = 173
        // and, 10 wide, begins at 164.
        EXPECT_EQ(a->getRect(), Rect(Point(164, 50), Point(173, 89)));
        EXPECT_LT(a->getRect().right(), b->getRect().left());

        // Reversed, the first child takes the columns 189..198 and the second ends at 189 - 5 - 1
        // = 183, which puts its left at 164.
        layout->setLayoutReversed(true);
        EXPECT_EQ(a->getRect().left(), 189) << "reversed and aligned right put the first child at the right end";
        EXPECT_EQ(b->getRect().left(), 164);

        layout->setLayoutReversed(false);
        // Aligned right the row is laid out towards smaller x, yet the fitted width must come out
        // positive, again 10 + 5 + 20.
        layout->setFitChildren(true);
        g_dispatcher.poll();
        EXPECT_EQ(parent->getWidth(), 35);
    }

    TEST_F(UIBoxLayoutTest, RowMarginsPaddingsVirtualOffsetAndHiddenChildren)
    {
        parent->setPadding(3);
        const UIHorizontalLayoutPtr layout = row();
        const UIWidgetPtr a = child("a", 10, 7);
        const UIWidgetPtr hidden = child("hidden", 50, 7);
        const UIWidgetPtr b = child("b", 20, 7);
        hidden->hide();
        a->setMarginLeft(2);
        a->setMarginRight(4);
        // Margins split evenly: padding height 34, top margin 10, bottom 0 gives 24 high at top + 5.
        b->setMarginTop(10);
        layout->setFitChildren(true);
        layout->setSpacing(1);
        // The padding area starts at (103, 53). The first child begins at 103 + 2 = 105 and the
        // next visible one at 105 + 10 + 4 + 1 = 120, so the hidden child adds neither its 50
        // columns nor a second spacing.
        EXPECT_EQ(a->getRect(), Rect(105, 53, 10, 34));
        EXPECT_EQ(b->getRect(), Rect(120, 58, 20, 24));
        g_dispatcher.poll();
        EXPECT_EQ(parent->getWidth(), 2 + 10 + 4 + 1 + 20 + 3 + 3) << "a hidden child takes no place";

        // The offset is subtracted: (105, 53) less (7, 2) is (98, 51).
        parent->setVirtualOffset(Point(7, 2));
        EXPECT_EQ(a->getRect().topLeft(), Point(98, 51));
    }

    TEST_F(UIBoxLayoutTest, RowPlacesFixedSizeChildrenByTheirVerticalAlignment)
    {
        // Only the vertical part of the flag counts in a row. AlignLeft has none and is centred
        // like AlignCenter: child and margins take 16 rows, so the top is 50 + (40 - 16) / 2 = 62,
        // with the top margin not added again. AlignBottomRight gives 75.
        struct Case {
            Fw::AlignmentFlag align;
            int top;
        };
        // Padding area 50..89; child 10 high with top margin 2 and bottom margin 4.
        const Case cases[] = {
            { Fw::AlignTopLeft, 52 },
            { Fw::AlignBottomRight, 89 - 10 - 4 },
            { Fw::AlignCenter, 50 + (40 - 16) / 2 },
            { Fw::AlignLeft, 50 + (40 - 16) / 2 },
        };
        const UIHorizontalLayoutPtr layout = row();
        const UIWidgetPtr a = child("a", 10, 10);
        a->setMarginTop(2);
        a->setMarginBottom(4);
        // Placed while it was not fixed, it was stretched to the row's height.
        a->setFixedSize(true);
        a->resize(10, 10);
        for (const Case& c : cases) {
            a->setTextAlign(c.align);
            layout->update();
            EXPECT_EQ(a->getRect(), Rect(100, c.top, 10, 10)) << "alignment " << c.align;
        }
        // Bottom alignment alone would put the top at 89 - 60 - 4 = 25, above the parent; it is
        // held at 50 instead, without the top margin.
        a->setTextAlign(Fw::AlignBottom);
        a->resize(10, 60);
        layout->update();
        EXPECT_EQ(a->getY(), 50) << "a fixed child taller than the row starts at its top";
    }

    TEST_F(UIBoxLayoutTest, ColumnPlacesFromTopBottomOrMiddle)
    {
        const UIVerticalLayoutPtr layout = column();
        parent->resize(100, 100);
        const UIWidgetPtr a = child("a", 7, 10);
        const UIWidgetPtr b = child("b", 7, 20);
        layout->setSpacing(5);
        // Across the column the width of 7 is stretched to 100; down it the second child follows
        // at 50 + 10 + 5 = 65.
        EXPECT_EQ(a->getRect(), Rect(100, 50, 100, 10));
        EXPECT_EQ(b->getRect(), Rect(100, 65, 100, 20));

        // Bottom row is 149: the last child ends one row above it, the first 5 rows above the last.
        layout->setAlignBottom(true);
        EXPECT_EQ(b->getRect(), Rect(Point(100, 129), Point(199, 148)));
        EXPECT_EQ(a->getRect(), Rect(Point(100, 114), Point(199, 123)));

        layout->setAlignBottom(false);
        layout->setAlignCenter(true);
        b->hide();
        // The middle is (50 + 149) / 2 = 99; the child's top lies half its height below it.
        EXPECT_EQ(a->getY(), 104);
    }

    TEST_F(UIBoxLayoutTest, ColumnPlacesFixedSizeChildrenByTheirHorizontalAlignment)
    {
        // Only the horizontal part counts in a column: AlignTopLeft is left, while AlignTop names
        // no side and is centred at 100 + (100 - 16) / 2 = 142. AlignRight gives 199 - 10 - 4 =
        // 185.
        struct Case {
            Fw::AlignmentFlag align;
            int left;
        };
        // Padding area 100..199; child 10 wide with left margin 2 and right margin 4.
        const Case cases[] = {
            { Fw::AlignLeft, 102 },
            { Fw::AlignTopLeft, 102 },
            { Fw::AlignHorizontalCenter, 100 + (100 - 16) / 2 },
            { Fw::AlignTop, 100 + (100 - 16) / 2 },
            { Fw::AlignRight, 199 - 10 - 4 },
        };
        const UIVerticalLayoutPtr layout = column();
        const UIWidgetPtr a = child("a", 10, 10);
        a->setMarginLeft(2);
        a->setMarginRight(4);
        // The size is fixed before the resize, because a pass stretches a child that is not fixed
        // to the column's full width.
        a->setFixedSize(true);
        a->resize(10, 10);
        for (const Case& c : cases) {
            a->setTextAlign(c.align);
            layout->update();
            EXPECT_EQ(a->getRect(), Rect(c.left, 50, 10, 10)) << "alignment " << c.align;
        }
    }

    TEST_F(UIBoxLayoutTest, ColumnFitsTheParentsHeightKeepingItsWidth)
    {
        parent->resize(100, 70);
        parent->setPaddingTop(2);
        parent->setPaddingBottom(3);
        const UIVerticalLayoutPtr layout = column();
        const UIWidgetPtr a = child("a", 7, 10);
        a->setMarginBottom(1);
        child("b", 7, 20);
        layout->setSpacing(4);
        layout->setFitChildren(true);
        g_dispatcher.poll();
        EXPECT_EQ(parent->getSize(), Size(100, 2 + 10 + 1 + 4 + 20 + 3));

        // Back to 70 rows, so that the 40 expected below has to come from a new fit, made with the
        // children aligned to the bottom.
        parent->resize(100, 70);
        layout->setAlignBottom(true);
        g_dispatcher.poll();
        EXPECT_EQ(parent->getHeight(), 40) << "aligned bottom the parent takes the same positive size";
    }

    TEST_F(UIBoxLayoutTest, StyleKeysOfBothPassesAndTheirConversionError)
    {
        const UIHorizontalLayoutPtr layout = row();
        layout->applyStyle(
            node("layout\n  type: horizontalBox\n  spacing: 6\n  fit-children: true\n  layout-reversed: true\n  align-right: true\n"));
        EXPECT_EQ(layout->getSpacing(), 6);
        EXPECT_TRUE(layout->isFitChildren());
        EXPECT_TRUE(layout->isLayoutReversed());
        EXPECT_TRUE(layout->isAlignRight());

        const UIVerticalLayoutPtr vertical = column();
        vertical->applyStyle(node("layout\n  align-bottom: true\n  align-center: true\n  align-right: true\n"));
        EXPECT_TRUE(vertical->isAlignBottom());
        EXPECT_TRUE(vertical->isAlignCenter());

        // The message must name both the text and the wanted type, so just that part is compared.
        // FAIL is reached only if applyStyle returns normally.
        try {
            vertical->applyStyle(node("layout\n  spacing: wide\n"));
            FAIL() << "a spacing that is not a number must throw";
        } catch (const KSMLException& e) {
            EXPECT_NE(std::string(e.what()).find("failed to cast node value 'wide' to type 'int'"), std::string::npos) << e.what();
        }
    }

    // A widget whose own layout's pass runs a handler, as a script's onLayoutUpdate would.
    class HandlerWidget : public UIWidget {
    public:
        // Empty at first, so passes that run during a test's setup do nothing. It must be emptied
        // again before the locals that its lambda captures by reference go out of scope.
        std::function<void()> handler;
        void onLayoutUpdate() override
        {
            if (handler)
                handler();
        }
    };

    TEST_F(UIBoxLayoutTest, AHandlerThatChangesTheListDuringAPassLeavesTheNewListPlaced)
    {
        // Each case changes the parent's children from the second child's own layout pass, which
        // the parent's pass starts by moving it; the next dispatcher pass places the list left.
        struct Case {
            const char* name;
            bool alignBottom;
            // The second argument is the child to remove, one that the walk has not yet reached
            // when the handler runs.
            std::function<void(const UIWidgetPtr& parent, const UIWidgetPtr& removed)> change;
        };
        const Case cases[] = {
            { "a later child removed", false, [](const UIWidgetPtr& p, const UIWidgetPtr& c) { p->removeChild(c); } },
            { "a later child removed, walked last first", true, [](const UIWidgetPtr& p, const UIWidgetPtr& c) { p->removeChild(c); } },
            { "every child destroyed", false, [](const UIWidgetPtr& p, const UIWidgetPtr&) { p->destroyChildren(); } },
        };
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            // The parent is shared by the cases, so each one starts by emptying it and bringing it
            // back to 100 wide; otherwise the later resize to 120 would change nothing.
            parent->destroyChildren();
            parent->resize(100, 100);
            const UIVerticalLayoutPtr layout = column();
            layout->setAlignBottom(test.alignBottom);
            const UIWidgetPtr a = child("a", 7, 10);
            // Kept under its own type because the handler cannot be reached through a UIWidgetPtr.
            // The pointer also keeps the widget alive when a case destroys it from within its own
            // handler.
            const stdext::shared_object_ptr<HandlerWidget> handlerWidget(new HandlerWidget);
            g_lua.declareClass(handlerWidget->getClassName(), "UIWidget");
            adopt(handlerWidget, "b", parent);
            const UIWidgetPtr b = handlerWidget;
            b->setRect(Rect(0, 0, 7, 10));
            // The handler runs from the widget's own layout pass, not from the parent's, so the
            // widget needs a layout even though it has no children.
            b->setLayout(UIVerticalLayoutPtr(new UIVerticalLayout(b)));
            const UIWidgetPtr c = child("c", 7, 10);
            const UIWidgetPtr d = child("d", 7, 10);
            // Settles what the setup queued while the handler is still empty, so that runs counts
            // only what the resize below starts.
            g_dispatcher.poll();

            int runs = 0;
            handlerWidget->handler = [&] {
                if (runs++ == 0)
                    test.change(parent, test.alignBottom ? a : c);
            };
            // The new width changes the second child's rectangle, and that move starts its own
            // layout pass.
            parent->resize(120, 100);
            g_dispatcher.poll();
            // The removed child lies beyond the second one in the walk, so the next pass leaves
            // the second at its place, 60 from the top or 119 from the bottom, and its handler is
            // not run again.
            EXPECT_EQ(runs, 1);
            // The lambda refers to locals of this loop turn, while the widget may stay in the tree
            // until the next case empties it.
            handlerWidget->handler = nullptr;

            if (parent->getChildCount() == 0)
                continue;
            const UIWidgetPtr left[] = { test.alignBottom ? b : a, test.alignBottom ? c : b, d };
            ASSERT_EQ(parent->getChildCount(), 3);
            for (int i = 0; i < 3; ++i) {
                // getChildByIndex counts from 1, the array from 0.
                EXPECT_EQ(parent->getChildByIndex(i + 1), left[i]);
                EXPECT_EQ(left[i]->getWidth(), 120) << i;
            }
            // Aligned bottom, the last child ends one row above the bottom row 149.
            const int top = test.alignBottom ? 119 : 50;
            // Walked from the top the tops are 50, 60 and 70, the last child closing the gap; from
            // the bottom they are 119, 129 and 139.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(left[i]->getY(), top + 10 * i) << i;
        }
    }

    TEST_F(UIBoxLayoutTest, AHandlerThatRestoresTheListOrChangesTheSpacingDuringAPassLeavesEveryChildPlaced)
    {
        // The handler runs in the second child's own layout pass, which the parent's pass starts
        // by moving it. A list changed and put back as it was lets the pass go on over its
        // children (seventy: the walk crosses a block of the list after the handler); a spacing
        // changed meanwhile reaches every child with the next pass.
        struct Case {
            const char* name;
            bool alignBottom;
            int spacing;
            std::function<void(const UIWidgetPtr& parent, const UIVerticalLayoutPtr& layout, const UIWidgetPtr& neighbour)> change;
        };
        // Ends with the same children in the same order: 200 widgets go in at the front and come
        // out again, then the neighbour is taken out and put back. Its index has to be read after
        // the added widgets are gone and before it is removed itself.
        const auto churn = [](const UIWidgetPtr& p, const UIVerticalLayoutPtr&, const UIWidgetPtr& neighbour) {
            std::vector<UIWidgetPtr> added;
            for (int i = 0; i < 200; ++i) {
                added.emplace_back(new UIWidget);
                p->insertChild(1, added.back());
            }
            for (const UIWidgetPtr& w : added)
                p->removeChild(w);
            const int index = p->getChildIndex(neighbour);
            p->removeChild(neighbour);
            p->insertChild(index, neighbour);
        };
        const Case cases[] = {
            { "children added, taken away and one put back", false, 0, churn },
            { "the same, walked last first", true, 0, churn },
            { "the spacing changed", false, 3,
                [](const UIWidgetPtr&, const UIVerticalLayoutPtr& l, const UIWidgetPtr&) { l->setSpacing(3); } },
        };
        constexpr int kChildren = 70;
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            parent->destroyChildren();
            // Seventy children of 10 rows take 700, or 907 with a spacing of 3, so they fit in
            // either case.
            parent->resize(100, 1000);
            const UIVerticalLayoutPtr layout = column();
            layout->setAlignBottom(test.alignBottom);
            std::vector<UIWidgetPtr> children;
            children.push_back(child("first", 7, 10));
            const stdext::shared_object_ptr<HandlerWidget> handlerWidget(new HandlerWidget);
            g_lua.declareClass(handlerWidget->getClassName(), "UIWidget");
            adopt(handlerWidget, "handler", parent);
            children.push_back(handlerWidget);
            handlerWidget->setRect(Rect(0, 0, 7, 10));
            handlerWidget->setLayout(UIVerticalLayoutPtr(new UIVerticalLayout(handlerWidget)));
            for (int i = 2; i < kChildren; ++i)
                children.push_back(child("c" + std::to_string(i), 7, 10));
            g_dispatcher.poll();

            int runs = 0;
            // The child that the walk reaches last: the first in the list when walking from the
            // bottom, otherwise the last.
            const UIWidgetPtr neighbour = test.alignBottom ? children.front() : children.back();
            handlerWidget->handler = [&] {
                if (runs++ == 0)
                    test.change(parent, layout, neighbour);
            };
            parent->resize(120, 1000);
            g_dispatcher.poll();
            // More than one run is allowed, since a spacing of 3 moves the handler's widget from
            // 60 to 63 and so starts its own pass again.
            EXPECT_GE(runs, 1);
            handlerWidget->handler = nullptr;

            ASSERT_EQ(parent->getChildCount(), kChildren);
            // With a step of 13 the last child's top is 50 + 13 * 69 = 947; aligned bottom with a
            // step of 10 the first one's is 1039 - 690 = 349.
            const int step = 10 + test.spacing;
            // Aligned bottom, the last child ends one row above the bottom row 1049.
            const int top = test.alignBottom ? 1039 - step * (kChildren - 1) : 50;
            for (int i = 0; i < kChildren; ++i) {
                EXPECT_EQ(parent->getChildByIndex(i + 1), children[static_cast<size_t>(i)]) << i;
                EXPECT_EQ(children[static_cast<size_t>(i)]->getWidth(), 120) << i;
                EXPECT_EQ(children[static_cast<size_t>(i)]->getY(), top + step * i) << i;
            }
        }
    }

    TEST_F(UIBoxLayoutTest, WithoutAParentAPassPlacesNothing)
    {
        // Built without a parent, these have no area and no children to read. The setters and
        // update() must simply return, so getting through the calls is itself the check.
        const UIHorizontalLayoutPtr horizontal(new UIHorizontalLayout);
        const UIVerticalLayoutPtr vertical(new UIVerticalLayout);
        horizontal->setSpacing(3);
        vertical->setAlignBottom(true);
        horizontal->update();
        vertical->update();
        EXPECT_TRUE(horizontal->isUIBoxLayout());
        EXPECT_TRUE(horizontal->isUIHorizontalLayout());
        EXPECT_FALSE(horizontal->isUIVerticalLayout());
        EXPECT_TRUE(vertical->isUIVerticalLayout());
    }

} // namespace
} // namespace embr::test

/*
 * Checks how a widget's rectangle changes, which areas are derived from it, and which notices and
 * layout updates follow. Rectangles have inclusive edges, so one of width 10 at x 10 ends at 19,
 * and most expected numbers rest on that. Some effects wait for `g_dispatcher.poll()`, so tests
 * poll once to flush what the setup queued and again to let the change under test through. Lua
 * handlers installed with `expose` and `run` record what they receive through `note`, and
 * `notes()` reads it back.
 */
#include "framework/platform/PlatformWindow.h"
#include "framework/ui/UITestSupport.h"

#include <gtest/gtest.h>

namespace embr::test {
namespace {

    class UIWidgetGeometry : public UIFixture { };

    TEST_F(UIWidgetGeometry, GeometryNoticesCoalescePerDispatcherPass)
    {
        const UIWidgetPtr w = widget("w");
        w->setRect(Rect(0, 0, 10, 10));
        // Delivers the notice of the first rectangle before the handler exists, so it cannot mix
        // with those counted below.
        g_dispatcher.poll();
        expose(w);
        run("w.onGeometryChange = function(self, old, new) note(old.x .. ' ' .. old.width .. '>' .. new.x .. ' ' .. new.width) end");

        // The same rectangle again returns false and queues nothing.
        EXPECT_FALSE(w->setRect(Rect(0, 0, 10, 10)));
        g_dispatcher.poll();
        EXPECT_EQ(notes(), "");

        // Two changes before one poll give a single notice, from the rectangle before the first to
        // the one after the last; the step at x 5 is not reported.
        EXPECT_TRUE(w->setRect(Rect(5, 0, 10, 10)));
        EXPECT_TRUE(w->setRect(Rect(7, 0, 20, 10)));
        g_dispatcher.poll();
        EXPECT_EQ(notes(), "0 10>7 20");

        clearNotes();
        // The rectangle leaves and comes back before the poll. Old and new are then equal, so no
        // notice is sent at all.
        w->setRect(Rect(1, 1, 1, 1));
        w->setRect(Rect(7, 0, 20, 10));
        g_dispatcher.poll();
        EXPECT_EQ(notes(), "");
    }

    TEST_F(UIWidgetGeometry, MovingUnderThePointerAsksForOneDeferredHoverUpdate)
    {
        const UIWidgetPtr w = widget("w", g_ui.getRootWidget());
        // Flushes whatever adding the widget to the root has queued, so that the pending flag
        // starts out false.
        g_dispatcher.poll();
        ASSERT_FALSE(g_ui.isHoverUpdatePending());
        const Point pointer = g_window.getMousePosition();
        // This rectangle starts 10 pixels beyond the pointer and does not touch it, so the move
        // asks for nothing. The next one spans the pointer by 2 on each side.
        w->setRect(Rect(pointer.x + 10, pointer.y + 10, 5, 5));
        EXPECT_FALSE(g_ui.isHoverUpdatePending());
        w->setRect(Rect(pointer.x - 2, pointer.y - 2, 5, 5));
        EXPECT_TRUE(g_ui.isHoverUpdatePending());
        g_dispatcher.poll();
        EXPECT_FALSE(g_ui.isHoverUpdatePending());
    }

    TEST_F(UIWidgetGeometry, SizeSettersKeepWhatTheyShould)
    {
        const UIWidgetPtr w = widget("w");
        w->setRect(Rect(3, 4, 10, 20));
        w->move(30, 40);
        EXPECT_EQ(w->getRect(), Rect(30, 40, 10, 20));
        w->setX(1);
        EXPECT_EQ(w->getRect(), Rect(1, 40, 10, 20));
        w->setY(2);
        EXPECT_EQ(w->getRect(), Rect(1, 2, 10, 20));

        expose(w);
        run("w.onWidthChange = function(self, old, new) note(old .. '>' .. new) end");
        // An unchanged width sends no notice, so just the step to 12 is recorded. There is no poll
        // here: unlike the geometry notice, this one arrives during the setter.
        w->setWidth(10);
        w->setWidth(12);
        EXPECT_EQ(notes(), "10>12");
        w->setHeight(5);
        EXPECT_EQ(w->getRect(), Rect(1, 2, 12, 5));
    }

    TEST_F(UIWidgetGeometry, PointsLieInsideInclusiveBoundsOnly)
    {
        const UIWidgetPtr w = widget("w");
        w->setRect(Rect(10, 10, 10, 10));
        EXPECT_TRUE(w->containsPoint(Point(10, 10)));
        EXPECT_TRUE(w->containsPoint(Point(19, 19)));
        EXPECT_FALSE(w->containsPoint(Point(20, 19)));
        EXPECT_FALSE(w->containsPoint(Point(9, 10)));

        // Corners given the wrong way round hold nothing, neither inside nor between them.
        w->setRect(Rect(Point(20, 20), Point(10, 10)));
        // The three points are the middle and the two corners themselves, so neither a swapped
        // comparison nor an edge match can slip through.
        for (const Point& p : { Point(15, 15), Point(10, 10), Point(20, 20) })
            EXPECT_FALSE(w->containsPoint(p)) << p.x << "," << p.y;
    }

    TEST_F(UIWidgetGeometry, MarginAndPaddingAreas)
    {
        const UIWidgetPtr w = widget("w");
        w->setRect(Rect(10, 10, 100, 50));
        w->setMargin(5);
        // Overrides one side of the 5 set all round. The margin area grows outwards to 10 - 7 = 3
        // and 10 - 5 = 5, and to 109 + 5 = 114 and 59 + 5 = 64. The padding area shrinks inwards
        // to 13, 12, 106, and stays at 59 where no bottom padding is set.
        w->setMarginLeft(7);
        w->setPaddingHorizontal(3);
        w->setPaddingTop(2);
        EXPECT_EQ(w->getMarginRect(), Rect(Point(3, 5), Point(114, 64)));
        EXPECT_EQ(w->getPaddingRect(), Rect(Point(13, 12), Point(106, 59)));
        EXPECT_TRUE(w->containsMarginPoint(Point(3, 5)));
        EXPECT_FALSE(w->containsPaddingPoint(Point(12, 12)));
        EXPECT_EQ(w->getMarginLeft(), 7);
        EXPECT_EQ(w->getPaddingBottom(), 0);
    }

    TEST_F(UIWidgetGeometry, ChildrenRectCoversThePaddingArea)
    {
        const UIWidgetPtr parent = widget("p");
        parent->setRect(Rect(0, 0, 100, 80));
        parent->setPadding(10);
        // With no children the result is the padding area itself, (10, 10) with size 80 x 60.
        EXPECT_EQ(parent->getChildrenRect(), parent->getPaddingRect());

        const UIWidgetPtr small = widget("small", parent);
        small->setRect(Rect(12, 12, 5, 5));
        small->setMargin(1);
        // The corner comes from the child's margin, 12 - 1 = 11, while the size does not fall
        // below the 80 x 60 of the padding area.
        EXPECT_EQ(parent->getChildrenRect(), Rect(11, 11, 80, 60));

        const UIWidgetPtr far = widget("far", parent);
        far->setRect(Rect(150, 20, 10, 100));
        // The far child reaches 150 + 10 - 1 = 159 and 20 + 100 - 1 = 119, so the area grows to
        // hold both. Once hidden it no longer counts.
        EXPECT_EQ(parent->getChildrenRect(), Rect(Point(11, 11), Point(159, 119)));
        far->hide();
        EXPECT_EQ(parent->getChildrenRect(), Rect(11, 11, 80, 60));
    }

    TEST_F(UIWidgetGeometry, BindRectToParentPullsTheWidgetIntoThePaddingArea)
    {
        const UIWidgetPtr parent = widget("p");
        parent->setRect(Rect(0, 0, 100, 100));
        parent->setPadding(5);
        const UIWidgetPtr c = widget("c", parent);
        c->setRect(Rect(150, 20, 10, 10));
        c->bindRectToParent();
        // The padding area ends at 94, so the last left edge that fits is 94 - 10 + 1 = 85. The y
        // of 20 already fits and is kept.
        EXPECT_EQ(c->getRect(), Rect(85, 20, 10, 10));

        // At 200 wide the widget cannot fit into 90. Its left and top edges take precedence, and
        // it keeps its size and sticks out on the right.
        c->setRect(Rect(-50, -50, 200, 10));
        c->bindRectToParent();
        EXPECT_EQ(c->getRect(), Rect(5, 5, 200, 10));
    }

    TEST_F(UIWidgetGeometry, ParentResizeBindsItsUnanchoredChildren)
    {
        const UIWidgetPtr parent = widget("p");
        parent->setRect(Rect(0, 0, 100, 100));
        const UIWidgetPtr loose = widget("loose", parent);
        loose->setRect(Rect(80, 0, 10, 10));
        const UIWidgetPtr anchored = widget("anchored", parent);
        anchored->setRect(Rect(80, 20, 10, 10));
        anchored->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
        // The left anchor and this margin place the widget at x 80, the same place as the loose
        // one, so the shrinking parent treats them differently for no other reason than the
        // anchor.
        anchored->setMarginLeft(80);
        g_dispatcher.poll();

        parent->setRect(Rect(0, 0, 50, 100));
        g_dispatcher.poll();
        // The loose child is pulled back to 50 - 10 = 40. The anchored one stays where its layout
        // puts it, even though that is outside the parent.
        EXPECT_EQ(loose->getRect(), Rect(40, 0, 10, 10));
        EXPECT_EQ(anchored->getRect().x(), 80);
    }

    TEST_F(UIWidgetGeometry, OpacityIsClamped)
    {
        const UIWidgetPtr w = widget("w");
        w->setOpacity(1.5f);
        EXPECT_EQ(w->getOpacity(), 1.0f);
        w->setOpacity(-1.0f);
        EXPECT_EQ(w->getOpacity(), 0.0f);
    }

    TEST_F(UIWidgetGeometry, MarginsAskTheParentLayoutPaddingsTheirOwn)
    {
        const UIWidgetPtr parent = widget("p");
        parent->setRect(Rect(0, 0, 100, 100));
        const UIWidgetPtr c = widget("c", parent);
        c->setRect(Rect(0, 0, 10, 10));
        c->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
        // The margin belongs to the child but is applied by the parent's layout, and the padding
        // below by the parent's own: 0 + 6 = 6, then 4 + 6 = 10. Neither step polls, so both must
        // show at once.
        c->setMarginLeft(6);
        EXPECT_EQ(c->getX(), 6);
        parent->setPaddingLeft(4);
        EXPECT_EQ(c->getX(), 10);
    }

} // namespace
} // namespace embr::test

/*
 * Checks which widgets a mouse event reaches and in which order, on a parent P with two
 * overlapping children, A and B. Presses and moves are collected into a list by the propagate
 * functions, and the tests compare its ids, children before their parent. Button names take
 * another way: they follow the focus to script handlers, which record each call, until one of them
 * returns true.
 */
#include "framework/ui/UITestSupport.h"

#include <gtest/gtest.h>

namespace embr::test {
namespace {

    class UIWidgetMouse : public UIFixture {
    protected:
        void SetUp() override
        {
            UIFixture::SetUp();
            // A covers 10 to 59 and B 20 to 69 both ways, so (30, 30) lies in both. B is added
            // last and is therefore the top one.
            p = widget("P");
            p->setRect(Rect(0, 0, 100, 100));
            a = widget("A", p);
            a->setRect(Rect(10, 10, 50, 50));
            b = widget("B", p);
            b->setRect(Rect(20, 20, 50, 50));
        }

        std::string pressList(const Point& pos, bool* result = nullptr)
        {
            UIWidgetList list;
            const bool r = p->propagateOnMouseEvent(pos, list);
            if (result)
                *result = r;
            return ids(list);
        }

        std::string moveList(const Point& pos)
        {
            UIWidgetList list;
            // The call has to return true even when it lists no widget at all.
            EXPECT_TRUE(p->propagateOnMouseMove(pos, Point(1, 0), list));
            return ids(list);
        }

        UIWidgetPtr p, a, b;
    };

    TEST_F(UIWidgetMouse, PressesStopAtTheTopNonPhantomChild)
    {
        EXPECT_EQ(pressList(Point(30, 30)), "B,P");
        EXPECT_EQ(moveList(Point(30, 30)), "A,B,P");
        const UIWidgetPtr inner = widget("inner", a);
        // This spans 12 to 16, a part of A that B does not cover.
        inner->setRect(Rect(12, 12, 5, 5));
        b->setPhantom(true);
        // The event falls through the phantom B to A, whose subtree comes first.
        EXPECT_EQ(pressList(Point(30, 30)), "B,A,P");
        EXPECT_EQ(pressList(Point(14, 14)), "inner,A,P");
    }

    TEST_F(UIWidgetMouse, OutsideOrOnThePaddingOnlyTheReceiverIsListed)
    {
        bool result = false;
        // The receiver is listed wherever the press falls; the returned value is what tells a
        // phantom receiver from a normal one.
        EXPECT_EQ(pressList(Point(500, 500), &result), "P");
        EXPECT_TRUE(result);
        EXPECT_EQ(moveList(Point(500, 500)), "");

        // The padding now covers (12, 12), so A is not reached although its rectangle contains the
        // point.
        p->setPadding(15);
        EXPECT_EQ(pressList(Point(12, 12)), "P");
        EXPECT_EQ(moveList(Point(12, 12)), "");

        p->setPhantom(true);
        EXPECT_EQ(pressList(Point(500, 500), &result), "P");
        EXPECT_FALSE(result);
    }

    TEST_F(UIWidgetMouse, OnlyTheExplicitFlagsKeepChildrenOut)
    {
        b->disable();
        EXPECT_EQ(pressList(Point(30, 30)), "A,P");
        b->enable();
        b->hide();
        EXPECT_EQ(moveList(Point(30, 30)), "A,P");
        b->show();
        // The widget the collection starts on is not tested for its own flags.
        p->disable();
        p->hide();
        EXPECT_EQ(pressList(Point(30, 30)), "B,P");
        EXPECT_EQ(moveList(Point(30, 30)), "A,B,P");
    }

    TEST_F(UIWidgetMouse, LootableWidgetsHearNoMoves)
    {
        const UIWidgetPtr inner = widget("inner", b);
        inner->setRect(Rect(25, 25, 5, 5));
        b->setLootable(true);
        // B drops out together with its subtree, while A beneath it still hears the move. Presses
        // are not affected.
        EXPECT_EQ(moveList(Point(27, 27)), "A,P");
        EXPECT_EQ(pressList(Point(27, 27)), "inner,B,P");
    }

    TEST_F(UIWidgetMouse, ButtonNamesGoDownTheFocusChain)
    {
        // Focusing A and then its child makes the chain P, A, inner. The deepest widget is asked
        // first.
        a->focus();
        const UIWidgetPtr inner = widget("inner", a);
        inner->focus();
        for (const UIWidgetPtr& w : { p, a, b, inner })
            expose(w);
        run(R"(
        inner.onMouseButtonDown = function(self, name) note('inner ' .. name) return name == 'Mouse4' end
        A.onMouseButtonDown = function(self, name) note('A ' .. name) end
        B.onMouseButtonDown = function(self, name) note('B ' .. name) return true end
        P.onMouseButtonDown = function(self, name) note('P ' .. name) return true end
    )");
        EXPECT_TRUE(p->propagateOnMouseButtonDown("Mouse4"));
        EXPECT_EQ(notes(), "inner Mouse4");
        clearNotes();
        // For this name inner returns false and A returns nothing, so both let it pass on to P. B
        // is outside the chain and hears nothing.
        EXPECT_TRUE(p->propagateOnMouseButtonDown("Mouse5"));
        EXPECT_EQ(notes(), "inner Mouse5,A Mouse5,P Mouse5");
        clearNotes();
        // Hiding A hands the focus to B, so the name goes there.
        a->hide();
        EXPECT_TRUE(p->propagateOnMouseButtonDown("Mouse3"));
        EXPECT_EQ(notes(), "B Mouse3");
        clearNotes();
        b->disable();
        EXPECT_TRUE(p->propagateOnMouseButtonDown("Mouse3"));
        EXPECT_EQ(notes(), "P Mouse3");
    }

} // namespace
} // namespace embr::test

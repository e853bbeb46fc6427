/*
 * Exercises parent and child widgets without drawing: child order, failed calls, locks and focus,
 * lookups, destruction and layouts. A typical test builds a small tree with widget(id, parent),
 * changes it through the parent and compares the ids of the children, joined by commas from the
 * bottom of the stack to the top. Tests of callbacks expose the widgets first, store Lua handlers
 * that call note, and then read notes(), whose order is the order of the calls. Tests of failed
 * calls read a LogCapture, because a refused tree operation logs a message and returns.
 */
#include "framework/ui/UIAnchorLayout.h"
#include "framework/ui/UITestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace embr::test {
namespace {

    // Adds nothing to UIFixture and only gives these tests a suite name of their own.
    class UIWidgetTree : public UIFixture { };

    TEST_F(UIWidgetTree, IdsComeFromOneSerial)
    {
        // Made directly and not through widget(), so that both keep the id they were constructed
        // with.
        UIWidgetPtr a(new UIWidget);
        UIWidgetPtr b(new UIWidget);
        // rfind from position 0 can match only at the start, so this tests the prefix. It is an
        // ASSERT because the next line cuts those six letters off and stoi throws when no number
        // follows.
        ASSERT_EQ(a->getId().rfind("widget", 0), 0u);
        const int first = std::stoi(a->getId().substr(6));
        // Only the step between the two ids is checked, since widgets made earlier in the same
        // process may have used up numbers.
        EXPECT_EQ(b->getId(), "widget" + std::to_string(first + 1));
    }

    TEST_F(UIWidgetTree, SetIdRaisesOnlyOnChange)
    {
        const UIWidgetPtr w = widget("w");
        expose(w);
        run("w.onIdChange = function(self, id) note(id) end");
        // The widget already has this id, so only the second call may leave a note.
        w->setId("w");
        w->setId("renamed");
        EXPECT_EQ(notes(), "renamed");
    }

    TEST_F(UIWidgetTree, InsertChildCountsFromBothEnds)
    {
        struct Case {
            int index;
            const char* expected;
        };
        // A positive index is the place counted from 1. Zero and negative ones count back from the
        // end: with three children, -1 gives 3 - 1 = 2, so x lands after two siblings and before
        // c. Places outside the list are clamped, so 9 appends and -9 goes to the front.
        const Case cases[] = {
            { 1, "x,a,b,c" },
            { 2, "a,x,b,c" },
            { 0, "a,b,c,x" },
            { -1, "a,b,x,c" },
            { -3, "x,a,b,c" },
            { 9, "a,b,c,x" },
            { -9, "x,a,b,c" },
        };
        for (const Case& c : cases) {
            const UIWidgetPtr parent = widget("p");
            for (const char* id : { "a", "b", "c" })
                widget(id, parent);
            parent->insertChild(c.index, widget("x"));
            EXPECT_EQ(ids(parent->getChildren()), c.expected) << "index " << c.index;
            // Ends the round's tree, so the next index starts from a fresh a, b, c.
            parent->destroy();
        }
    }

    TEST_F(UIWidgetTree, ChildrenStayInZIndexOrderExceptLowered)
    {
        const UIWidgetPtr parent = widget("p");
        widget("a", parent);
        widget("b", parent);
        const UIWidgetPtr top = widget("top");
        top->setZIndex(5);
        parent->addChild(top);
        const UIWidgetPtr one = widget("one");
        // The z-index is set before adding, so addChild has to find the place: one is added after
        // top but goes under it, because 1 is less than 5.
        one->setZIndex(1);
        parent->addChild(one);
        EXPECT_EQ(ids(parent->getChildren()), "a,b,one,top");

        // Raising stops below siblings with a higher z-index, so one stays under top.
        parent->raiseChild(one);
        EXPECT_EQ(ids(parent->getChildren()), "a,b,one,top");
        // Lowering ignores the z-index: one goes to the very bottom, under a and b, although its
        // own is higher.
        parent->lowerChild(one);
        EXPECT_EQ(ids(parent->getChildren()), "one,a,b,top");
        EXPECT_TRUE(one->isFirst());
        EXPECT_FALSE(parent->getChildById("a")->isFirst());

        // A z-index change restacks the widget among its siblings.
        parent->getChildById("a")->setZIndex(9);
        // With 9, a passes top's 5 and becomes the highest, while one keeps the place at the
        // bottom it was lowered to.
        EXPECT_EQ(ids(parent->getChildren()), "one,b,top,a");
    }

    TEST_F(UIWidgetTree, InsertRespectsStackingUnderItsLimit)
    {
        const UIWidgetPtr parent = widget("p");
        const UIWidgetPtr high = widget("high");
        high->setZIndex(3);
        parent->addChild(high);
        widget("low", parent);
        // A limit past a higher sibling still leaves the child under it.
        parent->insertChild(0, widget("x"));
        // Index 0 asks for the end of the list, after high, but the z-index of 3 holds x below it.
        // Among equals the later child goes on top, so x follows low.
        EXPECT_EQ(ids(parent->getChildren()), "low,x,high");
    }

    TEST_F(UIWidgetTree, MoveChildToIndexChecksTheRange)
    {
        LogCapture log;
        const UIWidgetPtr parent = widget("p");
        const UIWidgetPtr a = widget("a", parent);
        widget("b", parent);
        widget("c", parent);
        // The index counts from 1, so 3 is the last place among three children.
        parent->moveChildToIndex(a, 3);
        EXPECT_EQ(ids(parent->getChildren()), "b,c,a");
        // Both 0 and 4 lie outside 1 to 3. They are logged and leave the order alone, unlike
        // insertChild, which clamps its index.
        parent->moveChildToIndex(a, 0);
        parent->moveChildToIndex(a, 4);
        EXPECT_TRUE(log.contains("moving a to index 0 on p"));
        EXPECT_TRUE(log.contains("moving a to index 4 on p"));
        EXPECT_EQ(ids(parent->getChildren()), "b,c,a");
    }

    TEST_F(UIWidgetTree, FailuresAreLoggedAndChangeNothing)
    {
        LogCapture log;
        const UIWidgetPtr parent = widget("p");
        const UIWidgetPtr child = widget("c", parent);
        const UIWidgetPtr stranger = widget("s");
        const UIWidgetPtr dead = widget("dead");
        dead->destroy();

        struct Case {
            std::function<void()> call;
            const char* message;
        };
        // The calls are stored as lambdas and run one by one in the loop, so each message can be
        // tied to its own call.
        const Case cases[] = {
            { [&] { parent->addChild(nullptr); }, "attempt to add a null child into a UIWidget" },
            { [&] { parent->addChild(dead); }, "attemp to add a destroyed child into a UIWidget" },
            { [&] { parent->addChild(child); }, "attempt to add a child again into a UIWidget" },
            { [&] { parent->insertChild(1, nullptr); }, "attempt to insert a null child into a UIWidget" },
            { [&] { parent->insertChild(1, child); }, "attempt to insert a child again into a UIWidget" },
            { [&] { parent->removeChild(stranger); }, "attempt to remove an unknown child from a UIWidget" },
            { [&] { parent->lowerChild(stranger); }, "cannot find child" },
            { [&] { parent->lockChild(stranger); }, "cannot find child" },
            { [&] { stranger->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop); },
                "cannot add anchors to widget 's': the parent doesn't use anchors layout" },
        };
        for (const Case& c : cases) {
            // Two rows expect the same "cannot find child", so without clearing, the message of
            // the first would satisfy the second.
            log.clear();
            c.call();
            EXPECT_TRUE(log.contains(c.message)) << c.message << "\n" << log.text();
        }
        EXPECT_EQ(ids(parent->getChildren()), "c");
        // A null layout is the exception in this test: it throws instead of logging.
        EXPECT_THROW(parent->setLayout(nullptr), stdext::exception);
    }

    TEST_F(UIWidgetTree, InsertChildAcceptsADestroyedChild)
    {
        const UIWidgetPtr parent = widget("p");
        const UIWidgetPtr dead = widget("dead");
        dead->destroy();
        // addChild logs and refuses a destroyed widget, but insertChild takes it and sets its
        // parent, so code that inserts cannot count on the same check.
        parent->insertChild(1, dead);
        EXPECT_TRUE(parent->hasChild(dead));
        EXPECT_EQ(dead->getParent(), parent);
    }

    TEST_F(UIWidgetTree, LocksEnableOnlyTheNewestLock)
    {
        const UIWidgetPtr parent = widget("p");
        const UIWidgetPtr w1 = widget("w1", parent);
        const UIWidgetPtr w2 = widget("w2", parent);
        const UIWidgetPtr w3 = widget("w3", parent);
        // Gives one digit per widget in the order w1, w2, w3, so "010" means that only w2 is
        // enabled.
        const auto enabled = [&] {
            std::string text;
            for (const UIWidgetPtr& w : { w1, w2, w3 })
                text += w->isEnabled() ? "1" : "0";
            return text;
        };
        w1->setEnabled(false);
        parent->lockChild(w2);
        EXPECT_EQ(enabled(), "010");
        EXPECT_EQ(parent->getFocusedChild(), w2);
        // The second lock goes on top of the first: w2 is still locked but is disabled until w3 is
        // unlocked.
        parent->lockChild(w3);
        EXPECT_EQ(enabled(), "001");
        // Removing the newest lock puts the one below it back in force, and the focus returns to
        // w2 with it.
        parent->unlockChild(w3);
        EXPECT_EQ(enabled(), "010");
        EXPECT_EQ(parent->getFocusedChild(), w2);
        // The explicit disable of w1 before the locks is forgotten with the last lock.
        parent->unlockChild(w2);
        EXPECT_EQ(enabled(), "111");
        EXPECT_FALSE(parent->isChildLocked(w2));
    }

    TEST_F(UIWidgetTree, RemovingTheFocusedChildFollowsThePolicy)
    {
        for (Fw::AutoFocusPolicy policy : { Fw::AutoFocusLast, Fw::AutoFocusNone }) {
            const UIWidgetPtr parent = widget("p");
            parent->setAutoFocusPolicy(policy);
            const UIWidgetPtr a = widget("a", parent);
            const UIWidgetPtr b = widget("b", parent);
            const UIWidgetPtr c = widget("c", parent);
            // The focus goes to a, c and then b, so once b is removed the most recent one left is
            // c. With AutoFocusNone nothing takes its place.
            parent->focusChild(a, Fw::ActiveFocusReason);
            parent->focusChild(c, Fw::ActiveFocusReason);
            parent->focusChild(b, Fw::ActiveFocusReason);
            parent->removeChild(b);
            // Policy 2 goes back to the most recently focused candidate, c, not the topmost.
            EXPECT_EQ(parent->getFocusedChild(), policy == Fw::AutoFocusNone ? nullptr : c) << "policy " << policy;
            EXPECT_FALSE(b->isFocused());
            parent->destroy();
        }
    }

    TEST_F(UIWidgetTree, LookupsSearchInTheirOwnOrder)
    {
        const UIWidgetPtr root = widget("r");
        const UIWidgetPtr a = widget("a", root);
        // Three widgets share the id x: one under a, one under b and one directly under the root.
        // They tell the search orders apart.
        const UIWidgetPtr deep = widget("x", a);
        const UIWidgetPtr b = widget("b", root);
        const UIWidgetPtr x = widget("x", b);
        const UIWidgetPtr shallow = widget("x", root);

        // Direct children are checked before any deeper level, so shallow wins although it was
        // added last. Once it is gone, the subtrees are searched in child order and a's x comes
        // before b's.
        EXPECT_EQ(root->recursiveGetChildById("x"), shallow);
        root->removeChild(shallow);
        EXPECT_EQ(root->recursiveGetChildById("x"), deep);
        EXPECT_EQ(a->recursiveGetChildById("b"), nullptr);
        // This search climbs: a has no b below it, so it goes on to the root, which has one.
        EXPECT_EQ(deep->backwardsGetWidgetById("b"), b);
        // Indices count from 1, so 0 names no child, while -1 is the last one.
        EXPECT_EQ(root->getChildByIndex(0), nullptr);
        EXPECT_EQ(root->getChildByIndex(-1), b);
        EXPECT_EQ(root->getChildByIndex(1), a);
        // x is a grandchild, and only direct children have an index.
        EXPECT_EQ(root->getChildIndex(x), -1);
        EXPECT_EQ(root->getChildAfter(a), b);
        EXPECT_EQ(root->getChildAfter(b), nullptr);
        EXPECT_EQ(root->getChildBefore(a), nullptr);
        EXPECT_EQ(deep->getRootParent(), root);
        // Descendants come before the widget they belong to, and a with its x before b.
        EXPECT_EQ(ids(root->recursiveGetChildren()), "x,a,x,b");
    }

    TEST_F(UIWidgetTree, PositionLookupsPassOverPhantoms)
    {
        const UIWidgetPtr root = widget("r");
        root->setRect(Rect(0, 0, 100, 100));
        const UIWidgetPtr below = widget("below", root);
        below->setRect(Rect(10, 10, 50, 50));
        const UIWidgetPtr phantom = widget("phantom", root);
        phantom->setRect(Rect(0, 0, 100, 100));
        phantom->setPhantom(true);
        // A child of a phantom is not a phantom itself, so a position inside it is still found
        // even though its parent is passed over.
        const UIWidgetPtr inner = widget("inner", phantom);
        inner->setRect(Rect(80, 80, 10, 10));

        // The phantom lies on top and covers the point, but with false the search goes on to
        // below. With true the phantom itself is the answer.
        EXPECT_EQ(root->recursiveGetChildByPos(Point(20, 20), false), below);
        EXPECT_EQ(root->recursiveGetChildByPos(Point(20, 20), true), phantom);
        EXPECT_EQ(root->recursiveGetChildByPos(Point(85, 85), false), inner);
        // Only the phantom covers (5, 5), so nothing is left to return.
        EXPECT_EQ(root->recursiveGetChildByPos(Point(5, 5), false), nullptr);
        // The lookup among direct children does not pass over phantoms.
        EXPECT_EQ(root->getChildByPos(Point(20, 20)), phantom);
        // The lists run from the topmost widget down, and a child comes before its parent.
        EXPECT_EQ(ids(root->recursiveGetChildrenByPos(Point(20, 20))), "phantom,below");
        EXPECT_EQ(ids(root->recursiveGetChildrenByPos(Point(85, 85))), "inner,phantom");

        below->setMargin(5);
        // below starts at 10, so (7, 7) is outside its rectangle, but its margin of 5 widens the
        // hit area to start at 5.
        EXPECT_EQ(ids(root->recursiveGetChildrenByMarginPos(Point(7, 7))), "phantom,below");
        below->hide();
        EXPECT_EQ(root->recursiveGetChildByPos(Point(20, 20), false), nullptr);
    }

    TEST_F(UIWidgetTree, DestroyTellsTheDeepestFirstAndReleasesFields)
    {
        const UIWidgetPtr parent = widget("p");
        const UIWidgetPtr a = widget("a", parent);
        const UIWidgetPtr a1 = widget("a1", a);
        const UIWidgetPtr b = widget("b", parent);
        for (const UIWidgetPtr& w : { parent, a, a1, b }) {
            expose(w);
            // Each handler notes its own widget's id, so the notes spell out the order of
            // destruction.
            run(w->getId() + ".onDestroy = function() note('" + w->getId() + "') end");
        }
        parent->destroy();
        // Children go before their parent and in child order: a1 before a, then b, and p last.
        EXPECT_EQ(notes(), "a1,a,b,p");
        EXPECT_TRUE(a1->isDestroyed());
        EXPECT_FALSE(parent->hasChildren());
        EXPECT_EQ(a->getParent(), nullptr);
        EXPECT_EQ(parent->getLayout(), nullptr);
        // The fields stored from Lua are released by then, so the handler is gone once it has run.
        EXPECT_EQ(eval<bool>("p.onDestroy == nil"), true);
    }

    TEST_F(UIWidgetTree, SecondDestroyWarnsAndTellsOnlyAFieldStoredAnew)
    {
        LogCapture log;
        const UIWidgetPtr w = widget("w");
        expose(w);
        run("w.onDestroy = function() note('first') end");
        w->destroy();
        EXPECT_FALSE(log.contains("two times"));
        // The first destroy released the handler, so this call warns but adds no note.
        w->destroy();
        EXPECT_TRUE(log.contains("attempt to destroy widget 'w' two times"));
        EXPECT_EQ(notes(), "first");

        // A field stored on the destroyed widget is kept, and the next destroy calls it once more.
        run("w.onDestroy = function() note('again') end");
        w->destroy();
        EXPECT_EQ(notes(), "first,again");
    }

    TEST_F(UIWidgetTree, DestroyChildrenKeepsTheWidgetWithoutFocusNotices)
    {
        const UIWidgetPtr parent = widget("p");
        const UIWidgetPtr a = widget("a", parent);
        parent->focusChild(a, Fw::ActiveFocusReason);
        parent->lockChild(a);
        expose(parent);
        expose(a);
        // The handlers are stored after focusing and locking, so a note could only come from
        // destroyChildren.
        run("p.onChildFocusChange = function() note('child focus') end a.onFocusChange = function() note('focus') end");
        parent->destroyChildren();
        EXPECT_FALSE(parent->isDestroyed());
        EXPECT_FALSE(parent->hasChildren());
        EXPECT_EQ(parent->getFocusedChild(), nullptr);
        EXPECT_FALSE(parent->isChildLocked(a));
        EXPECT_TRUE(a->isDestroyed());
        EXPECT_EQ(notes(), "");
    }

    TEST_F(UIWidgetTree, ReparentingMovesTheChild)
    {
        const UIWidgetPtr p1 = widget("p1");
        const UIWidgetPtr p2 = widget("p2");
        const UIWidgetPtr c = widget("c", p1);
        // setParent takes the child out of p1 before p2 holds it, so the caller need not remove it
        // first. A null parent only detaches it.
        c->setParent(p2);
        EXPECT_FALSE(p1->hasChild(c));
        EXPECT_TRUE(p2->hasChild(c));
        // No layout was set on p2, so an anchor layout is what a parent gets by default.
        EXPECT_TRUE(p2->getLayout()->isUIAnchorLayout());
        c->setParent(nullptr);
        EXPECT_FALSE(p2->hasChild(c));
        EXPECT_EQ(c->getParent(), nullptr);
    }

    TEST_F(UIWidgetTree, SetLayoutMovesTheChildrenWithoutUpdating)
    {
        const UIWidgetPtr parent = widget("p");
        parent->setRect(Rect(0, 0, 100, 100));
        const UIWidgetPtr c = widget("c", parent);
        c->setRect(Rect(0, 0, 10, 10));
        c->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorRight);
        EXPECT_TRUE(c->isAnchored());
        const UILayoutPtr old = parent->getLayout();
        const UIAnchorLayoutPtr fresh(new UIAnchorLayout);
        parent->setLayout(fresh);
        EXPECT_EQ(old->getParentWidget(), nullptr);
        EXPECT_EQ(fresh->getParentWidget(), parent);
        // The move must leave updates enabled, or the new layout would stop arranging its
        // children.
        EXPECT_FALSE(fresh->isUpdateDisabled());
        // The anchor was registered with the old layout and is not carried over, so anchors have
        // to be added again after a change of layout.
        EXPECT_FALSE(c->isAnchored());
    }

} // namespace
} // namespace embr::test

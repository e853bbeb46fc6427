/*
 * Checks how an anchor layout places the children of a widget from edges hooked to the parent or
 * to siblings. Adding an anchor takes effect at once unless updates are disabled, so many tests
 * read the position straight afterwards. Others force a pass with updateLayout, or poll the
 * dispatcher to run updates that were scheduled for later. Beyond the arithmetic of edges and
 * margins, the tests cover the order of dependent widgets, cycles between them, and updates
 * requested while one is running.
 */
#include "framework/ui/UIAnchorLayout.h"

#include "framework/ui/UITestSupport.h"

#include <gtest/gtest.h>

namespace embr::test {
namespace {

    // Gives each test a fresh parent at 100, 100 with size 200 x 100. Rectangles have inclusive
    // edges, so its right edge is 299 and its bottom edge 199.
    class UIAnchorLayoutTest : public UIFixture {
    protected:
        void SetUp() override
        {
            UIFixture::SetUp();
            parent = widget("parent");
            parent->setRect(Rect(100, 100, 200, 100));
        }

        // The default rectangle sits at the origin, outside the parent, so a coordinate that no
        // anchor has touched still reads 0.
        UIWidgetPtr child(const std::string& id, const Rect& rect = Rect(0, 0, 10, 10))
        {
            const UIWidgetPtr w = widget(id, parent);
            w->setRect(rect);
            return w;
        }

        // Expects the parent to hold an anchor layout already.
        UIAnchorLayoutPtr layout() const { return stdext::static_pointer_cast<UIAnchorLayout>(parent->getLayout()); }

        UIWidgetPtr parent;
    };

    TEST_F(UIAnchorLayoutTest, MarginPlusPaddingLessTheVirtualOffset)
    {
        parent->setPaddingLeft(3);
        const UIWidgetPtr c = child("c");
        c->setMarginLeft(5);
        c->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
        // Parent's left 100, padding 3 and margin 5 make 108; the offset of 20 set next takes it
        // to 88.
        EXPECT_EQ(c->getX(), 108);
        parent->setVirtualOffset(Point(20, 0));
        EXPECT_EQ(c->getX(), 88);
    }

    TEST_F(UIAnchorLayoutTest, EdgesMoveThenStretch)
    {
        // A second edge of AnchorNone means the case uses one anchor.
        struct Case {
            Fw::AnchorEdge first;
            Fw::AnchorEdge firstHooked;
            Fw::AnchorEdge second;
            Fw::AnchorEdge secondHooked;
            Rect expected;
        };
        // parent 100..299 x 100..199; child 10 x 10 with margins 2.
        const Case cases[] = {
            { Fw::AnchorTop, Fw::AnchorTop, Fw::AnchorBottom, Fw::AnchorBottom, Rect(Point(0, 102), Point(9, 197)) },
            { Fw::AnchorLeft, Fw::AnchorLeft, Fw::AnchorRight, Fw::AnchorRight, Rect(Point(102, 0), Point(297, 9)) },
            { Fw::AnchorBottom, Fw::AnchorBottom, Fw::AnchorNone, Fw::AnchorNone, Rect(Point(0, 188), Point(9, 197)) },
            { Fw::AnchorRight, Fw::AnchorHorizontalCenter, Fw::AnchorNone, Fw::AnchorNone, Rect(Point(188, 0), Point(197, 9)) },
            { Fw::AnchorHorizontalCenter, Fw::AnchorHorizontalCenter, Fw::AnchorVerticalCenter, Fw::AnchorVerticalCenter,
                Rect(Point(195, 145), Point(204, 154)) },
            { Fw::AnchorHorizontalCenter, Fw::AnchorHorizontalCenter, Fw::AnchorRight, Fw::AnchorRight,
                Rect(Point(195, 0), Point(297, 9)) },
        };
        for (const Case& c : cases) {
            const UIWidgetPtr w = child("w");
            w->setMargin(2);
            w->addAnchor(c.first, "parent", c.firstHooked);
            if (c.second != Fw::AnchorNone)
                w->addAnchor(c.second, "parent", c.secondHooked);
            EXPECT_EQ(w->getRect(), c.expected) << c.first << "/" << c.second;
            // Frees the id, which the next case uses again.
            w->destroy();
        }
    }

    TEST_F(UIAnchorLayoutTest, SiblingsByIdNextAndPrev)
    {
        const UIWidgetPtr a = child("a", Rect(120, 130, 10, 10));
        const UIWidgetPtr b = child("b");
        const UIWidgetPtr c = child("c", Rect(5, 5, 10, 10));
        b->addAnchor(Fw::AnchorTop, "prev", Fw::AnchorBottom);
        b->addAnchor(Fw::AnchorLeft, "a", Fw::AnchorRight);
        // Hooked edges are the inclusive ones: a's right edge is 129.
        EXPECT_EQ(b->getRect(), Rect(129, 139, 10, 10));
        // c is the last child and has no next sibling; an anchor without a target leaves the
        // coordinate alone, as does the unknown id below.
        c->addAnchor(Fw::AnchorLeft, "next", Fw::AnchorLeft);
        EXPECT_EQ(c->getX(), 5);
        c->addAnchor(Fw::AnchorTop, "nobody", Fw::AnchorTop);
        EXPECT_EQ(c->getY(), 5);
        // Replaces the left anchor that found no target. b spans 129 to 138, and c's left edge
        // lands on 138.
        c->addAnchor(Fw::AnchorLeft, "prev", Fw::AnchorRight);
        EXPECT_EQ(c->getX(), 138);
    }

    TEST_F(UIAnchorLayoutTest, ASecondAnchorOfTheSameEdgeReplacesTheFirst)
    {
        const UIWidgetPtr w = child("w");
        w->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorRight);
        w->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
        EXPECT_EQ(w->getX(), 100);
        // Moved away so that the next pass has to place it again; if the first anchor were still
        // in force, the right edge at 299 would show.
        w->setRect(Rect(0, 0, 10, 10));
        parent->updateLayout();
        EXPECT_EQ(w->getX(), 100);
    }

    TEST_F(UIAnchorLayoutTest, DependenciesArePlacedFirstWhateverTheOrder)
    {
        const UIWidgetPtr chain[] = { child("c0"), child("c1"), child("c2"), child("c3") };
        // The anchors are added out of order, with c3 hooked before c2 has a place of its own.
        chain[3]->addAnchor(Fw::AnchorLeft, "c2", Fw::AnchorRight);
        chain[1]->addAnchor(Fw::AnchorLeft, "c0", Fw::AnchorRight);
        chain[2]->addAnchor(Fw::AnchorLeft, "c1", Fw::AnchorRight);
        chain[0]->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
        // Moving the parent places the whole chain anew. A 10 wide widget at x has its right edge
        // at x + 9, which gives 0, 9, 18 and 27.
        parent->move(0, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(chain[i]->getX(), i * 9) << i; // each left edge on the inclusive right one
    }

    TEST_F(UIAnchorLayoutTest, CyclesAreReportedAndThePassCompletes)
    {
        struct Case {
            const char* name;
            std::vector<std::pair<std::string, std::string>> anchors; // widget's top to hooked widget's bottom
        };
        // In "three" the cycle is b and c; a merely hangs on it.
        const Case cases[] = {
            { "two", { { "a", "b" }, { "b", "a" } } },
            { "three", { { "a", "b" }, { "b", "c" }, { "c", "b" } } },
            { "self", { { "a", "a" } } },
        };
        for (const Case& c : cases) {
            // One capture for each case, so a message from an earlier cycle can't satisfy a later
            // one.
            LogCapture log;
            std::map<std::string, UIWidgetPtr> widgets;
            for (const char* id : { "a", "b", "c" })
                widgets[id] = child(id);
            for (const auto& [from, to] : c.anchors)
                widgets[from]->addAnchor(Fw::AnchorTop, to, Fw::AnchorBottom);
            // Created after the widgets of the cycle, so the pass has to get beyond them to place
            // it.
            widgets["free"] = child("free");
            widgets["free"]->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
            parent->updateLayout();
            EXPECT_TRUE(log.contains("is recursively anchored to itself, please fix this")) << c.name;
            EXPECT_TRUE(log.contains("of parent widget 'parent'")) << c.name;
            // Every widget of the pass was placed, the free one included.
            EXPECT_EQ(widgets["free"]->getY(), 100) << c.name;
            EXPECT_FALSE(layout()->isUpdating()) << c.name;
            parent->destroyChildren();
        }
    }

    // A cycle that moved on every pass asked for the next one without end: it is reported once,
    // with its members, and left where it stands until the anchors change.
    TEST_F(UIAnchorLayoutTest, ACycleIsReportedOnceAndSettlesUntilItsAnchorsChange)
    {
        struct Case {
            const char* name;
            std::vector<std::pair<std::string, std::string>> anchors; // widget's top to hooked widget's bottom
            const char* cycle;
        };
        const Case cases[] = {
            { "two", { { "a", "b" }, { "b", "a" } }, "'a' -> 'b' -> 'a'" },
            { "three with a tail", { { "a", "b" }, { "b", "c" }, { "c", "b" } }, "'b' -> 'c' -> 'b'" },
            { "self", { { "a", "a" } }, "'a' -> 'a'" },
        };
        // Counts the lines, since a plain search could not tell one report from several.
        const auto cycleLines = [](const LogCapture& log) {
            int count = 0;
            for (const std::string& line : log.lines())
                count += line.find("is recursively anchored to itself") != std::string::npos ? 1 : 0;
            return count;
        };
        for (const Case& c : cases) {
            std::map<std::string, UIWidgetPtr> widgets;
            for (const char* id : { "a", "b", "c" })
                widgets[id] = child(id, Rect(0, 0, 10, 10));
            LogCapture log;
            for (const auto& [from, to] : c.anchors)
                widgets[from]->addAnchor(Fw::AnchorTop, to, Fw::AnchorBottom);
            // A widget hanging on the cycle is placed from where the cycle stands.
            const UIWidgetPtr tail = child("tail");
            tail->addAnchor(Fw::AnchorTop, "a", Fw::AnchorBottom);
            // One poll would be enough for a deferred update; twenty give a cycle that keeps
            // asking for the next pass the chance to show itself.
            for (int i = 0; i < 20; ++i)
                g_dispatcher.poll();

            EXPECT_EQ(cycleLines(log), 1) << c.name << "\n" << log.text();
            EXPECT_TRUE(log.contains(c.cycle)) << c.name << "\n" << log.text();
            EXPECT_FALSE(layout()->isUpdateScheduled()) << c.name;
            const Rect settled = widgets["a"]->getRect();
            // The resting place itself is not fixed by the test, just that it has not run off.
            EXPECT_LT(settled.top(), 1000) << c.name;
            EXPECT_EQ(tail->getY(), settled.bottom()) << c.name;
            // A further pass over unchanged anchors must neither move the cycle nor report it
            // again.
            parent->updateLayout();
            g_dispatcher.poll();
            EXPECT_EQ(widgets["a"]->getRect(), settled) << c.name;
            EXPECT_EQ(cycleLines(log), 1) << c.name;

            // Hooking a to the parent breaks the cycle: the layout places everything again.
            widgets["a"]->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
            g_dispatcher.poll();
            EXPECT_EQ(widgets["a"]->getY(), 100) << c.name;
            // a now covers 100 to 109, and the tail's top sits on that inclusive bottom edge.
            EXPECT_EQ(tail->getY(), 109) << c.name;
            // With two widgets, b hung on a and follows it to 109. In the three-widget case b and
            // c still form their cycle, but it was reported already, so the count stays at 1.
            if (std::string(c.name) == "two") {
                EXPECT_EQ(widgets["b"]->getY(), 109) << c.name;
                // Closing it again is a new cycle, reported once more.
                widgets["a"]->addAnchor(Fw::AnchorTop, "b", Fw::AnchorBottom);
                g_dispatcher.poll();
                EXPECT_EQ(cycleLines(log), 2) << c.name;
            } else {
                EXPECT_EQ(cycleLines(log), 1) << c.name;
            }
            parent->destroyChildren();
        }
    }

    TEST_F(UIAnchorLayoutTest, UpdatesAreDisabledByACounter)
    {
        const UIWidgetPtr w = child("w");
        const UIAnchorLayoutPtr l = layout();
        l->disableUpdates();
        l->disableUpdates();
        // Two calls to disable and one to enable leave the counter at 1, so the anchor below is
        // added without moving w.
        l->enableUpdates();
        w->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
        EXPECT_EQ(w->getX(), 0);
        EXPECT_TRUE(l->isUpdateDisabled());
        l->enableUpdates();
        // One call more than needed. The counter must stop at zero, or the disableUpdates further
        // down would just bring it back there and leave updates enabled.
        l->enableUpdates();
        EXPECT_FALSE(l->isUpdateDisabled());
        // Enabling does not place anything by itself; the position changes with the explicit
        // update.
        EXPECT_EQ(w->getX(), 0);
        l->update();
        EXPECT_EQ(w->getX(), 100);
        l->disableUpdates();
        EXPECT_TRUE(l->isUpdateDisabled());
    }

    // Asks its own layout to update again from inside each update, as a script handler may.
    class Relayouting : public UIWidget {
    public:
        void onLayoutUpdate() override
        {
            ++updates;
            // Asks twice to show that the requests merge into one, and does so in the first update
            // alone, so that the deferred one does not ask again.
            if (updates == 1) {
                getLayout()->update();
                getLayout()->update();
            }
        }
        int updates = 0;
    };

    TEST_F(UIAnchorLayoutTest, AnUpdateAskedDuringAnUpdateIsDeferredOnce)
    {
        const stdext::shared_object_ptr<Relayouting> w(new Relayouting);
        g_lua.declareClass(w->getClassName(), "UIWidget");
        widget("c", w);
        w->updates = 0;
        // Runs what setting up the widget left scheduled. The counter then restarts at zero, which
        // makes the update below the first one and lets it ask for more.
        g_dispatcher.poll();
        w->updates = 0;

        w->getLayout()->update();
        EXPECT_EQ(w->updates, 1);
        // The two requests made inside the update have not run, as the count is still 1; they wait
        // as one scheduled update, and the poll raises the count to 2, not 3.
        EXPECT_TRUE(w->getLayout()->isUpdateScheduled());
        g_dispatcher.poll();
        EXPECT_EQ(w->updates, 2);
        EXPECT_FALSE(w->getLayout()->isUpdateScheduled());
        g_dispatcher.poll();
        EXPECT_EQ(w->updates, 2);
        w->destroy();
    }

} // namespace
} // namespace embr::test

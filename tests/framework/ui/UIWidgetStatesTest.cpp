/*
 * Checks how UIWidget flags and events react when a small tree is changed: sibling position,
 * focus, disabling, hiding, key and mouse delivery, grabs and the checked state. The tests build
 * trees with widget(id, parent), change them through public calls, then read the flags back. Where
 * callbacks matter, expose makes a widget a script global under its id, run installs Lua handlers
 * on it, and the handlers leave a trail through note that notes() returns joined by commas. So
 * expose must come before run, and clearNotes before the step whose trail is compared.
 */
#include "framework/ui/UITestSupport.h"

#include <gtest/gtest.h>

namespace embr::test {
namespace {

    class UIWidgetStates : public UIFixture { };

    TEST_F(UIWidgetStates, IndexStatesFollowTheTree)
    {
        const UIWidgetPtr parent = widget("p");
        const UIWidgetPtr a = widget("a", parent);
        // Alternate holds for the first and third child and not for the second, so an only child
        // is first, last and alternate at once, yet not middle.
        EXPECT_TRUE(a->isFirst() && a->isLast() && a->isAlternate());
        EXPECT_FALSE(a->isMiddle());
        const UIWidgetPtr b = widget("b", parent);
        const UIWidgetPtr c = widget("c", parent);
        EXPECT_TRUE(a->isFirst());
        EXPECT_FALSE(a->isLast());
        EXPECT_TRUE(b->isMiddle());
        EXPECT_FALSE(b->isAlternate());
        EXPECT_TRUE(c->isLast() && c->isAlternate());
        EXPECT_FALSE(b->isLast());
        // Removal renumbers the siblings left behind, making b the last, and strips the position
        // flags from the detached child.
        parent->removeChild(c);
        EXPECT_TRUE(b->isLast());
        EXPECT_FALSE(c->isFirst() || c->isLast() || c->isAlternate());
    }

    TEST_F(UIWidgetStates, FocusIsToldToTheNewChildFirst)
    {
        const UIWidgetPtr parent = widget("p");
        const UIWidgetPtr a = widget("a", parent);
        const UIWidgetPtr b = widget("b", parent);
        // The focus is put on a before any handler exists, so the trail below holds only the move
        // from a to b.
        parent->focusChild(a, Fw::ActiveFocusReason);
        for (const UIWidgetPtr& w : { parent, a, b })
            expose(w);
        run(R"(
        a.onFocusChange = function(self, focused, reason) note('a ' .. tostring(focused) .. ' ' .. reason) end
        b.onFocusChange = function(self, focused, reason) note('b ' .. tostring(focused) .. ' ' .. reason) end
        p.onChildFocusChange = function(self, new, old, reason) note('p ' .. tostring(new == b) .. ' ' .. tostring(old == a)) end
    )");
        // The new child hears first, then the old one, and the parent last with both as arguments.
        // The reason reaches Lua as a number, and 0 is MouseFocusReason.
        parent->focusChild(b, Fw::MouseFocusReason);
        EXPECT_EQ(notes(), "b true 0,a false 0,p true true");
        EXPECT_TRUE(b->isFocused() && b->isActive());
        EXPECT_FALSE(a->isFocused() || a->isActive());
        // The child that loses the focus records the reason of the change too, here replacing the
        // ActiveFocusReason it gained the focus with.
        EXPECT_EQ(a->getLastFocusReason(), Fw::MouseFocusReason);

        LogCapture log;
        // The stranger has no parent, so it is no child of this widget: the call is refused with a
        // log entry and b keeps the focus.
        parent->focusChild(widget("stranger"), Fw::ActiveFocusReason);
        EXPECT_TRUE(log.contains("attempt to focus an unknown child in a UIWidget"));
        EXPECT_EQ(parent->getFocusedChild(), b);
    }

    TEST_F(UIWidgetStates, ActiveFollowsTheFocusChain)
    {
        const UIWidgetPtr root = widget("r");
        const UIWidgetPtr mid = widget("m", root);
        const UIWidgetPtr leaf = widget("l", mid);
        EXPECT_TRUE(root->isActive()); // a parentless, enabled widget
        // Recomputing the flag must agree with the value the widget started with.
        root->updateState(Fw::ActiveState);
        EXPECT_TRUE(root->isActive());
        mid->focus();
        leaf->focus();
        EXPECT_TRUE(leaf->isActive());
        // Only the link between root and mid is cut, but leaf below it must lose the active state
        // as well, because being active depends on every link up to the top.
        root->focusChild(nullptr, Fw::ActiveFocusReason);
        EXPECT_FALSE(mid->isActive());
        EXPECT_FALSE(leaf->isActive());
        // Focusing leaf within mid alone would not be enough here. The call has to restore the
        // link from root to mid too, and without an argument it leaves MouseFocusReason there.
        leaf->recursiveFocus();
        EXPECT_TRUE(leaf->isActive());
        EXPECT_EQ(mid->getLastFocusReason(), Fw::MouseFocusReason);
    }

    TEST_F(UIWidgetStates, DisablingReachesTheDescendants)
    {
        const UIWidgetPtr root = widget("r");
        const UIWidgetPtr mid = widget("m", root);
        const UIWidgetPtr leaf = widget("l", mid);
        const UIWidgetPtr off = widget("off", mid);
        // Disabled by its own call, before mid is, to tell an explicit disable from an inherited
        // one.
        off->disable();
        mid->focus();
        leaf->focus();
        mid->disable();
        EXPECT_TRUE(mid->isDisabled() && leaf->isDisabled());
        EXPECT_FALSE(leaf->isActive());
        // The inherited disable does not touch the widget's own setting. That is what lets
        // mid->enable() bring leaf back, while off stays disabled.
        EXPECT_TRUE(leaf->isExplicitlyEnabled());
        mid->enable();
        // The focus links survived the disable, so leaf is active again without a new focus call.
        EXPECT_TRUE(leaf->isEnabled() && leaf->isActive());
        EXPECT_TRUE(off->isDisabled());
    }

    // A widget starts as its parentless, enabled self stands, so the first change above a focus
    // chain reaches the whole chain: no descendant stays active under a disabled ancestor.
    TEST_F(UIWidgetStates, DisablingAnyAncestorEndsTheActiveFocusChain)
    {
        EXPECT_TRUE(UIWidgetPtr(new UIWidget)->isActive());
        EXPECT_TRUE(g_ui.getRootWidget()->isActive());

        struct Case {
            const char* name;
            bool underRoot; // the window is g_ui's root's focused child, else it has no parent
            bool disableRoot; // the root is disabled, else the window
        };
        const Case cases[] = {
            { "parentless window", false, false },
            { "window under the root", true, false },
            { "the root itself", true, true },
        };
        for (const Case& c : cases) {
            const UIWidgetPtr root = g_ui.getRootWidget();
            const UIWidgetPtr window = widget("window", c.underRoot ? root : nullptr);
            const UIWidgetPtr edit = widget("edit", window);
            // A parentless window is active by itself, so focusing edit completes its chain. Under
            // the root the window has to be the root's focused child as well.
            edit->focus();
            if (c.underRoot)
                window->focus();
            ASSERT_TRUE(edit->isActive()) << c.name;
            EXPECT_TRUE(window->isActive()) << c.name;

            // In the last case the disable starts two levels above edit, so it has to pass through
            // the window to reach it.
            const UIWidgetPtr disabled = c.disableRoot ? root : window;
            disabled->disable();
            EXPECT_TRUE(edit->isDisabled()) << c.name;
            EXPECT_FALSE(window->isActive()) << c.name;
            EXPECT_FALSE(edit->isActive()) << c.name;
            disabled->enable();
            EXPECT_TRUE(window->isActive() && edit->isActive()) << c.name;
            // The cases share g_ui's root, so a window left there would be a sibling of the next
            // case's window.
            window->destroy();
        }
    }

    TEST_F(UIWidgetStates, HidingTheFocusedChildMovesTheFocus)
    {
        const UIWidgetPtr parent = widget("p");
        const UIWidgetPtr a = widget("a", parent);
        const UIWidgetPtr b = widget("b", parent);
        const UIWidgetPtr c = widget("c", parent);
        // These two calls make a focus history of a, then c. b is never focused by a call here,
        // which separates the most recently focused candidate from the topmost one.
        parent->focusChild(a, Fw::ActiveFocusReason);
        parent->focusChild(c, Fw::ActiveFocusReason);
        expose(c);
        expose(parent);
        run(R"(
        c.onFocusChange = function(self, focused, reason) note('c ' .. tostring(focused) .. ' ' .. reason) end
        c.onVisibilityChange = function(self, visible) note('visible ' .. tostring(visible)) end
        p.onChildFocusChange = function(self, new, old, reason) note('p ' .. (new and new:getId() or 'none') .. ' ' .. reason) end
    )");
        // The parent's handler calls new:getId(), so that function is bound by hand: it pops self,
        // pushes the id and returns 1, the number of results. It is looked up when the handler
        // runs, so binding it after run but before hide is early enough.
        g_lua.setTableFunction("UIWidget", "getId", [](LuaInterface* lua) {
            const UIWidgetPtr self = lua->popAs<UIWidgetPtr>();
            lua->pushStdString(self->getId());
            return 1;
        });
        c->hide();
        // The most recently focused visible candidate is a, not the topmost b.
        EXPECT_EQ(parent->getFocusedChild(), a);
        // The focus moves away before the visibility handler runs: c loses it, the parent hears
        // that a has it, and only then does c report being hidden. Both focus notes carry the same
        // reason, 2.
        EXPECT_EQ(notes(), "c false 2,p a 2,visible false");

        a->hide();
        EXPECT_EQ(parent->getFocusedChild(), b);
        // With every child hidden no candidate is left, and the parent ends with no focused child.
        b->hide();
        EXPECT_EQ(parent->getFocusedChild(), nullptr);
    }

    TEST_F(UIWidgetStates, AHoveredWidgetShownAgainRaisesNoVisibilityChange)
    {
        const UIWidgetPtr root = g_ui.getRootWidget();
        const UIWidgetPtr w = widget("w", root);
        // Sets the hover directly, so the widget is hovered at the moment it is hidden.
        g_ui.updateHoveredWidget(w);
        ASSERT_TRUE(w->isHovered());
        expose(w);
        run("w.onVisibilityChange = function(self, visible) note(tostring(visible)) end");
        w->hide();
        w->show();
        // Only the hide is noted. After the show the hover is left to an update that is still
        // pending.
        EXPECT_EQ(notes(), "false");
        EXPECT_TRUE(g_ui.isHoverUpdatePending());
    }

    TEST_F(UIWidgetStates, FocusNextAndPreviousWithAndWithoutRotation)
    {
        const UIWidgetPtr parent = widget("p");
        const UIWidgetPtr a = widget("a", parent);
        const UIWidgetPtr hidden = widget("h", parent);
        // Placed between a and b so that a step in either direction has to jump over it.
        hidden->hide();
        const UIWidgetPtr b = widget("b", parent);
        const UIWidgetPtr c = widget("c", parent);

        // The order is a, h, b, c. From c, the last, a step without rotation stays put and one
        // with rotation wraps to a. From a the next is b, and the step back from b lands on a
        // again, both passing h. Rotating backwards from a ends at c.
        parent->focusChild(c, Fw::ActiveFocusReason);
        parent->focusNextChild(Fw::KeyboardFocusReason, false);
        EXPECT_EQ(parent->getFocusedChild(), c);
        parent->focusNextChild(Fw::KeyboardFocusReason, true);
        EXPECT_EQ(parent->getFocusedChild(), a);
        parent->focusNextChild(Fw::KeyboardFocusReason, false);
        EXPECT_EQ(parent->getFocusedChild(), b);
        parent->focusPreviousChild(Fw::KeyboardFocusReason, false);
        EXPECT_EQ(parent->getFocusedChild(), a);
        parent->focusPreviousChild(Fw::KeyboardFocusReason, true);
        EXPECT_EQ(parent->getFocusedChild(), c);
        EXPECT_EQ(c->getLastFocusReason(), Fw::KeyboardFocusReason);
    }

    TEST_F(UIWidgetStates, SetFocusableTakesOrGivesUpTheFocus)
    {
        const UIWidgetPtr parent = widget("p");
        const UIWidgetPtr a = widget("a", parent);
        a->setFocusable(false);
        // Becoming focusable again makes a take the focus, with no call to focus.
        a->setFocusable(true);
        EXPECT_EQ(parent->getFocusedChild(), a);
        const UIWidgetPtr b = widget("b", parent);
        a->setFocusable(false);
        EXPECT_EQ(parent->getFocusedChild(), b);
    }

    TEST_F(UIWidgetStates, KeysClimbTheFocusChainWithAutoRepeatThresholds)
    {
        const UIWidgetPtr root = widget("r");
        const UIWidgetPtr leaf = widget("leaf", root);
        leaf->focus();
        expose(leaf);
        expose(root);
        // The leaf consumes key 1 only, so key 2 climbs on to the root. The press enters at the
        // root but is offered to the focused leaf first.
        run(R"(
        leaf.onKeyPress = function(self, key, mods, ticks) note('leaf ' .. ticks) return key == 1 end
        r.onKeyPress = function(self, key, mods, ticks) note('root ' .. ticks) return true end
    )");
        EXPECT_TRUE(root->propagateOnKeyPress(1, 0, 0));
        EXPECT_EQ(notes(), "leaf 0");
        clearNotes();
        EXPECT_TRUE(root->propagateOnKeyPress(2, 0, 0));
        EXPECT_EQ(notes(), "leaf 0,root 0");

        struct Case {
            int keyDelay; // 0: none
            int ticks;
            bool delivered;
        };
        // A repeat is let through once its ticks reach the smaller of 500 and the key's own delay.
        // With no delay 499 is held back and 500 passes. A delay of 200 lets 300 through but not
        // 199. A delay of 800 does not raise the limit, so 500 still passes.
        const Case cases[] = {
            { 0, 300, false },
            { 0, 499, false },
            { 0, 500, true },
            { 200, 300, true },
            { 200, 199, false },
            { 800, 500, true },
            { 800, 300, false },
        };
        for (const Case& c : cases) {
            const UIWidgetPtr w = widget("k");
            expose(w);
            run("k.onKeyPress = function() note('k') return true end");
            if (c.keyDelay)
                w->setKeyAutoRepeatDelay(7, c.keyDelay);
            clearNotes();
            EXPECT_EQ(w->propagateOnKeyPress(7, 0, c.ticks), c.delivered) << c.keyDelay << " " << c.ticks;
            // A repeat held back must not reach the handler at all, which the return value alone
            // would not show.
            EXPECT_EQ(notes(), c.delivered ? "k" : "") << c.keyDelay << " " << c.ticks;
            w->destroy();
        }
    }

    TEST_F(UIWidgetStates, KeysSkipADisabledFocusedChild)
    {
        const UIWidgetPtr root = widget("r");
        const UIWidgetPtr leaf = widget("leaf", root);
        leaf->focus();
        // Disabled after it took the focus, so the key is sent down a chain that was set up while
        // leaf was enabled.
        leaf->disable();
        expose(leaf);
        run("leaf.onKeyDown = function() note('leaf') return true end");
        EXPECT_FALSE(root->propagateOnKeyDown(1, 0));
        EXPECT_EQ(notes(), "");
    }

    TEST_F(UIWidgetStates, DoubleClickWithinTwoHundredMilliseconds)
    {
        struct Case {
            int gap;
            const char* expected;
        };
        // A double click that is not consumed still reaches "onMousePress".
        const Case cases[] = { { 200, "double,press" }, { 201, "press" }, { 0, "double,press" } };
        for (const Case& c : cases) {
            const UIWidgetPtr w = widget("w");
            expose(w);
            run("w.onMousePress = function() note('press') end w.onDoubleClick = function() note('double') end");
            w->onMousePress(Point(1, 1), 1);
            m_clock.advance(c.gap);
            // Another button between the two does not disturb the timer.
            w->onMousePress(Point(2, 2), 2);
            // Drops the notes of the first press and of button 2, leaving only what the second
            // press of button 1 causes.
            clearNotes();
            w->onMousePress(Point(3, 3), 1);
            EXPECT_EQ(notes(), c.expected) << c.gap;
            w->destroy();
        }
    }

    TEST_F(UIWidgetStates, AConsumedDoubleClickKeepsTheLastClickPosition)
    {
        const UIWidgetPtr w = widget("w");
        expose(w);
        run("w.onMousePress = function() note('press') end w.onDoubleClick = function() note('double') return true end");
        EXPECT_FALSE(w->onMousePress(Point(1, 1), 1));
        m_clock.advance(50);
        // Consuming the double click ends the handling: onMousePress is not called for this press,
        // and the click position stays at that of the first one.
        EXPECT_TRUE(w->onMousePress(Point(9, 9), 1));
        EXPECT_EQ(notes(), "press,double");
        EXPECT_EQ(w->getLastClickPosition(), Point(1, 1));

        // An unconsumed double click stops the timer: the third quick press starts a new pair.
        const UIWidgetPtr v = widget("v");
        expose(v);
        run("v.onDoubleClick = function() note('v double') end");
        clearNotes();
        // The presses come 10 apart. The first two make a pair, and the third, though just as
        // close to the second, finds no running timer, so one double click is noted rather than
        // two.
        for (int i = 0; i < 3; ++i) {
            v->onMousePress(Point(i, i), 1);
            m_clock.advance(10);
        }
        EXPECT_EQ(notes(), "v double");
    }

    TEST_F(UIWidgetStates, GrabsGoBackToTheRoot)
    {
        const UIWidgetPtr w = widget("w", g_ui.getRootWidget());
        const UIWidgetPtr other = widget("o");
        // Releasing a grab the widget does not hold changes nothing, whether the root is the
        // receiver, as here, or another widget is, as below.
        other->ungrabMouse();
        EXPECT_EQ(g_ui.getMouseReceiver(), g_ui.getRootWidget());
        w->grabMouse();
        w->grabKeyboard();
        other->ungrabMouse();
        EXPECT_EQ(g_ui.getMouseReceiver(), w);
        w->ungrabMouse();
        w->ungrabKeyboard();
        EXPECT_EQ(g_ui.getMouseReceiver(), g_ui.getRootWidget());
        EXPECT_EQ(g_ui.getKeyboardReceiver(), g_ui.getRootWidget());
        other->destroy();
        // A destroyed widget cannot become the receiver, so the mouse stays with the root.
        other->grabMouse();
        EXPECT_EQ(g_ui.getMouseReceiver(), g_ui.getRootWidget());
    }

    TEST_F(UIWidgetStates, CheckedAndOnOnlyByTheirSetters)
    {
        const UIWidgetPtr w = widget("w");
        expose(w);
        run("w.onCheckChange = function(self, checked) note(tostring(checked)) end");
        w->setChecked(true);
        // Setting the value it already has raises no event, so the trail holds a single true.
        w->setChecked(true);
        w->setOn(true);
        // Recomputing must leave checked and on alone, since they come from their setters and not
        // from the widget's place in the tree.
        w->updateState(Fw::CheckedState);
        w->updateState(Fw::InvalidState);
        EXPECT_TRUE(w->isChecked() && w->isOn());
        w->setChecked(false);
        EXPECT_EQ(notes(), "true,false");
    }

} // namespace
} // namespace embr::test

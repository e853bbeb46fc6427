/*
 * Feeds synthetic mouse and key events to g_ui and checks which widgets hear them and in what
 * order. SetUp builds a small tree whose Lua callbacks append to one shared list of notes, and
 * send() turns a type and a position into an InputEvent for g_ui. A test performs a gesture step
 * by step and compares the joined notes exactly, so a missing, extra or reordered callback fails
 * it. Notes left by earlier steps are cleared just before the step under test, and hover changes
 * that wait for the dispatcher need a poll before they show.
 */
#include "framework/core/InputEvent.h"
#include "framework/ui/UIManagerTestSupport.h"

#include <gtest/gtest.h>

namespace embr::test {
namespace {

    // Accepts the drag and keeps its own record in C++. The text is appended, not assigned, so a
    // second leave would show as a longer string.
    class DragRecorder : public UIWidget {
    public:
        bool onDragEnter(const Point&) override { return true; }
        bool onDragLeave(const UIWidgetPtr& target, const Point& pos) override
        {
            heard
                += "leave " + (target ? target->getId() : std::string("none")) + " " + std::to_string(pos.x) + ":" + std::to_string(pos.y);
            return true;
        }
        std::string heard;
    };

    // A button in a panel, a draggable piece and a drop slot, each reporting to the notes what it
    // hears; "target" and "button" overlap nothing else.
    class UIManagerInput : public UIManagerFixture {
    protected:
        // Rects are in window coordinates, not relative to the parent. So (20, 20) hits the
        // button, (210, 20) the piece, (300, 300) only the panel above the root, and (650, 650)
        // the slot.
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(UIManagerFixture::SetUp());
            const UIWidgetPtr& root = g_ui.getRootWidget();
            root->setRect(Rect(0, 0, 1000, 1000));
            panel = widget("panel", root);
            panel->setRect(Rect(0, 0, 500, 500));
            button = widget("button", panel);
            button->setRect(Rect(10, 10, 100, 50));
            piece = widget("piece", panel);
            piece->setRect(Rect(200, 10, 50, 50));
            piece->setDraggable(true);
            slot = widget("slot", root);
            slot->setRect(Rect(600, 600, 100, 100));
            // The widgets must be Lua globals before the chunk below runs, because it loops over
            // them by name.
            for (const UIWidgetPtr& w : { root, panel, button, piece, slot })
                expose(w);
            // The click, release and hover callbacks return nothing, so a release goes on from the
            // button to the panel and the root. The two drag callbacks return true.
            run("local function pos(p) return p.x .. ':' .. p.y end\n"
                "for _, w in ipairs({ root, panel, button, piece, slot }) do\n"
                "  local id = w:getId()\n"
                "  w.onClick = function(self, p) note(id .. ' click ' .. pos(p)) end\n"
                "  w.onMouseRelease = function(self, p, b) note(id .. ' release ' .. b) end\n"
                "  w.onHoverChange = function(self, h) note(id .. ' hover ' .. tostring(h)) end\n"
                "  w.onDragEnter = function(self, p) note(id .. ' drag ' .. pos(p)) return true end\n"
                "  w.onDragLeave = function(self, t, p) note(id .. ' leave ' .. (t and t:getId() or 'none') .. ' ' .. pos(p)) return true "
                "end\n"
                "end\n");
            // Adding widgets can leave a hover update pending. It is run here and its notes
            // dropped, so that it cannot turn up in the middle of a test.
            g_dispatcher.poll();
            clearNotes();
        }

        // The button argument is ignored for moves, and a wheel event always turns up. The moved
        // distance is not derived from the last position; the caller has to pass one that fits.
        static void send(int type, const Point& pos, int button = Fw::MouseLeftButton, const Point& moved = Point())
        {
            // A hover pass run by a later poll has no event to take a position from, so the
            // window's own pointer is kept in step. Presses, releases and wheel turns carry their
            // position in the event alone.
            if (type == Fw::MouseMoveInputEvent)
                PointerMover::moveTo(pos);
            InputEvent event(static_cast<Fw::InputEventType>(type));
            event.mousePos = pos;
            event.mouseButton = type == Fw::MouseMoveInputEvent ? Fw::MouseNoButton : button;
            event.mouseMoved = moved;
            event.wheelDirection = type == Fw::MouseWheelInputEvent ? Fw::MouseWheelUp : Fw::MouseNoWheel;
            g_ui.inputEvent(event);
        }

        UIWidgetPtr panel, button, piece, slot;
    };

    // Three pixels, from 20 to 23, stay below the distance that starts a drag, even on a draggable
    // widget; the next test shows that four are enough. The click comes after all the releases and
    // reports the release point, 23:20.
    TEST_F(UIManagerInput, ASmallMoveBetweenPressAndReleaseIsAClickAndNoDrag)
    {
        button->setDraggable(true);
        send(Fw::MousePressInputEvent, Point(20, 20));
        EXPECT_EQ(g_ui.getPressedWidget(), button);
        send(Fw::MouseMoveInputEvent, Point(23, 20), 0, Point(3, 0));
        EXPECT_EQ(g_ui.getDraggingWidget(), nullptr);
        clearNotes();
        send(Fw::MouseReleaseInputEvent, Point(23, 20));
        EXPECT_EQ(notes(), "button release 1,panel release 1,root release 1,button click 23:20");
        EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    }

    // The drag is reported at 210:20, where the pointer was before the move, and not at 214:20
    // where the distance was reached. Its note comes before the hover note.
    TEST_F(UIManagerInput, FourPixelsStartADragAtThePreviousPositionAndAnAcceptedDropIsNoClick)
    {
        run("slot.onDrop = function(self, w, p) note('slot drop ' .. w:getId()) return true end");
        send(Fw::MousePressInputEvent, Point(210, 20));
        send(Fw::MouseMoveInputEvent, Point(214, 20), 0, Point(4, 0));
        EXPECT_EQ(g_ui.getDraggingWidget(), piece);
        EXPECT_EQ(notes(), "piece drag 210:20,piece hover true");
        // A drag under way is not started again.
        send(Fw::MouseMoveInputEvent, Point(650, 650), 0, Point(436, 630));
        clearNotes();
        // The slot's true accepts the drop. The drop is noted first, then the piece's leave with
        // the slot as its target, and no release or click is noted at all.
        send(Fw::MouseReleaseInputEvent, Point(650, 650));
        EXPECT_EQ(notes(), "slot drop piece,piece leave slot 650:650");
        EXPECT_EQ(g_ui.getDraggingWidget(), nullptr);
        EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    }

    // (300, 300) lies in the panel but outside the button. The pressed button still hears the
    // release first, and the panel hears it once although it is both the button's parent and under
    // the pointer.
    TEST_F(UIManagerInput, AReleaseOutsideThePressedWidgetGoesToItFirstWithoutAClick)
    {
        send(Fw::MousePressInputEvent, Point(20, 20));
        clearNotes();
        send(Fw::MouseReleaseInputEvent, Point(300, 300));
        EXPECT_EQ(notes(), "button release 1,panel release 1,root release 1");
    }

    // With the button disabled the press reaches the panel behind it. The panel hears button 1 but
    // does not become the pressed widget in its place.
    TEST_F(UIManagerInput, ADisabledWidgetIsNeverPressedButHearsThePress)
    {
        run("panel.onMousePress = function(self, p, b) note('panel press ' .. b) end");
        button->disable();
        send(Fw::MousePressInputEvent, Point(20, 20));
        EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
        EXPECT_EQ(notes(), "panel press 1");
    }

    // Root's handler hears the name first and returns true, yet the press still reaches the button
    // with number 3. A middle press leaves no pressed widget behind.
    TEST_F(UIManagerInput, AMiddlePressOffersItsNameAndStaysAPressOfButtonThree)
    {
        run("root.onMouseButtonDown = function(self, name) note('root ' .. name) return true end\n"
            "button.onMousePress = function(self, p, b) note('button press ' .. b) return true end");
        send(Fw::MousePressInputEvent, Point(20, 20), Fw::MouseMidButton);
        EXPECT_EQ(notes(), "root Mouse3,button press 3");
        EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    }

    // The slot holds the grab but the pointer is over the button, and both have a wheel handler.
    // Only the button's note may appear, so the wheel follows the position and not the grab.
    TEST_F(UIManagerInput, TheWheelReachesWidgetsUnderThePointerDuringAGrab)
    {
        run("button.onMouseWheel = function(self, p, d) note('button wheel ' .. d) return true end\n"
            "slot.onMouseWheel = function(self, p, d) note('slot wheel ' .. d) return true end");
        slot->grabMouse();
        ASSERT_TRUE(g_ui.isMouseGrabbed());
        send(Fw::MouseWheelInputEvent, Point(20, 20));
        EXPECT_EQ(notes(), "button wheel 1");
    }

    // Without a grab the root receives the text. Once the slot has grabbed the keyboard, the same
    // event reaches the slot alone. Destroying the receiver hands the keyboard back to the root,
    // so it never points at a dead widget.
    TEST_F(UIManagerInput, KeysGoToTheKeyboardReceiver)
    {
        run("slot.onKeyText = function(self, t) note('slot text ' .. t) return true end\n"
            "root.onKeyText = function(self, t) note('root text ' .. t) return true end");
        InputEvent event(Fw::KeyTextInputEvent);
        event.keyText = "a";
        g_ui.inputEvent(event);
        slot->grabKeyboard();
        g_ui.inputEvent(event);
        EXPECT_EQ(notes(), "root text a,slot text a");
        slot->destroy();
        EXPECT_EQ(g_ui.getKeyboardReceiver(), g_ui.getRootWidget());
    }

    TEST_F(UIManagerInput, WidgetsShownInOneFrameGiveOneHoverUpdate)
    {
        // (800, 800) is over the root only. Polling now settles the hover there, so that what
        // follows comes from the new widgets alone.
        PointerMover::moveTo(Point(800, 800));
        g_dispatcher.poll();
        clearNotes();
        const UIWidgetPtr a = widget("a");
        const UIWidgetPtr b = widget("b");
        a->setRect(Rect(750, 750, 100, 100));
        b->setRect(Rect(790, 790, 20, 20));
        expose(a);
        expose(b);
        run("a.onHoverChange = function(self, h) note('a hover ' .. tostring(h)) end\n"
            "b.onHoverChange = function(self, h) note('b hover ' .. tostring(h)) end");
        // Both rects contain the pointer: a spans 750 to 849 and b 790 to 809. Adding them only
        // marks an update as pending; the poll then looks once, finds b on top, and a hears
        // nothing.
        g_ui.getRootWidget()->addChild(a);
        a->addChild(b);
        EXPECT_TRUE(g_ui.isHoverUpdatePending());
        g_dispatcher.poll();
        EXPECT_FALSE(g_ui.isHoverUpdatePending());
        EXPECT_EQ(notes(), "b hover true");
        EXPECT_EQ(g_ui.getHoveredWidget(), b);

        // A destroyed hovered widget lets go of the hover and it moves on, one pass later.
        clearNotes();
        b->destroy();
        g_dispatcher.poll();
        EXPECT_EQ(notes(), "a hover true");
        EXPECT_EQ(g_ui.getHoveredWidget(), a);
    }

    // No poll stands between the move and the check. The old widget hears false before the new one
    // hears true.
    TEST_F(UIManagerInput, AMoveUpdatesTheHoverAtOnce)
    {
        send(Fw::MouseMoveInputEvent, Point(20, 20), 0, Point(1, 1));
        EXPECT_EQ(notes(), "button hover true");
        send(Fw::MouseMoveInputEvent, Point(650, 650), 0, Point(630, 630));
        EXPECT_EQ(notes(), "button hover true,button hover false,slot hover true");
    }

    // The click lands on the widget's top-left corner, hence 10:10 for the button, and takes the
    // same release and click path as a real one.
    TEST_F(UIManagerInput, ClickWidgetGoesThroughNormalDispatch)
    {
        g_ui.clickWidget(button);
        EXPECT_EQ(notes(), "button release 1,panel release 1,root release 1,button click 10:10");

        // Covered at its top-left corner, the widget is not the one clicked.
        const UIWidgetPtr cover = widget("cover", panel);
        // The cover spans 0 to 49 both ways and so contains (10, 10). It has no release callback,
        // which is why the notes start with the panel.
        cover->setRect(Rect(0, 0, 50, 50));
        expose(cover);
        run("cover.onClick = function(self, p) note('cover click') end");
        clearNotes();
        g_ui.clickWidget(button);
        EXPECT_EQ(notes(), "panel release 1,root release 1,cover click");
        // A null widget is accepted; the test asks only that the call returns.
        g_ui.clickWidget(nullptr);
    }

    // Destroying the pressed button clears the pressed widget without a release or click.
    // Destroying a dragged widget ends the drag with a leave that has no target and the position
    // 0:0.
    TEST_F(UIManagerInput, DestructionEndsAPressWithoutAClickAndADragWithoutADrop)
    {
        send(Fw::MousePressInputEvent, Point(20, 20));
        clearNotes();
        button->destroy();
        EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
        EXPECT_EQ(notes(), "");

        // A widget at the window's corner would take any drop searched there.
        const UIWidgetPtr corner = widget("corner", g_ui.getRootWidget());
        corner->setRect(Rect(0, 0, 5, 5));
        expose(corner);
        run("corner.onDrop = function(self, w, p) note('corner drop') return true end");
        // A destroyed widget's script fields are gone: its own override hears the end of the drag.
        const stdext::shared_object_ptr<DragRecorder> dragged(new DragRecorder);
        g_lua.declareClass(dragged->getClassName(), "UIWidget");
        adopt(dragged, "dragged", panel);
        dragged->setRect(Rect(300, 10, 50, 50));
        dragged->setDraggable(true);
        send(Fw::MousePressInputEvent, Point(310, 20));
        send(Fw::MouseMoveInputEvent, Point(320, 20), 0, Point(10, 0));
        ASSERT_EQ(g_ui.getDraggingWidget(), dragged);
        clearNotes();
        // The local pointer keeps the object alive after destroy(), so its record can still be
        // read.
        dragged->destroy();
        EXPECT_EQ(dragged->heard, "leave none 0:0");
        EXPECT_EQ(notes(), "");
        EXPECT_EQ(g_ui.getDraggingWidget(), nullptr);
    }

    // The counterpart to the test above: (0, 0) is also a real position, so it cannot be taken to
    // mean that there is no place to search. The corner is added to the root after the panel and
    // lies on top of it there.
    TEST_F(UIManagerInput, AReleaseOnTheTopLeftPixelStillSearchesForADrop)
    {
        const UIWidgetPtr corner = widget("corner", g_ui.getRootWidget());
        corner->setRect(Rect(0, 0, 5, 5));
        expose(corner);
        run("corner.onDrop = function(self, w, p) note('corner drop') return true end");
        send(Fw::MousePressInputEvent, Point(210, 20));
        send(Fw::MouseMoveInputEvent, Point(220, 20), 0, Point(10, 0));
        ASSERT_EQ(g_ui.getDraggingWidget(), piece);
        clearNotes();
        send(Fw::MouseMoveInputEvent, Point(0, 0), 0, Point(-220, -20));
        clearNotes();
        send(Fw::MouseReleaseInputEvent, Point(0, 0));
        EXPECT_EQ(notes(), "corner drop,piece leave corner 0:0");
    }

} // namespace
} // namespace embr::test

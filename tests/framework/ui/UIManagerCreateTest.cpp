/*
 * Checks how g_ui turns styles and layout files into widgets: the order in which they are created
 * and set up, what a failed creation logs and returns, and what terminate() leaves behind. The
 * fixture installs Lua hooks that note each creation and setup, so a test can compare the whole
 * sequence as one string. Failures are followed through captured log text and the size of the Lua
 * stack, which has to be the same before and after a creation.
 */
#include "framework/ksml/KSMLNode.h"
#include "framework/ksml/KSMLTestSupport.h"
#include "framework/ui/UIManagerTestSupport.h"

#include <gtest/gtest.h>

namespace embr::test {
namespace {

    class UIManagerCreate : public UIManagerFixture {
    protected:
        void SetUp() override
        {
            // A fatal failure in a called function returns only from that function, so the macro
            // is needed to stop here before Lua code is run on a fixture that is not up.
            ASSERT_NO_FATAL_FAILURE(UIManagerFixture::SetUp());
            // Before the style, a widget has no id: it is known by its order of creation.
            run("function UIWidget:onCreate() note('create ' .. self.n) end\n"
                "function UIWidget:onSetup()\n"
                "  local p = self:getParent()\n"
                "  note('setup ' .. self:getId() .. (p and (' in ' .. p:getId()) or ''))\n"
                "end\n");
        }

        // Stores a reference in the fixture's m_made and hands the widget back, so it can wrap a
        // creation call. Null is passed through unstored, which lets the test assert on the result
        // afterwards.
        UIWidgetPtr keep(const UIWidgetPtr& w)
        {
            if (w)
                m_made.push_back(w);
            return w;
        }
    };

    TEST_F(UIManagerCreate, StyleBeforeChildrenAndEachChildSetUpBeforeItsParent)
    {
        writeFile("/ui/styles.eux", "Button < UIButton\n  id: button\n  text: Cancel\n");
        ASSERT_TRUE(g_ui.importStyle("/ui/styles"));
        writeFile("/ui/dialog.eux",
            "Panel < UIWidget\n"
            "  id: panel\n"
            "  UIWidget\n"
            "    id: inherited\n"
            "UIWindow\n"
            "  id: window\n"
            "  Button\n"
            "    id: ok\n"
            "    text: OK\n"
            "    UIWidget\n"
            "      id: inner\n"
            "  Button\n"
            "    id: other\n");
        const UIWidgetPtr window = keep(g_ui.displayUI("/ui/dialog"));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getParent(), g_ui.getRootWidget());
        // A widget is created, then its children one after another, each completed before the
        // next, and only then is it set up itself. So the window is created first and set up last.
        // The setup notes already name the parent, which means a widget is attached before its
        // setup runs. The Panel declaration in the same file creates nothing.
        EXPECT_EQ(
            notes(), "create 1,create 2,create 3,setup inner in ok,setup ok in window,create 4,setup other in window,setup window in root");
        ASSERT_EQ(window->getChildCount(), 2);
        const UIWidgetPtr ok = window->getChildren()[0];
        EXPECT_EQ(ok->getId(), "ok");
        // The entry in the layout file overrides the one from the Button style; the second button
        // gives no text of its own and keeps "Cancel".
        EXPECT_EQ(ok->getStyle()->valueAt<std::string>("text"), "OK");
        EXPECT_EQ(window->getChildren()[1]->getStyle()->valueAt<std::string>("text"), "Cancel");
        // Child declarations live on as widgets, not as style entries.
        EXPECT_FALSE(window->getStyle()->hasChild("Button"));
        EXPECT_NE(g_ui.getStyle("Panel"), nullptr);

        clearNotes();
        const UIWidgetPtr panel = keep(g_ui.createWidget("Panel", nullptr));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getChildCount(), 1);
        // The numbering goes on from the first file. The child declared inside the style is made
        // anew with each Panel, and without a parent the last note has no "in" part.
        EXPECT_EQ(notes(), "create 5,create 6,setup inherited in panel,setup panel");
    }

    TEST_F(UIManagerCreate, LayoutFilesOfDeclarationsOnlyAndOfTwoMainWidgets)
    {
        LogCapture log;
        writeFile("/ui/only.eux", "Only < UIWidget\n");
        // A file that only declares styles is no error: the result is null, nothing is logged, and
        // the style is registered.
        EXPECT_EQ(g_ui.loadUI("/ui/only", nullptr), nullptr);
        EXPECT_NE(g_ui.getStyle("Only"), nullptr);
        EXPECT_EQ(log.text(), "");

        writeFile("/ui/two.eux", "UIWidget\n  id: first\nUIWidget\n  id: second\n");
        EXPECT_EQ(g_ui.loadUI("/ui/two.eux", g_ui.getRootWidget()), nullptr);
        EXPECT_TRUE(log.contains("failed to load UI from '/ui/two.eux': cannot have multiple main widgets in ksui files")) << log.text();
        // What was made before the failure stays where it was put.
        const UIWidgetPtr first = keep(g_ui.getRootWidget()->getChildById("first"));
        ASSERT_NE(first, nullptr);
        // Only the first widget is under the root; the second main widget leaves nothing there.
        EXPECT_EQ(g_ui.getRootWidget()->getChildCount(), 1);

        log.clear();
        // Without a "<" the line is a main widget rather than a declaration, so its style is
        // looked up and not found. The path is given without an extension, yet the message names
        // the full file.
        writeFile("/ui/bare.eux", "Nowhere\n");
        EXPECT_EQ(g_ui.loadUI("/ui/bare", nullptr), nullptr);
        EXPECT_TRUE(log.contains("failed to load UI from '/ui/bare.eux': 'Nowhere' is not a defined style")) << log.text();
    }

    TEST_F(UIManagerCreate, FailedCreationsAreLoggedAndTheProgramGoesOn)
    {
        run("NoCreate = {}\n"
            "Raising = { create = function() error('create broke') end }\n"
            "NotAWidget = { create = function() return 12 end }\n"
            "SetupRaises = { create = UIWidget.create }\n");
        const struct {
            const char* style;
            const char* logged;
        } cases[] = {
            { "X", "failed to create widget from style 'X': 'X' is not a defined style" },
            { "NoClass", "failed to create widget from style 'NoClass': " },
            { "NoCreate", "unable to create widget of type 'NoCreate'" },
            { "NoTable", "unable to create widget of type 'NoTable'" },
            { "Raising", "create broke" },
            { "NotAWidget", "failed to create widget from style 'NotAWidget'" },
        };
        // A style's __class entry names the Lua table whose create function makes the widget.
        // NoTable has no such table, NoCreate has one without the function, and the other two have
        // a create that raises or returns a number.
        declare("NoCreate < UIWidget\n  __class: NoCreate\nNoTable < UIWidget\n  __class: NoTable\nRaising < UIWidget\n  __class: Raising\n"
                "NotAWidget < UIWidget\n  __class: NotAWidget\n");
        g_ui.importStyleFromKSML(parseKsml("NoClass < UIWidget\n")->childAt(0));
        // getStyle hands out the registered node itself, so removing the entry here changes what
        // createWidget will read.
        g_ui.getStyle("NoClass")->removeChild(g_ui.getStyle("NoClass")->childByTag("__class"));
        // Taken once before the loop, so a value left on the stack by one case would show up in
        // that case's check.
        const int top = g_lua.stackSize();
        for (const auto& c : cases) {
            // A new capture for each case, so that a message from an earlier one cannot satisfy
            // the check.
            LogCapture log;
            EXPECT_EQ(g_ui.createWidget(c.style, nullptr), nullptr) << c.style;
            EXPECT_TRUE(log.contains(c.logged)) << c.style << ": " << log.text();
            EXPECT_EQ(g_lua.stackSize(), top) << c.style;
        }

        // The parent hears of the missing widget first, through its own warning.
        LogCapture log;
        const UIWidgetPtr parent = widget("parent");
        EXPECT_EQ(g_ui.createWidget("NoCreate", parent), nullptr);
        const std::string text = log.text();
        // Positions in the same captured text give the order of the two messages: the smaller one
        // was logged first.
        const size_t warning = text.find("attempt to add a null child into a UIWidget");
        const size_t unable = text.find("unable to create widget of type 'NoCreate'");
        ASSERT_NE(warning, std::string::npos) << text;
        ASSERT_NE(unable, std::string::npos) << text;
        EXPECT_LT(warning, unable) << text;
        EXPECT_EQ(parent->getChildCount(), 0);

        // A setup that raises is the Lua engine's to report; the widget is made.
        run("function UIWidget:onSetup() error('setup broke') end");
        log.clear();
        EXPECT_NE(keep(g_ui.createWidget("UIWidget", nullptr)), nullptr);
        EXPECT_TRUE(log.contains("setup broke")) << log.text();
    }

    TEST_F(UIManagerCreate, ExtraResultsOfCreateAreDroppedAndTheStackKept)
    {
        run("Many = { create = function() return UIWidget.create(), 'extra', 3 end }");
        declare("Many < UIWidget\n  __class: Many\n  id: many\n");
        const int top = g_lua.stackSize();
        // create returns three values here; the first becomes the widget, and the other two must
        // not remain on the stack.
        const UIWidgetPtr w = keep(g_ui.createWidget("Many", nullptr));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->getId(), "many");
        EXPECT_EQ(g_lua.stackSize(), top);
    }

    TEST_F(UIManagerCreate, TerminateDestroysTheTreeAndEmptiesTheRegistry)
    {
        declare("Kept < UIWidget\n");
        // The test's own pointers let both widgets be asked about their state after terminate()
        // has dropped them from the tree.
        const UIWidgetPtr root = g_ui.getRootWidget();
        const UIWidgetPtr child = g_ui.createWidget("Kept", root);
        ASSERT_NE(child, nullptr);
        g_ui.terminate();
        EXPECT_TRUE(root->isDestroyed());
        EXPECT_TRUE(child->isDestroyed());
        EXPECT_EQ(g_ui.getRootWidget(), nullptr);
        EXPECT_EQ(g_ui.getMouseReceiver(), nullptr);
        EXPECT_EQ(g_ui.getKeyboardReceiver(), nullptr);
        EXPECT_EQ(g_ui.getStyle("Kept"), nullptr);
        // The manager can be started again after terminate(): it makes a new root and has that
        // root receive the mouse.
        g_ui.init();
        EXPECT_EQ(g_ui.getRootWidget()->getId(), "root");
        EXPECT_EQ(g_ui.getMouseReceiver(), g_ui.getRootWidget());
    }

} // namespace
} // namespace embr::test

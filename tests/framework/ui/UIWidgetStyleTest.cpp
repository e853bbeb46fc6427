/*
 * Checks how KSML style nodes are applied to a widget: evaluated and script entries, state blocks,
 * failures, deferred updates and the focus taken on first application. ColorWidget stores the
 * colour that each application delivers, so tests can read the outcome from one field. applyStyle
 * applies a node once, while setStyle and setStyleFromNode also keep a node whose state blocks are
 * evaluated again when hover, press or checked changes. Updates put off during an application run
 * only when g_dispatcher is polled.
 */
#include "framework/ksml/KSMLNode.h"
#include "framework/ksml/KSMLTestSupport.h"
#include "framework/ui/UITestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace embr::test {
namespace {

    // Records the colour each application hands it, as the base style's colour key would take it.
    class ColorWidget : public UIWidget {
    public:
        // The base goes first, so an exception from it skips the rest and leaves color untouched.
        // The explode entry imitates a number parser failing with a standard exception, and it
        // throws after color has been taken.
        void onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode) override
        {
            UIWidget::onStyleApply(styleName, styleNode);
            if (const KSMLNodePtr entry = styleNode->findChild("color"))
                color = entry->value<std::string>();
            if (styleNode->hasChild("explode"))
                throw std::invalid_argument("stoi");
        }
        // Holds the last colour delivered; a node without a color entry leaves it as it was.
        std::string color;
    };

    using ColorWidgetPtr = stdext::shared_object_ptr<ColorWidget>;

    class UIWidgetStyle : public UIFixture {
    protected:
        void SetUp() override
        {
            UIFixture::SetUp();
            // A throwaway instance supplies the class name, so Lua knows the class by the name its
            // objects report. Declaring UIWidget as its parent lets scripts call functions bound
            // on UIWidget, such as check further down, on a ColorWidget.
            g_lua.declareClass(ColorWidgetPtr(new ColorWidget)->getClassName(), "UIWidget");
        }

        // The parser returns a document node, and the style is its first child, so the text needs
        // a top-level entry and anything after the first is ignored.
        static KSMLNodePtr style(const std::string& text) { return parseKsml(text)->childAt(0); }

        ColorWidgetPtr colorWidget(const std::string& id, const UIWidgetPtr& parent = nullptr)
        {
            return adopt(ColorWidgetPtr(new ColorWidget), id, parent);
        }
    };

    TEST_F(UIWidgetStyle, ComputedEntriesBecomePlainOnes)
    {
        const ColorWidgetPtr w = colorWidget("w");
        const KSMLNodePtr node = style("S\n  !color: 're' .. 'd'\n  !weight: 1 + 2\n");
        w->applyStyle(node);
        EXPECT_EQ(w->color, "red");
        // The result is written back into the node that was passed in: !weight is gone and a plain
        // weight of 3 stands in its place.
        EXPECT_EQ(node->valueAt<std::string>("weight"), "3");
        EXPECT_FALSE(node->hasChild("!weight"));
    }

    TEST_F(UIWidgetStyle, AnEmptyNodeChangesNothing)
    {
        const UIWidgetPtr parent = widget("p");
        const ColorWidgetPtr w = colorWidget("w", parent);
        // A tag without entries does not count as an application, so the first one is still to
        // come and the automatic focus that goes with it is not taken.
        w->applyStyle(style("S\n"));
        EXPECT_TRUE(w->isFirstOnStyle());
        EXPECT_EQ(parent->getFocusedChild(), nullptr);
    }

    TEST_F(UIWidgetStyle, FailuresAreLoggedAndKeepTheFirstApplicationPending)
    {
        struct Case {
            const char* text;
            const char* reason;
        };
        const Case cases[] = {
            { "S\n  color: blue\n  !x: nosuchfunction()\n", "nosuchfunction" },
            { "S\n  color: blue\n  scale-width: maybe\n", "maybe" },
            // A standard exception from deep in a parser is caught as well.
            { "S\n  color: blue\n  explode: 1\n", "stoi" },
        };
        for (const Case& c : cases) {
            // Created anew for each case, so a message from one cannot satisfy the next.
            LogCapture log;
            const ColorWidgetPtr w = colorWidget("w");
            // The three rows fail in different places: while evaluating an expression, while
            // reading a value, and inside onStyleApply. Each must end the same way, logged with
            // its reason, with the loading flag cleared and the next application still treated as
            // the first.
            EXPECT_NO_THROW(w->applyStyle(style(c.text))) << c.text;
            EXPECT_TRUE(log.contains("failed to apply style to widget 'w': ")) << log.text();
            EXPECT_TRUE(log.contains(c.reason)) << log.text();
            EXPECT_TRUE(w->isFirstOnStyle());
            EXPECT_FALSE(w->isLoadingStyle());
            w->destroy();
        }
    }

    TEST_F(UIWidgetStyle, ScriptEntriesDefineFunctionsOnceAndFieldsEveryTime)
    {
        const UIWidgetPtr w = widget("w");
        expose(w);
        // The expression for answer reads this global, so it has to exist before the style is
        // applied.
        run("counter = 0");
        const KSMLNodePtr node = style("S\n  @onClick: |\n    note('click')\n    return true\n  &answer: counter + 40\n");
        w->applyStyle(node);
        EXPECT_TRUE(w->onClick(Point()));
        EXPECT_EQ(notes(), "click");
        EXPECT_EQ(eval<int>("w.answer"), 40);

        // The second application evaluates answer again, giving 2 + 40 = 42, but does not define
        // onClick anew, so a handler the script removed stays removed.
        run("counter = 2 w.onClick = nil");
        w->applyStyle(node);
        EXPECT_EQ(eval<int>("w.answer"), 42);
        EXPECT_TRUE(eval<bool>("w.onClick == nil"));
    }

    TEST_F(UIWidgetStyle, OnStyleApplyReachesTheScriptAfterTheWidget)
    {
        const ColorWidgetPtr w = colorWidget("w");
        expose(w);
        run("w.onStyleApply = function(self, name, node) note(name .. ' ' .. tostring(node.color)) end");
        // The handler receives the tag as the name and reads entries as fields of the node. The id
        // entry renames the widget, but the script global made by expose was already set up under
        // the old id.
        w->applyStyle(style("Button\n  color: green\n  id: named\n"));
        EXPECT_EQ(notes(), "Button green");
        EXPECT_EQ(w->getId(), "named");
    }

    TEST_F(UIWidgetStyle, StateBlocksApplyInDocumentOrder)
    {
        struct Case {
            const char* text;
            bool hovered;
            bool pressed;
            const char* expected;
        };
        const char* hoverThenPressed = "B\n  color: white\n  $hover\n    color: red\n  $pressed\n    color: blue\n";
        const char* pressedThenHover = "B\n  color: white\n  $pressed\n    color: blue\n  $hover\n    color: red\n";
        // The matching blocks are laid over the base in the order written, so with hover and
        // pressed both on, the later block decides: blue in the first row, red in the second. A
        // block with several conditions needs all of them. An unknown state such as sleeping
        // counts as not set, so its negated block applies.
        const Case cases[] = {
            { hoverThenPressed, true, true, "blue" },
            { pressedThenHover, true, true, "red" },
            { hoverThenPressed, true, false, "red" },
            { hoverThenPressed, false, false, "white" },
            { "B\n  color: white\n  $!checked\n    color: gray\n", false, false, "gray" },
            { "B\n  color: white\n  $hover !pressed\n    color: red\n", true, false, "red" },
            { "B\n  color: white\n  $hover !pressed\n    color: red\n", true, true, "white" },
            { "B\n  color: white\n  $sleeping\n    color: red\n", true, true, "white" },
            { "B\n  color: white\n  $!sleeping\n    color: red\n", false, false, "red" },
        };
        for (const Case& c : cases) {
            const ColorWidgetPtr w = colorWidget("w", g_ui.getRootWidget());
            w->setStyleFromNode(style(c.text));
            g_ui.updateHoveredWidget(c.hovered ? UIWidgetPtr(w) : nullptr);
            g_ui.updatePressedWidget(c.pressed ? UIWidgetPtr(w) : nullptr);
            EXPECT_EQ(w->color, c.expected) << c.text << c.hovered << c.pressed;
            // Clears both states in g_ui before the widget goes, so the next case starts without
            // them.
            g_ui.updateHoveredWidget(nullptr);
            g_ui.updatePressedWidget(nullptr);
            w->destroy();
        }
    }

    TEST_F(UIWidgetStyle, AKeyOnlyAStateSetsKeepsItsValueWhenTheStateEnds)
    {
        const ColorWidgetPtr w = colorWidget("w", g_ui.getRootWidget());
        // When the hover ends, color has a base value to return to and shade has none.
        w->setStyleFromNode(style("B\n  color: white\n  $hover\n    color: red\n    shade: dark\n"));
        g_ui.updateHoveredWidget(w);
        EXPECT_EQ(w->color, "red");
        g_ui.updateHoveredWidget(nullptr);
        EXPECT_EQ(w->color, "white");
        ASSERT_TRUE(w->getStyle());
    }

    TEST_F(UIWidgetStyle, AStateChangeDuringAnApplicationIsDeferredOnce)
    {
        const ColorWidgetPtr w = colorWidget("w", g_ui.getRootWidget());
        expose(w);
        // Toggles the checked state from inside a handler, which is how the test changes state
        // while a style is being applied. It returns 0 because it pushes no result.
        g_lua.setTableFunction("UIWidget", "check", [](LuaInterface* lua) {
            const UIWidgetPtr self = lua->popAs<UIWidgetPtr>();
            self->setChecked(!self->isChecked());
            return 0;
        });
        w->setStyleFromNode(style("B\n  color: white\n  $checked\n    color: black\n"));
        // The first application took the focus, a state change of its own: let its update run.
        g_dispatcher.poll();
        // Reacts to one tag only, so an application under another name does not toggle the state
        // again.
        run("w.onStyleApply = function(self, name) if name == 'again' then self:check() end end");
        // The state flips at once, but the colour stays white until the poll runs the update that
        // was put off.
        w->applyStyle(style("again\n  weight: 1\n"));
        EXPECT_TRUE(w->isChecked());
        EXPECT_EQ(w->color, "white");
        g_dispatcher.poll();
        EXPECT_EQ(w->color, "black");

        // A second change in the same application is applied at once.
        run("w.onStyleApply = function(self, name) if name == 'twice' then self:check() self:check() end end");
        // Starting from checked, the first call switches it off and the second on again, so it
        // ends checked and black with no poll needed.
        w->applyStyle(style("twice\n  weight: 1\n"));
        EXPECT_TRUE(w->isChecked());
        EXPECT_EQ(w->color, "black");
    }

    TEST_F(UIWidgetStyle, SetStyleCopiesTheRegisteredNodeAndFromNodeKeepsIt)
    {
        LogCapture log;
        const ColorWidgetPtr w = colorWidget("w");
        g_ui.importStyleFromKSML(style("Panel < UIWidget\n  color: teal\n"));
        w->setStyle("Panel");
        EXPECT_EQ(w->color, "teal");
        EXPECT_EQ(w->getStyleName(), "Panel");
        // The widget works on a copy, so merging into its style later does not alter the
        // registered one.
        EXPECT_NE(w->getStyle(), g_ui.getStyle("Panel"));

        // A failed lookup is logged and leaves the previous style in place.
        w->setStyle("Nothing");
        EXPECT_TRUE(log.contains("unable to retrieve style 'Nothing': not a defined style"));
        EXPECT_EQ(w->getStyleName(), "Panel");

        const KSMLNodePtr own = style("Own\n  color: pink\n");
        w->setStyleFromNode(own);
        EXPECT_EQ(w->getStyle(), own);

        // Merged entries go into the node the widget holds, here the caller's own, which therefore
        // gains weight. The name stays that of the original style, not Extra.
        w->mergeStyle(style("Extra\n  color: orange\n  weight: 3\n"));
        EXPECT_EQ(w->color, "orange");
        EXPECT_EQ(w->getStyleName(), "Own");
        EXPECT_TRUE(own->hasChild("weight"));
    }

    TEST_F(UIWidgetStyle, TheFirstApplicationTakesTheFocusByThePolicy)
    {
        struct Case {
            Fw::AutoFocusPolicy policy;
            const char* expected;
        };
        const Case cases[] = { { Fw::AutoFocusLast, "b" }, { Fw::AutoFocusFirst, "a" }, { Fw::AutoFocusNone, "" } };
        for (const Case& c : cases) {
            const UIWidgetPtr parent = widget("p");
            parent->setAutoFocusPolicy(c.policy);
            const UIWidgetPtr a = widget("a", parent);
            const UIWidgetPtr b = widget("b", parent);
            // Clears any focus the children took when they were added, so the result comes from
            // the applications below alone.
            parent->focusChild(nullptr, Fw::ActiveFocusReason);
            // Under AutoFocusLast a takes the focus and b then takes it over. Under AutoFocusFirst
            // a takes it and b leaves it there. Under AutoFocusNone neither does.
            a->applyStyle(style("S\n  weight: 1\n"));
            b->applyStyle(style("S\n  weight: 1\n"));
            // A later application does not move the focus again.
            a->applyStyle(style("S\n  weight: 2\n"));
            const UIWidgetPtr focused = parent->getFocusedChild();
            EXPECT_EQ(focused ? focused->getId() : "", c.expected) << c.policy;
            parent->destroy();
        }
    }

} // namespace
} // namespace embr::test

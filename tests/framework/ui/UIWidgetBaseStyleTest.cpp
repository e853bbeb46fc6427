/*
 * Applies short KSML style texts to widgets and reads back, through getters, what each key did to
 * geometry, sides, colours, icon, flags, layout and anchors. The fixture builds a parent of 301 x
 * 100 with a 10 x 10 child; `apply` parses the entries and hands the node to `applyStyle`, and
 * `failure` does the same while capturing the log. A bad entry shows up as a log message and not
 * as an exception, so the error cases search the captured text. Entries take effect in the order
 * written, and state set by one call is still there for the next.
 */
#include "framework/ksml/KSMLNode.h"
#include "framework/ksml/KSMLTestSupport.h"
#include "framework/ui/UIAnchorLayout.h"
#include "framework/ui/UIGridLayout.h"
#include "framework/ui/UIHorizontalLayout.h"
#include "framework/ui/UITestSupport.h"
#include "framework/ui/UIVerticalLayout.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace embr::test {
namespace {

    class UIWidgetBaseStyle : public UIFixture {
    protected:
        void SetUp() override
        {
            UIFixture::SetUp();
            parent = widget("parent");
            // The odd width shows how halves are rounded: 50 percent of 301 is 150.5 and must come
            // out as 150. The height of 100 spans y 0 to 99, so its vertical centre is 49.
            parent->setRect(Rect(0, 0, 301, 100));
            w = widget("w", parent);
            w->setRect(Rect(0, 0, 10, 10));
        }

        // Applies the entries, one per line, as a style of the widget.
        static void apply(const UIWidgetPtr& target, const std::string& entries)
        {
            // The entries become children of the node `S`, so each one needs its own two-space
            // indent and its closing newline; without the indent it would be a sibling of `S` and
            // never reach the widget. `childAt(0)` is `S` itself.
            target->applyStyle(parseKsml("S\n" + entries)->childAt(0));
        }

        // What applying the entries logs.
        static std::string failure(const UIWidgetPtr& target, const std::string& entries)
        {
            // The capture has to exist before the style is applied, and its text is copied out
            // before it goes out of scope.
            LogCapture log;
            apply(target, entries);
            return log.text();
        }

        UIWidgetPtr parent;
        UIWidgetPtr w;
    };

    TEST_F(UIWidgetBaseStyle, PercentagesTakeTheParentsWidth)
    {
        apply(w, "  width-percent: 50\n");
        EXPECT_EQ(w->getWidth(), 150);
        // With the parent at 200 x 100, half the width is 100 and half the height is 50, so the
        // next expectation tells the two bases apart.
        parent->resize(200, 100);
        apply(w, "  height-percent: 50\n");
        EXPECT_EQ(w->getHeight(), 100) << "half the parent's width, as styles in use expect";

        // Without a parent there is nothing to take a percentage of, so both keys leave the 7 x 7
        // size alone.
        const UIWidgetPtr orphan = widget("orphan");
        orphan->setRect(Rect(0, 0, 7, 7));
        apply(orphan, "  width-percent: 50\n  height-percent: 50\n");
        EXPECT_EQ(orphan->getSize(), Size(7, 7));
    }

    TEST_F(UIWidgetBaseStyle, OneToFourSides)
    {
        struct Case {
            const char* value;
            int top, right, bottom, left;
        };
        // Two values mean vertical then horizontal; three mean top, horizontal, bottom; four run
        // clockwise from the top. Five match no form, and the row expects the 9 set beforehand to
        // survive.
        const Case cases[] = {
            { "4", 4, 4, 4, 4 },
            { "1 2", 1, 2, 1, 2 },
            { "1 2 3", 1, 2, 3, 2 },
            { "1 2 3 4", 1, 2, 3, 4 },
            { "1 2 3 4 5", 9, 9, 9, 9 },
        };
        for (const Case& c : cases) {
            // All sides go back to 9 in each round, a number that no row's text contains. A value
            // that was silently ignored would otherwise pass on what the row before it left
            // behind.
            w->setMargin(9);
            w->setPadding(9);
            w->setBorderWidth(9);
            apply(w, std::string("  margin: ") + c.value + "\n  padding: " + c.value + "\n  border-width: " + c.value + "\n");
            // The three arrays list the sides in the same order as `expected`, so index i in a
            // failure message means 0 top, 1 right, 2 bottom, 3 left.
            const int margins[] = { w->getMarginTop(), w->getMarginRight(), w->getMarginBottom(), w->getMarginLeft() };
            const int paddings[] = { w->getPaddingTop(), w->getPaddingRight(), w->getPaddingBottom(), w->getPaddingLeft() };
            const int borders[] = { w->getBorderTopWidth(), w->getBorderRightWidth(), w->getBorderBottomWidth(), w->getBorderLeftWidth() };
            const int expected[] = { c.top, c.right, c.bottom, c.left };
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(margins[i], expected[i]) << c.value << " margin side " << i;
                EXPECT_EQ(paddings[i], expected[i]) << c.value << " padding side " << i;
                EXPECT_EQ(borders[i], expected[i]) << c.value << " border side " << i;
            }
        }
        // A side that is not a number fails the whole style, and the message names the widget by
        // its id.
        EXPECT_NE(failure(w, "  margin: 1 x\n").find("failed to apply style to widget 'w'"), std::string::npos);
    }

    TEST_F(UIWidgetBaseStyle, BorderNeedsItsWidthAndColour)
    {
        // One `border` entry reaches all sides: the checks read the width on the left and the
        // colour at the top and bottom.
        apply(w, "  border: 2 red\n");
        EXPECT_EQ(w->getBorderLeftWidth(), 2);
        EXPECT_EQ(w->getBorderTopColor(), Color(255, 0, 0));
        EXPECT_EQ(w->getBorderBottomColor(), Color(255, 0, 0));

        // A width without a colour is rejected before anything is stored, so the 2 from the style
        // above stays. The `width: 44` behind it is not reached, and the widget keeps the 10 from
        // `SetUp`.
        const std::string log = failure(w, "  border: 3\n  width: 44\n");
        EXPECT_NE(log.find("border param must have its width followed by its color"), std::string::npos) << log;
        EXPECT_EQ(w->getBorderLeftWidth(), 2);
        EXPECT_EQ(w->getWidth(), 10) << "the entries after the failing one are skipped";
    }

    TEST_F(UIWidgetBaseStyle, BackgroundAndIconRectangles)
    {
        apply(w, "  background-offset: 5 5\n");
        EXPECT_TRUE(w->getBackgroundRect().isNull()) << "moved, the null rectangle stays null";
        // Setting the offset and then the width makes a real rectangle out of the null one. Right
        // is inclusive, so 5 + 10 - 1 = 14. In the colour the last byte is alpha: hex 80 is 128.
        apply(w, "  background-offset-x: 5\n  background-width: 10\n  background: #00ff0080\n");
        EXPECT_EQ(w->getBackgroundRect().left(), 5);
        EXPECT_EQ(w->getBackgroundRect().right(), 14);
        EXPECT_EQ(w->getBackgroundColor(), Color(0, 255, 0, 128));

        apply(w, "  icon-rect: 1 2 3 4\n  icon-clip: 0 0 16 16\n  icon-offset: 2 3\n  icon-align: bottomRight\n  icon-color: blue\n");
        EXPECT_EQ(w->getIconRect(), Rect(1, 2, 3, 4));
        EXPECT_EQ(w->getIconClip(), Rect(0, 0, 16, 16));
        EXPECT_EQ(w->getIconOffset(), Point(2, 3));
        EXPECT_EQ(w->getIconAlign(), Fw::AlignBottomRight);
        EXPECT_EQ(w->getIconColor(), Color(0, 0, 255));
        // `icon-size` replaces the 3 x 4 size and keeps the position (1, 2) from `icon-rect`. An
        // unknown alignment name overwrites bottomRight with none and does not fail the style.
        apply(w, "  icon-size: 8 9\n  icon-align: sideways\n");
        EXPECT_EQ(w->getIconRect(), Rect(1, 2, 8, 9));
        EXPECT_EQ(w->getIconAlign(), Fw::AlignNone);
    }

    TEST_F(UIWidgetBaseStyle, GeometryStatesAndFlags)
    {
        // Two values here are deliberately untidy: the opacity of 2.5 has to be cut to 1.0, and
        // `First`, with a capital and spaces around it, must still be recognised as a policy.
        apply(w,
            "  pos: 3 4\n  size: 20 30\n  opacity: 2.5\n  rotation: 90\n  phantom: true\n  draggable: true\n  clipping: true\n"
            "  draw-outside: true\n  fixed-size: true\n  z-index: 3\n  checked: true\n  on: true\n  always-colorize: true\n"
            "  color: yellow\n  auto-focus:  First \n");
        EXPECT_EQ(w->getRect(), Rect(3, 4, 20, 30));
        EXPECT_FLOAT_EQ(w->getOpacity(), 1.0f);
        EXPECT_FLOAT_EQ(w->getRotation(), 90.0f);
        EXPECT_TRUE(w->isPhantom() && w->isDraggable() && w->isClipping() && w->isDrawOutside() && w->isFixedSize());
        EXPECT_EQ(w->getZIndex(), 3);
        EXPECT_TRUE(w->isChecked() && w->isOn() && w->isAlwaysColorize());
        EXPECT_EQ(w->getColor(), Color(255, 255, 0));
        EXPECT_EQ(w->getAutoFocusPolicy(), Fw::AutoFocusFirst);
        // `x` comes after `rect` and moves just the left edge, from 1 to 7, with the 5 x 6 size
        // kept. The unknown policy name replaces the earlier First with None.
        apply(w, "  rect: 1 1 5 6\n  x: 7\n  enabled: false\n  visible: false\n  focusable: false\n  auto-focus: sideways\n");
        EXPECT_EQ(w->getRect(), Rect(7, 1, 5, 6));
        EXPECT_FALSE(w->isExplicitlyEnabled() || w->isExplicitlyVisible() || w->isFocusable());
        EXPECT_EQ(w->getAutoFocusPolicy(), Fw::AutoFocusNone);
    }

    TEST_F(UIWidgetBaseStyle, LayoutByTypeNameThenItsOwnKeys)
    {
        struct Case {
            const char* entries;
            // A pointer to the type query that must answer true for the row, so that one loop can
            // check every kind of layout.
            bool (UILayout::*kind)() const;
            bool reversed;
        };
        // The type can stand directly after `layout:` or in a `type` child beside other keys. A
        // name ending in `Reverse` and a `reversed: true` child lead to the same flag.
        const Case cases[] = {
            { "  layout: horizontalBox\n", &UILayout::isUIHorizontalLayout, false },
            { "  layout: horizontalBoxReverse\n", &UILayout::isUIHorizontalLayout, true },
            { "  layout: verticalBoxReverse\n", &UILayout::isUIVerticalLayout, true },
            { "  layout:\n    type: verticalBox\n    reversed: true\n    spacing: 4\n", &UILayout::isUIVerticalLayout, true },
            { "  layout: grid\n", &UILayout::isUIGridLayout, false },
            { "  layout: anchor\n", &UILayout::isUIAnchorLayout, false },
        };
        for (const Case& c : cases) {
            apply(parent, c.entries);
            ASSERT_TRUE(parent->getLayout()) << c.entries;
            // The outer parentheses are needed because a call binds tighter than `->*`.
            EXPECT_TRUE((parent->getLayout().get()->*c.kind)()) << c.entries;
            // The cast below is unchecked, so the flag is read from box layouts alone; the grid
            // and anchor rows skip it.
            if (parent->getLayout()->isUIBoxLayout()) {
                EXPECT_EQ(stdext::static_pointer_cast<UIBoxLayout>(parent->getLayout())->isLayoutReversed(), c.reversed) << c.entries;
            }
        }

        apply(parent, "  layout: grid\n");
        // This node has no type, so it creates no layout: its keys go to the grid set by the line
        // before.
        apply(parent, "  layout:\n    num-columns: 3\n");
        EXPECT_EQ(stdext::static_pointer_cast<UIGridLayout>(parent->getLayout())->getNumColumns(), 3)
            << "children go to the existing layout";
        // `layout-reversed` acts on the box that the entry before it has just put in place of the
        // grid.
        apply(parent, "  layout: horizontalBox\n  layout-reversed: true\n");
        EXPECT_TRUE(stdext::static_pointer_cast<UIBoxLayout>(parent->getLayout())->isLayoutReversed());

        const std::string log = failure(parent, "  layout: spiral\n");
        EXPECT_NE(log.find("cannot determine layout type"), std::string::npos) << log;
    }

    TEST_F(UIWidgetBaseStyle, AnchorsAndTheirErrors)
    {
        apply(w, "  anchors.left: parent.left\n  anchors.top: parent.verticalCenter\n");
        // The poll runs the layout update that was put off when the anchors were added. The top
        // then lands on the parent's vertical centre, (0 + 99) / 2 = 49.
        g_dispatcher.poll();
        EXPECT_EQ(w->getPosition(), Point(0, 49));
        // `none` drops the left anchor before `fill` ties the widget to the whole parent. The
        // rectangle is read without a poll, so it must be up to date as soon as the style is
        // applied.
        apply(w, "  anchors.left: none\n  anchors.fill: parent\n");
        EXPECT_EQ(w->getRect(), Rect(0, 0, 301, 100));

        struct Case {
            const char* entries;
            const char* message;
        };
        // A description must have exactly two parts, target and edge, so one part and three parts
        // give the same message. The edge named in the key and the edge named in the value have
        // separate messages.
        const Case cases[] = {
            { "  anchors.left: parent\n", "invalid anchor description" },
            { "  anchors.left: parent.left.x\n", "invalid anchor description" },
            { "  anchors.sideways: parent.left\n", "invalid anchor edge" },
            { "  anchors.left: parent.sideways\n", "invalid anchor target edge" },
        };
        for (const Case& c : cases) {
            const std::string log = failure(w, c.entries);
            EXPECT_NE(log.find(c.message), std::string::npos) << c.entries << log;
        }

        const UIWidgetPtr orphan = widget("orphan");
        std::string log = failure(orphan, "  anchors.fill: parent\n");
        EXPECT_NE(log.find("cannot create anchor, there is no parent widget!"), std::string::npos) << log;
        // This style runs through without error. After it, the same anchor entry that failed above
        // is passed over without a message.
        apply(orphan, "  width: 1\n");
        log = failure(orphan, "  anchors.fill: parent\n");
        EXPECT_EQ(log.find("cannot create anchor"), std::string::npos) << "only the first application needs a parent: " << log;

        // Here the widget has a parent, but the parent's layout is now a grid, which leads to the
        // other message.
        parent->setLayout(UILayoutPtr(new UIGridLayout(parent)));
        log = failure(w, "  anchors.fill: parent\n");
        EXPECT_NE(log.find("cannot create anchor, the parent widget doesn't use anchor layout!"), std::string::npos) << log;
    }

} // namespace
} // namespace embr::test

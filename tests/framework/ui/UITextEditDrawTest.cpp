// The text edit drawn on a real GL context with both painter engines and read back: glyphs in the
// widget's colour or their segments' colours, the selection over its background, and the cursor
// as the settable clock lets it blink. The tests' 16-pixel bitmap font draws solid blocks 7 wide
// and a space 4 wide that draws nothing.
#include "framework/core/Clock.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/TextureManager.h"
#include "framework/ui/UIFontFixture.h"
#include "framework/ui/UIGlWidgetFixture.h"
#include "framework/ui/UITextEdit.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <optional>

namespace embr::test {
namespace {

    // An edit at (10, 10), 200 x 20, focused and so active, red text, green selected glyphs on
    // blue.
    class UITextEditDraw : public UIGlWidgetFixture {
    protected:
        void SetUp() override
        {
            setUpWidget(true);
            if (!isUp() || HasFatalFailure())
                return;
            g_lua.declareClass(UITextEditPtr(new UITextEdit)->getClassName(), "UIWidget");
            edit = UITextEditPtr(new UITextEdit);
            w = edit;
            g_ui.getRootWidget()->setRect(Rect(0, 0, 400, 300));
            g_ui.getRootWidget()->addChild(edit);
            edit->setRect(Rect(10, 10, 200, 20));
            edit->setFont("ui-16");
            edit->setColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
            edit->setSelectionColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
            edit->setSelectionBackgroundColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
            g_ui.getRootWidget()->focusChild(edit, Fw::ActiveFocusReason);
            ASSERT_TRUE(edit->isActive());
        }

        void TearDown() override
        {
            edit = nullptr;
            UIGlWidgetFixture::TearDown();
        }

        ManualClock clock { 10'000'000 };
        UITextEditPtr edit;
    };

    INSTANTIATE_TEST_SUITE_P(Engines, UITextEditDraw, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

    TEST_P(UITextEditDraw, GlyphsAndTheSelectionOverItsBackground)
    {
        edit->setCursorVisible(false);
        edit->setText("ab c");
        edit->setSelection(1, 3);
        draw();
        EXPECT_EQ(pixel(13, 15), kRed);
        EXPECT_EQ(pixel(20, 15), kGreen) << "b is selected";
        EXPECT_EQ(pixel(26, 15), kBlue) << "the selected space shows the selection background";
        EXPECT_EQ(pixel(31, 15), kRed) << "c after the 4-pixel space";
        EXPECT_EQ(pixel(38, 15), kBlack);
        EXPECT_EQ(g_painter->getColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));

        // A colour change shows at the next draw without a new layout.
        edit->setColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
        edit->clearSelection();
        draw();
        EXPECT_EQ(pixel(13, 15), kGreen);
        EXPECT_EQ(pixel(26, 15), kBlack);
    }

    TEST_P(UITextEditDraw, AnEditNobodyTypesInDrawsItsColourSegments)
    {
        edit->setCursorVisible(false);
        edit->setEditable(false);
        edit->setText("{#0000ff, ab}c", false, true);
        ASSERT_EQ(edit->getText(), "abc");
        draw();
        EXPECT_EQ(pixel(13, 15), kBlue);
        EXPECT_EQ(pixel(20, 15), kBlue);
        EXPECT_EQ(pixel(27, 15), kRed) << "outside the braces the widget's colour";
    }

    TEST_P(UITextEditDraw, TheCursorShowsForAThirdOfEachPeriod)
    {
        // Without text the cursor stands at the widget's left, one pixel wide.
        edit->blinkCursor();
        struct Step {
            int advance;
            bool shown;
        };
        const Step steps[] = {
            { 0, true },
            { 333, true },
            { 1, false }, // 334
            { 331, false }, // 665
            { 1, false }, // 666: the period starts again with this draw
            { 0, true },
            { 333, true },
            { 1, false },
        };
        int at = 0;
        for (const Step& step : steps) {
            clock.advance(step.advance);
            at += step.advance;
            draw();
            EXPECT_EQ(pixel(10, 15) == kRed, step.shown) << "at " << at << " ms";
            EXPECT_EQ(pixel(11, 15), kBlack);
        }
        edit->setCursorVisible(false);
        clock.advance(1000);
        edit->blinkCursor();
        draw();
        EXPECT_EQ(pixel(10, 15), kBlack);
    }

    TEST_P(UITextEditDraw, TheCursorTakesTheSelectionColourInsideASelection)
    {
        // After "ab " the cursor stands at the space's right edge, x 27, where the space draws
        // nothing of its own.
        edit->setText("ab ");
        edit->setCursorPos(3);
        edit->blinkCursor();
        draw();
        EXPECT_EQ(pixel(27, 15), kRed);
        edit->setSelection(0, 3);
        draw();
        EXPECT_EQ(pixel(27, 15), kGreen);
        EXPECT_EQ(pixel(26, 15), kBlue);
        edit->setSelection(0, 1);
        draw();
        EXPECT_EQ(pixel(27, 15), kRed);
    }

    TEST_P(UITextEditDraw, OnlyAnActiveEnabledEditShowsItsCursor)
    {
        edit->blinkCursor();
        edit->disable();
        draw();
        EXPECT_EQ(pixel(10, 15), kBlack);
        edit->enable();
        g_ui.getRootWidget()->focusChild(nullptr, Fw::ActiveFocusReason);
        draw();
        EXPECT_EQ(pixel(10, 15), kBlack);
        g_ui.getRootWidget()->focusChild(edit, Fw::MouseFocusReason);
        draw();
        EXPECT_EQ(pixel(10, 15), kRed);
    }

} // namespace
} // namespace embr::test

// Scaled widgets drawn on a real GL context with both painter engines: the pass runs in the draw
// that follows the change, for the widget and, in the same frame, for the children it hands its
// scale to; bitmap text steps down the fonts' "smaller" chain as the font manager linked it.
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/TextureManager.h"
#include "framework/ui/UIFontFixture.h"
#include "framework/ui/UIGlWidgetFixture.h"
#include "framework/ui/UIWidget.h"

#include <gtest/gtest.h>

#include <optional>

namespace embr::test {
namespace {

    class UIWidgetScaleDraw : public UIGlWidgetFixture {
    protected:
        void SetUp() override
        {
            setUpWidget(true);
            if (!isUp() || HasFatalFailure())
                return;
            w = UIWidgetPtr(new UIWidget);
            w->setRect(Rect(10, 10, 200, 100));
        }

        void drawAt(float percent)
        {
            w->applyPreciseScale(TSize<float>(percent, percent), false);
            g_painter->clear(Color(0.0f, 0.0f, 0.0f, 1.0f));
            w->draw(w->getRect(), Fw::ForegroundPane);
        }

        // The width and height of the lit block whose top-left is at (x, y), read along its top
        // row and its left column; 300 at the most.
        static Size litBlock(int x, int y)
        {
            const Rgba black = rgba(0, 0, 0);
            Size size(0, 0);
            while (size.width() < 300 && pixel(x + size.width(), y) != black)
                size.setWidth(size.width() + 1);
            while (size.height() < 300 && pixel(x, y + size.height()) != black)
                size.setHeight(size.height() + 1);
            return size;
        }
    };

    INSTANTIATE_TEST_SUITE_P(Engines, UIWidgetScaleDraw, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

    TEST_P(UIWidgetScaleDraw, TextStepsDownTheSmallerChainOfTheLoadedFonts)
    {
        w->setFont("ui-16");
        w->setTextAlign(Fw::AlignTopLeft);
        w->setText("a");
        struct Case {
            float percent;
            const char* font;
            Size glyph;
        };
        const Case cases[] = {
            { 100.0f, "ui-16", Size(7, 16) },
            { 80.0f, "ui-12", Size(5, 12) }, // one step
            { 70.0f, "ui-8", Size(3, 8) }, // three steps, the chain ends after two
            { 100.0f, "ui-16", Size(7, 16) },
        };
        for (const Case& c : cases) {
            drawAt(c.percent);
            EXPECT_EQ(w->getFont(), c.font) << c.percent;
            EXPECT_EQ(litBlock(10, 10), c.glyph) << c.percent;
        }
    }

    TEST_P(UIWidgetScaleDraw, ChildrenRescaleInTheFrameTheirParentHandsTheScaleDown)
    {
        const UIWidgetPtr child(new UIWidget);
        w->addChild(child);
        child->setRect(Rect(20, 20, 100, 40));
        child->setBackgroundColor(Color(0, 255, 0));
        drawAt(50.0f);
        EXPECT_EQ(w->getSize(), Size(100, 50));
        EXPECT_EQ(child->getPreciseScale(), TSize<float>(50.0f, 50.0f));
        EXPECT_FALSE(child->isScalingDirty());
        EXPECT_EQ(litBlock(20, 20), Size(50, 20));
    }

} // namespace
} // namespace embr::test

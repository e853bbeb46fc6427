/*
 * Draws one widget with either OpenGL painter and reads single pixels back to check where its
 * background, border and icon land. Each test sets properties, draws a frame and compares pixels
 * on both sides of an expected edge. The widget covers 10 to 29 on both axes, so a position
 * relative to the widget cannot be mistaken for one on the screen.
 */
#include "framework/graphics/DataDirTest.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/TextureManager.h"
#include "framework/ui/UIGlWidgetFixture.h"
#include "framework/ui/UIWidget.h"

#include <gtest/gtest.h>

#include <optional>

namespace embr::test {
namespace {

    // Plain widgets drawing their background and border, read back on both painter engines.
    class UIWidgetBaseStyleDraw : public UIGlWidgetFixture {
    protected:
        void SetUp() override
        {
            setUpWidget(false);
            if (!isUp())
                return;
            w = UIWidgetPtr(new UIWidget);
            w->setRect(Rect(10, 10, 20, 20));
        }

        // A 4 x 2 texture, green but for a red first column.
        void makeIcon()
        {
            data.emplace();
            const ImagePtr image = solidImage(Size(4, 2), rgba(0, 255, 0));
            for (int y = 0; y < 2; ++y) {
                // A row is 4 pixels of 4 bytes, so the second one starts at byte 16. Changing the
                // first two channels turns green into red.
                uint8_t* first = image->getPixels().data() + y * 4 * 4;
                first[0] = 255;
                first[1] = 0;
            }
            data->writePng("/icons/flag.efx", image);
        }
    };

    INSTANTIATE_TEST_SUITE_P(Engines, UIWidgetBaseStyleDraw, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

    TEST_P(UIWidgetBaseStyleDraw, BackgroundFillsItsRectangleOrTheMovedWidget)
    {
        w->setBackgroundColor(Color(255, 0, 0));
        // The offset moves the area from 10..29 to 15..34 on both axes.
        w->setBackgroundOffset(Point(5, 5));
        draw();
        EXPECT_EQ(pixel(14, 14), kBlack);
        EXPECT_EQ(pixel(15, 15), kRed) << "a null rectangle moved by the offset covers the moved widget";
        EXPECT_EQ(pixel(34, 34), kRed);

        // Relative to the widget: x 12 to 15 and y 13 to 17 on the screen. The earlier offset has
        // no effect, or (12, 13) would be black.
        w->setBackgroundRect(Rect(2, 3, 4, 5));
        draw();
        EXPECT_EQ(pixel(12, 13), kRed);
        EXPECT_EQ(pixel(15, 17), kRed);
        EXPECT_EQ(pixel(16, 13), kBlack);
        EXPECT_EQ(pixel(12, 18), kBlack);

        w->setBackgroundColor(Color(255, 0, 0, 0));
        draw();
        EXPECT_EQ(pixel(12, 13), kBlack) << "a clear background is not drawn";

        // The opaque colour comes back first, so that black below is due to the pane and not to a
        // clear colour.
        w->setBackgroundColor(Color(255, 0, 0));
        g_painter->clear(Color(0.0f, 0.0f, 0.0f, 1.0f));
        w->draw(w->getRect(), Fw::BackgroundPane);
        EXPECT_EQ(pixel(12, 13), kBlack) << "only the foreground pane draws it";
    }

    TEST_P(UIWidgetBaseStyleDraw, BorderSidesInTheirColoursAndNothingForZeroWidths)
    {
        // The setters for all sides come first because the later ones for single sides replace
        // their values. The negative bottom width draws nothing, like the zero on the right.
        w->setBorderWidth(2);
        w->setBorderColor(Color(0, 255, 0));
        w->setBorderColorLeft(Color(0, 0, 255));
        w->setBorderWidthRight(0);
        w->setBorderWidthBottom(-3);
        draw();
        EXPECT_EQ(pixel(20, 10), kGreen);
        EXPECT_EQ(pixel(20, 11), kGreen);
        EXPECT_EQ(pixel(20, 12), kBlack);
        EXPECT_EQ(pixel(11, 20), kBlue);
        EXPECT_EQ(pixel(12, 20), kBlack);
        EXPECT_EQ(pixel(10, 10), kBlue) << "the left strip is drawn after the top one";
        EXPECT_EQ(pixel(29, 20), kBlack) << "no right border";
        EXPECT_EQ(pixel(20, 29), kBlack) << "no bottom border";
    }

    TEST_P(UIWidgetBaseStyleDraw, IconAtItsRectangleCentredOrAlignedInItsClip)
    {
        makeIcon();
        w->setIcon("/icons/flag");
        ASSERT_NE(w->getIcon(), nullptr);
        EXPECT_EQ(w->getIconClip(), Rect(0, 0, 4, 2));
        EXPECT_EQ(w->getIconRect(), Rect(0, 0, 4, 2)) << "the icon alone takes the widget's top-left";
        draw();
        EXPECT_EQ(pixel(10, 10), kRed);
        EXPECT_EQ(pixel(13, 11), kGreen);
        EXPECT_EQ(pixel(14, 10), kBlack);

        // Without a rectangle the clip's extent (3 x 1) is centred: x from 19 - 1, y from 19.
        w->setIconRect(Rect());
        // Moves the centred icon one pixel right, so its red column is at 19 and not at 18.
        w->setIconOffset(Point(1, 0));
        draw();
        EXPECT_EQ(pixel(19, 19), kRed);
        EXPECT_EQ(pixel(21, 19), kGreen);
        EXPECT_EQ(pixel(18, 19), kBlack);

        w->setIconOffset(Point(0, 0));
        // The 4 x 2 icon now ends at the widget's last pixel (29, 29) and so starts at (26, 28).
        w->setIconAlign(Fw::AlignBottomRight);
        draw();
        EXPECT_EQ(pixel(26, 28), kRed);
        EXPECT_EQ(pixel(28, 29), kGreen);

        w->setIcon("");
        EXPECT_EQ(w->getIcon(), nullptr);
        w->resetIconClip();
        EXPECT_TRUE(w->getIconClip().isNull()) << "no icon, no texture to measure";
        draw();
        EXPECT_EQ(pixel(28, 29), kBlack);
    }

} // namespace
} // namespace embr::test

/*
 * Draws small trees of plainly coloured widgets with both painter engines and compares single
 * pixels read back from the screen. Tests hang their widgets under `root`, which spans the
 * drawable and paints nothing itself, then set opacity, clipping, rotation or debug boxes and call
 * `draw()`. Rectangles are in screen coordinates, also for children, and their right and bottom
 * edges are inclusive. `draw()` does not clear, so a test that expects a pixel to turn black again
 * has to call `clearScreen()` first.
 */
#include "framework/graphics/Painter.h"
#include "framework/ui/UIGlFixture.h"
#include "framework/ui/UIWidget.h"

#include <gtest/gtest.h>

namespace embr::test {
namespace {

    // Fills its rectangle with its colour, the left half only when asked, so that a turn shows.
    class FillWidget : public UIWidget {
    public:
        // The pane is ignored, so a filling widget paints in whichever pane is drawn; a test that
        // compares panes has to switch `fill` off.
        void drawSelf(Fw::DrawPane) override
        {
            if (!fill)
                return;
            // A widget that draws opaque whatever it inherits shows whether it was drawn at all.
            if (opaque)
                g_painter->setOpacity(1.0f);
            g_painter->setColor(color);
            const Rect& r = getRect();
            g_painter->drawFilledRect(leftHalf ? Rect(r.topLeft(), Size(r.width() / 2, r.height())) : r);
        }
        Color color = Color(1.0f, 0.0f, 0.0f, 1.0f);
        bool fill = true;
        bool opaque = false;
        bool leftHalf = false;
    };

    using FillWidgetPtr = stdext::shared_object_ptr<FillWidget>;

    class UIWidgetDraw : public UIGlFixture {
    protected:
        void SetUp() override
        {
            UIGlFixture::SetUp();
            // Leaves `root` null when the fixture did not come up, which `TearDown` allows for.
            if (!isUp())
                return;
            g_lua.declareClass(FillWidgetPtr(new FillWidget)->getClassName(), "UIWidget");
            root = fillWidget(nullptr, Rect(Point(0, 0), drawableSize()));
            root->fill = false;
        }

        // The widget tree goes first, while the toolkit it belongs to still exists; the GL part is
        // taken down last.
        void TearDown() override
        {
            if (root) {
                root->destroy();
                root = nullptr;
            }
            tearDownToolkit();
            GlTest::TearDown();
        }

        static FillWidgetPtr fillWidget(const UIWidgetPtr& parent, const Rect& rect)
        {
            FillWidgetPtr w(new FillWidget);
            if (parent)
                parent->addChild(w);
            w->setRect(rect);
            return w;
        }

        void draw() { root->draw(root->getRect(), Fw::ForegroundPane); }

        FillWidgetPtr root;
    };

    INSTANTIATE_TEST_SUITE_P(Engines, UIWidgetDraw, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

    TEST_P(UIWidgetDraw, TheSmallestOpacityAlongTheChainApplies)
    {
        // Parent and child cover the same area and the parent paints nothing, so the pixel shows
        // the child alone. The smaller of 0.5 and 0.8 gives 255 * 0.5 = 128 after rounding;
        // multiplying them would give 0.4, or 102, well beyond the tolerance of 2.
        const FillWidgetPtr parent = fillWidget(root, Rect(10, 10, 20, 20));
        parent->fill = false;
        parent->setOpacity(0.5f);
        const FillWidgetPtr child = fillWidget(parent, Rect(10, 10, 20, 20));
        child->setOpacity(0.8f);
        draw();
        EXPECT_TRUE(near(pixel(15, 15), rgba(128, 0, 0), 2)) << "drawn at 0.5, not 0.4 or 0.8";
        // The painter must be back at full opacity, or whatever is drawn next would be faded too.
        EXPECT_EQ(g_painter->getOpacity(), 1.0f);
    }

    TEST_P(UIWidgetDraw, NearlyTransparentChildrenAreSkipped)
    {
        // The cut-off lies between 0.002 and 0.003. At 0.003 a red of 255 would come to less than
        // 1, too little to see, so both widgets paint opaque and a full red pixel proves that the
        // widget was drawn at all.
        const FillWidgetPtr skipped = fillWidget(root, Rect(10, 10, 10, 10));
        skipped->setOpacity(0.002f);
        skipped->opaque = true;
        const FillWidgetPtr drawn = fillWidget(root, Rect(30, 10, 10, 10));
        drawn->setOpacity(0.003f);
        drawn->opaque = true;
        draw();
        EXPECT_EQ(pixel(15, 15), kBlack);
        EXPECT_EQ(pixel(35, 15), kRed);
    }

    TEST_P(UIWidgetDraw, HiddenAndOutsideChildrenAreNotDrawnUnlessDrawOutside)
    {
        const FillWidgetPtr parent = fillWidget(root, Rect(10, 10, 20, 20));
        parent->fill = false;
        // This child shares no pixel with its parent, which spans 10 to 29. The hidden one lies
        // fully inside, so nothing but `hide()` can keep it off the screen.
        const FillWidgetPtr outside = fillWidget(parent, Rect(50, 50, 10, 10));
        const FillWidgetPtr hidden = fillWidget(parent, Rect(12, 12, 5, 5));
        hidden->hide();
        draw();
        EXPECT_EQ(pixel(55, 55), kBlack);
        EXPECT_EQ(pixel(14, 14), kBlack);

        parent->setDrawOutside(true);
        draw();
        EXPECT_EQ(pixel(55, 55), kRed);
    }

    TEST_P(UIWidgetDraw, ClippingCutsChildrenToThePaddingArea)
    {
        const FillWidgetPtr parent = fillWidget(root, Rect(10, 10, 20, 20));
        parent->fill = false;
        // The padding area runs from 10 + 2 = 12 to 29 - 2 = 27 on both axes, which is why 12 and
        // 27 are red below while 11 and 28 are black.
        parent->setPadding(2);
        const FillWidgetPtr child = fillWidget(parent, Rect(0, 0, 60, 60));
        draw();
        EXPECT_EQ(pixel(5, 5), kRed) << "without clipping the child draws its whole rectangle";

        // Without this the red of the unclipped picture would still be at (5, 5) and (11, 11).
        clearScreen();
        parent->setClipping(true);
        draw();
        EXPECT_EQ(pixel(5, 5), kBlack);
        EXPECT_EQ(pixel(11, 11), kBlack) << "the padding is cut too";
        EXPECT_EQ(pixel(12, 12), kRed);
        EXPECT_EQ(pixel(27, 27), kRed);
        EXPECT_EQ(pixel(28, 28), kBlack);
        EXPECT_EQ(g_painter->getClipRect(), Rect()) << "the clip is restored";
    }

    TEST_P(UIWidgetDraw, ARotationTurnsTheWidgetAndItsChildrenButNotItsDebugBoxes)
    {
        // 40 x 20 at (10, 10): its centre is (29, 19).
        const FillWidgetPtr w = fillWidget(root, Rect(10, 10, 40, 20));
        // The fill is x 10 to 29 of the widget's 10 to 49. A full rectangle would look the same at
        // its middle before and after a turn, and the half shows which end went where.
        w->leftHalf = true;
        const FillWidgetPtr child = fillWidget(w, Rect(40, 12, 4, 4));
        child->color = Color(0.0f, 1.0f, 0.0f, 1.0f);
        draw();
        EXPECT_EQ(pixel(15, 19), kRed);
        EXPECT_EQ(pixel(41, 13), kGreen);

        clearScreen();
        // A quarter turn takes an offset (dx, dy) from the centre to (-dy, dx). The child's pixel
        // (41, 13) is at offset (12, -6) from (29, 19), so it goes to (6, 12), which is (35, 31),
        // right beside the pixel read below. The filled half moves to y 0 to 19.
        w->setRotation(90.0f);
        g_ui.setDebugBoxesDrawing(true);
        draw();
        // A quarter turn clockwise on the screen: the left half ends on top, the child at the right
        // end comes down below the centre.
        EXPECT_EQ(pixel(15, 19), kBlack);
        EXPECT_EQ(pixel(29, 3), kRed);
        EXPECT_EQ(pixel(29, 36), kBlack);
        EXPECT_EQ(pixel(34, 31), kGreen) << "the child turns with its parent";
        // The outline of the widget's own rectangle, drawn after the turn was undone.
        EXPECT_EQ(pixel(10, 15), kGreen);
        EXPECT_EQ(pixel(49, 25), kGreen);
    }

    TEST_P(UIWidgetDraw, DebugBoxesOutlinePaddingMarginAndRectangle)
    {
        const FillWidgetPtr w = fillWidget(root, Rect(20, 20, 30, 30));
        // With the fill off, every coloured pixel comes from an outline. On row 30 the left sides
        // are at 20 for the widget, 20 - 3 = 17 for the margin and 20 + 2 = 22 for the padding.
        w->fill = false;
        w->setMargin(3);
        w->setPadding(2);
        g_ui.setDebugBoxesDrawing(true);
        root->draw(root->getRect(), Fw::BackgroundPane);
        EXPECT_EQ(pixel(20, 30), kBlack) << "only the foreground pane draws them";

        draw();
        EXPECT_EQ(pixel(20, 30), kGreen);
        EXPECT_EQ(pixel(17, 30), kRed);
        EXPECT_EQ(pixel(22, 30), kYellow);
        // The boxes are outlines and not areas, so the inside of the padding box stays black.
        EXPECT_EQ(pixel(25, 30), kBlack);
    }

} // namespace
} // namespace embr::test

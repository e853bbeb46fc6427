/*
 * Writes small PNG images, sets them as widget image sources and checks the resulting sizes, image
 * rectangles and pixels. A test writes its file first, then sets the source, by setter or by
 * style, and draws. Sources are given without the file ending. Widgets come from `make`, which
 * also lists them for `TearDown`, and the data directory is opened before the first widget and
 * outlives them all. The fixture's `draw` clears the screen, so each picture stands on its own.
 */
#include "framework/ksml/KSMLNode.h"
#include "framework/ksml/KSMLTestSupport.h"
#include "framework/graphics/DataDirTest.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/ui/UIGlFixture.h"
#include "framework/ui/UIWidget.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>

namespace embr::test {
namespace {

    // Widgets drawing images from PNG files of the test's own data directory, through the
    // texture manager, read back on both painter engines.
    class UIWidgetImageDraw : public UIGlFixture {
    protected:
        void SetUp() override
        {
            UIGlFixture::SetUp();
            if (!isUp())
                return;
            data.emplace();
            w = make();
        }

        void TearDown() override
        {
            // Destroying a parent may already have destroyed children further down the list, hence
            // the check. The order matters: widgets let go of their textures, then the cache is
            // emptied, and then the directory, the toolkit and the GL part go.
            for (const UIWidgetPtr& made : widgets) {
                if (!made->isDestroyed())
                    made->destroy();
            }
            widgets.clear();
            w = nullptr;
            g_textures.clearCache();
            data.reset();
            tearDownToolkit();
            GlTest::TearDown();
        }

        UIWidgetPtr make(const UIWidgetPtr& parent = nullptr)
        {
            const UIWidgetPtr made(new UIWidget);
            // The list holds a reference, so a widget stays alive until `TearDown` even if the
            // test drops its own pointer.
            widgets.push_back(made);
            if (parent)
                parent->addChild(made);
            return made;
        }

        void draw(const UIWidgetPtr& top)
        {
            g_painter->clear(Color(0.0f, 0.0f, 0.0f, 1.0f));
            top->draw(top->getRect(), Fw::ForegroundPane);
        }

        static void apply(const UIWidgetPtr& target, const std::string& entries)
        {
            // The path tells the parser where the style comes from, so that a relative source such
            // as `frame` is looked up as `/ui/frame`.
            target->applyStyle(parseKsml("S\n" + entries, "/ui/test.ksml")->childAt(0));
        }

        // 16 x 16: a red frame 4 wide around a green middle.
        void writeFrame()
        {
            data->writePng("/ui/frame.efx", makeImage(Size(16, 16), [](int x, int y) {
                const bool border = x < 4 || y < 4 || x >= 12 || y >= 12;
                return border ? rgba(255, 0, 0) : rgba(0, 255, 0);
            }));
        }

        // Optional so that `SetUp` and `TearDown` decide when the directory is opened and closed,
        // and so that it can stay empty when the fixture did not come up.
        std::optional<DataDir> data;
        std::vector<UIWidgetPtr> widgets;
        UIWidgetPtr w;
    };

    INSTANTIATE_TEST_SUITE_P(Engines, UIWidgetImageDraw, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

    TEST_P(UIWidgetImageDraw, ASourceSizesAWidgetWithoutOneOrWithAutoResize)
    {
        writeFrame();
        w->setImageSource("/ui/frame");
        ASSERT_NE(w->getImageTexture(), nullptr);
        EXPECT_EQ(w->getSize(), Size(16, 16)) << "no size of its own: the texture's";
        EXPECT_EQ(w->getImageTextureWidth(), 16);
        EXPECT_EQ(w->getImageSource(), w->getImageTexture()->getSource());

        const UIWidgetPtr sized = make();
        sized->setRect(Rect(0, 0, 30, 20));
        sized->setImageSource("/ui/frame");
        EXPECT_EQ(sized->getSize(), Size(30, 20)) << "a size and no auto-resize: kept";
        sized->setImageAutoResize(true);
        // The source is given again once auto-resize is on, and the widget's 30 x 20 gives way to
        // the texture's 16 x 16.
        sized->setImageSource("/ui/frame");
        EXPECT_EQ(sized->getSize(), Size(16, 16));

        // `!none` takes the image away: no texture, a texture height of 0 and an empty source.
        apply(sized, "  image-source: !none\n");
        EXPECT_EQ(sized->getImageTexture(), nullptr);
        EXPECT_EQ(sized->getImageTextureHeight(), 0);
        EXPECT_EQ(sized->getImageSource(), "");

        // Relative to the style's folder.
        apply(sized, "  image-source: frame\n");
        EXPECT_NE(sized->getImageTexture(), nullptr);

        LogCapture log;
        // The widget holds a valid image at this point, so the check shows that a failed load
        // removes the old image and does not keep it.
        sized->setImageSource("/ui/missing");
        EXPECT_EQ(sized->getImageTexture(), nullptr) << "an unreadable file leaves no image";
        EXPECT_NE(log.text().find("Unable to load texture"), std::string::npos) << log.text();
    }

    TEST_P(UIWidgetImageDraw, StretchedFixedRatioAndNineSliceByPixels)
    {
        data->writePng("/ui/quadrants.efx", quadrantImage());
        // The widget covers 10 to 29, so the colours meet at 20. The samples lie 2 pixels in from
        // the corners, away from the seams where neighbours could blend.
        w->setRect(Rect(10, 10, 20, 20));
        w->setImageSource("/ui/quadrants");
        draw(w);
        EXPECT_EQ(pixel(12, 12), kRed);
        EXPECT_EQ(pixel(27, 12), kGreen);
        EXPECT_EQ(pixel(12, 27), kBlue);
        EXPECT_EQ(pixel(27, 27), kWhite);
        EXPECT_EQ(pixel(30, 30), kBlack);

        // Thirds of a 60 x 20 texture: red, green, blue. A square takes the middle one.
        data->writePng("/ui/thirds.efx", makeImage(Size(60, 20), [](int x, int) {
            return x < 20 ? rgba(255, 0, 0) : x < 40 ? rgba(0, 255, 0) : rgba(0, 0, 255);
        }));
        w->setImageSource("/ui/thirds");
        // Keeping the ratio in a square takes a 20 x 20 piece from the middle of the 60 x 20
        // texture, x 20 to 39, which is all green. Plain stretching would put red at (10, 10).
        w->setImageFixedRatio(true);
        draw(w);
        EXPECT_EQ(pixel(10, 10), kGreen);
        EXPECT_EQ(pixel(29, 29), kGreen);

        writeFrame();
        w->setRect(Rect(0, 0, 100, 40));
        w->setImageSource("/ui/frame");
        // The frame keeps its 4 pixels whatever the widget's size: on 100 x 40 the red covers x 0
        // to 3 and 96 to 99, and y 0 to 3 and 36 to 39. The stretched picture would have a left
        // edge 25 pixels wide.
        w->setImageBorder(4);
        draw(w);
        EXPECT_EQ(pixel(0, 0), kRed);
        EXPECT_EQ(pixel(3, 3), kRed);
        EXPECT_EQ(pixel(4, 4), kGreen);
        EXPECT_EQ(pixel(50, 20), kGreen) << "the centre tiles the texture's middle";
        EXPECT_EQ(pixel(95, 35), kGreen);
        EXPECT_EQ(pixel(96, 20), kRed) << "right edge";
        EXPECT_EQ(pixel(50, 39), kRed) << "bottom edge";
        EXPECT_EQ(pixel(100, 20), kBlack);

        // The cache follows the widget.
        w->move(10, 0);
        // After the move by 10 the left edge must be at 10 to 13 with green from 14; drawing from
        // the old coordinates would fail here.
        draw(w);
        EXPECT_EQ(pixel(10, 0), kRed);
        EXPECT_EQ(pixel(13, 20), kRed);
        EXPECT_EQ(pixel(14, 20), kGreen);
    }

    TEST_P(UIWidgetImageDraw, ImageOpacityNeverLiftsTheInheritedOneAndIsUndoneAfterTheImage)
    {
        data->writePng("/ui/white.efx", solidImage(Size(4, 4), rgba(255, 255, 255)));
        const UIWidgetPtr holder = make();
        holder->setRect(Rect(0, 0, 100, 100));
        const UIWidgetPtr faded = make(holder);
        faded->setRect(Rect(10, 10, 40, 40));
        faded->setOpacity(0.5f);
        faded->setImageSource("/ui/white");
        // The rectangle is relative to the widget, so on the screen the image spans 15 to 44. That
        // leaves the border at 10 and 11 free to be sampled by itself.
        faded->setImageRect(Rect(5, 5, 30, 30)); // clear of the border
        faded->setImageOpacity(0.8f);
        faded->setBorderWidth(2);
        faded->setBorderColor(Color(255, 255, 255));
        // The child sets no opacity of its own and has to take the 0.5 from `faded`. Half of blue
        // over grey 128 gives 64 for red and green and about 191 for blue.
        const UIWidgetPtr child = make(faded);
        child->setRect(Rect(30, 30, 10, 10));
        child->setBackgroundColor(Color(0, 0, 255));

        draw(holder);
        const Rgba half = rgba(128, 128, 128);
        EXPECT_TRUE(near(pixel(20, 20), half, 2)) << "the image at 0.5, not 0.8: " << toString(pixel(20, 20));
        EXPECT_TRUE(near(pixel(10, 20), half, 2)) << "the border after it at 0.5, not 1.0: " << toString(pixel(10, 20));
        // The child's blue at half over the image's grey.
        EXPECT_TRUE(near(pixel(35, 35), rgba(64, 64, 191), 3)) << "the child at 0.5: " << toString(pixel(35, 35));
        EXPECT_FLOAT_EQ(g_painter->getOpacity(), 1.0f);

        // Now the image's own value is the smaller one: 255 * 0.25 is about 64. The border after
        // it must return to 0.5, and neither stay at 0.25 nor jump to 1.0.
        faded->setImageOpacity(0.25f);
        draw(holder);
        EXPECT_TRUE(near(pixel(20, 20), rgba(64, 64, 64), 2)) << "its own when lower: " << toString(pixel(20, 20));
        EXPECT_TRUE(near(pixel(10, 20), half, 2)) << "and the border back at 0.5: " << toString(pixel(10, 20));
    }

    TEST_P(UIWidgetImageDraw, ScalingSizesAnImageOfItsOwnSizeAndLeavesOneThatCoversTheWidget)
    {
        writeFrame();
        w->setRect(Rect(0, 0, 40, 40));
        w->setImageSource("/ui/frame");
        // Gives the image a size apart from the widget's. At 50 percent the widget goes from 40 x
        // 40 to 20 x 20 and the image from 20 x 10 to 10 x 5.
        apply(w, "  image-size: 20 10\n");
        w->applyPreciseScale(TSize<float>(50.0f, 50.0f), false);

        const UIWidgetPtr covering = make();
        covering->setRect(Rect(50, 0, 40, 40));
        covering->setImageSource("/ui/frame");
        // This image has no rectangle of its own, so there is nothing to scale but the widget,
        // which shrinks to x 50 to 69 and takes the image with it.
        covering->applyPreciseScale(TSize<float>(50.0f, 50.0f), false);

        // Cleared by hand, because the fixture's `draw` clears on each call and would wipe the
        // first widget before the second is drawn.
        g_painter->clear(Color(0.0f, 0.0f, 0.0f, 1.0f));
        w->draw(w->getRect(), Fw::ForegroundPane);
        covering->draw(covering->getRect(), Fw::ForegroundPane);
        EXPECT_EQ(w->getSize(), Size(20, 20));
        EXPECT_EQ(w->getImageRect(), Rect(0, 0, 10, 5));
        EXPECT_EQ(pixel(9, 4), kRed);
        EXPECT_EQ(pixel(5, 2), kGreen);
        EXPECT_EQ(pixel(10, 2), kBlack);
        EXPECT_EQ(pixel(5, 5), kBlack);

        EXPECT_TRUE(covering->getImageRect().isNull()) << "it follows the widget";
        EXPECT_EQ(pixel(69, 19), kRed);
        EXPECT_EQ(pixel(60, 10), kGreen);
        EXPECT_EQ(pixel(70, 10), kBlack);

        // Scaling starts from the unscaled sizes, not from the current ones: 100 percent brings
        // back 20 x 10, where working from the halved image would leave it at 10 x 5.
        w->applyPreciseScale(TSize<float>(100.0f, 100.0f), false);
        w->updateScaling();
        EXPECT_EQ(w->getImageRect(), Rect(0, 0, 20, 10)) << "back to its unscaled size";
    }

} // namespace
} // namespace embr::test

/*
 * Checks the arithmetic of widget scaling without drawing. A scale is applied in percent, which
 * only records it and marks the widget; the pass run by updateScaling then derives sizes,
 * paddings, margins, font, text offset and grid cells from the unscaled values and hands the scale
 * to the children. Because every pass starts from those values, the tests apply several scales in
 * a row and expect no rounding to add up. Children handed a scale need a pass of their own before
 * their sizes change.
 */
#include "framework/ksml/KSMLNode.h"
#include "framework/ksml/KSMLTestSupport.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/ui/UIGridLayout.h"
#include "framework/ui/UITestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace embr::test {
namespace {

    // The scaling arithmetic in float, as the pass computes it, on widgets of a real tree.
    class UIWidgetScale : public UIFixture {
    protected:
        void SetUp() override
        {
            UIFixture::SetUp();
            parent = widget("parent");
            parent->setRect(Rect(0, 0, 400, 300));
            w = widget("w", parent);
            // At half scale 101 x 51 would be 50.5 x 25.5, so the direction of rounding shows in
            // the result.
            w->setRect(Rect(10, 10, 101, 51));
        }

        static void apply(const UIWidgetPtr& target, const std::string& entries)
        {
            target->applyStyle(parseKsml("S\n" + entries)->childAt(0));
        }

        // Runs the pass at once, where a widget on screen would wait for its next draw.
        static void scale(const UIWidgetPtr& target, float x, float y)
        {
            target->applyPreciseScale(TSize<float>(x, y), false);
            target->updateScaling();
        }

        // A chain of bitmap fonts, each the next one's larger size, stepped by the given amounts.
        static std::vector<BitmapFontPtr> chain(const std::vector<int>& smallerBy)
        {
            // There is one font more than there are steps: { 2, 5 } makes three, where font1 is
            // smaller than font0 by 2 and font2 smaller than font1 by 5.
            std::vector<BitmapFontPtr> fonts { BitmapFontPtr(new BitmapFont("font0")) };
            for (size_t i = 0; i < smallerBy.size(); ++i) {
                fonts.push_back(BitmapFontPtr(new BitmapFont("font" + std::to_string(i + 1))));
                fonts[i]->setSmallerFont(fonts[i + 1], smallerBy[i]);
            }
            return fonts;
        }

        UIWidgetPtr parent;
        UIWidgetPtr w;
    };

    TEST_F(UIWidgetScale, PreciseScaleIsRoundedDownToTwoDecimalsAndKeptAboveItsMinimum)
    {
        struct Case {
            const char* minimum;
            float scale;
            float percent;
        };
        // Decimals after the second are cut and not rounded, so 83.456 gives 83.45 and 100.009
        // gives 100. A scale below the minimum is raised to it, and one above stays.
        const Case cases[] = {
            { "0 0", 83.456f, 83.45f },
            { "90 90", 80.0f, 90.0f },
            { "90 90", 95.0f, 95.0f },
            { "0 0", 50.0f, 50.0f },
            { "0 0", 100.009f, 100.0f },
        };
        for (const Case& c : cases) {
            // A new widget for each case keeps the minimum and scale of the one before out of it.
            const UIWidgetPtr target = widget("target");
            apply(target, std::string("  scale-minimum: ") + c.minimum + "\n");
            EXPECT_TRUE(target->applyPreciseScale(TSize<float>(c.scale, c.scale), false));
            EXPECT_EQ(target->getPreciseScale(), TSize<float>(c.percent, c.percent)) << c.scale << " over " << c.minimum;
            // The expected factor is computed with the same float division, so the two can be
            // compared exactly.
            EXPECT_EQ(target->getScaleFactor(), TSize<float>(c.percent / 100.0f, c.percent / 100.0f)) << c.scale;
            EXPECT_TRUE(target->isScalingDirty());
        }
        const UIWidgetPtr target = widget("target");
        target->applyScale(Size(83, 70), false);
        EXPECT_EQ(target->getScale(), Size(83, 70));
        // getScale gives whole percent and drops the fraction: 66.67 becomes 66 and 1.5 becomes 1.
        target->applyPreciseScale(TSize<float>(66.67f, 1.5f), false);
        EXPECT_EQ(target->getScale(), Size(66, 1)) << "the percent truncated";
    }

    TEST_F(UIWidgetScale, ScalesBeyondTheIntegersSaturateAndNotANumberIsNone)
    {
        const UIWidgetPtr target = widget("target");
        // Converting a float beyond the range of int is undefined in C++, so the result has to be
        // limited first. The negative scale is raised to the minimum instead.
        target->applyPreciseScale(TSize<float>(1e30f, -1e30f), false);
        EXPECT_EQ(target->getScale(), Size(std::numeric_limits<int>::max(), 0)) << "below the minimum of 0";
        EXPECT_EQ(UIWidget::fontScaleSteps(-1e30f, 1.0f), std::numeric_limits<int>::max());
        // A value that is not a number counts as 0 on its own axis and leaves the other one alone.
        target->applyPreciseScale(TSize<float>(std::nanf(""), 50.0f), false);
        EXPECT_EQ(target->getScale(), Size(0, 50));
    }

    TEST_F(UIWidgetScale, TheSameScaleAgainChangesNothingOnceTheUnscaledValuesAreCaptured)
    {
        EXPECT_TRUE(w->applyPreciseScale(TSize<float>(50.0f, 50.0f), false));
        // Until a pass has run, even an equal scale is accepted, because the unscaled values still
        // have to be captured.
        EXPECT_TRUE(w->applyPreciseScale(TSize<float>(50.0f, 50.0f), false)) << "nothing captured yet";
        w->updateScaling();
        EXPECT_FALSE(w->isScalingDirty());
        EXPECT_FALSE(w->applyPreciseScale(TSize<float>(50.0f, 50.0f), false));
        EXPECT_FALSE(w->isScalingDirty()) << "no pass is due";
    }

    TEST_F(UIWidgetScale, SizesTakeTheCeilingAndMarginsFollowTheParent)
    {
        w->setMargin(3);
        w->setPadding(5);
        // Sizes round up and paddings down: 50.5 becomes 51, while 5 * 0.5 = 2.5 becomes 2. The
        // margins are taken from the factor of the parent, which has not been scaled.
        scale(w, 50.0f, 50.0f);
        EXPECT_EQ(w->getSize(), Size(51, 26)) << "101 x 51 at half, rounded up";
        EXPECT_EQ(w->getMarginTop(), 3) << "the parent is at 100 %";
        EXPECT_EQ(w->getMarginLeft(), 3);
        EXPECT_EQ(w->getPaddingTop(), 2) << "paddings follow the widget, truncated";
        EXPECT_EQ(w->getPaddingRight(), 2);
        EXPECT_EQ(w->getOrigWidth(), 101);
        EXPECT_EQ(w->getOrigHeight(), 51);

        // Each pass starts again from the unscaled values.
        w->resize(100, 100);
        // The resize above made 100 x 100 the new unscaled size, so this pass does not go back to
        // 101 x 51.
        scale(w, 60.0f, 60.0f);
        EXPECT_EQ(w->getSize(), Size(61, 61)) << "100 x 0.6 in float is just above 60";
        scale(w, 80.0f, 80.0f);
        EXPECT_EQ(w->getSize(), Size(80, 80));
        // 5 * 0.8 = 4, from the unscaled padding and not from the smaller one the previous pass
        // left.
        EXPECT_EQ(w->getPaddingTop(), 4);

        // The children of a scaled parent take its factor for their margins.
        const UIWidgetPtr child = widget("child", w);
        child->setRect(Rect(0, 0, 10, 10));
        child->setMargin(3);
        // The pass on w gives the child its scale; only the child's own pass changes the child's
        // size and margins.
        w->updateScaling();
        EXPECT_EQ(child->getPreciseScale(), TSize<float>(80.0f, 80.0f));
        child->updateScaling();
        EXPECT_EQ(child->getMarginTop(), 3) << "ceiling of 2.4";
        EXPECT_EQ(child->getSize(), Size(8, 8));
    }

    TEST_F(UIWidgetScale, NoResizeWidthHeightAndKeepAspect)
    {
        apply(w, "  scale-no-resize: true\n");
        w->setPadding(10);
        scale(w, 50.0f, 50.0f);
        EXPECT_EQ(w->getSize(), Size(101, 51)) << "no resize";
        EXPECT_EQ(w->getPaddingLeft(), 5) << "paddings still scale";

        const UIWidgetPtr narrow = widget("narrow", parent);
        narrow->resize(100, 100);
        apply(narrow, "  scale-width: false\n");
        // The height alone follows the scale, since the style switched the width off.
        scale(narrow, 50.0f, 50.0f);
        EXPECT_EQ(narrow->getSize(), Size(100, 50));

        const UIWidgetPtr square = widget("square", parent);
        square->resize(100, 100);
        apply(square, "  scale-keep-aspect: true\n");
        // With the aspect kept, both axes use 50, and the recorded scale changes along with the
        // size.
        scale(square, 50.0f, 80.0f);
        EXPECT_EQ(square->getSize(), Size(50, 50));
        EXPECT_EQ(square->getPreciseScale(), TSize<float>(50.0f, 50.0f));
    }

    TEST_F(UIWidgetScale, ChildrenTakeTheScaleUnlessItIsForced)
    {
        const UIWidgetPtr free = widget("free", w);
        const UIWidgetPtr forced = widget("forced", w);
        apply(forced, "  force-scale: true\n");
        const UIWidgetPtr styled = widget("styled", w);
        apply(styled, "  scale: 120 120\n");
        // This hands the scale to the direct children. Each keeps or takes it depending on its
        // style, and those that take it are only marked for a pass.
        scale(w, 50.0f, 50.0f);
        EXPECT_EQ(free->getPreciseScale(), TSize<float>(50.0f, 50.0f));
        EXPECT_TRUE(free->isScalingDirty()) << "it rescales when drawn";
        EXPECT_EQ(forced->getPreciseScale(), TSize<float>(100.0f, 100.0f));
        EXPECT_EQ(styled->getPreciseScale(), TSize<float>(120.0f, 120.0f)) << "a style's scale is forced";

        // A widget that joins through setParent takes the scale at once; one added by the parent
        // waits for the parent's next pass.
        const UIWidgetPtr joined = widget("joined");
        joined->setParent(w);
        EXPECT_EQ(joined->getPreciseScale(), TSize<float>(50.0f, 50.0f));
        const UIWidgetPtr added = widget("added");
        w->addChild(added);
        EXPECT_TRUE(w->isScalingDirty());
        EXPECT_EQ(added->getPreciseScale(), TSize<float>(100.0f, 100.0f));
        w->updateScaling();
        EXPECT_EQ(added->getPreciseScale(), TSize<float>(50.0f, 50.0f));
    }

    TEST_F(UIWidgetScale, FontStepsAreTakenInFloat)
    {
        struct Case {
            float sx, sy;
            int steps;
        };
        // The two axes do not weigh the same: 0.5 across alone gives 2 steps, 0.5 down alone gives
        // 5. At 1 or above there is no step, as fonts are only made smaller.
        const Case cases[] = {
            { 0.7f, 0.7f, 3 }, // max(1, 3)
            { 0.8f, 0.8f, 1 }, // (1 - 0.8) / 0.2 comes out just below 1
            { 1.0f, 1.0f, 0 },
            { 1.5f, 1.5f, 0 },
            { 0.5f, 1.0f, 2 },
            { 1.0f, 0.5f, 5 },
        };
        for (const Case& c : cases)
            EXPECT_EQ(UIWidget::fontScaleSteps(c.sx, c.sy), c.steps) << c.sx << " x " << c.sy;
    }

    TEST_F(UIWidgetScale, TheFontStepsDownItsSmallerChainFromTheUnscaledOne)
    {
        // Five fonts whose steps each count 1, so the index of the font reached equals the number
        // of steps.
        const std::vector<BitmapFontPtr> fonts = chain({ 1, 1, 1, 1 });
        w->setBitmapFont(fonts[0]);
        scale(w, 70.0f, 70.0f);
        EXPECT_EQ(w->getBitmapFont(), fonts[3]);
        // One step from the unscaled font gives the second font. Counted from the font the last
        // pass chose, it would be the fifth.
        scale(w, 80.0f, 80.0f);
        EXPECT_EQ(w->getBitmapFont(), fonts[1]);
        scale(w, 100.0f, 100.0f);
        EXPECT_EQ(w->getBitmapFont(), fonts[0]);

        // A chain step counts what the font says it is smaller by; the end of the chain stops.
        const std::vector<BitmapFontPtr> coarse = chain({ 2, 5 });
        w->setBitmapFont(coarse[0]);
        scale(w, 70.0f, 70.0f);
        EXPECT_EQ(w->getBitmapFont(), coarse[2]) << "3 - 2 leaves 1, so one more step";
        // The steps wanted here exceed the chain, so the last font stays.
        scale(w, 20.0f, 20.0f);
        EXPECT_EQ(w->getBitmapFont(), coarse[2]);

        // A font set after a pass is the new unscaled one, not undone by the next pass.
        w->setBitmapFont(fonts[1]);
        w->resize(50, 50);
        // One step from the newly set font, the second of the chain, leads to the third.
        scale(w, 80.0f, 80.0f);
        EXPECT_EQ(w->getBitmapFont(), fonts[2]);

        const UIWidgetPtr fixed = widget("fixed", parent);
        apply(fixed, "  scale-font: false\n");
        fixed->setBitmapFont(fonts[0]);
        scale(fixed, 50.0f, 50.0f);
        EXPECT_EQ(fixed->getBitmapFont(), fonts[0]);

        const UIWidgetPtr unfactored = widget("unfactored", parent);
        apply(unfactored, "  scale-font-factor: 0\n");
        unfactored->setBitmapFont(fonts[0]);
        // A factor of 0 leaves no steps, so the font stays although scaling it is not switched
        // off.
        scale(unfactored, 50.0f, 50.0f);
        EXPECT_EQ(unfactored->getBitmapFont(), fonts[0]);
    }

    TEST_F(UIWidgetScale, TheTextOffsetScalesFromItsUnscaledValue)
    {
        w->setTextOffset(Point(10, 21));
        // 21 * 0.5 = 10.5 is cut to 10. Back at 100 percent the offset is 21 again and not 20,
        // because it comes from the unscaled value.
        scale(w, 50.0f, 50.0f);
        EXPECT_EQ(w->getTextOffset(), Point(5, 10));
        scale(w, 100.0f, 100.0f);
        EXPECT_EQ(w->getTextOffset(), Point(10, 21));
    }

    TEST_F(UIWidgetScale, GridCellsBetween1And499Scale)
    {
        const stdext::shared_object_ptr<UIGridLayout> grid(new UIGridLayout(w));
        w->setLayout(grid);
        // The width of 32 lies in the scaled range and the height of 500 just beyond it, so one
        // cell shows both cases.
        grid->setCellSize(Size(32, 500));
        scale(w, 50.0f, 50.0f);
        EXPECT_EQ(grid->getCellSize(), Size(16, 500));
        scale(w, 75.0f, 75.0f);
        // 32 * 0.75 = 24; taken from the 16 of the previous pass it would be 12.
        EXPECT_EQ(grid->getCellSize(), Size(24, 500)) << "from the unscaled cell";
    }

    TEST_F(UIWidgetScale, APassTellsTheScriptsWhetherTheScaleChanged)
    {
        // The handlers are set on the widget from a script, so it has to be known there first.
        expose(w);
        run("w.onScaled = function(self, changed) note('scaled ' .. tostring(changed)) end "
            "w.onScaleChange = function(self) note('change') end");
        scale(w, 50.0f, 50.0f);
        EXPECT_EQ(notes(), "scaled true,change");
        clearNotes();
        // This pass runs although the scale is the same as before: onScaled is told false and
        // onScaleChange is not called.
        w->tryUpdateScaling();
        EXPECT_EQ(notes(), "scaled false");
    }

} // namespace
} // namespace embr::test

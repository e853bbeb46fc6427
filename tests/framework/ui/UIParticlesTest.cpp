// The particles widget on a real GL context: effects read from particle files written by the
// test, drawn around the reference point and read back pane by pane.
#include "framework/ui/UIParticles.h"

#include "framework/stdext/format.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/ParticleFixture.h"
#include "framework/graphics/ParticleManager.h"
#include "framework/ui/UIGlFixture.h"
#include "framework/bindings/ClassBindings.h"

#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace embr::test {
namespace {

    // Particles that stand still where their emitter puts them: "red" 8 x 8, "green" 4 x 4 and
    // "huge" 200 x 200, each effect one burst of one particle at the origin; "brief" ends within
    // a few steps.
    const char* const kEffects = "Particle\n  name: red\n  position-radius: 0\n  velocity: 0\n  acceleration: 0\n"
                                 "  duration: 100\n  size: 8 8\n  colors: #ff0000\n"
                                 "Particle\n  name: green\n  position-radius: 0\n  velocity: 0\n  acceleration: 0\n"
                                 "  duration: 100\n  size: 4 4\n  colors: #00ff00\n"
                                 "Particle\n  name: huge\n  position-radius: 0\n  velocity: 0\n  acceleration: 0\n"
                                 "  duration: 100\n  size: 200 200\n  colors: #ffff00\n"
                                 "Particle\n  name: short\n  position-radius: 0\n  velocity: 0\n  acceleration: 0\n"
                                 "  duration: 0.02\n  size: 2 2\n  colors: #ffffff\n"
                                 "Effect\n  name: red\n  System\n    Emitter\n      particle-type: red\n      burst-count: 1\n"
                                 "Effect\n  name: green\n  System\n    Emitter\n      particle-type: green\n      burst-count: 1\n"
                                 "Effect\n  name: huge\n  System\n    Emitter\n      particle-type: huge\n      burst-count: 1\n"
                                 "Effect\n  name: brief\n  System\n    Emitter\n      particle-type: short\n      burst-count: 1\n"
                                 "      duration: 0.02\n";

    // Left 10, top 20, right 109, bottom 69.
    const Rect kRect(10, 20, 100, 50);

    // The suite is parameterised by engine, so each test runs once with OpenGL1 and once with
    // OpenGL2, with a fresh widget every time.
    class UIParticlesTest : public WithParticles<UIGlFixture> {
    protected:
        void SetUp() override
        {
            WithParticles<UIGlFixture>::SetUp();
            // If the base could not bring the toolkit up, nothing below is created and the widget
            // stays null, which TearDown() has to expect.
            if (!isUp())
                return;
            // The order counts: the class is registered before a widget is made, and the effects
            // are imported before a test asks for one by name.
            registerUIParticlesClass();
            writeFile("/particles/test.eqx", kEffects);
            ASSERT_TRUE(g_particles.importParticle("/particles/test"));
            widget = UIParticlesPtr(new UIParticles);
            widget->setId("particles");
            widget->setRect(kRect);
        }

        void TearDown() override
        {
            // The widget is destroyed and released while the toolkit still exists. It is null when
            // SetUp() returned early.
            if (widget) {
                widget->destroy();
                widget = nullptr;
            }
            tearDownToolkit();
            WithParticles<UIGlFixture>::TearDown();
        }

        // The entries are a list of pairs and not a map, because their order matters and a tag
        // such as "effect" may occur more than once.
        static KSMLNodePtr style(const std::vector<std::pair<std::string, std::string>>& entries)
        {
            KSMLNodePtr node = KSMLNode::create("Particles");
            for (const auto& [tag, value] : entries) {
                KSMLNodePtr child = KSMLNode::create(tag);
                child->setValue(value);
                node->addChild(child);
            }
            return node;
        }

        // The particles get their colours in their first step.
        void advance()
        {
            // Time stands still unless the clock is advanced, so moving it and then polling gives
            // the same single step on every machine.
            clock.advance(17);
            g_particles.poll();
        }

        // One pane in one frame, over a screen of opaque blue whose alpha is written, as the
        // foreground cache of the application is drawn.
        void drawPane(Fw::DrawPane pane)
        {
            // Alpha writing is on before the clear, so the screen starts out opaque. Only then can
            // a transparent hole be told apart from untouched background.
            g_painter->setAlphaWriting(true);
            clearScreen(Color(0.0f, 0.0f, 1.0f, 1.0f));
            g_painter->beginRender();
            widget->draw(widget->getRect(), pane);
            g_painter->endRender();
            g_painter->flush();
        }

        ManualClock clock { 1'000'000 };
        UIParticlesPtr widget;
    };

    INSTANTIATE_TEST_SUITE_P(Engines, UIParticlesTest, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

    TEST_P(UIParticlesTest, TheReferencePositionPlacesTheOrigin)
    {
        struct Case {
            PointF referencePos;
            PointF origin;
        };
        // Otherwise the origin is the top-left corner plus the position times the size: (0.5, 1)
        // gives 10 + 50 = 60 and 20 + 50 = 70, and (0, -1) gives 20 - 50 = -30. The centre comes
        // from the edges instead: (10 + 109) / 2 = 59 and (20 + 69) / 2 = 44. One negative
        // coordinate alone does not select it.
        const Case cases[] = {
            { PointF(-1.0f, -1.0f), PointF(59.0f, 44.0f) }, // the centre, by integer halves
            { PointF(0.5f, 1.0f), PointF(60.0f, 70.0f) },
            { PointF(0.0f, -1.0f), PointF(10.0f, -30.0f) }, // the negative y is used as it is
            { PointF(-0.5f, 0.0f), PointF(-40.0f, 20.0f) },
        };
        EXPECT_EQ(widget->getReferencePos(), PointF(-1.0f, -1.0f)) << "a new widget centres its effects";
        for (const Case& c : cases) {
            widget->setReferencePos(c.referencePos);
            EXPECT_EQ(widget->getReferencePoint(), c.origin) << c.referencePos.x << " " << c.referencePos.y;
        }
    }

    TEST_P(UIParticlesTest, TheReferencePosIsExactlyTwoNumbers)
    {
        // A valid position is set first, so that the refused values below have something to leave
        // unchanged that is not the default.
        widget->applyStyle(style({ { "reference-pos", "0.25 0.75" } }));
        EXPECT_EQ(widget->getReferencePos(), PointF(0.25f, 0.75f));

        // Too few numbers, too many, and words are refused, and so is a correct pair with a blank
        // after it.
        const char* const refused[] = { "0.5", "1 2 3", "0.1 0.2 ", "a b", "" };
        for (const char* value : refused) {
            // A new capture for each value makes every one of them produce its own message; an
            // earlier one cannot stand in for it.
            LogCapture log;
            // The bad value does not throw out of applyStyle(); it is logged and ends the reading
            // of this node. The effect is placed after it for that reason, and the list must still
            // be empty at the end.
            widget->applyStyle(style({ { "reference-pos", value }, { "effect", "red" } }));
            EXPECT_TRUE(log.contains(stdext::format("failed to cast node value '%s' to type '%s'", value, stdext::type_name<PointF>())))
                << "'" << value << "': " << log.text();
            EXPECT_EQ(widget->getReferencePos(), PointF(0.25f, 0.75f)) << "'" << value << "' keeps the position";
        }
        EXPECT_TRUE(widget->getEffects().empty()) << "entries after a refused one are not read";
    }

    // An unknown effect costs only its own entry, unlike a value that cannot be cast. Adding it
    // directly also leaves the list as it was.
    TEST_P(UIParticlesTest, AnUnknownEffectIsLoggedAndTheNextEntryStillApplies)
    {
        LogCapture log;
        widget->applyStyle(style({ { "effect", "nothing" }, { "effect", "red" } }));
        EXPECT_TRUE(log.contains("failed to create effect 'nothing': effect type not found")) << log.text();
        ASSERT_EQ(widget->getEffects().size(), 1u);
        widget->addEffect("nothing");
        EXPECT_EQ(widget->getEffects().size(), 1u);
    }

    // The hole covers exactly the widget's rect, 10 to 109 by 20 to 69 with both ends included:
    // the corner pixels are clear and their neighbours outside keep the blue. Neither the grey
    // background colour nor the particle is drawn in this pane.
    TEST_P(UIParticlesTest, TheForegroundPaneLeavesATransparentHole)
    {
        widget->setBackgroundColor(Color(0.5f, 0.5f, 0.5f, 1.0f));
        widget->addEffect("red");
        advance();
        drawPane(Fw::ForegroundPane);
        EXPECT_EQ(pixel(10, 20), kClear);
        EXPECT_EQ(pixel(59, 44), kClear) << "no particle in this pane";
        EXPECT_EQ(pixel(109, 69), kClear);
        EXPECT_EQ(pixel(9, 20), kBlue);
        EXPECT_EQ(pixel(110, 69), kBlue);
        EXPECT_EQ(pixel(59, 70), kBlue);
    }

    TEST_P(UIParticlesTest, TheBackgroundPaneAndBothPanesDrawThePartsAndTheParticles)
    {
        widget->setBackgroundColor(Color(0.5f, 0.5f, 0.5f, 1.0f));
        widget->addEffect("red");
        advance();
        for (const Fw::DrawPane pane : { Fw::BackgroundPane, Fw::BothPanes }) {
            drawPane(pane);
            // The 8 x 8 particle centred on (59, 44).
            EXPECT_TRUE(near(pixel(55, 40), kRed)) << pane;
            EXPECT_TRUE(near(pixel(62, 47), kRed)) << pane;
            // A channel of 0.5 falls between two byte values, 127 and 128, so grey is compared
            // with a small tolerance.
            EXPECT_TRUE(near(pixel(54, 44), kGrey, 2)) << pane;
            EXPECT_TRUE(near(pixel(10, 20), kGrey, 2)) << pane << ": the parts, no hole";
            EXPECT_EQ(pixel(9, 20), kBlue) << pane;
        }
        // Clipping and blending set while drawing must not leak into whatever is painted next.
        EXPECT_EQ(g_painter->getCompositionMode(), Painter::CompositionMode::Normal);
        EXPECT_EQ(g_painter->getClipRect(), Rect()) << "the painter state is restored";
    }

    // Both particles share one origin, so the smaller one is visible only if it is drawn last; in
    // the other order red would cover green. The position comes after the effects in the style and
    // still applies to both, so it is not fixed when an effect is added.
    TEST_P(UIParticlesTest, EffectsAreDrawnInTheOrderOfTheStyle)
    {
        widget->applyStyle(style({ { "effect", "red" }, { "effect", "green" }, { "reference-pos", "0.5 0.5" } }));
        ASSERT_EQ(widget->getEffects().size(), 2u);
        advance();
        drawPane(Fw::BackgroundPane);
        // Origin (60, 45): green 4 x 4 over red 8 x 8.
        EXPECT_TRUE(near(pixel(59, 44), kGreen));
        EXPECT_TRUE(near(pixel(60, 45), kGreen));
        // Red spans 56 to 63 by 41 to 48 and green 58 to 61 by 43 to 46. These two points lie in
        // the red rim around the green.
        EXPECT_TRUE(near(pixel(57, 42), kRed));
        EXPECT_TRUE(near(pixel(63, 48), kRed));
    }

    // The particle is larger than the widget, so its visible edge is the clip alone. A padding of
    // 5 shrinks the area to 15 to 104 by 25 to 64. No background colour is set, so the padding
    // strip stays blue.
    TEST_P(UIParticlesTest, ParticlesAreClippedToThePaddingArea)
    {
        widget->setPadding(5);
        widget->addEffect("huge");
        advance();
        drawPane(Fw::BackgroundPane);
        EXPECT_EQ(pixel(14, 44), kBlue);
        EXPECT_TRUE(near(pixel(15, 25), rgba(255, 255, 0)));
        EXPECT_TRUE(near(pixel(104, 64), rgba(255, 255, 0)));
        EXPECT_EQ(pixel(105, 64), kBlue);
        EXPECT_EQ(pixel(59, 65), kBlue);
    }

    TEST_P(UIParticlesTest, FinishedEffectsLeaveTheListAndEachApplicationStartsAnew)
    {
        // This effect outlasts the whole test and must stay first in the list while the brief ones
        // come and go behind it.
        widget->addEffect("red");
        const ParticleEffectPtr lasting = widget->getEffects().front();
        // A widget restyled on every hover applies its entries again and again.
        const KSMLNodePtr node = style({ { "effect", "brief" } });
        // Holding the last effect keeps its object alive, so a different pointer in the next round
        // proves a new effect and not a reused address. In the first round it is null and the
        // comparison holds trivially.
        ParticleEffectPtr previous;
        for (int i = 0; i < 50; ++i) {
            widget->applyStyle(node);
            // The lasting effect and the newest brief one. If finished effects stayed, the list
            // would grow by one each round and reach 51.
            ASSERT_EQ(widget->getEffects().size(), 2u) << "application " << i;
            EXPECT_EQ(widget->getEffects().front(), lasting);
            EXPECT_NE(widget->getEffects().back(), previous) << "a new effect each time";
            EXPECT_FALSE(widget->getEffects().back()->hasFinished());
            previous = widget->getEffects().back();
            // A system sees that it is empty in the poll after its last particle ended, and
            // its effect drops it in the next one.
            for (int poll = 0; poll < 3; ++poll) {
                // Three polls are the least this takes: the first ends the particle, the second
                // finds the system empty, and the third lets the effect drop it.
                clock.advance(100);
                g_particles.poll();
            }
            // The next round relies on this: an effect still running would stay in the list and
            // spoil the count of two.
            ASSERT_TRUE(previous->hasFinished());
        }
        // The clock has moved 50 * 3 * 100 = 15000 by now, and clearing out the finished effects
        // has not touched the one still running.
        EXPECT_FALSE(lasting->hasFinished());
    }

} // namespace
} // namespace embr::test

// The item, creature, effect, sprite and progress widgets drawn on a real GL context (Mesa under
// Xvfb) with both painter engines over thing types and sprites written by the tests, the pixels
// read back: the wipe, the item with its count, server id and quest mark, the outfit by its
// direction, size, square and the names drawn in another look, the effect's start and end, and a
// tinted sprite.
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/FontFixtures.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PngEncoder.h"

#include "client/things/ThingDrawGlFixture.h"
#include "client/things/ThingType.h"
#include "client/widgets/ThingWidgetFixture.h"

#include "support/DispatcherScope.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

using Pixel = SpriteRun::Pixel;
using Types = ThingWidgetTypes;

// drawFrame clears to this colour, so reading it back at a spot the widget might have covered
// means that nothing was drawn there.
const Rgba kScreen = rgba(0, 0, 255);
const Rgba kRed = rgba(255, 0, 0);
const Rgba kGreen = rgba(0, 255, 0);
const Rgba kMagenta = rgba(255, 0, 255);
const Rgba kWhite = rgba(255, 255, 255);
const Rgba kCountGrey = rgba(231, 231, 231);

Rgba rgbaOf(const Pixel& p) { return rgba(p.r, p.g, p.b, p.a); }

// Draws one widget at a time into a cleared frame and reads single pixels back. SetUp goes from
// the base fixture through the dispatcher, the script classes and g_ui to the types and the font.
// TearDown undoes this before the base fixture takes its part down, since widgets and pending
// events still refer to it. Widgets come from make(), which remembers them for TearDown.
class ThingWidgetGlTest : public ThingDrawGlFixture<EngineGlTest> {
protected:
    void SetUp() override
    {
        ThingDrawGlFixture<EngineGlTest>::SetUp();
        // A fatal failure in the base SetUp does not end this function by itself, so it is asked
        // for here. After an early return m_dispatcher stays empty, which the reset() in TearDown
        // accepts.
        if (!m_things || HasFatalFailure())
            return;
        m_dispatcher.emplace();
        exposeThingWidgetClasses();
        g_ui.init();
        ASSERT_NO_FATAL_FAILURE(Types::load(*m_things));
        ASSERT_NO_FATAL_FAILURE(importCountFont());
    }

    void TearDown() override
    {
        // Widgets are destroyed and let go before g_ui.terminate(), while the UI they belong to
        // still stands.
        for (const UIWidgetPtr& w : m_made) {
            if (!w->isDestroyed())
                w->destroy();
        }
        m_made.clear();
        // With m_things empty SetUp returned before g_ui.init(), so there is neither a UI nor a
        // font to take down.
        if (m_things) {
            g_ui.terminate();
            g_fonts.clearFonts();
        }
        // The effects' pending removals hold them: they go while the types live.
        m_dispatcher.reset();
        ThingDrawGlFixture<EngineGlTest>::TearDown();
    }

    // Encodes the image in memory and stores it through m_things, under the name by which a loader
    // asks for it. A failed ASSERT ends just this function, so callers wrap the call to stop as
    // well.
    void writePng(const std::string& name, const ImagePtr& image)
    {
        std::ostringstream png;
        ASSERT_TRUE(savePng(png, uint32_t(image->getSize().width()), uint32_t(image->getSize().height()), image->getPixels().data()));
        m_things->write(name, png.str());
    }

    // Opaque white glyph blocks 3 x 8, so a drawn digit is a block of the painter's colour.
    void importCountFont()
    {
        GlyphSheet sheet;
        // The cell is one pixel wider than the 3 pixel glyphs, which keeps neighbours on the sheet
        // apart.
        sheet.cell = Size(4, 8);
        sheet.glyphHeight = 8;
        // Code 32, the space, has no width on the sheet; its advance comes from space-width in the
        // description below.
        sheet.width = [](int code) { return code == 32 ? 0 : 3; };
        ASSERT_NO_FATAL_FAILURE(writePng("/fonts/count-font.efx", sheet.image()));
        m_things->write("/fonts/count-font.ezx", bitmapDescription("count-font", "count-font", sheet, "  space-width: 2\n"));
        ASSERT_TRUE(g_fonts.importFont("/fonts/count-font"));
    }

    // Builds a W, places it and keeps it for TearDown. The poll() runs events that are due by
    // then, so work posted by setRect is done before the test draws.
    template <class W> stdext::shared_object_ptr<W> make(const Rect& rect)
    {
        const stdext::shared_object_ptr<W> w(new W);
        m_made.push_back(w);
        w->setRect(rect);
        g_dispatcher.poll();
        return w;
    }

    // One foreground frame over a screen of opaque blue.
    static void drawFrame(const UIWidgetPtr& w)
    {
        clearScreen(Color(0.0f, 0.0f, 1.0f, 1.0f));
        g_painter->beginRender();
        // A draw may leave its colour in the painter, as the sprite's tint does, so a frame starts
        // from white. The tests that read getColor() after a frame rely on this start.
        g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
        // drawSelf is called directly and not through g_ui, so a hidden widget is drawn here as
        // well.
        w->drawSelf(Fw::ForegroundPane);
        g_painter->endRender();
        g_painter->flush();
    }

    // Runs a chunk without arguments or results. The leading = in the chunk name makes Lua show
    // the rest as it stands in error messages.
    static void runLua(const std::string& code)
    {
        g_lua.loadChunk(code, "=test");
        g_lua.protectedCall(0, 0);
    }

    // The widget sits at the origin, 64 pixels a side, so pixel coordinates in the tests are
    // widget coordinates too and 63 is the last row and column.
    UIItemPtr itemWidget(uint16_t id)
    {
        const auto item = make<UIItem>(Rect(0, 0, 64, 64));
        item->setFont("count-font");
        item->setItemId(id);
        return item;
    }

    // The clocks stand still until a test calls advance(). m_wallClock is built on m_clock, so it
    // has to be declared after it.
    ManualClock m_clock;
    ManualWallClock m_wallClock { m_clock };
    // An optional, so that it can start after the base SetUp and end before the base TearDown
    // instead of living as long as the fixture object.
    std::optional<DispatcherScope> m_dispatcher;
    std::vector<UIWidgetPtr> m_made;
};

INSTANTIATE_TEST_SUITE_P(Engines, ThingWidgetGlTest, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

TEST_P(ThingWidgetGlTest, TheWipeCoversWhatTheHandHasNotPassed)
{
    const auto progress = make<UIProgressRect>(Rect(0, 0, 100, 100));
    progress->setBackgroundColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    // The hand starts at the top centre and goes clockwise, so at 50 it points down: the right
    // half is open, the left half still covered.
    progress->setDrawPercent(50.0f);
    drawFrame(progress);
    for (const Point& covered : { Point(25, 25), Point(25, 75), Point(10, 50), Point(40, 95) })
        EXPECT_EQ(pixel(covered.x, covered.y), kRed) << covered;
    for (const Point& open : { Point(75, 25), Point(75, 75), Point(95, 50), Point(60, 10) })
        EXPECT_EQ(pixel(open.x, open.y), kScreen) << open;
    EXPECT_EQ(pixel(100, 50), kScreen) << "nothing outside the rectangle";

    // Stopping sets the percentage back to 0, where the wipe covers the whole rectangle, including
    // (75, 25), which was open above.
    progress->stopTimer();
    drawFrame(progress);
    for (const Point& covered : { Point(0, 0), Point(99, 0), Point(0, 99), Point(99, 99), Point(75, 25) })
        EXPECT_EQ(pixel(covered.x, covered.y), kRed) << covered << ": a stopped timer covers all";
}

TEST_P(ThingWidgetGlTest, TheItemFillsThePaddingRectangle)
{
    const auto item = itemWidget(Types::Plain);
    // Padding 8 on 64 pixels leaves 48, the pixels 8 to 55, which the item has to fill up to both
    // corners.
    item->setPadding(8);
    drawFrame(item);
    EXPECT_EQ(pixel(4, 4), kScreen);
    for (const Point& inside : { Point(8, 8), Point(55, 55), Point(30, 40) })
        EXPECT_EQ(pixel(inside.x, inside.y), kMagenta) << inside;
    EXPECT_EQ(pixel(58, 58), kScreen);

    item->setItemVisible(false);
    drawFrame(item);
    EXPECT_EQ(pixel(30, 40), kScreen);
}

TEST_P(ThingWidgetGlTest, TheItemOffsetAndScaleMoveAndShrinkTheItem)
{
    const auto item = itemWidget(Types::Plain);
    // The offset is also taken off the size: 64 - 8 = 56 by 64 - 4 = 60, before the scale halves
    // both.
    item->setItemOffset(Point(8, 4));
    item->setItemScale(0.5f);
    drawFrame(item);
    // The rectangle from (8, 4), 28 x 30 wide and high: the item fills 28 x 28 of it at its
    // bottom-right.
    EXPECT_EQ(pixel(7, 20), kScreen);
    // With 28 of the 30 rows used, rows 4 and 5 stay free and the item covers x 8 to 35 and y 6 to
    // 33. The screen checks before and after lie one pixel outside that.
    for (const Point& inside : { Point(8, 6), Point(35, 33), Point(20, 20) })
        EXPECT_EQ(pixel(inside.x, inside.y), kMagenta) << inside;
    EXPECT_EQ(pixel(36, 20), kScreen);
    EXPECT_EQ(pixel(20, 34), kScreen);
}

TEST_P(ThingWidgetGlTest, TheCountIsDrawnForStacksOfMoreThanOneOrWhenForced)
{
    struct Case {
        uint16_t id;
        int count;
        bool forced;
        bool drawn;
    };
    const Case cases[] = {
        { Types::Stackable, 1, false, false },
        { Types::Stackable, 2, false, true },
        // The item's count is 1 for a type that does not stack, charges or not.
        { Types::Chargeable, 3, false, false },
        { Types::Chargeable, 3, true, true },
        { Types::Plain, 5, false, false },
        { Types::Plain, 5, true, true },
        { Types::Stackable, 1, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " x " << c.count << (c.forced ? " forced" : ""));
        // A new widget for each case keeps the count and the forced flag of the case before out of
        // this one.
        const auto item = itemWidget(c.id);
        item->setItemCount(c.count);
        item->setItemCountForceVisible(c.forced);
        drawFrame(item);
        // One digit, three pixels wide, at the bottom right three pixels in from the edge.
        EXPECT_EQ(pixel(58, 59) == kCountGrey, c.drawn);
        EXPECT_NE(pixel(52, 59), kCountGrey) << "a single digit";
        EXPECT_NE(pixel(62, 59), kCountGrey);
    }
}

TEST_P(ThingWidgetGlTest, TheServerIdIsDrawnInThePaintersColourOfTheMoment)
{
    // The id is drawn after the count and in whatever colour the painter holds then. A plain item
    // counts 1, so no count comes before it here. The count's digit covers columns 58 to 60, so
    // column 61 shows the id alone.
    const auto plain = itemWidget(Types::Plain);
    plain->setShowId(true);
    plain->setColor(Color(1.0f, 1.0f, 0.0f, 1.0f));
    drawFrame(plain);
    EXPECT_EQ(pixel(61, 59), rgba(255, 255, 0)) << "the widget's colour without a count";

    const auto stack = itemWidget(Types::Stackable);
    stack->setShowId(true);
    stack->setItemCount(4);
    drawFrame(stack);
    EXPECT_EQ(pixel(61, 59), kCountGrey) << "after a count, the count's colour";
    EXPECT_EQ(pixel(58, 59), kCountGrey);
}

TEST_P(ThingWidgetGlTest, AQuestMarkedTypeGetsTheMarkInTheTopLeftSquare)
{
    // The 4 x 4 image is stretched: with padding 2 the mark covers 2 to 12 both ways, eleven
    // pixels a side, and the item shows from 13 on.
    ASSERT_NO_FATAL_FAILURE(writePng("/data/images/game/quests/mark.efx", solidImage(Size(4, 4), kGreen)));
    // The flag sits on the type, which widgets with the same id share, so it is taken off again at
    // the end.
    Types::itemType(Types::Plain)->setQuestMarked(true);
    const auto item = itemWidget(Types::Plain);
    item->setPadding(2);
    drawFrame(item);
    for (const Point& mark : { Point(2, 2), Point(12, 12), Point(7, 7) })
        EXPECT_EQ(pixel(mark.x, mark.y), kGreen) << mark;
    for (const Point& beside : { Point(13, 2), Point(2, 13), Point(13, 13) })
        EXPECT_EQ(pixel(beside.x, beside.y), kMagenta) << beside;

    item->setVirtual(true);
    drawFrame(item);
    EXPECT_EQ(pixel(7, 7), kMagenta) << "a virtual item has no mark";
    Types::itemType(Types::Plain)->setQuestMarked(false);
}

TEST_P(ThingWidgetGlTest, TheCooldownWipeIsDrawnOverTheItem)
{
    ThingType* type = Types::itemType(Types::Plain);
    type->setDrawCooldownBg(true);
    type->setCooldownDuration(10000);
    // 5000 of 10000 ms left puts the hand at 50 percent, pointing straight down.
    type->setCooldownEndTime(g_clock.timeSinceEpochMs() + 5000);
    const auto item = itemWidget(Types::Plain);
    drawFrame(item);
    EXPECT_EQ(item->getText(), "5.00");
    // Half run: the left half is covered in the wipe's colour, the right half shows the item.
    const Rgba left = pixel(16, 32);
    EXPECT_NE(left, kMagenta);
    // Magenta has no green, so the green must come from the wipe. With ordinary alpha blending,
    // #F7FE2EAA gives about 254 * 170 / 255 = 169; the loose bound keeps rounding out of the test.
    EXPECT_GT(int(left.g), 100) << "the wipe's yellow over the item";
    EXPECT_EQ(pixel(48, 16), kMagenta);
    type->setDrawCooldownBg(false);
    type->setCooldownDuration(0);
    type->setCooldownEndTime(0);
}

TEST_P(ThingWidgetGlTest, TheOutfitFacesSouthUnlessADirectionIsForced)
{
    const auto widget = make<UICreature>(Rect(0, 0, 64, 64));
    widget->setOutfitId(Types::kOutfit);
    const std::vector<Pixel> colours = Types::directionColours();
    drawFrame(widget);
    EXPECT_EQ(pixel(40, 40), rgbaOf(colours[Kzn::South]));
    widget->setForcedDirection(Kzn::East);
    drawFrame(widget);
    EXPECT_EQ(pixel(40, 40), rgbaOf(colours[Kzn::East]));
    // The creature turns underneath the forced direction. The turn is not lost: it shows as soon
    // as InvalidDirection lifts the forcing.
    widget->getCreature()->setDirection(Kzn::North);
    drawFrame(widget);
    EXPECT_EQ(pixel(40, 40), rgbaOf(colours[Kzn::East])) << "the forced direction wins";
    widget->setForcedDirection(Kzn::InvalidDirection);
    drawFrame(widget);
    EXPECT_EQ(pixel(40, 40), rgbaOf(colours[Kzn::North]));
}

TEST_P(ThingWidgetGlTest, AFixedSizeDrawsTheOutfitUnscaled)
{
    const auto widget = make<UICreature>(Rect(0, 0, 64, 64));
    widget->setOutfitId(Types::kOutfit);
    const Rgba south = rgbaOf(Types::directionColours()[Kzn::South]);
    drawFrame(widget);
    EXPECT_EQ(pixel(10, 10), south) << "resized to the rectangle";
    EXPECT_EQ(pixel(50, 50), south);
    // Unscaled, the outfit sits at the bottom right of the rectangle, so (50, 50) is inside it and
    // (10, 10) is not.
    widget->setFixedCreatureSize(true);
    drawFrame(widget);
    EXPECT_EQ(pixel(10, 10), kScreen) << "one square of pixels, in the corner";
    EXPECT_EQ(pixel(50, 50), south);
}

TEST_P(ThingWidgetGlTest, TheStaticSquareIsDrawnAroundTheRectangleWhenAskedFor)
{
    const auto widget = make<UICreature>(Rect(0, 0, 64, 64));
    widget->setOutfitId(Types::kOutfit);
    // The creature carries the square and its colour, the widget's flag decides whether it is
    // drawn, and both are needed.
    widget->getCreature()->showStaticSquare(Color(1.0f, 0.0f, 0.0f, 1.0f));
    const Rgba south = rgbaOf(Types::directionColours()[Kzn::South]);
    drawFrame(widget);
    EXPECT_EQ(pixel(32, 0), south) << "the square is the widget's to ask for";
    widget->setShowSquare(true);
    drawFrame(widget);
    // One point for each side, on the outermost rows and columns. The check of (32, 1) then shows
    // that the line is one pixel thick.
    for (const Point& edge : { Point(32, 0), Point(0, 32), Point(63, 32), Point(32, 63) })
        EXPECT_EQ(pixel(edge.x, edge.y), kRed) << edge;
    EXPECT_EQ(pixel(32, 1), south);
    // The square's red must not stay in the painter, or it would tint what is drawn next.
    EXPECT_EQ(g_painter->getColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));
}

TEST_P(ThingWidgetGlTest, NamedCreaturesAreDrawnInTheirOwnLookForTheDrawOnly)
{
    const auto widget = make<UICreature>(Rect(0, 0, 64, 64));
    // For these names the widget swaps in another outfit during the draw. The empty screen proves
    // the swap, since kOutfit itself would have coloured the pixel.
    for (const char* name : { "Halvi", "Murrane" }) {
        SCOPED_TRACE(name);
        const CreaturePtr creature(new Creature);
        creature->setName(name);
        Outfit outfit;
        outfit.setId(Types::kOutfit);
        creature->setOutfit(outfit);
        widget->setCreature(creature);
        drawFrame(widget);
        EXPECT_EQ(pixel(40, 40), kScreen) << "a look type these types lack draws nothing";
        EXPECT_EQ(creature->getOutfit().getId(), Types::kOutfit) << "the outfit is put back";
    }
    const CreaturePtr plain(new Creature);
    // A name that merely begins like one of the two must not match, so the outfit set here is
    // drawn as it is.
    plain->setName("Halvia");
    Outfit outfit;
    outfit.setId(Types::kOutfit);
    plain->setOutfit(outfit);
    widget->setCreature(plain);
    drawFrame(widget);
    EXPECT_NE(pixel(40, 40), kScreen);
}

TEST_P(ThingWidgetGlTest, OnlyASwappedLookRaisesOutfitChangesWhileDrawing)
{
    const auto widget = make<UICreature>(Rect(0, 0, 64, 64));
    runLua("changes = 0");
    for (const auto& [name, heard] : { std::pair { "Bob", 0 }, std::pair { "Murrane", 2 } }) {
        SCOPED_TRACE(name);
        const CreaturePtr creature(new Creature);
        creature->setName(name);
        Outfit outfit;
        outfit.setId(Types::kOutfit);
        creature->setOutfit(outfit);
        g_lua.pushLuaObject(creature);
        g_lua.setGlobal("c");
        // The handler is set after setOutfit, so that change is not counted, while setCreature and
        // the draw are.
        runLua("changes = 0 function c.onOutfitChange(self, new, old) changes = changes + 1 end");
        widget->setCreature(creature);
        drawFrame(widget);
        g_lua.evalExpression("changes");
        EXPECT_EQ(g_lua.popAs<int>(), heard) << "the swap and its putting back";
        EXPECT_EQ(creature->getOutfit().getId(), Types::kOutfit);
    }
    // The global c still refers to the last creature; it is dropped here so that Lua does not hold
    // the creature past the test.
    runLua("c = nil collectgarbage()");
}

TEST_P(ThingWidgetGlTest, TheEffectStartsOnItsFirstDraw)
{
    const auto widget = make<UIEffect>(Rect(0, 0, 64, 64));
    widget->setEffectId(Types::kEffect);
    // Had the animation begun with setEffectId, this wait would put the first draw into phase 1,
    // as the same wait does further down.
    m_clock.advance(150);
    EXPECT_FALSE(widget->isEffectActive());
    drawFrame(widget);
    EXPECT_TRUE(widget->isEffectActive());
    EXPECT_EQ(pixel(45, 45), rgbaOf(Types::effectPhaseColour(0))) << "the first phase: the animation began with the draw";
    m_clock.advance(150);
    drawFrame(widget);
    EXPECT_EQ(pixel(45, 45), rgbaOf(Types::effectPhaseColour(1)));
    // The offset moves the effect without resizing it: what showed at (45, 45) is now at (25, 25),
    // and column 63 has moved to 43, which leaves (55, 55) empty.
    widget->setEffectOffset(Point(-20, -20));
    drawFrame(widget);
    EXPECT_EQ(pixel(25, 25), rgbaOf(Types::effectPhaseColour(1)));
    EXPECT_EQ(pixel(55, 55), kScreen);
}

TEST_P(ThingWidgetGlTest, AnEffectWithADurationHidesOnceAtItsEnd)
{
    const auto widget = make<UIEffect>(Rect(0, 0, 64, 64));
    widget->setEffectId(Types::kEffect);
    // The duration comes after the id, because setEffectId clears the end time.
    widget->setDuration(500);
    drawFrame(widget);
    EXPECT_TRUE(widget->isVisible());
    m_clock.advance(499);
    drawFrame(widget);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(widget->isEffectActive());
    // At exactly 500 ms the effect counts as over, and it is the draw that hides the widget.
    m_clock.advance(1);
    drawFrame(widget);
    EXPECT_FALSE(widget->isVisible());
    EXPECT_FALSE(widget->isEffectActive());
    EXPECT_EQ(pixel(45, 45), kScreen) << "nothing of the effect on the last draw";

    // The new id clears the end time as well, so the draw 1000 ms after show() finds no end to act
    // on.
    widget->setEffectId(Types::kEffect);
    drawFrame(widget);
    EXPECT_TRUE(widget->isEffectActive()) << "a new id starts the animation again";
    EXPECT_FALSE(widget->isVisible()) << "but does not show the widget";

    widget->show();
    m_clock.advance(1000);
    drawFrame(widget);
    EXPECT_TRUE(widget->isVisible()) << "it hid once";
}

TEST_P(ThingWidgetGlTest, AnEffectThatDoesNotLoopOutlivesItsLifetimeInTheWidget)
{
    const auto widget = make<UIEffect>(Rect(0, 0, 64, 64));
    widget->setEffectId(Types::kEffect);
    widget->setLoop(false);
    drawFrame(widget);
    ASSERT_TRUE(widget->getEffect());
    EXPECT_FALSE(widget->getEffect()->isLoopAnimation());
    // The effect's removal from the map falls due; the widget's effect is on no map.
    m_clock.advance(1000);
    g_dispatcher.poll();
    drawFrame(widget);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(widget->getEffect());
}

TEST_P(ThingWidgetGlTest, AnItemOfAnUnknownTypeDrawsNothingOfItself)
{
    const auto item = itemWidget(Types::Plain + 50);
    item->setItemCountForceVisible(true);
    item->setBackgroundColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
    ASSERT_TRUE(item->getItem());
    drawFrame(item);
    // (58, 59) is where a single digit of a count would show, so this also proves that the forced
    // flag does nothing here.
    for (const Point& p : { Point(5, 5), Point(32, 32), Point(58, 59) })
        EXPECT_EQ(pixel(p.x, p.y), kGreen) << p << ": the background only, no count";
}

TEST_P(ThingWidgetGlTest, TheSpriteIsStretchedInItsTintAndTheTintStays)
{
    const auto sprite = make<UISprite>(Rect(0, 0, 64, 64));
    // The plain item's sprite, the fifth written.
    sprite->setSpriteId(5);
    ASSERT_TRUE(sprite->hasSprite());
    drawFrame(sprite);
    EXPECT_EQ(pixel(2, 2), kMagenta);
    EXPECT_EQ(pixel(61, 61), kMagenta);
    sprite->setSpriteColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
    drawFrame(sprite);
    EXPECT_EQ(pixel(30, 30), rgba(0, 0, 255));
    // Unlike the creature's square, the tint is left in the painter; drawFrame sets white again
    // before the next frame.
    EXPECT_EQ(g_painter->getColor(), Color(0.0f, 0.0f, 1.0f, 1.0f));

    sprite->setSpriteVisible(false);
    sprite->setBackgroundColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
    drawFrame(sprite);
    EXPECT_EQ(pixel(30, 30), kGreen);

    sprite->setSpriteId(0);
    EXPECT_FALSE(sprite->hasSprite());
}

} // namespace

// The item, creature, effect, sprite and progress widgets without GL: the wipe's triangles, the
// progress timer and its texts, the item's script callback and cooldown texts with the wipe's
// colour, the sprite ids around the sprite file's life, the creature made for an outfit, and a
// markup file creating all five with their style keys. Drawing checked here goes to a recording
// painter; what needs textures is checked by pixels in the GL tests.
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/Painter.h"

#include "client/things/ThingType.h"
#include "client/things/ThingTypeManager.h"
#include "client/widgets/ThingWidgetFixture.h"

#include "support/DispatcherScope.h"
#include "support/LogCapture.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

using Triangle = UIProgressRect::Triangle;
using Kind = RecordingPainter::Kind;

// The colour the painter is expected to hold again after a widget has drawn its wipe.
const Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Lua, the widget classes and g_ui over a data directory; the thing types are loaded unless the
// test says otherwise, and the program and wall clocks move only when the test moves them.
class ThingWidgetTestBase : public ThingDrawFixture {
protected:
    // The flag is stored here and read in SetUp, because a fixture's constructor runs before
    // anything is ready to load types into.
    explicit ThingWidgetTestBase(bool loadTypes)
        : m_loadTypes(loadTypes)
    {
    }

    // The widget classes are exposed before g_ui and the tests use them. The Lua table events
    // collects what script callbacks pass to note(), and notes() reads it back as one string.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ThingDrawFixture::SetUp());
        exposeThingWidgetClasses();
        run("events = {} function note(text) events[#events + 1] = text end");
        g_ui.init();
        if (m_loadTypes) {
            ASSERT_NO_FATAL_FAILURE(ThingWidgetTypes::load(*this));
        }
    }

    // Goes against the order of SetUp: widgets, then g_ui, then the events still pending, then
    // Lua's own references, and the base fixture last, because the others lean on it.
    void TearDown() override
    {
        for (const UIWidgetPtr& w : m_made) {
            if (!w->isDestroyed())
                w->destroy();
        }
        m_made.clear();
        g_ui.terminate();
        // Runs what destroying the widgets and ending g_ui may have posted, so that no event is
        // left holding a widget.
        g_dispatcher.poll();
        // Two collections, because Lua runs an object's finalizer in one cycle and frees the
        // object itself in a later one.
        run("events = nil note = nil collectgarbage() collectgarbage()");
        ThingDrawFixture::TearDown();
    }

    // Makes a widget without a rectangle, since many tests here need no geometry; place() gives it
    // one. It is kept in m_made so that TearDown can destroy it.
    template <class W> stdext::shared_object_ptr<W> make()
    {
        const stdext::shared_object_ptr<W> w(new W);
        m_made.push_back(w);
        return w;
    }
    // Sets the rectangle and runs the events due by then, so a layout posted by setRect is done
    // when the test goes on.
    static void place(const UIWidgetPtr& w, const Rect& rect)
    {
        w->setRect(rect);
        g_dispatcher.poll();
    }
    // Makes the widget a Lua global, so that a test can hang a callback such as onChangeItem on it
    // from a script.
    static void expose(const UIWidgetPtr& w, const std::string& name)
    {
        g_lua.pushLuaObject(w);
        g_lua.setGlobal(name);
    }
    // Joins the notes in the order they were made, so one comparison checks their number, order
    // and text.
    std::string notes() { return eval<std::string>("table.concat(events, ';')"); }
    void clearNotes() { run("events = {}"); }

    // Copies the draws of one kind in the order they were recorded. This lets a test count wipe
    // triangles without the background or other parts getting in.
    static std::vector<RecordingPainter::Draw> drawsOf(const RecordingPainter& painter, Kind kind)
    {
        std::vector<RecordingPainter::Draw> found;
        for (const RecordingPainter::Draw& draw : painter.draws()) {
            if (draw.kind == kind)
                found.push_back(draw);
        }
        return found;
    }

    // Both clocks stand still until a test calls advance(). m_wallClock takes m_clock, so the
    // order of these two members matters.
    ManualClock m_clock;
    ManualWallClock m_wallClock { m_clock };
    // A plain member, so unlike the widgets it outlasts TearDown, which still polls the dispatcher
    // after g_ui has ended.
    DispatcherScope m_dispatcher;
    std::vector<UIWidgetPtr> m_made;

private:
    bool m_loadTypes;
};

class ThingWidgetTest : public ThingWidgetTestBase {
protected:
    ThingWidgetTest()
        : ThingWidgetTestBase(true)
    {
    }
};

// Nothing loaded: the sprite file has never been read in this process.
class ThingWidgetUnloadedTest : public ThingWidgetTestBase {
protected:
    ThingWidgetUnloadedTest()
        : ThingWidgetTestBase(false)
    {
    }
};

// The sprite file's loaded flag never drops within a process: this case comes first.
TEST_F(ThingWidgetUnloadedTest, SpriteIdsBeforeASpriteFileIsLoadedChangeNothing)
{
    ASSERT_FALSE(g_sprites.isLoaded()) << "this case needs a process in which no sprite file was loaded yet";
    const auto sprite = make<UISprite>();
    // With no sprite file loaded the id is not even stored and stays 0. Once a file has been
    // loaded, an id without an image is kept and just the texture is missing, as the sprite tests
    // further down show.
    sprite->setSpriteId(3);
    EXPECT_EQ(sprite->getSpriteId(), 0);
    EXPECT_FALSE(sprite->hasSprite());
    sprite->clearSprite();
    EXPECT_EQ(sprite->getSpriteId(), 0);
}

// ---- The wipe ----------------------------------------------------------------------------------

struct WipeCase {
    const char* name;
    Rect rect;
    float percent;
    // In the order wipeTriangles returns them, clockwise from the top centre. A triangle lists the
    // centre, then the corner the hand reaches at the section's end, then the point where the
    // covered part begins. That last point moves as the percentage grows.
    std::vector<Triangle> triangles;
};

// The rectangle covers pixels 0 to 99, and its centre is rounded down to 49. The right and bottom
// corners in the table lie one past the last pixel, at 100, so that the last row and column are
// filled too.
const Point kCentre100(49, 49);
// The sections end at 12.5, 37.5, 62.5, 87.5 and 100 percent; a passed section gives no triangle.
// Past the section's start, whole percent points count. For the quarter that is 25 - 12.5 = 12.5,
// cut to 12, and 12 * 99 / 25 = 47.52, cut to 47, hence (100, 47). The half gives the same 47
// along the bottom, counted from the right: 100 - 47 = 53. In the first section at 10 percent, 10
// * 20 / 12.5 = 16 is added to the centre 29, giving 45.
const std::vector<WipeCase> kWipeCases = {
    { "closed", Rect(0, 0, 100, 100), 0.0f,
        { { kCentre100, Point(100, 0), Point(49, 0) }, { kCentre100, Point(100, 100), Point(100, 0) },
            { kCentre100, Point(0, 100), Point(100, 100) }, { kCentre100, Point(0, 0), Point(0, 100) },
            { kCentre100, Point(49, 0), Point(0, 0) } } },
    { "below zero counts as zero", Rect(0, 0, 100, 100), -5.0f,
        { { kCentre100, Point(100, 0), Point(49, 0) }, { kCentre100, Point(100, 100), Point(100, 0) },
            { kCentre100, Point(0, 100), Point(100, 100) }, { kCentre100, Point(0, 0), Point(0, 100) },
            { kCentre100, Point(49, 0), Point(0, 0) } } },
    { "first section opening", Rect(10, 20, 40, 20), 10.0f,
        { { Point(29, 29), Point(50, 20), Point(45, 20) }, { Point(29, 29), Point(50, 40), Point(50, 20) },
            { Point(29, 29), Point(10, 40), Point(50, 40) }, { Point(29, 29), Point(10, 20), Point(10, 40) },
            { Point(29, 29), Point(29, 20), Point(10, 20) } } },
    { "first section just gone", Rect(0, 0, 100, 100), 12.5f,
        { { kCentre100, Point(100, 100), Point(100, 0) }, { kCentre100, Point(0, 100), Point(100, 100) },
            { kCentre100, Point(0, 0), Point(0, 100) }, { kCentre100, Point(49, 0), Point(0, 0) } } },
    { "quarter", Rect(0, 0, 100, 100), 25.0f,
        { { kCentre100, Point(100, 100), Point(100, 47) }, { kCentre100, Point(0, 100), Point(100, 100) },
            { kCentre100, Point(0, 0), Point(0, 100) }, { kCentre100, Point(49, 0), Point(0, 0) } } },
    { "half", Rect(0, 0, 100, 100), 50.0f,
        { { kCentre100, Point(0, 100), Point(53, 100) }, { kCentre100, Point(0, 0), Point(0, 100) },
            { kCentre100, Point(49, 0), Point(0, 0) } } },
    { "three quarters", Rect(0, 0, 100, 100), 75.0f,
        { { kCentre100, Point(0, 0), Point(0, 53) }, { kCentre100, Point(49, 0), Point(0, 0) } } },
    { "last section closing", Rect(0, 0, 100, 100), 99.9f, { { kCentre100, Point(49, 0), Point(47, 0) } } },
    { "far below zero", Rect(0, 0, 100, 100), -1e30f,
        { { kCentre100, Point(100, 0), Point(49, 0) }, { kCentre100, Point(100, 100), Point(100, 0) },
            { kCentre100, Point(0, 100), Point(100, 100) }, { kCentre100, Point(0, 0), Point(0, 100) },
            { kCentre100, Point(49, 0), Point(0, 0) } } },
    { "no number", Rect(0, 0, 100, 100), std::numeric_limits<float>::quiet_NaN(), {} },
    { "open", Rect(0, 0, 100, 100), 100.0f, {} },
    { "past open", Rect(0, 0, 100, 100), 140.0f, {} },
    // A wide strip: the centre and the moving corners follow the sides, not a square.
    { "wide strip at a third", Rect(0, 0, 200, 10), 100.0f / 3.0f,
        { { Point(99, 4), Point(200, 10), Point(200, 7) }, { Point(99, 4), Point(0, 10), Point(200, 10) },
            { Point(99, 4), Point(0, 0), Point(0, 10) }, { Point(99, 4), Point(99, 0), Point(0, 0) } } },
    { "one pixel", Rect(5, 5, 1, 1), 0.0f,
        { { Point(5, 5), Point(6, 5), Point(5, 5) }, { Point(5, 5), Point(6, 6), Point(6, 5) }, { Point(5, 5), Point(5, 6), Point(6, 6) },
            { Point(5, 5), Point(5, 5), Point(5, 6) }, { Point(5, 5), Point(5, 5), Point(5, 5) } } },
};

TEST(ThingWidgetWipeTest, TheFiveSectionsCoverWhatTheHandHasNotPassed)
{
    for (const WipeCase& c : kWipeCases) {
        SCOPED_TRACE(c.name);
        const std::vector<Triangle> triangles = UIProgressRect::wipeTriangles(c.rect, c.percent);
        // Has to be an ASSERT: the loop below indexes both lists by the size of one.
        ASSERT_EQ(triangles.size(), c.triangles.size());
        for (size_t i = 0; i < triangles.size(); ++i) {
            for (size_t corner = 0; corner < 3; ++corner)
                EXPECT_EQ(triangles[i][corner], c.triangles[i][corner]) << "triangle " << i << " corner " << corner;
        }
    }
}

TEST(ThingWidgetWipeTest, TheWipeFillsItsTrianglesInThePaintersColour)
{
    RecordingPainter painter;
    // drawWipe takes no colour and uses what the painter holds, so the caller has to set it first.
    // The RecordingPainter is not passed in either; it receives what is drawn while it exists.
    painter.setColor(Color(std::string("#102030")));
    UIProgressRect::drawWipe(Rect(0, 0, 100, 100), 50.0f);
    ASSERT_EQ(painter.draws().size(), 3u);
    for (const RecordingPainter::Draw& draw : painter.draws()) {
        EXPECT_EQ(draw.kind, Kind::FilledTriangle);
        EXPECT_EQ(draw.color, Color(std::string("#102030")));
    }
}

// ---- The progress widget -----------------------------------------------------------------------

TEST_F(ThingWidgetTest, TheProgressTimerCountsFromItsStartShareAndEnds)
{
    const auto progress = make<UIProgressRect>();
    place(progress, Rect(0, 0, 100, 100));
    // The 50 percent is where the timer starts: 5000 of the 10000 ms count as elapsed at once.
    // After 1000 ms more that makes 6000, which is 60 percent, with 4.00s to go.
    progress->setTimeout(10000);
    progress->setPercent(50.0f);
    progress->startTimer();
    m_clock.advance(1000);
    {
        // The block ends this painter's life before the next one is made.
        RecordingPainter painter;
        progress->drawSelf(Fw::ForegroundPane);
        EXPECT_FLOAT_EQ(progress->getElapsed(), 6000.0f);
        EXPECT_FLOAT_EQ(progress->getPercent(), 60.0f);
        EXPECT_EQ(progress->getText(), "4.00s");
        // 60 lies in the third section, which ends at 62.5, so a sliver of it is left along with
        // the fourth and fifth.
        EXPECT_EQ(drawsOf(painter, Kind::FilledTriangle).size(), 3u) << "60 percent leaves the last three sections";
    }
    // 6000 + 4000 reaches the timeout exactly, and that already counts as the end. The draw that
    // notices it clears the text, the timeout and the start share.
    m_clock.advance(4000);
    RecordingPainter painter;
    progress->drawSelf(Fw::ForegroundPane);
    EXPECT_EQ(progress->getText(), "");
    EXPECT_FLOAT_EQ(progress->getPercent(), 100.0f);
    EXPECT_EQ(progress->getTimeout(), 0u);
    EXPECT_FLOAT_EQ(progress->getPercentLeft(), 0.0f);
    EXPECT_FLOAT_EQ(progress->getElapsed(), 0.0f);
    EXPECT_TRUE(progress->isStopped());
    EXPECT_TRUE(drawsOf(painter, Kind::FilledTriangle).empty()) << "an ended timer covers nothing";

    // The end set the timeout to 0, so starting again has nothing to count: the widget stays at
    // 100 percent and writes no text.
    progress->startTimer();
    m_clock.advance(500);
    progress->drawSelf(Fw::ForegroundPane);
    EXPECT_FLOAT_EQ(progress->getPercent(), 100.0f) << "a new start needs a new timeout";
    EXPECT_EQ(progress->getText(), "");
}

TEST_F(ThingWidgetTest, StopTimerCoversTheWholeRectangleAndFreezesTheText)
{
    RecordingPainter painter;
    const auto progress = make<UIProgressRect>();
    place(progress, Rect(0, 0, 50, 50));
    progress->setTimeout(3000);
    progress->startTimer();
    m_clock.advance(1000);
    progress->drawSelf(Fw::ForegroundPane);
    EXPECT_EQ(progress->getText(), "2.00s");
    progress->stopTimer();
    m_clock.advance(500);
    // Drops the triangles of the running timer, so the count below is that of the stopped one
    // alone.
    painter.clearDraws();
    progress->drawSelf(Fw::ForegroundPane);
    EXPECT_FLOAT_EQ(progress->getPercent(), 0.0f);
    EXPECT_EQ(drawsOf(painter, Kind::FilledTriangle).size(), 5u);
    // The clock moved on by 500 ms, so a timer still running would have changed this to 1.50s.
    EXPECT_EQ(progress->getText(), "2.00s") << "a stopped timer writes no text";
    EXPECT_EQ(progress->getTimeout(), 3000u);
}

TEST_F(ThingWidgetTest, HideTextKeepsTheWipeRunningWithoutTouchingTheText)
{
    RecordingPainter painter;
    const auto progress = make<UIProgressRect>();
    place(progress, Rect(0, 0, 50, 50));
    progress->setText("ready");
    progress->hideText();
    // 500 of 2000 ms gives the 25 percent below, which shows that hiding the text does not hold
    // the timer up.
    progress->setTimeout(2000);
    progress->startTimer();
    m_clock.advance(500);
    progress->drawSelf(Fw::ForegroundPane);
    EXPECT_FLOAT_EQ(progress->getPercent(), 25.0f);
    EXPECT_EQ(progress->getText(), "ready");
    m_clock.advance(1500);
    progress->drawSelf(Fw::ForegroundPane);
    EXPECT_EQ(progress->getText(), "") << "the end clears the text all the same";
}

TEST_F(ThingWidgetTest, TheProgressTextFollowsTheRemainingTime)
{
    RecordingPainter painter;
    struct Case {
        int64_t remainingMs;
        const char* text;
    };
    // Above 60000 ms the text is in minutes, rounded up: 61000 gives 2 and 150000, two and a half,
    // gives 3. From 60000 down to 10000 it is seconds with one decimal, and below that with two.
    // The choice is made before rounding, so 9999 falls under ten seconds and still reads 10.00s.
    const Case cases[] = {
        { 61000, "2min" },
        { 150000, "3min" },
        { 60000, "60.0s" },
        { 42500, "42.5s" },
        { 10000, "10.0s" },
        { 9999, "10.00s" },
        { 7250, "7.25s" },
        { 1, "0.00s" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remainingMs);
        EXPECT_EQ(UIProgressRect::remainingText(double(c.remainingMs)), c.text);
        const auto progress = make<UIProgressRect>();
        place(progress, Rect(0, 0, 40, 40));
        progress->setTimeout(200000);
        // The widget is tested as well as the static function. The clock is not set back between
        // cases, but a timer counts from its own start, so advancing by 200000 less the remaining
        // time leaves exactly that much.
        progress->startTimer();
        m_clock.advance(200000 - c.remainingMs);
        progress->drawSelf(Fw::ForegroundPane);
        EXPECT_EQ(progress->getText(), c.text);
    }
}

TEST_F(ThingWidgetTest, ProgressPercentagesAreClamped)
{
    const auto progress = make<UIProgressRect>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // setPercent and setDrawPercent keep separate values, read back by getPercentLeft and
    // getPercent. Both limit to 0 and 100 and turn NaN into 0, which a plain comparison with the
    // limits would let through.
    for (auto [given, kept] : { std::pair { 150.0f, 100.0f }, { -3.0f, 0.0f }, { 42.5f, 42.5f }, { nan, 0.0f } }) {
        progress->setPercent(given);
        EXPECT_FLOAT_EQ(progress->getPercentLeft(), kept) << given;
        progress->setDrawPercent(given);
        EXPECT_FLOAT_EQ(progress->getPercent(), kept) << given;
    }
}

TEST_F(ThingWidgetTest, TheProgressWipeIsInTheBackgroundColourOverThePaddingAndOnlyInTheForeground)
{
    const auto progress = make<UIProgressRect>();
    place(progress, Rect(10, 10, 40, 40));
    // Padding 5 turns (10, 10, 40, 40) into (15, 15, 30, 30), the rectangle that the wipe is meant
    // to cover.
    progress->setPadding(5);
    progress->setBackgroundColor(Color(std::string("#80402010")));
    progress->setDrawPercent(0.0f);
    RecordingPainter painter;
    progress->drawSelf(Fw::BackgroundPane);
    EXPECT_TRUE(painter.draws().empty());
    progress->drawSelf(Fw::ForegroundPane);
    const auto triangles = drawsOf(painter, Kind::FilledTriangle);
    ASSERT_EQ(triangles.size(), 5u);
    EXPECT_EQ(triangles[0].color, Color(std::string("#80402010")));
    // This widget uses the background colour for the wipe. A fill in the same colour underneath
    // would hide the hand's progress.
    EXPECT_TRUE(drawsOf(painter, Kind::FilledRect).empty()) << "no separate background fill";
    EXPECT_EQ(painter.getColor(), kWhite);
    const std::vector<Triangle> expected = UIProgressRect::wipeTriangles(Rect(15, 15, 30, 30), 0.0f);
    EXPECT_EQ(expected[1][1], Point(45, 45)) << "the padding rectangle's far corner, one past it";
}

// ---- The item widget ---------------------------------------------------------------------------

TEST_F(ThingWidgetTest, OnChangeItemIsRaisedWithTheWidgetOnEveryChange)
{
    const auto item = make<UIItem>();
    expose(item, "w");
    // The note holds whether the first argument is the widget itself and how many arguments came,
    // so a correct call reads true 1.
    run("function w.onChangeItem(...) local args = {...} note(tostring(args[1] == w) .. ' ' .. select('#', ...)) end");
    const std::string heard = "true 1";
    std::string expected;
    // Adds one call to the expected string and compares the whole of it, so a change that raised
    // the callback twice or not at all fails at that step.
    auto expectHeard = [&](const char* change, int id) {
        expected += (expected.empty() ? "" : ";") + heard;
        EXPECT_EQ(notes(), expected) << change;
        EXPECT_EQ(item->getItemId(), id) << change;
    };
    item->setItemId(ThingWidgetTypes::Stackable);
    expectHeard("an id without an item", ThingWidgetTypes::Stackable);
    // Holds on to the item, so the next step can tell whether setItemId changed this object or
    // made another one.
    const ItemPtr first = item->getItem();
    item->setItemId(ThingWidgetTypes::Fluid);
    expectHeard("an id with an item", ThingWidgetTypes::Fluid);
    EXPECT_EQ(item->getItem(), first) << "a present item takes the new id";
    item->setItem(first);
    expectHeard("the same item again", ThingWidgetTypes::Fluid);
    item->clearItem();
    expectHeard("clearItem", 0);
    // From here on the widget has no item, and the calls change nothing. The callback is raised
    // all the same, so scripts cannot take it as proof of a difference.
    item->clearItem();
    expectHeard("clearItem without an item", 0);
    item->setItemId(0);
    expectHeard("id 0", 0);
    item->setItem(nullptr);
    expectHeard("no item", 0);
}

TEST_F(ThingWidgetTest, TheItemGettersReadTheItemAndAnswerZeroWithout)
{
    const auto item = make<UIItem>();
    EXPECT_EQ(item->getItemId(), 0);
    EXPECT_EQ(item->getItemCount(), 0);
    EXPECT_EQ(item->getItemSubType(), 0);
    // Without an item there is nothing to hold the count; it is dropped, and no item is made for
    // it.
    item->setItemCount(5);
    EXPECT_FALSE(item->getItem());
    EXPECT_TRUE(item->isDraggable());

    item->setItemId(ThingWidgetTypes::Stackable);
    // 70000 - 65536 = 4464 is what remains in 16 bits.
    item->setItemCount(70000);
    EXPECT_EQ(item->getItemCount(), 70000 & 0xFFFF) << "counts are 16 bits";
    // For a stackable type the subtype and the count are the same value, so setting one changes
    // the other.
    item->setItemSubType(7);
    EXPECT_EQ(item->getItemCount(), 7);
    // The 0x10000 is cut off and leaves the id of the plain item. The count of 7 set above no
    // longer shows, because that type does not stack.
    item->setItemId(0x10000 + ThingWidgetTypes::Plain);
    EXPECT_EQ(item->getItemId(), ThingWidgetTypes::Plain) << "ids are 16 bits";
    EXPECT_EQ(item->getItemCount(), 1) << "a type that does not stack counts one";
}

struct CooldownCase {
    int64_t remainingMs;
    const char* text;
};

// The limits belong to the smaller unit: exactly 3600000 ms is still 60min and exactly 60000 still
// 60.0. Hours and minutes are rounded down here, so 90000 reads 1min, while the progress text
// rounds minutes up. Seconds carry no unit, with one decimal from 10000 up and two below.
const CooldownCase kCooldownCases[] = {
    { 7200000, "2h" },
    { 3600001, "1h" },
    { 3600000, "60min" },
    { 90000, "1min" },
    { 60001, "1min" },
    { 60000, "60.0" },
    { 10000, "10.0" },
    { 9999, "10.00" },
    { 5000, "5.00" },
    { 1, "0.00" },
};

TEST_F(ThingWidgetTest, TheCooldownTextFollowsTheRemainingTime)
{
    for (const CooldownCase& c : kCooldownCases) {
        SCOPED_TRACE(c.remainingMs);
        EXPECT_EQ(UIItem::cooldownText(c.remainingMs), c.text);
        const auto item = make<UIItem>();
        // With the item hidden the draw needs no sprite texture, while its cooldown still runs and
        // writes the text.
        item->setItemVisible(false);
        item->setItemId(ThingWidgetTypes::Plain);
        ThingType* type = ThingWidgetTypes::itemType(ThingWidgetTypes::Plain);
        type->setCooldownDuration(int(c.remainingMs));
        // The end is a point on the wall clock, so the remaining time is added to the present
        // reading. The duration equals it, which makes this a cooldown at its very start.
        type->setCooldownEndTime(g_clock.timeSinceEpochMs() + c.remainingMs);
        item->drawSelf(Fw::ForegroundPane);
        EXPECT_EQ(item->getText(), c.text);
        EXPECT_TRUE(item->isCooldownTextShown());
    }
}

TEST_F(ThingWidgetTest, TheCooldownTextStaysWithinNineCharactersWhateverTheEnd)
{
    // The largest value is 2562047788015 whole hours, and nine characters keep 256204778 of it and
    // no unit. With 123456789 hours the h is the tenth character and is cut; with eight digits it
    // just fits.
    EXPECT_EQ(UIItem::cooldownText(std::numeric_limits<int64_t>::max()), "256204778");
    EXPECT_EQ(UIItem::cooldownText(3600LL * 1000 * 123456789), "123456789");
    EXPECT_EQ(UIItem::cooldownText(3600LL * 1000 * 12345678), "12345678h");

    const auto item = make<UIItem>();
    item->setItemVisible(false);
    item->setItemId(ThingWidgetTypes::Plain);
    ThingType* type = ThingWidgetTypes::itemType(ThingWidgetTypes::Plain);
    type->setCooldownDuration(1000);
    type->setCooldownEndTime(std::numeric_limits<int64_t>::max());
    item->drawSelf(Fw::ForegroundPane);
    // Just the length is checked, since the digits depend on the present time, which is taken off
    // the end.
    EXPECT_EQ(item->getText().size(), 9u);

    // An end as far back as the type holds is simply over.
    type->setCooldownEndTime(std::numeric_limits<int64_t>::min());
    item->drawSelf(Fw::ForegroundPane);
    EXPECT_EQ(item->getText(), "");
    EXPECT_EQ(type->getCooldownDuration(), 0);
}

TEST_F(ThingWidgetTest, TheCooldownWipeIsDrawnInItsColourWhenTheTypeAsksForIt)
{
    struct Case {
        int64_t remainingMs;
        size_t sections;
    };
    // The remaining time out of 10000 gives the percentage already run: 10000 is 0 with five
    // sections, 7500 is 25 with four, 5000 is 50 with three, 2500 is 75 with two, and 100 is 99
    // with the last one.
    const Case cases[] = { { 10000, 5 }, { 7500, 4 }, { 5000, 3 }, { 2500, 2 }, { 100, 1 } };
    ThingType* type = ThingWidgetTypes::itemType(ThingWidgetTypes::Plain);
    const Color wipeColour(std::string("#F7FE2EAA"));
    // The flag on the type governs the wipe alone. Without it the cooldown still runs, but no
    // triangle may be drawn.
    for (bool background : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.remainingMs << (background ? " with" : " without") << " the background flag");
            const auto item = make<UIItem>();
            place(item, Rect(0, 0, 40, 40));
            item->setItemVisible(false);
            item->setItemId(ThingWidgetTypes::Plain);
            type->setDrawCooldownBg(background);
            type->setCooldownDuration(10000);
            type->setCooldownEndTime(g_clock.timeSinceEpochMs() + c.remainingMs);
            RecordingPainter painter;
            item->drawSelf(Fw::ForegroundPane);
            const auto triangles = drawsOf(painter, Kind::FilledTriangle);
            ASSERT_EQ(triangles.size(), background ? c.sections : 0u);
            for (const auto& triangle : triangles)
                EXPECT_EQ(triangle.color, wipeColour);
            // The wipe needs its own colour in the painter, which has to be back to white before
            // other parts are drawn.
            EXPECT_EQ(painter.getColor(), kWhite);
        }
    }
}

TEST_F(ThingWidgetTest, TheCooldownEndClearsTheTextAndResetsTheType)
{
    const auto item = make<UIItem>();
    item->setItemVisible(false);
    item->setItemId(ThingWidgetTypes::Plain);
    ThingType* type = ThingWidgetTypes::itemType(ThingWidgetTypes::Plain);
    type->setCooldownDuration(2000);
    type->setCooldownEndTime(g_clock.timeSinceEpochMs() + 2000);
    item->drawSelf(Fw::ForegroundPane);
    EXPECT_EQ(item->getText(), "2.00");
    m_clock.advance(1500);
    item->drawSelf(Fw::ForegroundPane);
    EXPECT_EQ(item->getText(), "0.50");
    // 1500 + 500 reaches the end exactly, and nothing left counts as over. The draw then resets
    // the duration and the end time on the type, so other widgets showing the same type find no
    // cooldown either.
    m_clock.advance(500);
    item->drawSelf(Fw::ForegroundPane);
    EXPECT_EQ(item->getText(), "");
    EXPECT_EQ(type->getCooldownDuration(), 0);
    EXPECT_EQ(type->getCooldownEndTime(), 0);
    EXPECT_FALSE(item->isCooldownTextShown());
}

TEST_F(ThingWidgetTest, EveryDrawClearsAndRewritesTheCooldownText)
{
    const auto item = make<UIItem>();
    expose(item, "w");
    run("function w.onTextChange(self, text, old) note('[' .. text .. ']') end");
    item->setItemVisible(false);
    item->setItemId(ThingWidgetTypes::Plain);
    ThingType* type = ThingWidgetTypes::itemType(ThingWidgetTypes::Plain);
    type->setCooldownDuration(5000);
    type->setCooldownEndTime(g_clock.timeSinceEpochMs() + 5000);
    item->drawSelf(Fw::ForegroundPane);
    item->drawSelf(Fw::ForegroundPane);
    // The first draw finds no text to clear and raises one change. The second empties the text and
    // writes it again, although the clock has not moved, so a script hears two changes for each
    // further draw.
    EXPECT_EQ(notes(), "[5.00];[];[5.00]");
}

TEST_F(ThingWidgetTest, AVirtualItemOrNoItemWritesNoCooldownAndKeepsTheScriptsText)
{
    ThingType* type = ThingWidgetTypes::itemType(ThingWidgetTypes::Plain);
    type->setCooldownDuration(5000);
    // The cooldown really is running on the type, so it is being virtual, or having no item, that
    // keeps the text and the wipe away.
    type->setCooldownEndTime(g_clock.timeSinceEpochMs() + 5000);
    const auto virtualItem = make<UIItem>();
    virtualItem->setItemVisible(false);
    virtualItem->setItemId(ThingWidgetTypes::Plain);
    virtualItem->setVirtual(true);
    virtualItem->setText("label");
    const auto empty = make<UIItem>();
    empty->setText("label");
    for (const UIItemPtr& item : { virtualItem, empty }) {
        RecordingPainter painter;
        item->drawSelf(Fw::ForegroundPane);
        EXPECT_EQ(item->getText(), "label");
        EXPECT_TRUE(drawsOf(painter, Kind::FilledTriangle).empty());
    }
    EXPECT_EQ(type->getCooldownDuration(), 5000) << "only a drawn cooldown ends";

    // A cooldown text goes when the item does, on the next draw.
    const auto item = make<UIItem>();
    item->setItemVisible(false);
    item->setItemId(ThingWidgetTypes::Plain);
    item->drawSelf(Fw::ForegroundPane);
    EXPECT_EQ(item->getText(), "5.00");
    // The draw clears a text that the cooldown wrote, while the label above, set from outside, was
    // left alone.
    item->clearItem();
    item->drawSelf(Fw::ForegroundPane);
    EXPECT_EQ(item->getText(), "");
}

TEST_F(ThingWidgetTest, TheItemRectangleIsThePaddingMovedAndScaled)
{
    const auto item = make<UIItem>();
    place(item, Rect(10, 20, 64, 48));
    item->setPadding(4);
    // Padding 4 takes 8 off both sizes. The offset (6, 2) then moves the corner and is taken off
    // the size once, 56 - 6 = 50 and 40 - 2 = 38, and the scale halves the size but not the
    // position.
    EXPECT_EQ(item->getItemRect(), Rect(14, 24, 56, 40));
    item->setItemOffset(Point(6, 2));
    EXPECT_EQ(item->getItemRect(), Rect(20, 26, 50, 38)) << "the offset eats into the far sides";
    item->setItemScale(0.5f);
    EXPECT_EQ(item->getItemRect(), Rect(20, 26, 25, 19));
}

// ---- The sprite widget -------------------------------------------------------------------------

TEST_F(ThingWidgetTest, ASpriteIdWithoutAnImageLeavesNoTexture)
{
    const auto sprite = make<UISprite>();
    const int count = g_sprites.getSpritesCount();
    // One past the last sprite, the largest 16 bit id, and -1, which becomes 65535 when cut to 16
    // bits.
    for (int id : { count + 1, 0xFFFF, -1 }) {
        sprite->setSpriteId(id);
        EXPECT_EQ(sprite->getSpriteId(), uint16_t(id)) << "the id is kept as 16 bits";
        EXPECT_FALSE(sprite->hasSprite()) << id;
    }
    sprite->setSpriteId(0);
    EXPECT_EQ(sprite->getSpriteId(), 0);
    EXPECT_FALSE(sprite->hasSprite());
    RecordingPainter painter;
    sprite->drawSelf(Fw::ForegroundPane);
    EXPECT_TRUE(drawsOf(painter, Kind::TexturedRect).empty());
}

TEST_F(ThingWidgetTest, ASpriteIdAfterAnUnloadLeavesNoTextureAndNoCrash)
{
    // After this the loaded flag is still set but the sprites are gone, so the widget stores the
    // id and has to cope with getting no image.
    g_sprites.unload();
    ASSERT_TRUE(g_sprites.isLoaded()) << "an unload keeps the loaded flag";
    const auto sprite = make<UISprite>();
    sprite->setSpriteId(1);
    EXPECT_EQ(sprite->getSpriteId(), 1);
    EXPECT_FALSE(sprite->hasSprite());
    sprite->clearSprite();
    EXPECT_EQ(sprite->getSpriteId(), 0);
}

// ---- The creature widget -----------------------------------------------------------------------

TEST_F(ThingWidgetTest, SetOutfitWithoutACreatureMakesOneFacingSouth)
{
    const auto widget = make<UICreature>();
    EXPECT_FALSE(widget->getCreature());
    {
        // Without a creature the draw must still paint the background. The block ends the painter
        // before the creature part begins.
        RecordingPainter painter;
        widget->setBackgroundColor(Color(std::string("#FF0000")));
        place(widget, Rect(0, 0, 32, 32));
        widget->drawSelf(Fw::ForegroundPane);
        ASSERT_EQ(painter.draws().size(), 1u) << "only the widget's parts";
        EXPECT_EQ(painter.draws()[0].kind, Kind::FilledRect);
    }
    Outfit outfit;
    outfit.setId(ThingWidgetTypes::kOutfit);
    // A value that setOutfitId has to leave alone, checked further down.
    outfit.setBody(5);
    widget->setOutfit(outfit);
    const CreaturePtr creature = widget->getCreature();
    ASSERT_TRUE(creature);
    EXPECT_EQ(creature->getDirection(), Kzn::South);
    EXPECT_EQ(creature->getOutfit(), outfit);
    EXPECT_TRUE(creature->hasOutfitAnimationRestart());

    // Turned away from south, so a later outfit change that made a new creature or reset the
    // direction would be noticed.
    creature->setDirection(Kzn::West);
    widget->setOutfitId(7);
    EXPECT_EQ(widget->getCreature(), creature) << "a creature is made once";
    EXPECT_EQ(creature->getOutfit().getId(), 7);
    EXPECT_EQ(creature->getOutfit().getBody(), 5) << "the rest of the outfit stays";
    EXPECT_EQ(creature->getDirection(), Kzn::West);

    // Giving just the id also makes the creature, and the rest of its outfit then has the values
    // of a default Outfit.
    const auto other = make<UICreature>();
    other->setOutfitId(12);
    ASSERT_TRUE(other->getCreature());
    EXPECT_EQ(other->getCreature()->getOutfit().getId(), 12);
    EXPECT_EQ(other->getCreature()->getOutfit().getHead(), Outfit().getHead());
}

TEST_F(ThingWidgetTest, TheCreatureRectangleAndTheForcedDirection)
{
    const auto widget = make<UICreature>();
    place(widget, Rect(10, 10, 70, 50));
    widget->setPadding(5);
    EXPECT_EQ(widget->getCreatureRect(), Rect(15, 15, 60, 40));
    // Here the offset moves the rectangle without shrinking it, unlike the item's: 60 by 40 is
    // simply halved, and the corner goes from (15, 15) to (18, 13).
    widget->setCreatureOffset(Point(3, -2));
    widget->setCreatureScale(0.5f);
    EXPECT_EQ(widget->getCreatureRect(), Rect(18, 13, 30, 20));
    EXPECT_EQ(widget->getForcedDirection(), Kzn::InvalidDirection);
    widget->setForcedDirection(Kzn::East);
    EXPECT_EQ(widget->getForcedDirection(), Kzn::East);
}

// ---- The effect widget -------------------------------------------------------------------------

TEST_F(ThingWidgetTest, SetEffectIdMakesTheEffectAndClearsTheEndAndTheStart)
{
    const auto widget = make<UIEffect>();
    EXPECT_FALSE(widget->getEffect());
    // The end is fixed as soon as the duration is set, counted from the present time. setEffectId
    // below clears it, so a duration meant to take effect has to be set after the id.
    widget->setDuration(500);
    EXPECT_EQ(widget->getDuration(), 500);
    EXPECT_EQ(widget->getEndTime(), g_clock.timeSinceEpochMs() + 500);
    widget->setEffectId(ThingWidgetTypes::kEffect);
    ASSERT_TRUE(widget->getEffect());
    EXPECT_EQ(widget->getEffect()->getId(), ThingWidgetTypes::kEffect);
    EXPECT_EQ(widget->getEffectId(), ThingWidgetTypes::kEffect);
    EXPECT_EQ(widget->getEndTime(), 0);
    EXPECT_EQ(widget->getDuration(), 500) << "the duration itself stays";
    const EffectPtr effect = widget->getEffect();
    // The same id with a bit above the 16 kept. The effect object is the one made before, so a
    // pointer taken earlier stays the widget's effect.
    widget->setEffectId(0x10000 + ThingWidgetTypes::kEffect);
    EXPECT_EQ(widget->getEffect(), effect);
    EXPECT_EQ(widget->getEffectId(), ThingWidgetTypes::kEffect) << "ids are 16 bits";
}

// ---- All five ---------------------------------------------------------------------------------

TEST_F(ThingWidgetTest, TheBackgroundPaneDrawsNothingOfAnyOfTheFive)
{
    ThingType* type = ThingWidgetTypes::itemType(ThingWidgetTypes::Plain);
    type->setDrawCooldownBg(true);
    type->setCooldownDuration(5000);
    type->setCooldownEndTime(g_clock.timeSinceEpochMs() + 5000);
    const auto item = make<UIItem>();
    item->setItemVisible(false);
    item->setItemId(ThingWidgetTypes::Plain);
    const auto creature = make<UICreature>();
    const auto effect = make<UIEffect>();
    const auto sprite = make<UISprite>();
    const auto progress = make<UIProgressRect>();
    // At 0 percent the wipe is at its fullest, so the progress widget surely has something to draw
    // in the foreground.
    progress->setDrawPercent(0.0f);
    const std::vector<UIWidgetPtr> widgets = { item, creature, effect, sprite, progress };
    for (const UIWidgetPtr& w : widgets) {
        place(w, Rect(0, 0, 32, 32));
        // The creature, the effect and the sprite were given nothing to show, so the background is
        // what makes their foreground draw visible to the painter.
        w->setBackgroundColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
        RecordingPainter painter;
        w->drawSelf(Fw::BackgroundPane);
        EXPECT_TRUE(painter.draws().empty()) << w->getClassName();
        w->drawSelf(Fw::ForegroundPane);
        EXPECT_FALSE(painter.draws().empty()) << w->getClassName();
    }
    EXPECT_EQ(item->getText(), "5.00") << "the cooldown runs in the foreground pane only";
}

TEST_F(ThingWidgetTest, AnAlmostClearBackgroundIsNotFilled)
{
    // The limit itself still counts as clear: 0.003 draws no rectangle and 0.0031 draws one.
    for (float alpha : { 0.003f, 0.0031f }) {
        const auto item = make<UIItem>();
        const auto sprite = make<UISprite>();
        for (const UIWidgetPtr& w : std::vector<UIWidgetPtr> { item, sprite }) {
            place(w, Rect(0, 0, 32, 32));
            w->setBackgroundColor(Color(1.0f, 0.0f, 0.0f, alpha));
            RecordingPainter painter;
            w->drawSelf(Fw::ForegroundPane);
            EXPECT_EQ(drawsOf(painter, Kind::FilledRect).size(), alpha > 0.003f ? 1u : 0u) << alpha;
        }
    }
}

// ---- Markup ------------------------------------------------------------------------------------

TEST_F(ThingWidgetTest, AMarkupFileMakesTheFiveWidgetsWithTheirKeys)
{
    // The item's id stands before its count, because a count given while there is no item is
    // dropped. Some values are chosen to be out of range: sprite 900 has no image, the feet colour
    // 200 lies outside the table, and 130 percent has to be limited.
    write("/ui/things.eux",
        "UIWidget\n"
        "  id: things\n"
        "  UIItem\n"
        "    id: item\n"
        "    item-id: 101\n"
        "    item-count: 12\n"
        "    item-visible: false\n"
        "    virtual: true\n"
        "    show-id: true\n"
        "    show-count: true\n"
        "  UICreature\n"
        "    id: creature\n"
        "    outfit-id: 1\n"
        "    outfit-head: 3\n"
        "    outfit-feet: 200\n"
        "    fixed-creature-size: true\n"
        "    creature-scale: 0.5\n"
        "    center-creature: true\n"
        "    creature-margin-top: 4\n"
        "    show-square: true\n"
        "  UIEffect\n"
        "    id: effect\n"
        "    effect-id: 1\n"
        "    effect-offset: 3 -4\n"
        "    effect-loop: false\n"
        "  UISprite\n"
        "    id: sprite\n"
        "    sprite-id: 900\n"
        "    sprite-visible: false\n"
        "    sprite-color: #00FF0080\n"
        "  UIProgressRect\n"
        "    id: progress\n"
        "    percent: 130\n");
    // Catches the log while the file is read, so that a failed load can print the reason with the
    // assertion.
    LogCapture log;
    const UIWidgetPtr things = g_ui.loadUI("/ui/things", g_ui.getRootWidget());
    ASSERT_TRUE(things) << log.text();
    // The top widget is enough for TearDown, as the five are its children.
    m_made.push_back(things);

    // getChildById answers with the base class. The cast gives null when the element was made as
    // another class, and the ASSERT after it stops the test before the pointer is used.
    const auto item = UIItemPtr(dynamic_cast<UIItem*>(things->getChildById("item").get()));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->getItemId(), 101);
    EXPECT_EQ(item->getItemCount(), 12);
    EXPECT_FALSE(item->isItemVisible());
    EXPECT_TRUE(item->isVirtual());
    EXPECT_TRUE(item->isShowingId());
    EXPECT_TRUE(item->isItemCountForceVisible());

    const auto creature = UICreaturePtr(dynamic_cast<UICreature*>(things->getChildById("creature").get()));
    ASSERT_TRUE(creature);
    ASSERT_TRUE(creature->getCreature());
    const Outfit& outfit = creature->getCreature()->getOutfit();
    EXPECT_EQ(outfit.getId(), 1);
    EXPECT_EQ(outfit.getHead(), 3);
    EXPECT_EQ(outfit.getHeadColor(), Outfit::getColor(3));
    EXPECT_EQ(outfit.getFeetColor(), Outfit::getColor(200)) << "an index outside the table reads as its colour does";
    EXPECT_TRUE(creature->isFixedCreatureSize());
    EXPECT_FLOAT_EQ(creature->getCreatureScale(), 0.5f);
    EXPECT_TRUE(creature->isCenterCreature());
    EXPECT_EQ(creature->getCreatureTopMargin(), 4);
    EXPECT_TRUE(creature->isShowingSquare());

    const auto effect = UIEffectPtr(dynamic_cast<UIEffect*>(things->getChildById("effect").get()));
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->getEffectId(), 1);
    EXPECT_EQ(effect->getEffectOffset(), Point(3, -4));
    EXPECT_FALSE(effect->isLoop());

    const auto sprite = UISpritePtr(dynamic_cast<UISprite*>(things->getChildById("sprite").get()));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->getSpriteId(), 900);
    // The id came through from the markup and was kept, even though there is no image behind it.
    EXPECT_FALSE(sprite->hasSprite());
    EXPECT_FALSE(sprite->isSpriteVisible());
    EXPECT_EQ(sprite->getSpriteColor(), Color(std::string("#00FF0080")));

    const auto progress = UIProgressRectPtr(dynamic_cast<UIProgressRect*>(things->getChildById("progress").get()));
    ASSERT_TRUE(progress);
    // The percent key goes the way of setPercent, so it is limited to 100 and read with
    // getPercentLeft, not getPercent.
    EXPECT_FLOAT_EQ(progress->getPercentLeft(), 100.0f);
}

} // namespace

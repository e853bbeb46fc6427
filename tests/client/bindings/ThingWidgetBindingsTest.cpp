// The item, sprite, effect and creature widgets through the script API, on the real registrars and
// session: a table of snippets per class with their values and errors, receivers of derived and
// unrelated classes and receivers that are no object, the create functions' defaults, the widget
// state the snippets leave behind read natively, and a markup file making the four by class name.
#include "framework/core/Clock.h"
#include "framework/ui/UIManager.h"

#include "client/objects/Creature.h"
#include "client/objects/Outfit.h"
#include "client/widgets/UICreature.h"
#include "client/widgets/UIEffect.h"
#include "client/widgets/UIItem.h"
#include "client/widgets/UISprite.h"

#include "WidgetBindingsFixture.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <string>

using namespace embr::test;

namespace {

// Natively built widgets and script snippets meet here: expectCases joins a setup chunk to each
// snippet and compares the returned values, written out with spaces between them, with the
// expected text, where a leading "!" marks an error message instead. The setup makes a new widget
// for every case, so no case sees what an earlier one set. Where a test has to look at the same
// widget from both sides, it stores the widget as a script global with run and fetches it with
// global<T>. Wall time comes from a manual clock, which makes the end of an effect an exact
// number.
const char* const kNilObject = "!failed to call a member function because the passed object is nil";

// An item widget of a class the scripts know only as derived from UIItem.
class TestSlot : public UIItem { };

// Ties g_clock's wall time to a clock the test moves by hand, for the length of one test.
class ThingWidgetBindingsTest : public WidgetBindingsFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns here, before the time source is replaced.
        ASSERT_NO_FATAL_FAILURE(WidgetBindingsFixture::SetUp());
        // The source reads m_clock at every call, so a later advance shows in the wall time
        // without setting the source again. Microseconds are divided by 1000 because the wall time
        // is in milliseconds.
        g_clock.setWallTimeSource([this] { return kEpochMs + m_clock.micros() / 1000; });
    }
    void TearDown() override
    {
        // The source captures this fixture, and g_clock outlives it. Left in place, the next
        // reading of the wall time would go through a dangling pointer.
        g_clock.setWallTimeSource(nullptr);
        WidgetBindingsFixture::TearDown();
    }

    // A start far from 0 keeps "no end", which is an end time of 0, apart from any real end. The
    // value also needs more than 32 bits, so an end time cut to an int would fail the comparison.
    static constexpr int64_t kEpochMs = 1'800'000'000'000;
    ManualClock m_clock;
};

// ---- UIItem --------------------------------------------------------------------------------

TEST_F(ThingWidgetBindingsTest, ItemWidgetMembers)
{
    // Count and subtype share one field, and the item's type decides which getter shows it: 102
    // given count 5 answers subtype 5 and count 1, while 101 given subtype 3 answers count 3 and
    // subtype 1. In 16 bits 65537 becomes 65537 - 65536 = 1, and -1 becomes 65535. The flags
    // follow Lua's truth, where 0 is true and nil is false. A call with a dot passes no receiver,
    // which reads as nil.
    expectCases("local w = keep(UIItem.create())",
        {
            { "return w:getClassName(), w:getParent(), w:getItem()", "UIItem nil nil" },
            { "return w:getItemId(), w:getItemCount(), w:getItemSubType()", "0 0 0" },
            { "return w:isItemVisible(), w:isVirtual(), w:getItemScale(), w:getItemOffset()", "true false 1 {x=0,y=0}" },
            // The create of a class table called with a colon drops the table with the rest.
            { "local a = keep(UIItem:create(1, 2)) return a:getClassName(), a:getItemId()", "UIItem 0" },
            { "w:setItemId(101) return w:getItemId(), w:getItem()", "101 Item" },
            { "w:setItemId(101) w:setItemId(104) return w:getItemId()", "104" },
            { "w:setItemId(101) w:setItemId(0) return w:getItem(), w:getItemId()", "nil 0" },
            { "w:setItemId(101) w:setItemId() return w:getItem()", "nil" },
            { "w:setItemId(101, 'more', {}) return w:getItemId()", "101" },
            // Without an item the count and subtype setters do nothing.
            { "w:setItemCount(5) w:setItemSubType(6) return w:getItemCount(), w:getItemSubType(), w:getItem()", "0 0 nil" },
            { "w:setItemId(102) w:setItemCount(5) return w:getItemSubType(), w:getItemCount()", "5 1" },
            { "w:setItemId(101) w:setItemSubType(3) return w:getItemCount(), w:getItemSubType()", "3 1" },
            { "w:setItemId(103) w:setItemSubType(7) return w:getItemSubType()", "7" },
            // One 16-bit field: what scripts give is cut to it.
            { "w:setItemId(101) w:setItemCount(65537) return w:getItemCount()", "1" },
            { "w:setItemId(101) w:setItemCount(-1) return w:getItemCount()", "65535" },
            { "w:setItemId(101) w:setItemCount('12') return w:getItemCount()", "12" },
            { "w:setItemVisible(false) w:setVirtual(true) return w:isItemVisible(), w:isVirtual()", "false true" },
            { "w:setItemVisible(0) w:setVirtual(nil) return w:isItemVisible(), w:isVirtual()", "true false" },
            { "w:setItemOffset({x = 3, y = -2}) w:setItemScale(1.5) return w:getItemOffset(), w:getItemScale()", "{x=3,y=-2} 1.5" },
            { "w:setItemOffset() return w:getItemOffset()", "{x=0,y=0}" },
            { "local other = keep(UIItem.create()) other:setItemId(102) w:setItem(other:getItem()) return w:getItemId()", "102" },
            { "w:setItemId(101) w:setItem(nil) return w:getItem()", "nil" },
            // An object of another class is no item: the widget holds none.
            { "w:setItemId(101) w:setItem(keep(UISprite.create())) return w:getItem()", "nil" },
            { "w:setItemId(101) w:clearItem() return w:getItem(), w:getItemId()", "nil 0" },
            // The framework's widget members serve the game widget.
            { "w:setId('slot') return w:getId()", "slot" },
            { "return UIItem.getItemId(nil)", kNilObject },
            { "return w.getItemId()", kNilObject },
            { "return UIItem.getItemId(keep(UISprite.create()))", kNilObject },
            { "return UIItem.setItemCount(keep(UIEffect.create()), 3)", kNilObject },
            { "return UIItem.getItemId(5)", "!attempt to cast a 'number' lua value to" },
            { "return UIItem.getItemId({})", "!attempt to cast a 'table' lua value to" },
            { "w:setItemId({})", "!attempt to cast a 'table' lua value to 'int'" },
            { "w:setItemCount({})", "!attempt to cast a 'table' lua value to 'unsigned short'" },
            { "w:setItemOffset(true)", "!attempt to cast a 'boolean' lua value to" },
            { "w:setItemScale({})", "!attempt to cast a 'table' lua value to 'float'" },
        });
}

// The handler notes the id it finds at the moment of the call, so the notes show both how often it
// ran and that the new item was already in place. Nothing is compared with the old item: the last
// two calls find the widget empty, leave it empty and still add a 0 each.
TEST_F(ThingWidgetBindingsTest, EveryItemChangeTellsTheWidgetsScript)
{
    // The widget is a global because the later chunks need the same one, and a local would end
    // with its chunk.
    run("w = keep(UIItem.create()) w.onChangeItem = function(self) note(self:getItemId()) end");
    run("w:setItemId(101) w:setItemId(104) w:setItemId(0) w:clearItem() w:setItem(nil)");
    EXPECT_EQ(notes(), "101;104;0;0;0");
    // The setters need an item to work on, and giving one raises a note of its own. The second
    // emptying of events drops that note, so whatever is left would come from the four setters.
    run("events = {} w:setItemId(101) events = {} w:setItemCount(4) w:setItemSubType(2) w:setVirtual(true) w:setItemVisible(false)");
    EXPECT_EQ(notes(), "") << "the plain stores raise nothing";
}

// Item 104 has neither a count nor a subtype of its own, so the 9 it is given never comes back.
// What it answers instead is 1 up to version 862 and 0 from 863 on.
TEST_F(ThingWidgetBindingsTest, TheItemSubTypeOfAPlainItemFollowsTheClientVersion)
{
    run("w = keep(UIItem.create()) w:setItemId(104) w:setItemSubType(9)");
    // 862 and 863 sit on either side of the change. Going back to 740 at the end shows that the
    // answer returns to 1 as well.
    for (const auto& [version, subType] : { std::pair { 862, 1 }, std::pair { 863, 0 }, std::pair { 1090, 0 }, std::pair { 740, 1 } }) {
        SCOPED_TRACE(version);
        // The item was made before this call, so the getter has to look at the version when it is
        // asked, not when the item is set.
        g_game.setClientVersion(version);
        EXPECT_EQ(eval<int>("w:getItemSubType()"), subType);
        EXPECT_EQ(eval<int>("w:getItemCount()"), 1) << "not stackable";
    }
}

// Reads through the native getters what the script calls stored. The forced count is switched on
// before there is an item, so it also has to survive setItemId.
TEST_F(ThingWidgetBindingsTest, TheItemWidgetKeepsWhatScriptsSet)
{
    run("w = keep(UIItem.create()) w:setItemCountForceVisible(true) w:setItemId(101) w:setItemCount(7)");
    const UIItemPtr w = global<UIItem>("w");
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isItemCountForceVisible());
    // Checked fatally, since the next lines go through the pointer.
    ASSERT_TRUE(w->getItem());
    EXPECT_EQ(w->getItem()->getId(), 101u);
    EXPECT_EQ(w->getItem()->getCount(), 7);
    run("w:setItemCountForceVisible(false)");
    EXPECT_FALSE(w->isItemCountForceVisible());
}

TEST_F(ThingWidgetBindingsTest, AnItemWidgetOfADerivedClassTakesTheItemMembers)
{
    // Names UIItem as the base, which gives the scripts the item members on a TestSlot and lets a
    // TestSlot pass as the receiver of UIItem.getItem.
    g_lua.exposeClass<TestSlot, UIItem>();
    // This pointer keeps the widget alive on the native side after the script global is gone.
    const stdext::shared_object_ptr<TestSlot> slot(new TestSlot);
    g_lua.pushLuaObject(slot);
    g_lua.setGlobal("slot");
    EXPECT_EQ(result("slot:setItemId(101) return slot:getClassName(), slot:getItemId(), UIItem.getItem(slot)"), "TestSlot 101 Item");
    // The id set by the script is on this very object, not on a copy made for the script state.
    EXPECT_EQ(slot->getItemId(), 101);
    // The widget never went through keep, so the test ends it itself: first the script's reference
    // goes, then the widget is destroyed through the pointer still held here.
    run("slot = nil");
    slot->destroy();
}

// ---- UISprite ------------------------------------------------------------------------------

TEST_F(ThingWidgetBindingsTest, SpriteWidgetMembers)
{
    // The id is stored in 16 bits, so 65536 + 5000 = 70536 comes back as 5000. Id and picture are
    // separate answers: 5000 stays as the id while hasSprite is false, and only 0 or clearSprite
    // resets the id. Setting a colour does not touch the id.
    expectCases("local w = keep(UISprite.create())",
        {
            { "return w:getClassName(), w:getParent(), w:getSpriteId(), w:hasSprite()", "UISprite nil 0 false" },
            // An id the file does not hold is kept without a picture (the ids the file holds make
            // textures: the GL tests take them).
            { "w:setSpriteId(5000) return w:getSpriteId(), w:hasSprite()", "5000 false" },
            { "w:setSpriteId(65536 + 5000) return w:getSpriteId()", "5000" },
            { "w:setSpriteId(5000) w:setSpriteId(0) return w:getSpriteId(), w:hasSprite()", "0 false" },
            { "w:setSpriteId(5000) w:clearSprite() return w:getSpriteId(), w:hasSprite()", "0 false" },
            { "w:setSpriteColor({r = 255, g = 0, b = 0, a = 128}) return w:getSpriteId()", "0" },
            { "return UISprite.getSpriteId(keep(UIItem.create()))", kNilObject },
            { "return UISprite.hasSprite(nil)", kNilObject },
            { "return UISprite.hasSprite('sprite')", "!attempt to cast a 'string' lua value to" },
            { "w:setSpriteColor(true)", "!attempt to cast a 'boolean' lua value to" },
        });
}

// Script colours run from 0 to 255 and the native ones from 0 to 1.
TEST_F(ThingWidgetBindingsTest, TheSpriteColourIsTheOneScriptsGave)
{
    run("w = keep(UISprite.create())");
    const UISpritePtr w = global<UISprite>("w");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->getSpriteColor(), Color(1.0f, 1.0f, 1.0f, 1.0f)) << "white from the start";
    // Each component is divided by 255: 51 / 255 = 0.2 and 102 / 255 = 0.4.
    run("w:setSpriteColor({r = 255, g = 0, b = 51, a = 102})");
    EXPECT_EQ(w->getSpriteColor(), Color(1.0f, 0.0f, 0.2f, 0.4f));
    // The table replaces the whole colour. The 0.2 of blue and 0.4 of alpha from the call before
    // are not kept, so a script that leaves out alpha gets a fully transparent tint.
    run("w:setSpriteColor({r = 255})");
    EXPECT_EQ(w->getSpriteColor(), Color(1.0f, 0.0f, 0.0f, 0.0f)) << "missing components are 0, alpha too";
    // A missing argument is not the same as an empty colour: it brings back the white of a new
    // widget, alpha included.
    run("w:setSpriteColor()");
    EXPECT_EQ(w->getSpriteColor(), Color(1.0f, 1.0f, 1.0f, 1.0f)) << "nil is white";
}

// The same fixture with no sprite file loaded.
class SpriteWidgetWithoutFileBindingsTest : public WidgetBindingsFixture {
protected:
    // GoogleTest runs the constructor before SetUp, so the flag is already down when the set-up
    // starts.
    SpriteWidgetWithoutFileBindingsTest() { m_loadSprites = false; }
};

// With a file loaded, an id without a picture is still remembered. Without a file the id is not
// stored at all: after setSpriteId(1) the getter still answers 0, so a script has to set it again
// once the file is there.
TEST_F(SpriteWidgetWithoutFileBindingsTest, TheSpriteIdWaitsForTheFileAndTheColourDoesNot)
{
    expectCases("local w = keep(UISprite.create())",
        {
            { "w:setSpriteId(1) return w:getSpriteId(), w:hasSprite()", "0 false" },
            { "w:clearSprite() return w:getSpriteId(), w:hasSprite()", "0 false" },
        });
    // The colour needs nothing from the file and is stored at once.
    run("w = keep(UISprite.create()) w:setSpriteColor({r = 0, g = 255, b = 0, a = 255})");
    EXPECT_EQ(global<UISprite>("w")->getSpriteColor(), Color(0.0f, 1.0f, 0.0f, 1.0f));
}

// ---- UIEffect ------------------------------------------------------------------------------

TEST_F(ThingWidgetBindingsTest, EffectWidgetMembers)
{
    // Id and duration are both cut to 16 bits: 65536 + 1 gives 1, and 70000 - 65536 = 4464, so a
    // script cannot ask for more than 65535. UIWidget.isActive is only compared with nil, since
    // the point is that the base member can still be reached by its table, whatever it answers.
    expectCases("local w = keep(UIEffect.create())",
        {
            { "return w:getClassName(), w:getParent(), w:getEffectId(), w:getDuration(), w:isActive()", "UIEffect nil 0 0 false" },
            { "w:setEffectId(1) return w:getEffectId(), w:isActive()", "1 false" },
            { "w:setEffectId(65536 + 1) return w:getEffectId()", "1" },
            { "w:setDuration(1000) return w:getDuration()", "1000" },
            { "w:setDuration(70000) return w:getDuration()", "4464" },
            { "w:setEffectOffset({x = 4, y = 5}) w:setEffectScale(2) return w:getEffectId()", "0" },
            // isActive is the effect's animation, not the widget state of the name.
            { "w:setEffectId(1) return w:isActive(), UIWidget.isActive(w) ~= nil", "false true" },
            { "return UIEffect.isActive(keep(UIItem.create()))", kNilObject },
            { "return UIEffect.getDuration(nil)", kNilObject },
            { "return UIEffect.getDuration(1)", "!attempt to cast a 'number' lua value to" },
            { "w:setDuration({})", "!attempt to cast a 'table' lua value to 'unsigned short'" },
        });
}

// getDuration returns what was stored, while the end time is a separate value worked out when the
// duration is set. That is why the order of setDuration and setEffectId matters.
TEST_F(ThingWidgetBindingsTest, TheEffectsEndIsSetOnlyByADurationAfterItsId)
{
    run("w = keep(UIEffect.create())");
    const UIEffectPtr w = global<UIEffect>("w");
    ASSERT_TRUE(w);
    // The state of a new widget: looping, at scale 1 and with no end.
    EXPECT_TRUE(w->isLoop());
    EXPECT_FLOAT_EQ(w->getEffectScale(), 1.0f);
    EXPECT_EQ(w->getEndTime(), 0);

    run("w:setEffectOffset({x = 4, y = -5}) w:setEffectScale(2.5)");
    EXPECT_EQ(w->getEffectOffset(), Point(4, -5));
    EXPECT_FLOAT_EQ(w->getEffectScale(), 2.5f);

    // Moves the time off its start, so an end counted from the start of the test instead of from
    // the call would not match.
    m_clock.advance(250);
    const int64_t now = kEpochMs + m_clock.micros() / 1000;
    // The duration comes first here, and the end it set is cleared again by the new effect.
    run("w:setDuration(1000) w:setEffectId(1)");
    EXPECT_EQ(w->getEndTime(), 0) << "a new effect has no end";
    ASSERT_TRUE(w->getEffect());
    EXPECT_EQ(w->getEffect()->getId(), 1u);
    // The same call once the effect is in place: the end is the wall time of the call plus 1000.
    run("w:setDuration(1000)");
    EXPECT_EQ(w->getEndTime(), now + 1000);
}

// ---- UICreature ----------------------------------------------------------------------------

TEST_F(ThingWidgetBindingsTest, CreatureWidgetMembers)
{
    // 8 stands for no forced direction, both on a new widget and when a script sets it again. An
    // object that is no creature empties the widget just as nil does. setOutfit has no default for
    // a missing argument and raises an error, unlike setItemOffset or setSpriteColor. In
    // isFixedCreatureSize(true) the value lands in the receiver's place, hence the cast error.
    expectCases("local w = keep(UICreature.create())",
        {
            { "return w:getClassName(), w:getParent(), w:getCreature(), w:isFixedCreatureSize(), w:getForcedDirection()",
                "UICreature nil nil false 8" },
            { "w:setOutfitId(1) return w:getCreature()", "Creature" },
            { "w:setOutfit({type = 1, head = 2}) return w:getCreature()", "Creature" },
            { "w:setOutfitId(1) w:setCreature(nil) return w:getCreature()", "nil" },
            { "w:setOutfitId(1) w:setCreature(keep(UIItem.create())) return w:getCreature()", "nil" },
            { "local other = keep(UICreature.create()) other:setOutfitId(1) w:setCreature(other:getCreature()) return w:getCreature()",
                "Creature" },
            { "w:setFixedCreatureSize(true) return w:isFixedCreatureSize()", "true" },
            { "w:setForcedDirection(2) return w:getForcedDirection()", "2" },
            { "w:setForcedDirection(2) w:setForcedDirection(8) return w:getForcedDirection()", "8" },
            { "w:setCreatureOffset({x = 1, y = 2}) w:setCreatureScale(0.5) return w:getForcedDirection()", "8" },
            { "return UICreature.getCreature(keep(UIItem.create()))", kNilObject },
            { "return UICreature.isFixedCreatureSize()", kNilObject },
            { "return UICreature.isFixedCreatureSize(true)", "!attempt to cast a 'boolean' lua value to" },
            { "w:setOutfit(5)", "!attempt to cast a 'number' lua value to 'Outfit'" },
            { "w:setOutfit()", "!attempt to cast a 'nil' lua value to 'Outfit'" },
            { "w:setForcedDirection({})", "!attempt to cast a 'table' lua value to 'Kzn::Direction'" },
        });
}

// The outfit setters work on the creature the widget holds and make one when there is none, so a
// script can show an outfit without having a creature.
TEST_F(ThingWidgetBindingsTest, AnOutfitWithoutACreatureMakesOneFacingSouth)
{
    run("w = keep(UICreature.create()) w:setOutfitId(1)");
    const UICreaturePtr w = global<UICreature>("w");
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->getCreature());
    EXPECT_EQ(w->getCreature()->getDirection(), Kzn::South);
    EXPECT_EQ(w->getCreature()->getOutfit().getId(), 1);
    EXPECT_EQ(w->getCreature()->getOutfit().getHead(), Outfit().getHead()) << "the rest of a default outfit";

    // The id alone changes; the colours the widget's creature wears stay.
    run("w:setOutfit({type = 1, head = 7, body = 8, legs = 9, feet = 10}) w:setOutfitId(1)");
    // A reference into the creature's own outfit, taken after the script has run, so it shows the
    // result of both calls.
    const Outfit& outfit = w->getCreature()->getOutfit();
    EXPECT_EQ(outfit.getId(), 1);
    // 7 and 10 come from setOutfit and are still there after setOutfitId(1).
    EXPECT_EQ(outfit.getHead(), 7);
    EXPECT_EQ(outfit.getFeet(), 10);

    // Direction 1 arrives as East in the native enum.
    run("w:setCreatureOffset({x = 3, y = -1}) w:setFixedCreatureSize(true) w:setForcedDirection(1)");
    EXPECT_EQ(w->getCreatureOffset(), Point(3, -1));
    EXPECT_TRUE(w->isFixedCreatureSize());
    EXPECT_EQ(w->getForcedDirection(), Kzn::East);
}

// Two widgets share one creature, so a change made through either is seen in both.
TEST_F(ThingWidgetBindingsTest, AGivenCreatureIsHeldNotCopied)
{
    run("a = keep(UICreature.create()) a:setOutfitId(1) b = keep(UICreature.create()) b:setCreature(a:getCreature())");
    const UICreaturePtr a = global<UICreature>("a");
    const UICreaturePtr b = global<UICreature>("b");
    ASSERT_TRUE(a->getCreature());
    // Compares pointers, which a copy with the same outfit would fail.
    EXPECT_EQ(a->getCreature(), b->getCreature());
    // b already holds a creature, so the outfit is put on that one. Making a new one here would
    // part the two widgets.
    run("b:setOutfitId(1)");
    EXPECT_EQ(b->getCreature(), a->getCreature()) << "an outfit goes onto the creature held";
}

// ---- Markup --------------------------------------------------------------------------------

TEST_F(ThingWidgetBindingsTest, MarkupMakesTheFourWidgetsThroughTheirCreate)
{
    // Each child carries a property that only its own class understands, so a child made as a
    // plain widget would lose its id. The sprite takes 5000, an id without a picture, because this
    // fixture has no GL context to make a texture in.
    ASSERT_TRUE(loadMarkup("things",
        "UIWidget\n"
        "  id: things\n"
        "  UIItem\n"
        "    id: item\n"
        "    item-id: 101\n"
        "  UISprite\n"
        "    id: sprite\n"
        "    sprite-id: 5000\n"
        "  UIEffect\n"
        "    id: effect\n"
        "    effect-id: 1\n"
        "  UICreature\n"
        "    id: creature\n"
        "    outfit-id: 1\n"));
    EXPECT_EQ(result("local i = things:getChildById('item') return i:getClassName(), i:getItemId()"), "UIItem 101");
    EXPECT_EQ(result("local s = things:getChildById('sprite') return s:getClassName(), s:getSpriteId()"), "UISprite 5000");
    EXPECT_EQ(result("local e = things:getChildById('effect') return e:getClassName(), e:getEffectId()"), "UIEffect 1");
    // The markup names only an outfit; the creature is made by the same path as a script's
    // setOutfitId.
    EXPECT_EQ(result("local c = things:getChildById('creature') return c:getClassName(), c:getCreature()"), "UICreature Creature");
}

} // namespace

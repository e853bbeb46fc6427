/*
 * Checks how g_things reads a thing data file: the header and tables, attribute lists, frame
 * groups and animators, and what remains after a failed load. A test describes records in memory,
 * a writer turns them into bytes, and the fixture stores them enciphered for loadDat to read back;
 * the getters are then compared with what was written. The client version and features of the
 * FakeSession steer the reader, so the session has to exist before the load. The writer knows
 * nothing of the session: its format must be set to match by hand. Successful loads reach a Lua
 * callback that gathers names in the loads table, and failures are looked for in the captured log.
 */
#include "client/things/ThingType.h"
#include "client/things/ThingTypeManager.h"

#include "support/FakeSession.h"
#include "support/LogCapture.h"
#include "support/LuaVfsFixture.h"
#include "support/ThingDataWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

using Writer = ThingDataWriter;
using Record = ThingDataWriter::Record;
using Group = ThingDataWriter::Group;

// The attribute ids present on a thing type, in ascending order.
std::vector<int> attributesOf(const ThingTypePtr& type)
{
    // Probes the whole byte range instead of asking for expected ids, so an entry stored under a
    // wrong or extra id shows up in the comparison.
    std::vector<int> present;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int attr = 0; attr < 256; ++attr) {
        if (type->hasAttribute(static_cast<Kzn::ThingAttr>(attr)))
            present.push_back(attr);
    }
    return present;
}

// Gives each test a newly initialised g_things and an empty callback record, since g_things is a
// global that would otherwise carry tables from one test into the next.
class ThingDataTest : public LuaVfsFixture {
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp only returns from that function; the wrapper makes
        // this one stop too, before g_things is used without a working fixture.
        ASSERT_NO_FATAL_FAILURE(LuaVfsFixture::SetUp());
        g_things.init();
        // The Lua global g_things is replaced by a table with just the callback, so a load that
        // announces itself leaves its resolved file name in loads and a failed one can be shown to
        // leave nothing.
        run("loads = {} g_things = { onLoadDat = function(file) table.insert(loads, file) end }");
    }

    void TearDown() override
    {
        // Torn down in the reverse order of SetUp, while the base fixture is still up.
        g_things.terminate();
        LuaVfsFixture::TearDown();
    }

    // Writes the file enciphered, as the data directory holds it, and loads it by its bare name.
    bool load(const Writer& writer)
    {
        // The file is written with its extension and loaded without it, so tests using this helper
        // also depend on loadDat adding .edpx. A second call in the same test overwrites the file.
        write("/things.edpx", writer.bytes());
        return g_things.loadDat("/things");
    }

    // One item (id 100) of the given record.
    bool loadItem(const Record& record, Writer::Format format = {})
    {
        // The format says which optional parts the writer emits: first the z pattern byte, then
        // wide sprite ids. The default has the z byte, so tests below version 755 must pass their
        // own.
        Writer writer(0x1234, format);
        // A count is the highest id of its category, not a number of records. Item ids begin at
        // 100, so 100 means exactly one item and the zeros mean no records in the other three
        // categories.
        writer.setCounts(100, 0, 0, 0);
        writer.addRecord(record);
        return load(writer);
    }

    // Looks the type up on each call, so after another load it answers from the current table.
    const ThingTypePtr& item() { return g_things.getThingType(100, Kzn::ThingCategoryItem); }

    int loadCount() { return eval<int>("#loads"); }
};

// The baseline for the other tests: version 860 stores raw attribute ids as written, and a default
// group has one tile, one layer, one pattern and one phase, hence a single sprite.
TEST_F(ThingDataTest, TheSimplestItemHasNoAttributesAndOneSprite)
{
    FakeSession game(860);
    Record record;
    record.groups[0].sprites = { 77 };
    ASSERT_TRUE(loadItem(record));

    const ThingTypePtr& type = item();
    EXPECT_FALSE(type->isNull());
    EXPECT_EQ(type->getId(), 100);
    EXPECT_EQ(type->getCategory(), Kzn::ThingCategoryItem);
    EXPECT_TRUE(attributesOf(type).empty());
    FrameGroupPtr group = type->getFrameGroup(Kzn::FrameGroupIdle);
    ASSERT_TRUE(group);
    // A group of one tile answers 32, the edge of a tile, as its exact size although its real size
    // is 0.
    EXPECT_EQ(group->getExactSize(), 32);
    EXPECT_EQ(group->getRealSize(), 0);
    EXPECT_EQ(type->getSprites(), std::vector<int>({ 77 }));
    // The texture and the three rectangle and offset lists are sized by the number of phases, here
    // one.
    EXPECT_EQ(group->textures().size(), 1u);
    EXPECT_EQ(group->framesRects().size(), 1u);
    EXPECT_EQ(group->framesOriginRects().size(), 1u);
    EXPECT_EQ(group->framesOffsets().size(), 1u);
    EXPECT_EQ(group->getThingType(), type.get());
    EXPECT_FALSE(type->getAnimator());
    // 500 is the answer for a type that has no animator to ask.
    EXPECT_EQ(type->getAnimationPhaseDuration(), 500);
}

TEST_F(ThingDataTest, HeaderTablesFirstIdsAndTheCallback)
{
    FakeSession game(860);
    Writer writer(0xABCD1234);
    writer.fillSimple(102, 2, 1, 3);
    // Capturing starts before the load, so the empty text expected at the end covers everything
    // the reader logs.
    LogCapture log;
    ASSERT_TRUE(load(writer));

    EXPECT_TRUE(g_things.isDatLoaded());
    EXPECT_EQ(g_things.getDatSignature(), 0xABCD1234u);
    // The content revision is the low 16 bits of the signature: 0xABCD1234 gives 0x1234.
    EXPECT_EQ(g_things.getContentRevision(), 0x1234);
    // Each table has one slot more than its highest id, because slot 0 exists but belongs to no
    // thing: 102 items give 103 slots, and 2, 1 and 3 give 3, 2 and 4.
    const size_t sizes[] = { 103, 3, 2, 4 };
    for (uint8_t category = 0; category < 4; ++category) {
        SCOPED_TRACE(static_cast<int>(category));
        const ThingTypeList& table = g_things.getThingTypes(category);
        ASSERT_EQ(table.size(), sizes[category]);
        EXPECT_EQ(table[0], g_things.getNullThingType());
        // Item ids 1 to 99 have slots but no records, so they must share the one null type; the
        // other categories have records from id 1.
        const size_t first = category == 0 ? 100 : 1;
        for (size_t id = 1; id < table.size(); ++id) {
            if (id < first) {
                EXPECT_EQ(table[id], g_things.getNullThingType()) << id;
            } else {
                EXPECT_FALSE(table[id]->isNull()) << id;
                EXPECT_EQ(table[id]->getId(), id);
                EXPECT_EQ(table[id]->getCategory(), category);
            }
        }
    }
    EXPECT_TRUE(g_things.getNullThingType()->isNull());
    EXPECT_EQ(g_things.getNullThingType()->getCategory(), Kzn::ThingInvalidCategory);
    EXPECT_EQ(eval<std::string>("table.concat(loads, ',')"), "/things.edpx");
    EXPECT_EQ(log.text(), "");
}

// Writes and loads directly, since the load helper would pass the bare name. The directory in the
// path must also survive into the name the callback receives.
TEST_F(ThingDataTest, ANameWithTheExtensionIsTakenAsItIs)
{
    FakeSession game(860);
    Writer writer;
    writer.fillSimple(100, 1, 0, 0);
    write("/data/things.edpx", writer.bytes());
    ASSERT_TRUE(g_things.loadDat("/data/things.edpx"));
    EXPECT_EQ(g_things.getThingTypes(Kzn::ThingCategoryCreature).size(), 2u);
    EXPECT_EQ(eval<std::string>("loads[1]"), "/data/things.edpx");
}

// One raw entry as the file holds it, the id it must be stored under for that client version, and
// an optional look at its payload.
struct TranslationCase {
    int version;
    Writer::Attribute entry;
    int attr;
    std::function<void(const ThingType&)> check;
};

// Every band of client versions at its edges, with the payload each translated id takes; the
// group after the attribute list only reads right when the payload was consumed exactly.
TEST_F(ThingDataTest, RawIdsAreTranslatedPerVersionBand)
{
    // These helpers build checks that run later in the loop, so the inner lambdas capture by
    // value; the parameters of the outer ones are gone by then.
    auto groundSpeed = [](int speed) { return [speed](const ThingType& t) { EXPECT_EQ(t.getGroundSpeed(), speed); }; };
    auto textLength = [](int length) { return [length](const ThingType& t) { EXPECT_EQ(t.getMaxTextLength(), length); }; };
    auto displacement = [](int x, int y) { return [x, y](const ThingType& t) { EXPECT_EQ(t.getDisplacement(), Point(x, y)); }; };
    auto light = [](int intensity, int color) {
        return [intensity, color](const ThingType& t) {
            EXPECT_EQ(t.getLight().intensity, intensity);
            EXPECT_EQ(t.getLight().color, color);
        };
    };
    auto cloth = [](int slot) { return [slot](const ThingType& t) { EXPECT_EQ(t.getClothSlot(), slot); }; };
    auto elevation = [](int value) { return [value](const ThingType& t) { EXPECT_EQ(t.getElevation(), value); }; };
    auto market = [](const ThingType& t) { EXPECT_EQ(t.getMarketData().name, "axe"); };
    // An empty function marks the cases where only the id and the following group are compared.
    const std::function<void(const ThingType&)> none;

    // The payload cases show more than the id. At 745 a light written as 0x0107 and 0x00D7 comes
    // back as 7 and 215, so the high byte is dropped, and displacement as a bare flag answers 8 by
    // 8. Two raw ids may share a target: at 1000 and later both 16 and 254 end up as 253.
    const TranslationCase cases[] = {
        // 1000 and later: raw 16 is new, everything above it moves down one.
        { 1000, Writer::flag(16), 253, none },
        { 1010, Writer::flag(17), 16, none },
        { 1010, Writer::flag(15), 15, none },
        { 1010, Writer::withU16(0, 150), 0, groundSpeed(150) },
        { 1010, Writer::withU16(9, 40), 9, textLength(40) },
        { 1010, Writer::withTwoU16(22, 5, 210), 21, light(5, 210) },
        { 1010, Writer::withTwoU16(25, 3, 4), 24, displacement(3, 4) },
        { 1010, Writer::withU16(33, 6), 32, cloth(6) },
        { 1010, Writer::market(34, 1, 2, 3, "axe", 4, 5), 33, market },
        { 1010, Writer::withU16(35, 1), 34, none },
        { 1010, Writer::flag(254), 253, none },
        // 860 to 999: as written.
        { 999, Writer::flag(16), 16, none },
        { 860, Writer::withU16(8, 12), 8, textLength(12) },
        { 860, Writer::market(33, 1, 2, 3, "axe", 4, 5), 33, market },
        // 780 to 859: raw 8 is the chargeable flag without a payload.
        { 859, Writer::flag(8), 254, none },
        { 800, Writer::withU16(9, 300), 8, textLength(300) },
        { 780, Writer::flag(7), 7, none },
        { 780, Writer::withU16(29, 9), 28, none },
        { 780, Writer::market(34, 1, 2, 3, "axe", 4, 5), 33, market },
        // 755 to 779: raw 23 moved; displacement carries x and y.
        { 779, Writer::flag(23), 252, none },
        { 755, Writer::withTwoU16(24, 3, 65535), 24, displacement(3, 65535) },
        { 755, Writer::flag(22), 22, none },
        // 740 to 754.
        { 754, Writer::flag(1), 2, none },
        { 745, Writer::flag(5), 7, none },
        { 745, Writer::flag(6), 6, none },
        { 745, Writer::flag(15), 16, none },
        { 745, Writer::withTwoU16(16, 0x0107, 0x00D7), 21, light(7, 215) },
        { 745, Writer::flag(17), 252, none },
        { 745, Writer::flag(18), 30, none },
        { 745, Writer::withU16(19, 9), 25, elevation(9) },
        { 745, Writer::flag(20), 24, displacement(8, 8) },
        { 745, Writer::withU16(22, 1), 28, none },
        { 745, Writer::flag(23), 20, none },
        { 745, Writer::flag(24), 26, none },
        { 745, Writer::flag(25), 17, none },
        { 745, Writer::flag(26), 18, none },
        { 745, Writer::flag(27), 19, none },
        { 745, Writer::flag(28), 27, none },
        { 740, Writer::withU16(0, 7), 0, groundSpeed(7) },
        { 740, Writer::withTwoU16(21, 1, 2), 21, light(1, 2) },
        { 740, Writer::withU16(29, 3), 29, none },
        { 740, Writer::flag(30), 30, none },
        // Below 740: as written; displacement has no payload before 755.
        { 739, Writer::flag(16), 16, none },
        { 700, Writer::flag(24), 24, displacement(8, 8) },
        { 700, Writer::flag(5), 5, none },
    };
    for (const TranslationCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << ", raw " << static_cast<int>(c.entry.rawId));
        // The session lasts for one turn of the loop, so the next case starts with its own version
        // and no features.
        FakeSession game(c.version);
        Record record;
        record.attributes = { c.entry };
        // The writer numbers sprites from 1 by default. 4242 is 0x1092, with two different bytes
        // that are not zero, so a reader that is off by one byte can hardly produce it by chance.
        record.groups[0].sprites = { 4242 };
        // The z pattern byte exists from version 755 on, so the writer has to leave it out for
        // older cases or the group would be misread.
        ASSERT_TRUE(loadItem(record, { c.version >= 755, false }));
        // Comparing the whole list also proves that the raw id was not stored beside the
        // translated one.
        EXPECT_EQ(attributesOf(item()), std::vector<int>({ c.attr }));
        EXPECT_EQ(item()->getSprites(), std::vector<int>({ 4242 }));
        // Calling an empty std::function throws, so the cases without a check are skipped here.
        if (c.check)
            c.check(*item());
    }
}

// Twelve entries in one record, so a payload of the wrong length would also upset those that
// follow it.
TEST_F(ThingDataTest, PayloadsAreStoredAsTheirGettersAnswer)
{
    FakeSession game(860);
    Record record;
    // The values probe the widths: 0x1FF needs both bytes of the ground speed, 65535 must not turn
    // into -1 as a displacement, and the light's 0x0107 must shrink to 7.
    record.attributes = {
        Writer::withU16(0, 0x1FF),
        Writer::withU16(8, 100),
        Writer::withU16(9, 50),
        Writer::withTwoU16(21, 0x0107, 0x00D7),
        Writer::withTwoU16(24, 65535, 2),
        Writer::withU16(25, 16),
        Writer::withU16(28, 215),
        Writer::withU16(29, 1100),
        Writer::withU16(32, 9),
        Writer::market(33, 7, 3031, 3032, "gold coin", 2, 25),
        Writer::withU16(34, 1),
        Writer::flag(200),
    };
    ASSERT_TRUE(loadItem(record));

    const ThingType& t = *item();
    EXPECT_TRUE(t.isGround());
    EXPECT_EQ(t.getGroundSpeed(), 0x1FF);
    // The once-writable length wins over the writable one.
    EXPECT_EQ(t.getMaxTextLength(), 50);
    EXPECT_TRUE(t.hasLight());
    EXPECT_EQ(t.getLight().intensity, 7);
    EXPECT_EQ(t.getLight().color, 215);
    EXPECT_TRUE(t.hasDisplacement());
    EXPECT_EQ(t.getDisplacementX(), 65535);
    EXPECT_EQ(t.getDisplacementY(), 2);
    EXPECT_TRUE(t.hasElevation());
    EXPECT_EQ(t.getElevation(), 16);
    EXPECT_EQ(t.getMinimapColor(), 215);
    EXPECT_EQ(t.getLensHelp(), 1100);
    EXPECT_TRUE(t.isCloth());
    EXPECT_EQ(t.getClothSlot(), 9);
    ASSERT_TRUE(t.isMarketable());
    MarketData market = t.getMarketData();
    EXPECT_EQ(market.category, 7);
    EXPECT_EQ(market.tradeAs, 3031);
    EXPECT_EQ(market.showAs, 3032);
    EXPECT_EQ(market.name, "gold coin");
    EXPECT_EQ(market.restrictVocation, 2);
    EXPECT_EQ(market.requiredLevel, 25);
    // An id without a payload rule is kept as a plain flag instead of failing the load.
    EXPECT_TRUE(t.hasAttribute(static_cast<Kzn::ThingAttr>(200)));
    // At version 860 raw 8 is a text length; just the band from 780 to 859 reads it as the
    // chargeable flag.
    EXPECT_FALSE(t.isChargeable());
}

// The getters may be called without asking first whether the attribute is there. Most answer zero
// or empty, but the light colour is 215 even though the intensity is 0.
TEST_F(ThingDataTest, AbsentAttributesAnswerTheirDefaults)
{
    FakeSession game(860);
    ASSERT_TRUE(loadItem(Record {}));
    const ThingType& t = *item();
    EXPECT_EQ(t.getGroundSpeed(), 0);
    EXPECT_EQ(t.getMaxTextLength(), 0);
    EXPECT_EQ(t.getLight().intensity, 0);
    EXPECT_EQ(t.getLight().color, 215);
    EXPECT_EQ(t.getMinimapColor(), 0);
    EXPECT_EQ(t.getClothSlot(), 0);
    EXPECT_EQ(t.getMarketData().name, "");
    EXPECT_EQ(t.getDisplacement(), Point(0, 0));
    EXPECT_EQ(t.getElevation(), 0);
}

// Both payloads are consumed and the last one wins, so 250 replaces 100 and the duplicate is no
// error.
TEST_F(ThingDataTest, ALaterEntryOfTheSameIdReplacesTheEarlier)
{
    FakeSession game(860);
    Record record;
    record.attributes = { Writer::withU16(0, 100), Writer::withU16(0, 250) };
    ASSERT_TRUE(loadItem(record));
    EXPECT_EQ(item()->getGroundSpeed(), 250);
}

// The reader takes at most 255 ids for a list and one of them must be the end byte, which leaves
// room for 254 entries. With 255 the limit is reached before the end byte is seen.
TEST_F(ThingDataTest, AtMost254EntriesPrecedeTheEndByte)
{
    FakeSession game(860);
    Record record;
    record.attributes.assign(254, Writer::flag(5));
    ASSERT_TRUE(loadItem(record));
    EXPECT_TRUE(item()->isStackable());

    record.attributes.assign(255, Writer::flag(5));
    // The last entry differs from the rest so that lastAttr: 7 in the message proves which entry
    // the reader stopped at.
    record.attributes.back() = Writer::flag(7);
    LogCapture log;
    EXPECT_FALSE(loadItem(record));
    // The load before this one succeeded, so the flag must have been reset by the failing one.
    EXPECT_FALSE(g_things.isDatLoaded());
    EXPECT_TRUE(log.contains("Failed to read dat '/things.edpx': corrupt data (id: 100, category: 0, count: 255, lastAttr: 7)'"))
        << log.text();
}

// The limit applies to the product of the counts: 16 * 16 * 16 is exactly 4096 and loads, 17 * 241
// is 4097 and fails, and 255 * 255 * 255 is 16581375, far more than a reader should set aside room
// for.
TEST_F(ThingDataTest, AGroupMayNameAtMost4096Sprites)
{
    struct Case {
        uint8_t width, height, layers;
        bool loads;
    };
    const Case cases[] = { { 16, 16, 16, true }, { 17, 241, 1, false }, { 255, 255, 255, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width * c.height * c.layers);
        FakeSession game(860);
        Record record;
        record.groups[0].width = c.width;
        record.groups[0].height = c.height;
        record.groups[0].layers = c.layers;
        record.groups[0].realSize = 200;
        // The oversized records declare their sprites but hold none, so the expected message
        // appears just when the limit is checked before any sprite id is read; otherwise the file
        // would simply end.
        if (!c.loads)
            record.groups[0].spritesWritten = 0;
        LogCapture log;
        EXPECT_EQ(loadItem(record), c.loads);
        if (c.loads) {
            EXPECT_EQ(item()->getSprites().size(), 4096u);
            // 16 tiles of 32 would allow 512, so the real size of 200 stands.
            EXPECT_EQ(item()->getFrameGroup(Kzn::FrameGroupIdle)->getExactSize(), 200);
        } else {
            EXPECT_TRUE(log.contains("Failed to read dat '/things.edpx': a thing type has more than 4096 sprites'")) << log.text();
        }
    }
}

// The exact size is the real size, limited to the longer side times 32. For 2 by 2 the limit is 64
// and cuts 255 down; for 1 by 3 it is 96 and leaves 40 alone. The shorter side would give 32
// there, which is too small.
TEST_F(ThingDataTest, ExactSizeIsTheRealSizeBoundByTheTiles)
{
    struct Case {
        uint8_t width, height, realSize;
        int exact;
    };
    const Case cases[] = { { 2, 1, 64, 64 }, { 2, 2, 255, 64 }, { 1, 3, 40, 40 }, { 1, 1, 0, 32 } };
    for (const Case& c : cases) {
        FakeSession game(860);
        Record record;
        record.groups[0].width = c.width;
        record.groups[0].height = c.height;
        record.groups[0].realSize = c.realSize;
        ASSERT_TRUE(loadItem(record));
        FrameGroupPtr group = item()->getFrameGroup(Kzn::FrameGroupIdle);
        EXPECT_EQ(group->getExactSize(), c.exact);
        // Just groups larger than one tile keep a real size; a single tile answers 0.
        EXPECT_EQ(group->getRealSize(), c.width > 1 || c.height > 1 ? c.realSize : 0);
        EXPECT_EQ(item()->getSize(), Size(c.width, c.height));
    }
}

// The counts multiply to 2 * 1 * 2 * 4 * 1 * 2 * 3 = 96 sprites. Apart from the two patterns or
// sides that must be 1 here, they are chosen so that swapped fields change an answer.
TEST_F(ThingDataTest, LayoutCountsAndTheSpriteIndex)
{
    FakeSession game(860);
    Record record;
    Group& g = record.groups[0];
    g.width = 2;
    g.height = 1;
    g.layers = 2;
    g.patternX = 4;
    g.patternY = 1;
    g.patternZ = 2;
    g.phases = 3;
    ASSERT_TRUE(loadItem(record));
    const ThingType& t = *item();
    EXPECT_EQ(t.getWidth(), 2);
    EXPECT_EQ(t.getHeight(), 1);
    EXPECT_EQ(t.getLayers(), 2);
    EXPECT_EQ(t.getNumPatternX(), 4);
    EXPECT_EQ(t.getNumPatternY(), 1);
    EXPECT_EQ(t.getNumPatternZ(), 2);
    EXPECT_EQ(t.getAnimationPhases(), 3);
    ASSERT_EQ(t.getSprites().size(), 96u);
    FrameGroupPtr group = t.getFrameGroup(Kzn::FrameGroupIdle);
    // One texture per phase, not per sprite.
    EXPECT_EQ(group->textures().size(), 3u);
    // Width position fastest, phase slowest; the phase wraps.
    EXPECT_EQ(group->getSpriteIndex(1, 0, 0, 0, 0, 0, 0), 1);
    // A step in a dimension is the product of the counts before it: 2 for a layer, 4 for pattern
    // x, 16 for pattern z and 32 for a phase. Pattern x 3 is therefore 12.
    EXPECT_EQ(group->getSpriteIndex(0, 0, 1, 0, 0, 0, 0), 2);
    EXPECT_EQ(group->getSpriteIndex(0, 0, 0, 3, 0, 0, 0), 12);
    EXPECT_EQ(group->getSpriteIndex(0, 0, 0, 0, 0, 1, 0), 16);
    // The highest value in every dimension gives the last index: 1 + 2 + 12 + 16 + 64 = 95.
    EXPECT_EQ(group->getSpriteIndex(1, 0, 1, 3, 0, 1, 2), 95);
    // Phase 4 of 3 wraps to phase 1, which starts at 32.
    EXPECT_EQ(group->getSpriteIndex(0, 0, 0, 0, 0, 0, 4), 32);
    EXPECT_EQ(t.getSprites()[95], 96);
}

// The z byte is neither written nor expected, and the type answers 1 for it. Two phases are used
// so that a reader taking one byte too many would not get both the phase count and the sprites
// right.
TEST_F(ThingDataTest, BeforeVersion755ThereIsNoZPattern)
{
    FakeSession game(750);
    Record record;
    record.groups[0].phases = 2;
    ASSERT_TRUE(loadItem(record, { false, false }));
    EXPECT_EQ(item()->getNumPatternZ(), 1);
    EXPECT_EQ(item()->getAnimationPhases(), 2);
    EXPECT_EQ(item()->getSprites(), std::vector<int>({ 1, 2 }));
}

// 70000 does not fit into 16 bits and so proves the wide read; 65535 is the largest narrow id and
// must not come back negative. The session's feature and the writer's format have to change
// together.
TEST_F(ThingDataTest, Feature18ReadsWideSpriteIds)
{
    for (bool wide : { false, true }) {
        SCOPED_TRACE(wide);
        FakeSession game(860);
        game.setFeature(Kzn::GameSpritesU32, wide);
        Record record;
        record.groups[0].layers = 2;
        record.groups[0].sprites = { wide ? 70000u : 65535u, 3 };
        ASSERT_TRUE(loadItem(record, { true, wide }));
        EXPECT_EQ(item()->getSprites(), std::vector<int>({ wide ? 70000 : 65535, 3 }));
    }
}

TEST_F(ThingDataTest, Feature59ReadsAnAnimatorForGroupsOfSeveralPhases)
{
    FakeSession game(1010, { Kzn::GameEnhancedAnimations });
    Writer writer(1, { true, false });
    // Highest item id 101, so two records follow: items 100 and 101.
    writer.setCounts(101, 0, 0, 0);
    Record animated;
    animated.groups[0].phases = 2;
    // The fields are an async value, where 0 reads back as async, then the loop count, the start
    // phase and one pair of durations per phase. Both numbers of a pair are equal, so the duration
    // has one possible answer.
    animated.groups[0].animator = Writer::AnimatorRecord { 0, 3, 1, { { 100, 100 }, { 250, 250 } } };
    writer.addRecord(animated);
    // One phase: no animator record even with the feature on.
    writer.addRecord(Record {});
    ASSERT_TRUE(load(writer));

    AnimatorPtr animator = g_things.getThingType(100, Kzn::ThingCategoryItem)->getAnimator();
    ASSERT_TRUE(animator);
    EXPECT_EQ(animator->getAnimationPhases(), 2);
    EXPECT_EQ(animator->getLoopCount(), 3);
    EXPECT_EQ(animator->getStartPhase(), 1);
    EXPECT_TRUE(animator->isAsync());
    // 250 is the duration of phase 1, the start phase, and not the 100 of phase 0.
    EXPECT_EQ(g_things.getThingType(100, Kzn::ThingCategoryItem)->getAnimationPhaseDuration(), 250);
    EXPECT_FALSE(g_things.getThingType(101, Kzn::ThingCategoryItem)->getAnimator());

    // Without the feature the same phases carry no record.
    FakeSession without(1010);
    Record plain;
    plain.groups[0].phases = 2;
    ASSERT_TRUE(loadItem(plain));
    EXPECT_FALSE(item()->getAnimator());
}

// Two phases are numbered 0 and 1, so 2 is just past the end and -2 is below the range. Either one
// has to fail the whole file, since the start phase is used to pick a phase.
TEST_F(ThingDataTest, AnAnimatorWithABadStartPhaseFailsTheLoad)
{
    for (int8_t start : { int8_t(2), int8_t(-2) }) {
        FakeSession game(1010, { Kzn::GameEnhancedAnimations });
        Record record;
        record.groups[0].phases = 2;
        record.groups[0].animator = Writer::AnimatorRecord { 0, 0, start, { { 1, 1 }, { 1, 1 } } };
        LogCapture log;
        EXPECT_FALSE(loadItem(record));
        EXPECT_TRUE(log.contains("Failed to read dat '/things.edpx': corrupt animator")) << log.text();
        EXPECT_FALSE(g_things.isDatLoaded());
    }
}

TEST_F(ThingDataTest, Feature71GivesCreaturesSeveralGroups)
{
    // Enhanced animations stay off, so no group here carries an animator record, whatever its
    // phase count.
    FakeSession game(1010, { Kzn::GameIdleAnimations });
    Writer writer(1);
    // One item and three creatures; the records must be added in that order, items first, as the
    // reader walks the categories.
    writer.setCounts(100, 3, 0, 0);
    Record itemRecord;
    writer.addRecord(itemRecord);

    Record twoGroups;
    // The count written to the file is separate from the list of groups, so both must be set and
    // must agree.
    twoGroups.groupCount = 2;
    twoGroups.groups = { Group {}, Group {} };
    twoGroups.groups[0].type = Kzn::FrameGroupIdle;
    twoGroups.groups[0].sprites = { 11 };
    twoGroups.groups[1].type = Kzn::FrameGroupMoving;
    twoGroups.groups[1].layers = 2;
    twoGroups.groups[1].sprites = { 21, 22 };
    writer.addRecord(twoGroups);

    Record noGroups;
    noGroups.groupCount = 0;
    noGroups.groups.clear();
    writer.addRecord(noGroups);

    Record sameTypeTwice;
    sameTypeTwice.groupCount = 2;
    // Both groups keep the default type, so they compete for the same place in the type.
    sameTypeTwice.groups = { Group {}, Group {} };
    sameTypeTwice.groups[0].sprites = { 31 };
    sameTypeTwice.groups[1].sprites = { 32 };
    writer.addRecord(sameTypeTwice);
    ASSERT_TRUE(load(writer));

    const ThingTypePtr& walker = g_things.getThingType(1, Kzn::ThingCategoryCreature);
    EXPECT_EQ(walker->getFrameGroups().size(), 2u);
    EXPECT_EQ(walker->getSprites(Kzn::FrameGroupIdle), std::vector<int>({ 11 }));
    EXPECT_EQ(walker->getSprites(Kzn::FrameGroupMoving), std::vector<int>({ 21, 22 }));
    EXPECT_EQ(walker->getLayers(Kzn::FrameGroupMoving), 2);

    // A creature without groups is valid and answers 0 to every size question.
    const ThingTypePtr& bare = g_things.getThingType(2, Kzn::ThingCategoryCreature);
    EXPECT_FALSE(bare->isNull());
    EXPECT_TRUE(bare->getFrameGroups().empty());
    EXPECT_EQ(bare->getSize(), Size(0, 0));
    EXPECT_EQ(bare->getWidth(), 0);
    EXPECT_EQ(bare->getLayers(), 0);
    EXPECT_EQ(bare->getAnimationPhases(), 0);
    EXPECT_TRUE(bare->getSprites().empty());
    EXPECT_EQ(bare->getAnimationPhaseDuration(), 500);

    const ThingTypePtr& twice = g_things.getThingType(3, Kzn::ThingCategoryCreature);
    // The second group replaces the first, as a repeated attribute does: one group remains, with
    // sprite 32.
    EXPECT_EQ(twice->getFrameGroups().size(), 1u);
    EXPECT_EQ(twice->getSprites(), std::vector<int>({ 32 }));

    // Items never carry a group count.
    EXPECT_EQ(g_things.getThingType(100, Kzn::ThingCategoryItem)->getSprites(), std::vector<int>({ 1 }));
    // A group type the creature lacks gives an empty list, not a fallback to the idle group.
    EXPECT_TRUE(walker->getSprites(static_cast<Kzn::FrameGroupType>(7)).empty());
}

// A zero in any one count would leave a group without sprites, and the phase count is also what an
// index wraps by, so each is refused when read.
TEST_F(ThingDataTest, AZeroCountInAGroupIsACorruptRecord)
{
    using Field = uint8_t Group::*;
    const std::pair<const char*, Field> fields[]
        = { { "width", &Group::width }, { "height", &Group::height }, { "layers", &Group::layers }, { "pattern x", &Group::patternX },
              { "pattern y", &Group::patternY }, { "pattern z", &Group::patternZ }, { "phases", &Group::phases } };
    for (auto [name, field] : fields) {
        SCOPED_TRACE(name);
        FakeSession game(860);
        Record record;
        // The pointer to member zeroes one field per turn on a new record, so the failure can come
        // from that field alone.
        record.groups[0].*field = 0;
        record.groups[0].realSize = 32;
        LogCapture log;
        EXPECT_FALSE(loadItem(record));
        EXPECT_FALSE(g_things.isDatLoaded());
        EXPECT_TRUE(log.contains("Failed to read dat '/things.edpx': corrupt frame group (id: 100, category: 0")) << log.text();
        EXPECT_EQ(eval<int>("#loads"), 0);
    }
}

// Loading is not atomic: the tables are replaced as the file is read, and a failure keeps the part
// that was read. Callers therefore have to look at the flag, not at the tables.
TEST_F(ThingDataTest, AFailedLoadLeavesTheFlagFalseAndKeepsWhatWasStored)
{
    FakeSession game(860);
    Writer good;
    good.fillSimple(100, 1, 0, 0);
    ASSERT_TRUE(load(good));
    ASSERT_TRUE(g_things.isDatLoaded());

    // The second creature's record ends early.
    Writer truncated(7);
    truncated.fillSimple(101, 2, 0, 0);
    // The records are items 100 and 101, then creatures 1 and 2, so index 3 is the last one.
    // Without its sprite ids, and with one more byte cut off below, the file ends inside that
    // record.
    truncated.record(3).groups[0].spritesWritten = 0;
    std::string bytes = truncated.bytes();
    bytes.resize(bytes.size() - 1);
    write("/things.edpx", bytes);
    LogCapture log;
    EXPECT_FALSE(g_things.loadDat("/things"));
    EXPECT_FALSE(g_things.isDatLoaded());
    EXPECT_TRUE(log.contains("Failed to read dat '/things.edpx': ")) << log.text();
    EXPECT_TRUE(log.contains("read failed")) << log.text();
    // The signature is already that of the failed file, as the header was read before the records.
    EXPECT_EQ(g_things.getDatSignature(), 7u);
    const ThingTypeList& creatures = g_things.getThingTypes(Kzn::ThingCategoryCreature);
    // The table got its full size from the header's counts: slot 1 holds the creature that was
    // read and slot 2 still holds the null type.
    ASSERT_EQ(creatures.size(), 3u);
    EXPECT_FALSE(creatures[1]->isNull());
    EXPECT_EQ(creatures[2], g_things.getNullThingType());
    EXPECT_EQ(g_things.getThingTypes(Kzn::ThingCategoryItem).size(), 102u);
    // The single announcement comes from the good load; the failed one adds none.
    EXPECT_EQ(eval<int>("#loads"), 1);
}

// No load came before, so the signature is still 0. The message must name the path with the
// extension added, the one that was really tried.
TEST_F(ThingDataTest, AMissingFileIsLoggedWithItsResolvedName)
{
    FakeSession game(860);
    LogCapture log;
    EXPECT_FALSE(g_things.loadDat("/absent"));
    EXPECT_FALSE(g_things.isDatLoaded());
    EXPECT_EQ(g_things.getDatSignature(), 0u);
    EXPECT_TRUE(log.contains("Failed to read dat '/absent.edpx': ")) << log.text();
    EXPECT_EQ(eval<int>("#loads"), 0);
}

TEST_F(ThingDataTest, ScriptSettableValuesAreKeptAsGiven)
{
    FakeSession game(860);
    ASSERT_TRUE(loadItem(Record {}));
    // The table owns the type, so no other load may run while this reference is in use.
    ThingType& t = *item();
    t.setCooldownDuration(1500);
    t.setDrawCooldownBg(true);
    t.setCooldownGroup("attack");
    EXPECT_EQ(t.getCooldownDuration(), 1500);
    EXPECT_TRUE(t.getDrawCooldownBg());
    EXPECT_EQ(t.getCooldownGroup(), "attack");
    // Scripts name the group through setCooldownEnd too; the end time stays the server's.
    t.setCooldownEnd("healing");
    EXPECT_EQ(t.getCooldownGroup(), "healing");
    EXPECT_EQ(t.getCooldownEndTime(), 0);
    t.setQuestMarked(true);
    EXPECT_TRUE(t.isQuestMarked());
}

} // namespace

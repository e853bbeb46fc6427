// g_things and g_sprites on the real managers: the load flags, signatures and counts after loads
// that succeed and fail, the callbacks of the loaders, the lookups with their placeholder types
// and the orders of the list lookups, over files the tests write.
#include "framework/graphics/Image.h"

#include "client/things/ItemType.h"
#include "client/things/SpriteManager.h"
#include "client/things/ThingType.h"
#include "client/things/ThingTypeManager.h"
#include "client/session/Game.h"
#include "client/bindings/WorldBindingsFixture.h"

#include "support/KsbFileWriter.h"
#include "support/LogCapture.h"
#include "support/SpriteFileWriter.h"
#include "support/TempDir.h"
#include "support/ThingDataWriter.h"
#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace embr::test;

namespace {

using Cases = std::vector<std::pair<std::string, std::string>>;

// Adds listeners for the loaders' callbacks and builders for small thing and item files to the
// data fixture. Each test starts with no thing data, writes the files it needs and loads them
// through Lua or the manager.
class AssetBindingsTest : public BindingDataFixture {
protected:
    // Items 100 to 103 (103 a ground), one creature, one effect, one missile.
    static constexpr uint16_t kLastItem = 103;

    void SetUp() override
    {
        // The listeners live in the script state the base opens, so the base must come first.
        ASSERT_NO_FATAL_FAILURE(BindingDataFixture::SetUp());
        // Every load the scripts hear of, as "<table>.<callback> <file>".
        run(R"(
            heard = {}
            function g_things.onLoadDat(file) heard[#heard + 1] = 'onLoadDat ' .. file end
            function g_things.onLoadKsb(file) heard[#heard + 1] = 'onLoadKsb ' .. file end
            function g_sprites.onLoadSpr(file) heard[#heard + 1] = 'onLoadSpr ' .. file end
            function heardAll() return table.concat(heard, ', ') end
        )");
    }

    void TearDown() override
    {
        // The base ends the thing types but not the sprites; g_sprites outlives the test, so its
        // file is dropped here.
        g_sprites.unload();
        BindingDataFixture::TearDown();
    }

    void expect(const Cases& cases)
    {
        for (const auto& [expression, expected] : cases)
            EXPECT_EQ(eval<std::string>(expression), expected) << expression;
    }

    // Builds a whole thing file in the order the counts announce: items, then the creature, the
    // effect and the missile. With items 100 to 103 that makes 4 + 3 = 7 records, and a record too
    // few or too many would shift or cut those that follow.
    static std::string thingData(uint32_t signature)
    {
        using W = ThingDataWriter;
        ThingDataWriter writer(signature);
        // The item count is the last id, not the number of items: 103 stands for the four records
        // 100 to 103. The other kinds start at id 1, so 1 means one record.
        writer.setCounts(kLastItem, 1, 1, 1);
        for (uint16_t id = 100; id < kLastItem; ++id)
            writer.addRecord({});
        W::Record ground;
        // Only item 103 carries an attribute, so a search by attribute has exactly one right
        // answer.
        ground.attributes = { W::withU16(Kzn::ThingAttrGround, 100) };
        writer.addRecord(ground);
        for (int i = 0; i < 3; ++i)
            writer.addRecord({});
        return writer.bytes();
    }

    // Server ids 1 to 4, with no item at 3: the null item type holds its place.
    static KsbFileWriter items()
    {
        KsbFileWriter writer;
        // Each entry gives server id, client id, name and category. The two ids differ so that a
        // lookup by the wrong one shows, and items 1 and 2 differ in name only by a capital, which
        // tests the case rule.
        writer.add(1, 100, "sword", Kzn::ItemCategoryWeapon);
        writer.add(2, 101, "Sword", 0);
        writer.add(4, 102, "long sword", Kzn::ItemCategoryWeapon);
        return writer;
    }
};

TEST_F(AssetBindingsTest, ThingDataFlagsAndSignatureFollowEachLoad)
{
    // The state before any load, which a failed load must also come back to.
    expect({
        { "tostring(g_things.isDatLoaded()) .. ' ' .. g_things.getDatSignature() .. ' ' .. g_things.getContentRevision()", "false 0 0" },
    });
    // The content revision is the low 16 bits of the signature: 65537 is 0x10001 and gives 1.
    // Likewise 0xFFFE0003 below gives 3, and 0x20007 gives 7.
    writeEnciphered("/things.edpx", thingData(65537));
    expect({
        { "tostring(g_things.loadDat('/things'))", "true" },
        { "tostring(g_things.isDatLoaded()) .. ' ' .. g_things.getDatSignature() .. ' ' .. g_things.getContentRevision()", "true 65537 1" },
        { "heardAll()", "onLoadDat /things.edpx" },
    });
    // The signature is unsigned: a high bit set reads as a large number.
    writeEnciphered("/high.edpx", thingData(0xFFFE0003));
    expect({
        { "tostring(g_things.loadDat('/high'))", "true" },
        { "g_things.getDatSignature() .. ' ' .. g_things.getContentRevision()", "4294836227 3" },
    });

    // A failed load clears what the last one left.
    LogCapture log;
    expect({
        { "tostring(g_things.loadDat('/absent'))", "false" },
        { "tostring(g_things.isDatLoaded()) .. ' ' .. g_things.getDatSignature() .. ' ' .. g_things.getContentRevision()", "false 0 0" },
    });
    // Matched without a closing quote, so the check does not depend on what follows the name in
    // the logged path.
    EXPECT_TRUE(log.contains("Failed to read dat '/absent")) << log.text();
    // Cut inside the records: the flag stays down though the signature was read.
    std::string cut = thingData(0x20007);
    // Dropping three bytes from the end leaves the header whole, so the signature 0x20007 = 131079
    // is read before the records run out.
    cut.resize(cut.size() - 3);
    writeEnciphered("/cut.edpx", cut);
    // The two callbacks heard are those of the two good loads; neither failure added one.
    expect({
        { "tostring(g_things.loadDat('/cut'))", "false" },
        { "tostring(g_things.isDatLoaded()) .. ' ' .. g_things.getDatSignature() .. ' ' .. g_things.getContentRevision()",
            "false 131079 7" },
        { "#heard", "2" },
    });
}

TEST_F(AssetBindingsTest, ThingTypeLookupsGiveTheNullTypeNeverNil)
{
    writeEnciphered("/things.edpx", thingData(1));
    ASSERT_TRUE(g_things.loadDat("/things"));
    // Handed to Lua as a global so that the expressions can tell the null type from a real one.
    global("null", g_things.getNullThingType());
    // The tables run from id 0, so items take 103 + 1 = 104 places and creatures 1 + 1 = 2. Lua
    // lists start at 1, which puts id n at place n + 1: place 100 is id 99, still null, and place
    // 101 is item 100, the first real one.
    expect({
        { "tostring(g_things.getThingType(101, 0) ~= null)", "true" },
        { "tostring(g_things.getThingType(1, 1) ~= null)", "true" },
        { "#g_things.getThingTypes(0)", "104" },
        { "#g_things.getThingTypes(1)", "2" },
        // The places below the first id hold the null type.
        { "tostring(g_things.getThingTypes(0)[100] == null and g_things.getThingTypes(0)[101] ~= null)", "true" },
        { "tostring(g_things.getThingTypes(0)[102] == g_things.getThingType(101, 0))", "true" },
        { "tostring(g_things.getThingTypes(3)[1] == null)", "true" },
    });
    {
        // Below the first item id: the null type, without a message.
        LogCapture log;
        // Id 50 lies inside the table of 104 places, so it is a valid lookup of an empty place and
        // nothing is logged.
        EXPECT_TRUE(eval<bool>("g_things.getThingType(50, 0) == null"));
        EXPECT_EQ(log.text(), "");
    }
    // Each case is the first value past an end: item 104 after 103, creature 2 after 1, category 4
    // after 3. Unlike an empty place inside the table, these are logged.
    const Cases missing = {
        { "g_things.getThingType(104, 0)", "invalid thing type client id 104 in category 0" },
        { "g_things.getThingType(2, 1)", "invalid thing type client id 2 in category 1" },
        { "g_things.getThingType(1, 4)", "invalid thing type client id 1 in category 4" },
        // The category crosses in 8 bits: 260 is 4.
        { "g_things.getThingType(1, 260)", "invalid thing type client id 1 in category 4" },
    };
    for (const auto& [expression, line] : missing) {
        LogCapture log;
        EXPECT_TRUE(eval<bool>(expression + " == null")) << expression;
        EXPECT_TRUE(log.contains(line)) << expression << "\n" << log.text();
    }
    // A bad category is an error for the whole table.
    EXPECT_NE(failure("g_things.getThingTypes(4)").find("C++ call failed: invalid thing type category 4"), std::string::npos);
    EXPECT_NE(failure("g_things.getThingTypes(255)").find("C++ call failed: invalid thing type category 255"), std::string::npos);

    // By attribute, in ascending id order; a category past the tables finds nothing.
    std::vector<ThingTypePtr> grounds
        = eval<std::vector<ThingTypePtr>>("g_things.findThingTypeByAttr(" + std::to_string(Kzn::ThingAttrGround) + ", 0)");
    ASSERT_EQ(grounds.size(), 1u);
    EXPECT_EQ(grounds[0]->getId(), kLastItem);
    // The creature has no attributes, so the same search in its category gives an empty list.
    EXPECT_EQ(eval<int>("#g_things.findThingTypeByAttr(" + std::to_string(Kzn::ThingAttrGround) + ", 1)"), 0);
    // Unlike getThingTypes, this search answers a bad category with an empty list and raises no
    // error.
    for (const char* category : { "4", "200", "260" })
        EXPECT_EQ(eval<int>(std::string("#g_things.findThingTypeByAttr(0, ") + category + ")"), 0) << category;
}

TEST_F(AssetBindingsTest, ItemTypesByServerIdNameAndCategory)
{
    LogCapture log;
    EXPECT_FALSE(eval<bool>("g_things.isKsbLoaded()"));
    // The items XML waits for the items file.
    ASSERT_TRUE(g_resources.writeFileContents("/items.xml", "<?xml version=\"1.0\"?>\n<items><item id=\"1\" name=\"blade\"/></items>\n"));
    // The XML only amends item types that the items file has made, so before that file it is
    // refused with a log line; the same call succeeds at the end of this test.
    run("g_things.loadXml('/items.xml')");
    EXPECT_TRUE(log.contains("Failed to load '/items.xml' (XML file): KSB must be loaded before XML")) << log.text();

    // A file that ends early leaves the flag down and raises no callback.
    std::string cut = items().bytes();
    cut.resize(cut.size() - 6);
    ASSERT_TRUE(g_resources.writeFileContents("/cut.ksb", cut));
    {
        LogCapture failed;
        run("g_things.loadKsb('/cut.ksb')");
        EXPECT_FALSE(eval<bool>("g_things.isKsbLoaded()"));
        EXPECT_TRUE(failed.contains("Failed to load '/cut.ksb' (KSB file)")) << failed.text();
        // Scripts take the callback as the sign that items are ready, so a load that broke off
        // must not raise it.
        EXPECT_EQ(eval<int>("#heard"), 0);
    }

    ASSERT_TRUE(g_resources.writeFileContents("/items.ksb", items().bytes()));
    // The binding returns no value at all, so a script learns of success from isKsbLoaded() or the
    // callback.
    EXPECT_EQ(eval<int>("select('#', g_things.loadKsb('/items.ksb'))"), 0);
    global("null", g_things.getNullItemType());
    // The empty string matches each of the places 0 to 4, hence 5, with server ids 0 and 3 at Lua
    // places 1 and 4. 'word' is found inside all three names, giving 1 2 4 in id order. Category 3
    // must be the weapon category, since items 1 and 4 carry it. The search by category returns a
    // list, though its name is singular.
    expect({
        { "tostring(g_things.isKsbLoaded())", "true" },
        { "heardAll()", "onLoadKsb /items.ksb" },
        { "g_things.getItemType(4):getName()", "long sword" },
        { "g_things.findItemTypeByClientId(101):getName()", "Sword" },
        { "tostring(g_things.findItemTypeByClientId(0) == null) .. tostring(g_things.findItemTypeByClientId(999) == null)", "truetrue" },
        { "g_things.findItemTypeByName('sword'):getServerId()", "1" },
        // Names compare whole and case-sensitive.
        { "tostring(g_things.findItemTypeByName('SWORD') == null) .. tostring(g_things.findItemTypeByName('swor') == null)", "truetrue" },
        { "#g_things.findItemTypesByName('Sword') .. ' ' .. #g_things.findItemTypesByName('nothing')", "1 0" },
        // Every place of the server-id table, from 0, the null type where no item stands.
        { "#g_things.findItemTypesByString('')", "5" },
        { "tostring(g_things.findItemTypesByString('')[1] == null) .. tostring(g_things.findItemTypesByString('')[4] == null)",
            "truetrue" },
        { "(function() local s = {} for _, t in ipairs(g_things.findItemTypesByString('word')) do s[#s + 1] = t:getServerId() end "
          "return table.concat(s, ' ') end)()",
            "1 2 4" },
        { "(function() local s = {} for _, t in ipairs(g_things.findItemTypeByCategory(3)) do s[#s + 1] = t:getServerId() end "
          "return table.concat(s, ' ') end)()",
            "1 4" },
        { "#g_things.findItemTypeByCategory(9)", "0" },
    });
    {
        // Id 3 is a gap inside the table and 60000 is far past its end; both give the null type,
        // and here both are logged, unlike an empty place among the thing types.
        LogCapture missing;
        EXPECT_TRUE(eval<bool>("g_things.getItemType(3) == null"));
        EXPECT_TRUE(eval<bool>("g_things.getItemType(60000) == null"));
        EXPECT_TRUE(missing.contains("invalid thing type, server id: 3")) << missing.text();
        EXPECT_TRUE(missing.contains("invalid thing type, server id: 60000")) << missing.text();
    }
    // With the items loaded, the file refused earlier now takes effect and renames item 1 from
    // "sword" to "blade".
    run("g_things.loadXml('/items.xml')");
    EXPECT_EQ(eval<std::string>("g_things.getItemType(1):getName()"), "blade");
}

TEST_F(AssetBindingsTest, MarkupChangesReachTheLoadedTypes)
{
    writeEnciphered("/things.edpx", thingData(1));
    ASSERT_TRUE(g_things.loadDat("/things"));
    // The markup amends types already loaded, so the thing data comes first. Item 100 was written
    // without attributes, so its full-ground flag can only come from here.
    writeEnciphered("/things.ekx", "items\n  100\n    full-ground: true\n");
    EXPECT_TRUE(eval<bool>("g_things.loadKsml('/things')"));
    EXPECT_TRUE(g_things.getThingType(100, Kzn::ThingCategoryItem)->isFullGround());
    LogCapture log;
    // A missing markup file is reported by false and a log line, and nothing is thrown at the
    // script.
    EXPECT_FALSE(eval<bool>("g_things.loadKsml('/absent')"));
    EXPECT_TRUE(log.contains("Failed to read dat ksml '")) << log.text();
}

TEST_F(AssetBindingsTest, SpriteFileHeaderAndUnload)
{
    // 0xDEADBEEF is 3735928559, above the signed 32-bit range, so it shows that the signature
    // reaches Lua unsigned. The empty sprite between the two pictures still counts, which makes
    // the count 3.
    SpriteFileWriter writer(0xDEADBEEF, false, 4);
    writer.addSprite({ SpriteRun(0, { { 255, 0, 0 } }) });
    writer.addEmpty();
    writer.addSprite({ SpriteRun(3, { { 0, 255, 0 } }) });
    writeEnciphered("/sprites.espx", writer.bytes());
    expect({
        { "tostring(g_sprites.loadSpr('/sprites'))", "true" },
        { "tostring(g_sprites.isLoaded()) .. ' ' .. g_sprites.getSprSignature() .. ' ' .. g_sprites.getSpritesCount()",
            "true 3735928559 3" },
        { "heardAll()", "onLoadSpr /sprites.espx" },
    });
    // Unloading drops the header but not the flag.
    run("g_sprites.unload()");
    expect({
        { "tostring(g_sprites.isLoaded()) .. ' ' .. g_sprites.getSprSignature() .. ' ' .. g_sprites.getSpritesCount()", "true 0 0" },
    });
    // Since the flag stays up after unloading, a lookup must cope with the file being gone and
    // give no image.
    EXPECT_FALSE(g_sprites.getSpriteImage(1));

    LogCapture log;
    // A failed load, unlike unload(), does take the flag down. The single callback heard is still
    // that of the good load.
    expect({
        { "tostring(g_sprites.loadSpr('/absent'))", "false" },
        { "tostring(g_sprites.isLoaded()) .. ' ' .. g_sprites.getSprSignature() .. ' ' .. g_sprites.getSpritesCount()", "false 0 0" },
        { "#heard", "1" },
    });
    EXPECT_TRUE(log.contains("Failed to load sprites from '/absent")) << log.text();
}

} // namespace

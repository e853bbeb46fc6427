/*
 * Checks the tables g_things keeps: thing types by category and client id, and item types by
 * server id. Both are indexed directly by id, and slots without a type hold a shared null object,
 * so lookups hand out that object where there is nothing to find. SetUp calls init and TearDown
 * calls terminate around each test. Tests that need thing types call loadThings, which writes and
 * loads a small data file, while tests of item types build them with makeItemType and register
 * them with addItemType.
 */
#include "client/things/ThingTypeManager.h"

#include "client/things/ItemType.h"

#include "support/FakeSession.h"
#include "support/LogCapture.h"
#include "support/LuaVfsFixture.h"
#include "support/ThingDataWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

// Builds an item type that isn't registered yet; addItemType does that, and the server id given
// here decides the slot it takes.
ItemTypePtr makeItemType(uint16_t serverId, const std::string& name, Kzn::ItemCategory category = Kzn::ItemCategoryInvalid)
{
    ItemTypePtr itemType(new ItemType);
    // Marks it as a real type, in contrast to the null item type, whose isNull is true.
    itemType->setNull(false);
    itemType->setServerId(serverId);
    itemType->setName(name);
    itemType->setCategory(category);
    return itemType;
}

// Keeps the order and any duplicates of the list, so comparing the result also checks the order in
// which a search found its items.
std::vector<uint16_t> serverIdsOf(const ItemTypeList& list)
{
    std::vector<uint16_t> ids;
    for (const ItemTypePtr& itemType : list)
        ids.push_back(itemType->getServerId());
    return ids;
}

class ThingTypeManagerTest : public LuaVfsFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LuaVfsFixture::SetUp());
        g_things.init();
    }

    void TearDown() override
    {
        g_things.terminate();
        LuaVfsFixture::TearDown();
    }

    // Items 100 to 103: 101 and 103 stackable, 102 a container; one creature, stackable too.
    void loadThings()
    {
        FakeSession game(860);
        ThingDataWriter writer;
        // Items 100 to 103 become records 0 to 3 and creature 1 becomes record 4. With 0 as the
        // last effect and missile id, those two categories get no types.
        writer.fillSimple(103, 1, 0, 0);
        writer.record(1).attributes = { ThingDataWriter::flag(Kzn::ThingAttrStackable) };
        writer.record(2).attributes = { ThingDataWriter::flag(Kzn::ThingAttrContainer) };
        writer.record(3).attributes = { ThingDataWriter::flag(Kzn::ThingAttrStackable) };
        writer.record(4).attributes = { ThingDataWriter::flag(Kzn::ThingAttrStackable) };
        write("/things.edpx", writer.bytes());
        ASSERT_TRUE(g_things.loadDat("/things"));
    }
};

TEST_F(ThingTypeManagerTest, InitLeavesOneNullEntryPerTable)
{
    // Categories 0 to 3 are the ones with a table; 4 is the first that getThingTypes refuses.
    for (uint8_t category = 0; category < 4; ++category) {
        const ThingTypeList& table = g_things.getThingTypes(category);
        // Fatal, because the next line indexes the table.
        ASSERT_EQ(table.size(), 1u);
        EXPECT_EQ(table[0], g_things.getNullThingType());
    }
    const ThingTypePtr& nullType = g_things.getNullThingType();
    ASSERT_TRUE(nullType);
    EXPECT_TRUE(nullType->isNull());
    EXPECT_EQ(nullType->getId(), 0);
    EXPECT_EQ(nullType->getCategory(), Kzn::ThingInvalidCategory);
    EXPECT_TRUE(nullType->getFrameGroups().empty());

    // The server table starts the same way, with the null item type at id 0, while the reverse
    // table starts with no entry at all.
    ASSERT_EQ(g_things.getItemTypes().size(), 1u);
    EXPECT_EQ(g_things.getItemTypes()[0], g_things.getNullItemType());
    EXPECT_TRUE(g_things.getReverseItemTypes().empty());
    EXPECT_TRUE(g_things.getNullItemType()->isNull());
    EXPECT_EQ(g_things.getNullItemType()->getCategory(), 0);

    EXPECT_FALSE(g_things.isDatLoaded());
    EXPECT_FALSE(g_things.isKsbLoaded());
    EXPECT_FALSE(g_things.isXmlLoaded());
    EXPECT_EQ(g_things.getDatSignature(), 0u);
    EXPECT_EQ(g_things.getContentRevision(), 0);
}

TEST_F(ThingTypeManagerTest, InitAgainClearsWhatALoadSet)
{
    loadThings();
    ASSERT_TRUE(g_things.isDatLoaded());
    // Called with no terminate in between: init itself must drop the loaded table, which shrinks
    // from 104 slots, ids 0 to 103, to the single null entry.
    g_things.init();
    EXPECT_FALSE(g_things.isDatLoaded());
    EXPECT_EQ(g_things.getDatSignature(), 0u);
    EXPECT_EQ(g_things.getThingTypes(Kzn::ThingCategoryItem).size(), 1u);
}

TEST_F(ThingTypeManagerTest, TerminateReleasesEveryTypeAndTheNullTypes)
{
    loadThings();
    // These are copies, not references, so each adds one use of its own and stays valid after
    // terminate empties the manager.
    ThingTypePtr kept = g_things.getThingType(101, Kzn::ThingCategoryItem);
    ThingTypePtr nullType = g_things.getNullThingType();
    ItemTypePtr nullItem = g_things.getNullItemType();
    // Server id 5 also fills slots 0 to 4 with the null item type, more uses that terminate has to
    // release.
    g_things.addItemType(makeItemType(5, "kept"));
    ItemTypePtr keptItem = g_things.getItemType(5);
    const int nullUses = nullType->getUseCount();
    // More than the local copy and the manager's own pointer: the slots below item 100 hold the
    // null type too. Without this the later count of 1 would say little.
    EXPECT_GT(nullUses, 2);

    g_things.terminate();
    // A count of 1 is the local pointer alone, so the manager kept no reference behind.
    EXPECT_EQ(kept->getUseCount(), 1);
    EXPECT_EQ(nullType->getUseCount(), 1);
    EXPECT_EQ(nullItem->getUseCount(), 1);
    EXPECT_EQ(keptItem->getUseCount(), 1);
    EXPECT_FALSE(g_things.getNullThingType());
    EXPECT_FALSE(g_things.getNullItemType());
    EXPECT_TRUE(g_things.getItemTypes().empty());
    // Starts the manager again, since TearDown will call terminate once more.
    g_things.init();
}

// One lookup with its expected outcome. An empty logged text means that the lookup must write
// nothing.
struct LookupCase {
    uint16_t id;
    uint8_t category;
    bool found;
    const char* logged;
};

TEST_F(ThingTypeManagerTest, GetThingTypeHandsOutTheNullTypeWithItsErrorLine)
{
    // Before a load each table has just slot 0. Id 0 in category 0 therefore finds the null type
    // silently, id 1 is already past the end, and a category without a table is an error even for
    // id 0.
    const LookupCase before[] = {
        { 0, 0, false, "" },
        { 1, 0, false, "invalid thing type client id 1 in category 0" },
        { 5, 4, false, "invalid thing type client id 5 in category 4" },
        { 0, 255, false, "invalid thing type client id 0 in category 255" },
    };
    for (const LookupCase& c : before) {
        SCOPED_TRACE(c.logged);
        LogCapture log;
        EXPECT_EQ(g_things.getThingType(c.id, c.category), g_things.getNullThingType());
        if (*c.logged) {
            // One failed lookup writes exactly one line.
            EXPECT_EQ(log.lines().size(), 1u);
            EXPECT_TRUE(log.contains(c.logged)) << log.text();
        } else {
            EXPECT_EQ(log.text(), "");
        }
    }

    loadThings();
    // After the load the item table ends at 103, so 104 is the first id outside. Id 50 lies
    // inside, in a slot holding the null type, and so isn't logged. Category 2 got no types, and
    // there id 1 is already outside.
    const LookupCase after[] = {
        { 100, 0, true, "" },
        { 103, 0, true, "" },
        { 1, 1, true, "" },
        { 50, 0, false, "" },
        { 104, 0, false, "invalid thing type client id 104 in category 0" },
        { 1, 2, false, "invalid thing type client id 1 in category 2" },
    };
    for (const LookupCase& c : after) {
        SCOPED_TRACE(::testing::Message() << c.id << "/" << int(c.category));
        LogCapture log;
        const ThingTypePtr& type = g_things.getThingType(c.id, c.category);
        EXPECT_EQ(type != g_things.getNullThingType(), c.found);
        // The id is compared for found types only, as the null type's own id is 0 whatever was
        // asked for.
        if (c.found) {
            EXPECT_EQ(type->getId(), c.id);
        }
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.text();
        } else {
            EXPECT_EQ(log.text(), "");
        }
    }
}

TEST_F(ThingTypeManagerTest, GetThingTypesRefusesACategoryBeyondTheTables)
{
    // Unlike getThingType, which logs and falls back to the null type, this call throws, as it has
    // no table to return.
    for (int category : { 4, 5, 255 }) {
        try {
            g_things.getThingTypes(static_cast<uint8_t>(category));
            // Reached only when the call returned without throwing.
            ADD_FAILURE() << "no error for " << category;
        } catch (const stdext::exception& e) {
            // The category must appear as a number; a uint8_t streamed as it is would print as a
            // character.
            EXPECT_EQ(std::string(e.what()), "invalid thing type category " + std::to_string(category));
        }
    }
}

TEST_F(ThingTypeManagerTest, FindThingTypeByAttrSearchesOneTableAndNoneBeyond)
{
    loadThings();
    LogCapture log;
    // Matches come in id order and from the asked table alone: the creature, stackable as well,
    // isn't among the items.
    ThingTypeList stackable = g_things.findThingTypeByAttr(Kzn::ThingAttrStackable, Kzn::ThingCategoryItem);
    ASSERT_EQ(stackable.size(), 2u);
    EXPECT_EQ(stackable[0]->getId(), 101);
    EXPECT_EQ(stackable[1]->getId(), 103);
    EXPECT_EQ(g_things.findThingTypeByAttr(Kzn::ThingAttrStackable, Kzn::ThingCategoryCreature).size(), 1u);
    EXPECT_TRUE(g_things.findThingTypeByAttr(Kzn::ThingAttrStackable, Kzn::ThingCategoryEffect).empty());
    // A category without a table gives an empty list and no log line here, where getThingTypes
    // would throw.
    EXPECT_TRUE(g_things.findThingTypeByAttr(Kzn::ThingAttrStackable, Kzn::ThingInvalidCategory).empty());
    EXPECT_TRUE(g_things.findThingTypeByAttr(Kzn::ThingAttrStackable, 200).empty());
    EXPECT_EQ(log.text(), "");
}

TEST_F(ThingTypeManagerTest, AddItemTypeGrowsTheServerTableWithNullEntries)
{
    // Id 4 needs slots 0 to 4, hence a size of 5, with the four below it filled.
    g_things.addItemType(makeItemType(4, "first"));
    ASSERT_EQ(g_things.getItemTypes().size(), 5u);
    for (uint16_t id : { 0, 1, 2, 3 })
        EXPECT_EQ(g_things.getItemTypes()[id], g_things.getNullItemType());
    EXPECT_EQ(g_things.getItemTypes()[4]->getName(), "first");

    ItemTypePtr first = g_things.getItemTypes()[4];
    g_things.addItemType(makeItemType(4, "second"));
    EXPECT_EQ(g_things.getItemTypes().size(), 5u);
    EXPECT_EQ(g_things.getItemTypes()[4]->getName(), "second");
    // Adding the same server id again replaces the entry, and the manager lets go of the old type:
    // only the local pointer still holds it.
    EXPECT_EQ(first->getUseCount(), 1);
}

TEST_F(ThingTypeManagerTest, GetItemTypeLogsEveryIdWithoutAType)
{
    g_things.addItemType(makeItemType(3, "torch"));
    struct Case {
        uint16_t id;
        bool found;
    };
    // Id 3 makes a table of 4 slots. Ids 0 and 2 lie inside but hold the null item type, 4 is the
    // first past the end, and 65535 is the largest id. Unlike getThingType, this lookup logs for
    // the null slots too.
    for (Case c : { Case { 3, true }, Case { 0, false }, Case { 2, false }, Case { 4, false }, Case { 65535, false } }) {
        SCOPED_TRACE(c.id);
        LogCapture log;
        const ItemTypePtr& itemType = g_things.getItemType(c.id);
        if (c.found) {
            EXPECT_EQ(itemType->getName(), "torch");
            EXPECT_EQ(log.text(), "");
        } else {
            EXPECT_EQ(itemType, g_things.getNullItemType());
            EXPECT_TRUE(log.contains("invalid thing type, server id: " + std::to_string(c.id))) << log.text();
        }
    }
}

TEST_F(ThingTypeManagerTest, FindItemTypeByClientIdIsSilent)
{
    LogCapture log;
    // Nothing is loaded, so the reverse table is empty and all these ids lie past its end; the
    // answer is still the null item type, not an empty pointer.
    for (uint16_t id : { 0, 1, 100, 65535 })
        EXPECT_EQ(g_things.findItemTypeByClientId(id), g_things.getNullItemType()) << id;
    EXPECT_EQ(log.text(), "");
}

TEST_F(ThingTypeManagerTest, NameAndCategorySearchesScanTheServerTableInOrder)
{
    // Ids 1, 2, 4 and 5 make a table of 6 slots. The names differ in case and length to tell exact
    // matches from partial ones.
    g_things.addItemType(makeItemType(1, "sword", Kzn::ItemCategoryWeapon));
    g_things.addItemType(makeItemType(2, "Sword", Kzn::ItemCategoryWeapon));
    g_things.addItemType(makeItemType(4, "sword", Kzn::ItemCategoryArmor));
    g_things.addItemType(makeItemType(5, "long sword", Kzn::ItemCategoryWeapon));
    // Server ids 0 and 3 hold the null item type.

    EXPECT_EQ(g_things.findItemTypeByName("sword")->getServerId(), 1);
    // Names are compared with their case, so this matches neither sword nor Sword.
    EXPECT_EQ(g_things.findItemTypeByName("SWORD"), g_things.getNullItemType());
    EXPECT_EQ(serverIdsOf(g_things.findItemTypesByName("sword")), std::vector<uint16_t>({ 1, 4 }));
    // The name must match whole, while findItemTypesByString below accepts any part of it: word is
    // found in all four names.
    EXPECT_TRUE(g_things.findItemTypesByName("swor").empty());
    EXPECT_EQ(serverIdsOf(g_things.findItemTypesByString("word")), std::vector<uint16_t>({ 1, 2, 4, 5 }));
    EXPECT_EQ(serverIdsOf(g_things.findItemTypesByString("long")), std::vector<uint16_t>({ 5 }));
    EXPECT_EQ(g_things.findItemTypesByString("").size(), 6u);
    EXPECT_EQ(serverIdsOf(g_things.findItemTypeByCategory(Kzn::ItemCategoryWeapon)), std::vector<uint16_t>({ 1, 2, 5 }));
    // The null item type's category is 0: it answers once for every server id without a type.
    ItemTypeList uncategorised = g_things.findItemTypeByCategory(Kzn::ItemCategoryInvalid);
    // Fatal, as both entries are indexed next.
    ASSERT_EQ(uncategorised.size(), 2u);
    EXPECT_EQ(uncategorised[0], g_things.getNullItemType());
    EXPECT_EQ(uncategorised[1], g_things.getNullItemType());
    EXPECT_TRUE(g_things.findItemTypeByCategory(Kzn::ItemCategoryDoor).empty());
}

} // namespace

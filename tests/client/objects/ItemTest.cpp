/*
 * Covers the item itself: how ids are matched between client and server, what a count means for
 * different kinds of item, which pattern and phase are chosen, attributes, contents, cloning, the
 * map format, script handlers and the id cycle. SetUp loads one thing type for each kind and an
 * item type file that maps server ids to the same client ids. The map tests build a node as bytes
 * or save an item into a memory stream, read it back through the binary tree and compare items or
 * bytes.
 */
#include "client/objects/Item.h"

#include "framework/core/BinaryTree.h"
#include "framework/core/FileStream.h"
#include "framework/core/OutputBinaryTree.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/objects/ObjectFixture.h"

#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

using Group = ThingDataWriter::Group;

// Client ids of the fixture's thing types.
enum : uint16_t {
    // The ids run on from 100 in the order in which SetUp hands the records to loadItems, so a new
    // kind must go into the same place in both lists.
    kPlain = 100, // 1 x 1 pattern, one phase
    kStackable, // stackable, 4 x 2 patterns
    kFluid, // fluid container, 4 x 2 patterns
    kSplash, // splash, 4 x 2 patterns
    kTiled, // 2 x 3 x 2 patterns: chosen by position
    kHanging, // hangable, 3 x 1 patterns
    kAnimated, // three phases of 500 ms, no animator
    kWritable, // the writable item type of server id 107
    kContainer, // a container
    // Ends the loop that writes the item types, and kLastId + 1 serves as the first unknown server
    // id.
    kLastId = kContainer,
};

Group patterns(uint8_t x, uint8_t y, uint8_t z = 1, uint8_t phases = 1)
{
    Group group;
    group.patternX = x;
    group.patternY = y;
    group.patternZ = z;
    group.phases = phases;
    return group;
}

class ItemTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectFixture::SetUp());
        // The position in this list decides the client id: the first record becomes kPlain, the
        // second kStackable and so on.
        ASSERT_NO_FATAL_FAILURE(loadItems({
            withFlags({}),
            withFlags({ Kzn::ThingAttrStackable }, patterns(4, 2)),
            withFlags({ Kzn::ThingAttrFluidContainer }, patterns(4, 2)),
            withFlags({ Kzn::ThingAttrSplash }, patterns(4, 2)),
            withFlags({}, patterns(2, 3, 2)),
            withFlags({ Kzn::ThingAttrHangable }, patterns(3, 1)),
            withFlags({}, patterns(1, 1, 1, 3)),
            withFlags({}),
            withFlags({ Kzn::ThingAttrContainer }),
        }));
        // Server ids equal the client ids; 107 is writable.
        KsbFileWriter ksb;
        for (uint16_t id = kPlain; id <= kLastId; ++id) {
            KsbItem& entry = ksb.add(id, id, "item " + std::to_string(id));
            // Writable is a property of the item type and not of the thing type, so it is set here
            // and not in the records above.
            if (id == kWritable)
                entry.attributes.push_back(KsbAttribute::writable());
        }
        ASSERT_NO_FATAL_FAILURE(loadKsb(ksb));
    }

    static void expectPatterns(const ItemPtr& item, int x, int y, int z = 0)
    {
        // Starting at -1 exposes a pattern that calculatePatterns leaves unwritten, as the
        // expected values are 0 or more.
        int px = -1;
        int py = -1;
        int pz = -1;
        item->calculatePatterns(px, py, pz);
        EXPECT_EQ(px, x);
        EXPECT_EQ(py, y);
        EXPECT_EQ(pz, z);
    }

    // The count is set on whatever kind of item the id names; for fluids and splashes it is the
    // subtype.
    static ItemPtr withCount(uint16_t clientId, int count)
    {
        ItemPtr item = Item::create(clientId);
        item->setCount(count);
        return item;
    }

    // Writes the item node as the map writer does and reads it back as the map reader would:
    // the node type, the server id, the records, then each child node as a content item.
    static std::string save(const ItemPtr& item)
    {
        FileStreamPtr out(new FileStream("map", std::string(), true));
        item->serializeItem(OutputBinaryTreePtr(new OutputBinaryTree(out)));
        // Writing has left the stream at its end, so it must go back to the start before the bytes
        // can be read.
        out->seek(0);
        std::string bytes(out->size(), '\0');
        out->read(bytes.data(), 1, static_cast<uint32_t>(bytes.size()));
        return bytes;
    }

    // The reads follow the order of the bytes: node type, server id, then the records, which
    // unserializeItem takes from where the id ended. Children are read by the same function, so
    // containers in containers come back to any depth.
    static ItemPtr readNode(const BinaryTreePtr& node)
    {
        EXPECT_EQ(node->getU8(), Item::kItemNode);
        ItemPtr item = Item::createKsb(node->getU16());
        item->unserializeItem(node);
        for (const BinaryTreePtr& child : node->getChildren())
            item->addContainerItem(readNode(child));
        return item;
    }

    static ItemPtr load(const std::string& bytes)
    {
        // Opened on the given bytes without the write flag; the root of the tree is the item node
        // itself.
        FileStreamPtr in(new FileStream("map", bytes));
        return readNode(in->getBinaryTree());
    }

    // A node of the given payload after its node type and server id.
    static std::string node(uint16_t serverId, const std::string& records)
    {
        // 0xFE opens a node and 6 is the item node type. The server id that follows is not
        // escaped, which suits the ids of this fixture, as their bytes lie below 0xFD.
        std::string bytes = "\xFE\x06";
        bytes += ThingDataWriter::u16(serverId);
        for (char c : records) {
            // 0xFD, 0xFE and 0xFF steer the tree, so as data they need a 0xFD in front. A record
            // byte of 0xFE is written as FD FE, for example.
            if (static_cast<uint8_t>(c) >= 0xFD)
                bytes += '\xFD';
            bytes += c;
        }
        return bytes + "\xFF";
    }
};

TEST_F(ItemTest, CreateTakesTheServerIdOfTheClientIdsItemType)
{
    const ItemPtr item = Item::create(kStackable);
    EXPECT_EQ(item->getId(), kStackable);
    EXPECT_EQ(item->getServerId(), kStackable);
    EXPECT_EQ(item->getCountOrSubType(), 1);
    EXPECT_EQ(item->getColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(item->isSynchronousAnimation());
    EXPECT_EQ(item->getName(), "item 101");
    item->setName("coins");
    EXPECT_EQ(item->getName(), "coins");

    // No item type has this client id, so there is no server id or name to take.
    const ItemPtr unknown = Item::create(5000);
    EXPECT_EQ(unknown->getServerId(), 0);
    EXPECT_EQ(unknown->getName(), "");
}

TEST_F(ItemTest, CreateKsbTakesTheClientIdOfTheServerIdsItemType)
{
    struct Case {
        // An int, so that -3 and 70000, which uint16_t cannot hold, can be passed in.
        int serverId;
        uint16_t serverIdKept;
        uint16_t clientId;
        bool logged;
    };
    const Case cases[] = {
        { kFluid, kFluid, kFluid, false },
        { 0, 0, 0, true },
        { -3, 0, 0, true },
        { kLastId + 1, 0, 0, true },
        { 70000, 0, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverId);
        // One capture per case, so that a message from an earlier case is not counted.
        LogCapture log;
        const ItemPtr item = Item::createKsb(c.serverId);
        EXPECT_EQ(item->getServerId(), c.serverIdKept);
        EXPECT_EQ(item->getId(), c.clientId);
        // The message speaks of server id 0 in all the refused cases: the id given has already
        // been replaced by then.
        EXPECT_EQ(log.contains("invalid thing type, server id: 0"), c.logged);
    }
}

TEST_F(ItemTest, CreateKsbDropsAClientIdBeyondTheThingTypes)
{
    KsbFileWriter ksb;
    // The item type is known, but its client id 9000 lies far beyond the last loaded thing type,
    // so the server id stays and the client id becomes 0.
    ksb.add(100, 9000, "beyond");
    ASSERT_NO_FATAL_FAILURE(loadKsb(ksb));
    const ItemPtr item = Item::createKsb(100);
    EXPECT_EQ(item->getServerId(), 100);
    EXPECT_EQ(item->getId(), 0u);
}

TEST_F(ItemTest, CountIsTheStacksAndSubtypeTheFluidsOrFollowsTheClientVersion)
{
    struct Case {
        uint16_t clientId;
        int version;
        int count;
        int subType;
    };
    // The same 37 is set each time and only its reading differs. A stackable gives it as count and
    // a fluid or splash as subtype. A plain item has count 1, and its subtype is 1 up to version
    // 862 and 0 from 863 on.
    const Case cases[] = {
        { kStackable, 1000, 37, 0 },
        { kPlain, 1000, 1, 0 },
        { kPlain, 863, 1, 0 },
        { kPlain, 862, 1, 1 },
        { kFluid, 862, 1, 37 },
        { kSplash, 1000, 1, 37 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clientId);
        // Set before the item is made and read, as the subtype depends on the version.
        m_game.setClientVersion(c.version);
        const ItemPtr item = withCount(c.clientId, 37);
        EXPECT_EQ(item->getCount(), c.count);
        EXPECT_EQ(item->getSubType(), c.subType);
    }
}

TEST_F(ItemTest, StackablesShowMoreOfThePileTheLargerTheCount)
{
    struct Case {
        int count;
        int x;
        int y;
    };
    // Counts up to 4 have a picture each, with 0 shown like 1; after that the steps are at 5, 10,
    // 25 and 50. The cases stand on both sides of the later steps: 24 still shows (1, 1) and 25
    // shows (2, 1). 65535 is the largest 16-bit count.
    const Case cases[] = {
        { 0, 0, 0 },
        { 1, 0, 0 },
        { 2, 1, 0 },
        { 4, 3, 0 },
        { 5, 0, 1 },
        { 9, 0, 1 },
        { 10, 1, 1 },
        { 24, 1, 1 },
        { 25, 2, 1 },
        { 49, 2, 1 },
        { 50, 3, 1 },
        { 65535, 3, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        expectPatterns(withCount(kStackable, c.count), c.x, c.y);
    }
}

TEST_F(ItemTest, FluidsChooseTheirColourPatternWithOrWithoutTheNewFluids)
{
    struct Case {
        uint16_t clientId;
        int subType;
        bool newFluids;
        int x;
        int y;
    };
    // The colour c gives x = c % 4 and y = (c / 4) % 2. With the new fluids the subtype is first
    // turned into a colour, so 2 becomes 7 and shows (3, 1); without them the subtype is the
    // colour itself, and 2 shows (2, 0).
    const Case cases[] = {
        { kFluid, 2, true, 3, 1 }, // colour 7
        { kFluid, 2, false, 2, 0 }, // colour 2
        { kFluid, 17, true, 3, 0 }, // colour 3
        { kFluid, 18, true, 0, 0 }, // no colour
        { kFluid, 6, false, 2, 1 },
        { kFluid, 13, false, 1, 1 }, // colour 13: y 3 wraps to 1
        { kSplash, 5, true, 2, 0 },
        { kSplash, 0, false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.subType) + (c.newFluids ? " new" : " old"));
        // Set both ways by the cases, so no case depends on what the one before left behind.
        m_game.setFeature(Kzn::GameNewFluids, c.newFluids);
        expectPatterns(withCount(c.clientId, c.subType), c.x, c.y);
    }
}

TEST_F(ItemTest, OtherItemsTakeTheirPatternsFromTheirPosition)
{
    const ItemPtr tiled = Item::create(kTiled);
    expectPatterns(tiled, 1, 0, 1); // the invalid position: 65535 % 2, 65535 % 3, 255 % 2
    tiled->setPosition(Position(101, 205, 6));
    // 101 % 2 = 1, 205 % 3 = 1 and 6 % 2 = 0: each coordinate is taken modulo the number of
    // patterns on its axis.
    expectPatterns(tiled, 1, 1, 0);
    tiled->setPosition(Position(100, 204, 7));
    expectPatterns(tiled, 0, 0, 1);

    // A hanging item without a tile hangs straight, and no item draws patterns it lacks.
    const ItemPtr hanging = Item::create(kHanging);
    // Chosen by position, x would be 101 % 3 = 2, so the 0 below shows that a hangable item does
    // not follow its position.
    hanging->setPosition(Position(101, 205, 7));
    expectPatterns(hanging, 0, 0);
    // Neither id has patterns to choose from, and the result must still be written as 0.
    expectPatterns(Item::create(0), 0, 0);
    expectPatterns(Item::create(5000), 0, 0);
}

TEST_F(ItemTest, PhasesFollowTheClockTogetherOrPerItem)
{
    ManualClock clock(1'600'000);
    const ItemPtr item = Item::create(kAnimated);
    EXPECT_EQ(item->getAnimationPhase(true), 0); // (1600 mod 1500) div 500
    clock.set(1'100'000);
    // 1100 div 500 = 2, within the first cycle of 1500 ms.
    EXPECT_EQ(item->getAnimationPhase(true), 2);
    EXPECT_EQ(item->getAnimationPhase(false), 2); // not animated: the last phase
    EXPECT_EQ(Item::create(kPlain)->getAnimationPhase(true), 0);

    // Per item: the item's own phase moves on once a phase's time has passed since its last change.
    item->setSynchronousAnimation(false);
    struct Step {
        int advance;
        int phase;
    };
    // The first reading moves to phase 1 at 1100 ms. After 499 ms more nothing has changed, and 1
    // ms later phase 2 comes. 200 + 300 ms make the next 500 and wrap to 0. The last 1000 ms are
    // worth two phases, but one reading moves on by just one.
    const Step steps[] = { { 0, 1 }, { 499, 1 }, { 1, 2 }, { 200, 2 }, { 300, 0 }, { 1000, 1 } };
    for (const Step& step : steps) {
        clock.advance(step.advance);
        SCOPED_TRACE(clock.micros());
        EXPECT_EQ(item->getAnimationPhase(true), step.phase);
    }
}

TEST_F(ItemTest, AttributesAnswerEmptyValuesUntilSet)
{
    const ItemPtr item = Item::create(kPlain);
    EXPECT_EQ(item->getActionId(), 0);
    EXPECT_EQ(item->getUniqueId(), 0);
    EXPECT_EQ(item->getText(), "");
    EXPECT_EQ(item->getDescription(), "");
    // An unset destination reads as an invalid position, as 0 and the empty string do for the
    // other attributes.
    EXPECT_FALSE(item->getTeleportDestination().isValid());
    EXPECT_EQ(item->getDoorId(), 0);
    item->setActionId(2000);
    item->setUniqueId(3000);
    item->setText("hello");
    item->setDescription("a note");
    item->setTeleportDestination(Position(1, 2, 3));
    EXPECT_EQ(item->getActionId(), 2000);
    EXPECT_EQ(item->getUniqueId(), 3000);
    EXPECT_EQ(item->getText(), "hello");
    EXPECT_EQ(item->getDescription(), "a note");
    EXPECT_EQ(item->getTeleportDestination(), Position(1, 2, 3));
}

TEST_F(ItemTest, ContentsIgnoreIndicesOutsideTheList)
{
    const ItemPtr bag = Item::create(kContainer);
    const ItemPtr first = Item::create(kPlain);
    const ItemPtr second = Item::create(kStackable);
    bag->addContainerItem(first);
    bag->addContainerItem(second);
    EXPECT_EQ(bag->getContainerItem(1), second);
    // With two items, -1 and 2 are the nearest indices outside the list. Neither adding nor
    // removing there may change it, so the list does not grow to reach an index.
    for (int index : { -1, 2, 1000 }) {
        SCOPED_TRACE(index);
        EXPECT_EQ(bag->getContainerItem(index), nullptr);
        bag->addContainerItemIndexed(Item::create(kFluid), index);
        bag->removeContainerItem(index);
        EXPECT_EQ(bag->getContainerItems(), (ItemVector { first, second }));
    }

    // Indexed adding replaces what is in the slot: the list still has two entries after it.
    bag->addContainerItemIndexed(Item::create(kFluid), 1);
    EXPECT_EQ(bag->getContainerItem(1)->getId(), kFluid);
    // Removing empties the slot and does not close the gap, so the items behind it keep their
    // indices.
    bag->removeContainerItem(0);
    ASSERT_EQ(bag->getContainerItems().size(), 2u);
    EXPECT_EQ(bag->getContainerItem(0), nullptr);
    bag->clearContainerItems();
    EXPECT_TRUE(bag->getContainerItems().empty());
}

TEST_F(ItemTest, ACloneSharesTheEffectAndTheContentsAndCopiesTheRest)
{
    const ItemPtr original = withCount(kStackable, 7);
    original->setText("note");
    original->setActionId(5);
    original->setColor(Color(0.5f, 0.5f, 0.5f, 1.0f));
    original->setSpecialEffect(2, 0);
    original->addContainerItem(Item::create(kPlain));

    const ItemPtr copy = original->clone();
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->getId(), kStackable);
    EXPECT_EQ(copy->getCount(), 7);
    EXPECT_EQ(copy->getText(), "note");
    EXPECT_EQ(copy->getColor(), original->getColor());
    // Compared as pointers: both items hold the same effect object, and the next line says the
    // same of the content item.
    EXPECT_EQ(copy->getSpecialEffect(), original->getSpecialEffect());
    EXPECT_EQ(copy->getContainerItem(0), original->getContainerItem(0));

    copy->setText("changed");
    copy->setActionId(6);
    // The content items are shared but the list is not, so the original still has one entry.
    copy->addContainerItem(Item::create(kFluid));
    EXPECT_EQ(original->getText(), "note");
    EXPECT_EQ(original->getActionId(), 5);
    EXPECT_EQ(original->getContainerItems().size(), 1u);
}

TEST_F(ItemTest, MapRecordsAreReadUntilTheirEndAndUnlistedKeysStopTheItem)
{
    using W = ThingDataWriter;
    struct Case {
        const char* name;
        std::string records;
        int count;
        uint16_t actionId;
        std::string text;
        bool error;
    };
    // Key 0x0f carries a one-byte count, 0x16 a 16-bit one that replaces it, 0x0c a subtype. Key 0
    // ends the reading, so the action id behind it is not taken; it is built as std::string(1,
    // '\0') because a literal would stop there. An unlisted key, or a text that claims 10 bytes
    // and has 2, logs an error, but what was read before stays: action id 300 in both cases.
    const Case cases[] = {
        { "all", "\x0f\x05" + std::string("\x04") + W::u16(300) + "\x06" + W::text("hi"), 5, 300, "hi", false },
        { "count then charges", "\x0f\x05\x16" + W::u16(300), 300, 0, "", false },
        { "subtype", "\x0c\x09", 9, 0, "", false },
        { "stops at 0", "\x0f\x05" + std::string(1, '\0') + "\x04" + W::u16(300), 5, 0, "", false },
        { "unlisted key", "\x04" + W::u16(300) + "\x09\x01", 1, 300, "", true },
        { "past the end", "\x04" + W::u16(300) + "\x06" + W::u16(10) + "ab", 1, 300, "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const ItemPtr item = load(node(kPlain, c.records));
        // The stored number is asked for, as getCount would give 1 for a plain item whatever was
        // read.
        EXPECT_EQ(item->getCountOrSubType(), c.count);
        EXPECT_EQ(item->getActionId(), c.actionId);
        EXPECT_EQ(item->getText(), c.text);
        EXPECT_EQ(log.contains("Failed to unserialize KSBM item: "), c.error);
    }
    LogCapture log;
    load(node(kPlain, "\x09\x01"));
    // The reason follows the prefix and gives the key in decimal.
    EXPECT_TRUE(log.contains("Failed to unserialize KSBM item: invalid item attribute 9"));
}

TEST_F(ItemTest, SavingWritesTheCountBothWaysAndOnlyWhatIsSet)
{
    const ItemPtr coins = withCount(kStackable, 300);
    const std::string bytes = save(coins);
    using W = ThingDataWriter;
    // 300 is 0x012C. The one-byte record can hold just the low byte 0x2C, so the 16-bit record
    // after it carries the full count, and on loading the later record wins.
    EXPECT_EQ(bytes, node(kStackable, std::string("\x0f\x2c\x16") + W::u16(300)));
    EXPECT_EQ(load(bytes)->getCountOrSubType(), 300);

    // A non-stackable writes the count 1 in the first record.
    EXPECT_EQ(save(withCount(kPlain, 7)), node(kPlain, std::string("\x0f\x01\x16") + W::u16(7)));
}

TEST_F(ItemTest, TextIsSavedOnlyForWritableItemTypes)
{
    const ItemPtr note = Item::create(kWritable);
    note->setText("dear diary");
    const ItemPtr plain = Item::create(kPlain);
    // Accepted in memory, but the item type of kPlain is not writable, so the text is left out of
    // the saved node.
    plain->setText("lost");
    EXPECT_EQ(load(save(note))->getText(), "dear diary");
    EXPECT_EQ(load(save(plain))->getText(), "");
}

TEST_F(ItemTest, ALoadAndASaveKeepEveryRecordAndTheContentsOfContents)
{
    using W = ThingDataWriter;
    // Every key the reader keeps, in its own width, with bytes the node tree must escape.
    const std::string records = std::string("\x08") + W::u16(0xFEFD) + W::u16(200) + "\x07" // teleport
        + "\x0a" + W::u16(0xFFFE) // house door
        + "\x0e\xfd" // door id
        + "\x04" + W::u16(100) + "\x05" + W::u16(200) // action and unique id
        + "\x07" + W::text("desc") //
        + "\x10" + W::u32(0xFDFEFF01) + "\x11\x2a" + "\x12" + W::u32(18) + "\x13" + W::text("nineteen") //
        + "\x14" + W::u32(20) + "\x15" + W::u32(21) + "\x1e" + W::text("thirty") //
        + "\x21" + W::u32(33) + "\x22" + W::u32(34) + "\x23" + W::u32(35) + "\x24" + W::u32(36) //
        + "\x25" + W::u32(37) + "\x26" + W::u32(38) + "\x27" + W::u32(39) //
        + "\x29" + W::text("forty-one") + "\x2a\x2a" + "\x2b\x2b" + "\x80" + W::u32(128);
    // node() puts the escapes into these records, so the values with 0xFD, 0xFE and 0xFF in them
    // reach the reader whole.
    const ItemPtr read = load(node(kContainer, records));
    const ItemPtr inner = Item::create(kContainer);
    inner->addContainerItem(withCount(kStackable, 12));
    read->addContainerItem(inner);
    // A null item makes an empty slot between two filled ones.
    read->addContainerItem(nullptr);
    read->addContainerItem(withCount(kFluid, 3));

    const std::string saved = save(read);
    const ItemPtr again = load(saved);
    // The x of 0xFEFD has two bytes that need escaping, so it comes back whole only if saving
    // escapes them and loading undoes it.
    EXPECT_EQ(again->getTeleportDestination(), Position(0xFEFD, 200, 7));
    EXPECT_EQ(again->getDoorId(), 0xfd);
    EXPECT_EQ(again->getActionId(), 100);
    EXPECT_EQ(again->getUniqueId(), 200);
    EXPECT_EQ(again->getDescription(), "desc");
    // The unknown keys come back in their widths: saving the loaded item again gives the same bytes.
    EXPECT_EQ(save(again), saved);
    // Keys 4, 5, 7, 8 and 14 were checked through their getters above; these are the remaining
    // ones.
    for (uint8_t key : { 10, 16, 17, 18, 19, 20, 21, 30, 33, 34, 35, 36, 37, 38, 39, 41, 42, 43, 128 })
        EXPECT_TRUE(again->hasAttribute(key)) << int(key);

    // The empty slot is not written; contents of contents come back.
    ASSERT_EQ(again->getContainerItems().size(), 2u);
    const ItemPtr innerAgain = again->getContainerItem(0);
    EXPECT_EQ(innerAgain->getId(), kContainer);
    ASSERT_EQ(innerAgain->getContainerItems().size(), 1u);
    EXPECT_EQ(innerAgain->getContainerItem(0)->getCount(), 12);
    // The fluid stood at index 2 before saving and moves to 1, as the empty slot is gone.
    EXPECT_EQ(again->getContainerItem(1)->getCountOrSubType(), 3);
}

TEST_F(ItemTest, AppearingAndDisappearingCallTheItemsScriptFields)
{
    // The base class is exposed before the class derived from it.
    g_lua.exposeClass<Thing, LuaObject>();
    g_lua.exposeClass<Item, Thing>();
    const ItemPtr item = Item::create(kPlain);
    item->onAppear(); // no handler yet: nothing happens
    // The item is put on the Lua stack and setGlobal takes it from there, so the script can hang
    // its handlers on this very item.
    g_lua.pushValues(item);
    g_lua.setGlobal("item");
    run("calls = {} "
        "item.onAppear = function(self) calls[#calls + 1] = 'appear ' .. tostring(self == item) end "
        "item.onDisappear = function(self) calls[#calls + 1] = 'disappear' end");
    item->onAppear();
    item->onDisappear();
    g_lua.getGlobal("calls");
    // "appear true" shows that the handler gets the same item as self, and the order of the list
    // is the order of the calls.
    EXPECT_EQ(g_lua.popAs<std::vector<std::string>>(), (std::vector<std::string> { "appear true", "disappear" }));
}

// The chest of client ids 22722 to 22726 opens in steps, each id shown for a number of the
// animation's phase changes; without an animator every draw reads phase 1.
class IdCycleTest : public ObjectFixture { };

TEST_F(IdCycleTest, SetIdPreparesTheCycleAndOnlyAStartedCycleMovesTheId)
{
    // Ids are given out in order from kFirstItemId, so plain records must fill the whole range for
    // 22722 to 22726 to exist.
    const std::vector<ThingDataWriter::Record> records(22726 - kFirstItemId + 1, withFlags({}));
    ASSERT_NO_FATAL_FAILURE(loadItems(records));
    RecordingPainter painter;

    const ItemPtr chest = Item::create(22722);
    const uint16_t serverId = chest->getServerId();
    EXPECT_FALSE(chest->isIdCycleRunning());
    // The steps were prepared when the id was set, but draws before a start must not use them.
    chest->draw(Point(64, 64), 1.0f, true, nullptr);
    chest->draw(Point(64, 64), 1.0f, true, nullptr);
    EXPECT_EQ(chest->getId(), 22722u);

    chest->startIdCycle();
    EXPECT_TRUE(chest->isIdCycleRunning());
    // 22722 is shown for one phase change: the first draw counts it, the second moves on.
    chest->draw(Point(64, 64), 1.0f, true, nullptr);
    EXPECT_EQ(chest->getId(), 22722u);
    chest->draw(Point(64, 64), 1.0f, true, nullptr);
    EXPECT_EQ(chest->getId(), 22723u);
    // The cycle changes the client id alone.
    EXPECT_EQ(chest->getServerId(), serverId);

    // Other ids prepare no steps: a start leaves them as they are rather than counting the id up
    // on every draw.
    const ItemPtr other = Item::create(22723);
    other->startIdCycle();
    EXPECT_FALSE(other->isIdCycleRunning());
    other->draw(Point(64, 64), 1.0f, true, nullptr);
    other->draw(Point(64, 64), 1.0f, true, nullptr);
    EXPECT_EQ(other->getId(), 22723u);
}

} // namespace

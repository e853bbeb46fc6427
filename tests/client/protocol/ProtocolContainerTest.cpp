// Containers the server opens and fills item by item, with and without pages, and the loot it
// reports, read into the fake session's open containers with their callbacks recorded.
#include "client/protocol/ProtocolItemsFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// Chooses between two message layouts: with it on, opening carries the page fields and slots are
// u16; with it off, slots are u8 and an add names no slot at all. A test must switch it before
// parsing a message built for that layout.
const auto kPages = static_cast<Kzn::GameFeature>(40);

class ProtocolContainerTest : public ProtocolItemsFixture {
protected:
    // Opcode 110 for a bag of the given items: open value 7, the container item Common, name
    // "bag", capacity 8, a parent; with pages also unlocked, paged, size and first index.
    B openBag(uint8_t id, const std::vector<B::Item>& items, bool paged = false, uint16_t size = 0, uint16_t firstIndex = 0) const
    {
        // The page fields stand between the parent byte and the item count, so paged has to agree
        // with the kPages feature; otherwise the reader would take the first of them for the
        // count.
        B message;
        message.opcode(110).u8(id).u32(7).item(item(Common)).string("bag").u8(8).u8(1);
        if (paged)
            message.u8(1).u8(1).u16(size).u16(firstIndex);
        // The count is a single byte, so a message built here can describe at most 255 items.
        message.u8(static_cast<uint8_t>(items.size()));
        for (const B::Item& content : items)
            message.item(content);
        return message;
    }
};

} // namespace

TEST_F(ProtocolContainerTest, OpeningReadsThePageFieldsOnlyWithPagesAndOpensTheContainerInTheSession)
{
    const InputMessagePtr plain = parse(openBag(3, { counted(Stackable, 5), item(Common) }));
    expectReadToEnd(plain);
    ASSERT_TRUE(openContainer(3));
    // Fetched from the session by the id in the message, as the later add, update and remove
    // messages do.
    const auto bag = openContainer(3);
    EXPECT_EQ(bag->getName(), "bag");
    EXPECT_EQ(bag->getCapacity(), 8);
    EXPECT_TRUE(bag->hasParent());
    EXPECT_EQ(bag->getContainerItem()->getId(), Common);
    EXPECT_EQ(bag->getOpenValue(), 7);
    EXPECT_TRUE(bag->isUnlocked()) << "without pages a container is always unlocked";
    EXPECT_FALSE(bag->hasPages());
    // The size stays 0 without pages even though two items were sent, because it comes from the
    // page fields and not from the item count.
    EXPECT_EQ(bag->getSize(), 0);
    EXPECT_EQ(bag->getFirstIndex(), 0);
    EXPECT_FALSE(bag->isStash());
    EXPECT_FALSE(bag->isGuildStash());
    // Each entry is the item id, an x and the count, so 101x5 is the stackable item with a count
    // of 5.
    EXPECT_EQ(contents(bag), (std::vector<std::string> { "101x5", "102x1" }));
    // Filling the container also gives its items their slot positions, which later lookups by
    // position rely on.
    EXPECT_EQ(bag->getItem(1)->getPosition(), bag->getSlotPosition(1));
    // The nil is the container previously open under this id; there was none.
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onOpen 3 nil 7" }));
    EXPECT_EQ(FakeServerSession::items().calls, (std::vector<std::string> { "processOpenContainer 3 bag 2" }));

    // Here the fields are written out by hand, to give no parent, locked, paged, size 30 and first
    // index 10, values that differ from those of the first bag.
    m_game.setFeature(kPages, true);
    const InputMessagePtr paged = parse(
        B().opcode(110).u8(4).u32(0).item(item(Common)).string("chest").u8(2).u8(0).u8(0).u8(1).u16(30).u16(10).u8(1).item(item(Common)));
    expectReadToEnd(paged);
    const auto chest = openContainer(4);
    ASSERT_TRUE(chest);
    EXPECT_FALSE(chest->hasParent());
    EXPECT_FALSE(chest->isUnlocked());
    EXPECT_TRUE(chest->hasPages());
    EXPECT_EQ(chest->getSize(), 30);
    EXPECT_EQ(chest->getFirstIndex(), 10);
    // Only the one item on this page is held, while the size of 30 counts what lies on all pages.
    EXPECT_EQ(chest->getItemsCount(), 1);
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolContainerTest, ReopeningAnIdRaisesTheNewContainersOpenFirstAndThenTheReplacedOnesClose)
{
    parse(openBag(3, {}));
    const auto first = openContainer(3);
    takeEvents();
    // The first bag gets an open value of its own, so the 11 in the close event proves that it
    // comes from the replaced container and not from the new one, which has 7.
    first->setOpenValue(11);

    parse(openBag(3, { item(Common) }));
    const auto second = openContainer(3);
    ASSERT_NE(first, second);
    // The open event receives the container being replaced, still holding id 3 and no items,
    // before that one is closed.
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onOpen 3 container(3 bag 0) 7", "onClose 3 11" }));
    EXPECT_TRUE(first->isClosed());
    EXPECT_FALSE(second->isClosed());
}

TEST_F(ProtocolContainerTest, SlotWidthsFollowPagesAndEveryChangeReachesTheOpenContainer)
{
    struct Case {
        const char* name;
        bool paged;
        B message;
        std::vector<std::string> contents;
        std::vector<std::string> events;
    };
    // The number in onSizeChange is the new size, counted from the one given at opening. Without
    // pages that is 0, so an add reports 1 and a remove -1; with pages the bag opens with 2,
    // giving 3 and 1. The size event comes before the item event, and an update raises no size
    // event. In a paged remove, a u16 of 0 after the slot says that no item follows.
    const std::vector<Case> cases = {
        { "add without pages goes to slot 0", false, B().opcode(112).u8(3).item(counted(Stackable, 9)), { "101x9", "102x1", "105x1" },
            { "onSizeChange 3 1", "onAddItem 3 0 item(101x9)" } },
        { "add with pages at slot 2 goes behind", true, B().opcode(112).u8(3).u16(2).item(counted(Stackable, 9)),
            { "102x1", "105x1", "101x9" }, { "onSizeChange 3 3", "onAddItem 3 2 item(101x9)" } },
        { "update a u8 slot", false, B().opcode(113).u8(3).u8(1).item(counted(Fluid, 4)), { "102x1", "103x4" },
            { "onUpdateItem 3 1 item(103x4) item(105x1)" } },
        { "update a u16 slot", true, B().opcode(113).u8(3).u16(0).item(item(Top)), { "106x1", "105x1" },
            { "onUpdateItem 3 0 item(106x1) item(102x1)" } },
        { "remove a u8 slot", false, B().opcode(114).u8(3).u8(0), { "105x1" }, { "onSizeChange 3 -1", "onRemoveItem 3 0 item(102x1)" } },
        { "remove with pages and no item behind", true, B().opcode(114).u8(3).u16(1).u16(0), { "102x1" },
            { "onSizeChange 3 1", "onRemoveItem 3 1 item(105x1)" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The feature must be set before the bag is opened, since both that message and the one
        // under test are read by it.
        m_game.setFeature(kPages, c.paged);
        parse(c.paged ? openBag(3, { item(Common), item(Border) }, true, 2, 0) : openBag(3, { item(Common), item(Border) }));
        // Drops the events of opening, and from the second case on those of closing the bag of the
        // case before.
        takeEvents();
        const InputMessagePtr msg = parse(c.message);
        expectReadToEnd(msg);
        EXPECT_EQ(contents(openContainer(3)), c.contents);
        EXPECT_EQ(takeEvents(), c.events);
    }
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolContainerTest, ARemoveWithPagesBringsTheNextPagesItemIntoTheLastSlot)
{
    m_game.setFeature(kPages, true);
    // The page shows two items of three, so one item lies behind it and can move in.
    parse(openBag(5, { item(Common), item(Border) }, true, 3, 0));
    takeEvents();
    // The item behind the page comes as an id and the rest of its record.
    const InputMessagePtr msg = parse(B().opcode(114).u8(5).u16(0).u16(Stackable).raw(B().item(counted(Stackable, 6)).bytes().substr(2)));
    expectReadToEnd(msg);
    // Removing slot 0 moves 105 from slot 1 to slot 0, and the item sent along takes the freed
    // slot 1.
    EXPECT_EQ(contents(openContainer(5)), (std::vector<std::string> { "105x1", "101x6" }));
    // The size goes from 3 to 2 although the page still holds two items.
    EXPECT_EQ(openContainer(5)->getSize(), 2);
    // The item that moved in has to be given the position of its new slot as well.
    EXPECT_EQ(openContainer(5)->getItem(1)->getPosition(), openContainer(5)->getSlotPosition(1));
}

TEST_F(ProtocolContainerTest, MessagesForAContainerThatIsNotOpenAreReadWholeAndChangeNothing)
{
    for (const bool paged : { false, true }) {
        SCOPED_TRACE(paged ? "with pages" : "without pages");
        m_game.setFeature(kPages, paged);
        parse(openBag(3, { item(Common) }, paged));
        takeEvents();
        // The three messages for id 9 are joined into one, so a handler that skipped its fields
        // because the container is not open would leave the next opcode misread.
        B messages;
        if (paged)
            messages.opcode(112).u8(9).u16(0).item(item(Common)).opcode(113).u8(9).u16(0).item(item(Common));
        else
            messages.opcode(112).u8(9).item(item(Common)).opcode(113).u8(9).u8(0).item(item(Common));
        // An item behind the page is written as its u16 id and then the rest of its record;
        // substr(2) cuts the id off the built record so that it is not sent twice.
        if (paged)
            messages.opcode(114).u8(9).u16(0).u16(Common).raw(B().item(item(Common)).bytes().substr(2));
        else
            messages.opcode(114).u8(9).u8(0);
        const InputMessagePtr msg = parse(messages);
        expectReadToEnd(msg);
        // The open container 3 is the witness that nothing was applied to the wrong one.
        EXPECT_EQ(contents(openContainer(3)), (std::vector<std::string> { "102x1" }));
        EXPECT_TRUE(takeEvents().empty());
        EXPECT_TRUE(errorLines().empty()) << m_log.text();
    }
}

TEST_F(ProtocolContainerTest, LootComesAsALootContainerOrAListEachItemWithItsAttributes)
{
    // Kind 1: the loot value, the item, two loot items; the second names a key twice. The loot
    // container takes the place of whatever was open under the item's id, without its onClose.
    parse(openBag(Common, {}));
    const auto replaced = openContainer(Common);
    takeEvents();
    // Opening the bag was recorded by the session too, and the check further down expects the loot
    // call alone.
    FakeServerSession::items().calls.clear();
    const InputMessagePtr container = parse(B().opcode(73)
                                                .u8(1)
                                                .u32(4000000000U)
                                                .item(item(Common))
                                                .u16(2)
                                                .item(counted(Stackable, 3))
                                                .u16(1)
                                                .string("rarity")
                                                .string("rare")
                                                .item(item(Border))
                                                .u16(2)
                                                .string("tier")
                                                .string("1")
                                                .string("tier")
                                                .string("2"));
    expectReadToEnd(container);
    // The value lies above the range of a signed 32-bit number and must reach scripts unchanged.
    // The container's id is the item id 102, and no close event appears for the bag that was open
    // under it.
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onLootMessage 4000000000 container(102 Loot 2)" }));
    const auto loot = openContainer(Common);
    ASSERT_TRUE(loot);
    EXPECT_NE(loot, replaced);
    // Capacity and size both follow the number of loot items in the message.
    EXPECT_EQ(loot->getCapacity(), 2);
    EXPECT_EQ(loot->getSize(), 2);
    EXPECT_FALSE(loot->isUnlocked());
    EXPECT_FALSE(loot->hasParent());
    ASSERT_EQ(loot->getItemsCount(), 2);
    // The items are loot items, the kind that can carry the attribute map checked next.
    EXPECT_TRUE(loot->getItem(0)->isLootItem());
    EXPECT_EQ(loot->getItem(0)->getInfoMap(), (std::map<std::string, std::string> { { "rarity", "rare" } }));
    // The key tier was sent twice, with 1 and then 2; the later value replaces the earlier.
    EXPECT_EQ(loot->getItem(1)->getInfoMap(), (std::map<std::string, std::string> { { "tier", "2" } }));
    EXPECT_EQ(FakeServerSession::items().calls, (std::vector<std::string> { "processLootMessage 102 Loot 2" }));

    // Kind 2: the list alone; an empty one still reaches scripts; other kinds carry nothing.
    const InputMessagePtr list = parse(B().opcode(73)
                                           .u8(2)
                                           .u8(1)
                                           .item(counted(Fluid, 2))
                                           .u16(1)
                                           .string("k")
                                           .string("v")
                                           .opcode(73)
                                           .u8(2)
                                           .u8(0)
                                           .opcode(73)
                                           .u8(3)
                                           .opcode(73)
                                           .u8(0));
    // Reading to the end also proves that kinds 3 and 0 consume nothing after the kind byte, since
    // another opcode follows kind 3 directly.
    expectReadToEnd(list);
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onAutoLootMessage {item(103x2 info{k=v})}", "onAutoLootMessage {}" }));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolContainerTest, ShortMessagesAndCountsPastTheirBytesEndInTheReadErrorBeforeAnyChange)
{
    // The bytes are kept as a string so that the first case can cut the last 3 off, which lie
    // within the record of the last item.
    const std::string fullOpen = openBag(3, { item(Common) }).bytes();
    // Two sorts of cases are mixed here: messages that stop before a required field, and counts
    // far larger than what follows, such as 255 items with one sent. Both must run into the end of
    // the data instead of producing a partly filled result.
    const CutShort cases = {
        { "open without its last item", fullOpen.substr(0, fullOpen.size() - 3) },
        { "open claiming 255 items",
            B().opcode(110).u8(3).u32(0).item(item(Common)).string("bag").u8(8).u8(0).u8(255).item(item(Common)).bytes() },
        { "add without its item", B().opcode(112).u8(3).bytes() },
        { "update without its slot", B().opcode(113).u8(3).bytes() },
        { "remove without its slot", B().opcode(114).u8(3).bytes() },
        { "loot without its items", B().opcode(73).u8(1).u32(1).item(item(Common)).u16(2).item(item(Common)).u16(0).bytes() },
        { "loot claiming 65535 attributes", B().opcode(73).u8(2).u8(1).item(item(Common)).u16(65535).string("a").string("b").bytes() },
        { "loot list claiming 255 items", B().opcode(73).u8(2).u8(255).bytes() },
    };
    // The first function empties the table of open containers and the second requires it to be
    // empty, so a container registered before its items were fully read would be caught.
    expectEachCutShort(
        cases, [] { FakeServerSession::openContainers().clear(); }, [] { EXPECT_TRUE(FakeServerSession::openContainers().empty()); });
}

TEST_F(ProtocolContainerTest, WithoutScriptHandlersEveryItemMessageIsStillReadToItsEnd)
{
    // Replacing g_game with an empty table and removing the Container callbacks leaves the
    // handlers no script function to call, so this must come before the messages are parsed.
    run("g_game = {}\n"
        "for _, name in ipairs({ 'onOpen', 'onClose', 'onAddItem', 'onUpdateItem', 'onRemoveItem', 'onSizeChange' }) do\n"
        "  Container[name] = nil\n"
        "end\n");
    // Some of the messages store their values on the local player, so one has to exist.
    localPlayer(1000);
    // Everything is joined into a single message: a handler that returned early for want of a
    // callback would shift all that follows, and the final check for the end would fail.
    B messages = openBag(3, { item(Common) });
    // The bag goes from 102 to 106, 102 by the add at slot 0, then to 105, 102 by the update, and
    // the remove at slot 1 leaves 105.
    messages.opcode(112).u8(3).item(item(Top)).opcode(113).u8(3).u8(0).item(item(Border)).opcode(114).u8(3).u8(1);
    messages.raw(openBag(3, {}).bytes());
    messages.opcode(73).u8(1).u32(1).item(item(Common)).u16(0).opcode(73).u8(2).u8(0);
    messages.opcode(192).u8(0).u8(4).u16(Common).string("depot").u8(1).u8(0).opcode(195).u8(4).u16(0);
    messages.opcode(122).u16(1).u16(0).opcode(123).u64(1).u64(1).u32(0).opcode(125).string("a").u8(0).opcode(126).string("b").u8(0);
    messages.opcode(77).u16(1).string("s").u32(2).u32(3).u16(4).u16(5).u16(6).u16(7).u16(8).u16(9).u8(10);
    messages.opcode(78).u32(1).u16(2).opcode(152).u8(3).opcode(64).u8(255).string("t").opcode(64).u8(0).u32(5);
    messages.opcode(65).u8(1).string("o").u16(2).opcode(60).u16(0).u8(3).u16(Common).opcode(244).u8(0);
    const InputMessagePtr msg = parse(messages);
    expectReadToEnd(msg);
    // State must still be updated without handlers; only the calls into scripts fall away.
    EXPECT_EQ(m_protocol->getLocalPlayer()->getPremiumTokens(), 5u);
    // Container 3 was opened again with no items later in the same message, so the 105 left in the
    // first bag is gone.
    EXPECT_TRUE(openContainer(3)->getItems().empty());
    EXPECT_TRUE(openContainer(4)->isStash());
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

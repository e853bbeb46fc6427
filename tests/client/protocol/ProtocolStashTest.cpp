// The stash and the guild stash: their own item records, opened through the fake session as
// containers, changed item by item, and the guild stash's history.
#include "client/protocol/ProtocolItemsFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// Feature 40 adds the size and first index to the open message, and widens slots in item changes
// from u8 to u16.
const auto kPages = static_cast<Kzn::GameFeature>(40);

// Builds the messages shared by both stashes; they differ in the opcode alone, 192 or 195, so the
// tests run the same bytes through each.
class ProtocolStashTest : public ProtocolItemsFixture {
protected:
    // u16 id, u16 count, string name.
    static B& stashItem(B& message, uint16_t id, uint16_t count, const std::string& name)
    {
        // Returns the builder it was given, so calls can be nested or continued; the item is
        // appended to that same message.
        return message.u16(id).u16(count).string(name);
    }

    // The open sub-type of the opcode: id 2, container item Common, "depot", capacity 10, the
    // page fields with pages, then two items.
    static B openStash(uint8_t opcode, bool paged)
    {
        B message;
        message.opcode(opcode).u8(0).u8(2).u16(Common).string("depot").u8(10);
        // The size of the whole stash, then the index of the first item sent. They are larger than
        // the two items that follow, so neither can be mistaken for a count of those.
        if (paged)
            message.u16(40).u16(20);
        message.u8(2);
        stashItem(message, Stackable, 300, "gold");
        stashItem(message, Common, 1, "");
        return message;
    }
};

} // namespace

TEST_F(ProtocolStashTest, BothStashesOpenAsContainersOfLockedItemsWithTheirCustomNames)
{
    // Four passes: each opcode with and without the page fields.
    for (const uint8_t opcode : { 192, 195 }) {
        for (const bool paged : { false, true }) {
            SCOPED_TRACE(std::to_string(opcode) + (paged ? " with pages" : " without pages"));
            m_game.setFeature(kPages, paged);
            // The list is shared between passes; without clearing it, the depot of an earlier pass
            // could satisfy the checks of this one.
            FakeServerSession::openContainers().clear();
            const InputMessagePtr msg = parse(openStash(opcode, paged));
            expectReadToEnd(msg);
            const auto depot = openContainer(2);
            ASSERT_TRUE(depot);
            EXPECT_EQ(depot->getName(), "depot");
            EXPECT_EQ(depot->getCapacity(), 10);
            EXPECT_TRUE(depot->hasParent());
            EXPECT_TRUE(depot->isUnlocked());
            // The page fields fill the size and first index, yet the container doesn't report
            // pages. Without the fields both numbers are 0, even though two items were sent.
            EXPECT_FALSE(depot->hasPages());
            EXPECT_EQ(depot->getSize(), paged ? 40 : 0);
            EXPECT_EQ(depot->getFirstIndex(), paged ? 20 : 0);
            EXPECT_EQ(depot->getOpenValue(), 0);
            // The opcode alone decides which kind of stash the container is, while the container
            // item is marked as stash for both.
            EXPECT_EQ(depot->isStash(), opcode == 192);
            EXPECT_EQ(depot->isGuildStash(), opcode == 195);
            EXPECT_EQ(depot->getContainerItem()->getId(), Common);
            EXPECT_TRUE(depot->getContainerItem()->isStash());
            EXPECT_EQ(takeEvents(),
                (std::vector<std::string> {
                    "onOpen 2 nil 0",
                }));
            ASSERT_EQ(depot->getItemsCount(), 2);
            EXPECT_EQ(depot->getItem(0)->getCountOrSubType(), 300);
            EXPECT_EQ(depot->getItem(0)->getName(), "gold");
            // Lock state 6 is not in the message; the parser gives it to each stash item.
            for (const ItemPtr& stored : depot->getItems())
                EXPECT_EQ(stored->getLockState(), 6);
            // An empty custom name leaves the type's own name to be shown.
            EXPECT_EQ(depot->getItem(1)->getCustomName(), "");
        }
    }
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

// Each change is sent to a freshly opened stash with gold at index 0 and a plain item at index 1,
// and must raise exactly the listed events.
TEST_F(ProtocolStashTest, ItemChangesOfBothOpcodesReachTheOpenContainerWithSlotWidthsByPages)
{
    struct Case {
        const char* name;
        bool paged;
        std::string message;
        std::vector<std::string> events;
    };
    // The bytes after the opcode, which is put in front later so that both stashes share them. The
    // first byte is the sub-type, 3 to add, 1 to update and 2 to remove; the second is container
    // id 2.
    B add, pagedAdd, update, pagedUpdate, remove, pagedRemove, pagedRemoveBringing;
    // Without pages an add has no slot on the wire, and the item goes to slot 0.
    stashItem(add.u8(3).u8(2), Fluid, 7, "oil");
    stashItem(pagedAdd.u8(3).u8(2).u16(1), Fluid, 7, "oil");
    stashItem(update.u8(1).u8(2).u8(1), Top, 2, "");
    stashItem(pagedUpdate.u8(1).u8(2).u16(0), Top, 2, "");
    remove.u8(2).u8(2).u8(0);
    // With pages a marker follows the slot. Zero means that no item comes after it.
    pagedRemove.u8(2).u8(2).u16(1).u16(0);
    // Marker 1 means that a whole item record follows, the one that fills the page after the
    // removal.
    stashItem(pagedRemoveBringing.u8(2).u8(2).u16(0).u16(1), Fluid, 3, "");
    // An item shows as id, count, custom name if it has one, and lock state. Sizes start from the
    // 40 of the open message, so an add gives 41 and a remove 39. The item brought by a remove is
    // added before the old one is taken out, at slot 9, the last of a container with capacity 10.
    const std::vector<Case> cases = {
        { "add at slot 0", false, add.bytes(), { "onSizeChange 2 1", "onAddItem 2 0 item(103x7 oil lock6)" } },
        { "add at a u16 slot", true, pagedAdd.bytes(), { "onSizeChange 2 41", "onAddItem 2 1 item(103x7 oil lock6)" } },
        { "update a u8 slot", false, update.bytes(), { "onUpdateItem 2 1 item(106x2 lock6) item(102x1 lock6)" } },
        { "update a u16 slot", true, pagedUpdate.bytes(), { "onUpdateItem 2 0 item(106x2 lock6) item(101x300 gold lock6)" } },
        { "remove a u8 slot", false, remove.bytes(), { "onSizeChange 2 -1", "onRemoveItem 2 0 item(101x300 gold lock6)" } },
        { "remove with marker 0", true, pagedRemove.bytes(), { "onSizeChange 2 39", "onRemoveItem 2 1 item(102x1 lock6)" } },
        { "remove bringing the next item", true, pagedRemoveBringing.bytes(),
            { "onSizeChange 2 41", "onAddItem 2 9 item(103x3 lock6)", "onSizeChange 2 39", "onRemoveItem 2 0 item(101x300 gold lock6)" } },
    };
    for (const uint8_t opcode : { 192, 195 }) {
        // Opening again for each case undoes the change made by the one before.
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(opcode) + ' ' + c.name);
            m_game.setFeature(kPages, c.paged);
            // The paged stash opens at first index 0 so that slots are indexes.
            B open;
            open.opcode(opcode).u8(0).u8(2).u16(Common).string("depot").u8(10);
            if (c.paged)
                open.u16(40).u16(0);
            // The inner call is finished before the outer one appends, so the gold comes first on
            // the wire.
            stashItem(stashItem(open.u8(2), Stackable, 300, "gold"), Common, 1, "");
            parse(open);
            // Throws away the events of the opening, leaving those of the change alone.
            takeEvents();
            const InputMessagePtr msg = parse(B().opcode(opcode).raw(c.message));
            expectReadToEnd(msg);
            EXPECT_EQ(takeEvents(), c.events);
        }
    }
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolStashTest, ChangesForAClosedStashAndUnknownSubTypesReadOnlyTheirOwnBytes)
{
    // No container is opened here, so id 9 finds nothing and each change must be read and dropped.
    // The messages go out as one buffer: a record read too short or too long would make the next
    // opcode land on the wrong byte.
    for (const bool paged : { false, true }) {
        SCOPED_TRACE(paged ? "with pages" : "without pages");
        m_game.setFeature(kPages, paged);
        B messages;
        if (paged) {
            stashItem(messages.opcode(192).u8(3).u8(9).u16(0), Common, 1, "x");
            stashItem(messages.opcode(195).u8(1).u8(9).u16(0), Common, 1, "x");
            // The marker is 1, so the item after it has to be consumed although there is no
            // container to put it in.
            stashItem(messages.opcode(192).u8(2).u8(9).u16(0).u16(1), Common, 1, "x");
        } else {
            stashItem(messages.opcode(192).u8(3).u8(9), Common, 1, "x");
            stashItem(messages.opcode(195).u8(1).u8(9).u8(0), Common, 1, "x");
            // Without pages a remove is the id and the slot alone.
            messages.opcode(195).u8(2).u8(9).u8(0);
        }
        // Unknown sub-types have no body. Each is followed at once by the next opcode or the end,
        // so reading even one byte more would break the sequence.
        messages.opcode(192).u8(7).opcode(195).u8(5).opcode(192).u8(255);
        const InputMessagePtr msg = parse(messages);
        expectReadToEnd(msg);
        EXPECT_TRUE(takeEvents().empty());
        EXPECT_TRUE(FakeServerSession::openContainers().empty());
    }
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolStashTest, TheGuildStashHistoryNumbersItsRecordsFromZeroInWireOrder)
{
    // After the u16 count, a record holds a u16, a u64, two strings and two u16. Its number, the
    // first field given to scripts, is not on the wire but counted from 0. The second message has
    // no records and still raises its callback with an empty table.
    const InputMessagePtr msg = parse(B().opcode(195)
                                          .u8(4)
                                          .u16(2)
                                          .u16(5)
                                          .u64(9007199254740992ULL)
                                          .string("Ann")
                                          .string("gold")
                                          .u16(1)
                                          .u16(2)
                                          .u16(6)
                                          .u64(0)
                                          .string("")
                                          .string("axe")
                                          .u16(65535)
                                          .u16(0)
                                          .opcode(195)
                                          .u8(4)
                                          .u16(0));
    expectReadToEnd(msg);
    EXPECT_EQ(takeEvents(),
        (std::vector<std::string> {
            "onGuildStashHistory {{0,5,9.007199254741e+15,Ann,gold,1,2},{1,6,0,,axe,65535,0}}", "onGuildStashHistory {}" }));
    // The dump above rounds the u64 to 9.007199254741e+15, so the exact value has to be taken from
    // the table itself; this handler replaces the recording one to keep it.
    run("function g_game.onGuildStashHistory(records) lastRecords = records end");
    parse(B().opcode(195).u8(4).u16(1).u16(1).u64(9007199254740992ULL).string("a").string("b").u16(0).u16(0));
    g_lua.getGlobal("lastRecords");
    // Lua positions start at 1, so this is the record numbered 0. Its third field is the u64,
    // after the number and the first u16.
    g_lua.rawGeti(1);
    g_lua.rawGeti(3);
    EXPECT_EQ(g_lua.popAs<double>(), 9007199254740992.0) << "the u64 reaches scripts exactly up to 2^53";
    // popAs has taken the value off; the record and the list are still on the stack.
    g_lua.pop(2);
}

TEST_F(ProtocolStashTest, ShortMessagesAndCountsPastTheirBytesEndInTheReadErrorBeforeTheContainerIsTouched)
{
    B openClaiming;
    // The count says 255 items and one is there. The message names container 2, which is already
    // open, so its two items must survive the failed opening.
    stashItem(openClaiming.opcode(192).u8(0).u8(2).u16(Common).string("depot").u8(10).u8(255), Common, 1, "");
    B historyClaiming;
    historyClaiming.opcode(195).u8(4).u16(65535).u16(1).u64(1).string("a").string("b").u16(0).u16(0);
    const CutShort cases = {
        { "open claiming 255 items", openClaiming.bytes() },
        { "history claiming 65535 records", historyClaiming.bytes() },
        { "add without its name", B().opcode(192).u8(3).u8(2).u16(Common).u16(1).bytes() },
        { "update without its slot", B().opcode(195).u8(1).u8(2).bytes() },
        { "remove without its slot", B().opcode(192).u8(2).u8(2).bytes() },
    };
    // Declared outside the lambdas because the first one fills it and the second compares with it,
    // both by reference.
    std::vector<std::string> before;
    expectEachCutShort(
        cases,
        [&] {
            // Reopens the stash for each case, so a change left by one case can't hide in the
            // snapshot of the next.
            parse(openStash(192, false));
            before = contents(openContainer(2));
        },
        [&] { EXPECT_EQ(contents(openContainer(2)), before); });
}

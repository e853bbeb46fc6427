// Containers from the game protocol beside their floor: opening a container of 36 items and then
// updating one of its slots 1,000 times, read by the dispatcher into the fake session's open
// containers, beside reading the same bytes with InputMessage's typed reads alone.
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/net/InputMessage.h"

#include "client/objects/Container.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"
#include "client/ClientBenchSupport.h"

#include "common/FloorRatio.h"
#include "support/DispatcherScope.h"
#include "support/FakeServerSession.h"
#include "support/ServerMessageBuilder.h"
#include "support/ThingDataWriter.h"

#include <benchmark/benchmark.h>

#include <string>

using embr::test::ServerMessageBuilder;
using embr::test::ThingDataWriter;

namespace {

// Serves both as the item's id and as the count given to setCounts: item ids start at 100, so a
// count of 100 calls for exactly one record.
constexpr uint16_t kCommonItem = 100;
// Sent as a single byte in the open message, so it cannot exceed 255, and it must stay above
// kUpdatedSlot for the updates to hit a filled slot.
constexpr int kItems = 36;
constexpr int kUpdates = 1000;
constexpr uint8_t kContainerId = 5;
constexpr uint8_t kUpdatedSlot = 17;

// Member order matters: protocol is declared first, so it would be destroyed after the two scopes.
// The constructor body therefore creates it once both scopes exist, and the destructor body drops
// it while they are still alive.
class ItemsScope {
public:
    ItemsScope()
    {
        // The containers' callbacks look for handlers along their classes.
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_lua.exposeClass<Container, LuaObject>();
        g_lua.exposeClass<Protocol, LuaObject>();
        // Each base is exposed before the class that derives from it, here Protocol before
        // ProtocolGame.
        g_lua.exposeClass<ProtocolGame, Protocol>();
        protocol = ProtocolGame::create();
    }
    ~ItemsScope()
    {
        protocol->releaseLuaFieldsTable();
        protocol = nullptr;
        // The session's containers outlive a single run, so they are emptied here, before the
        // dispatcher drops whatever events are still queued.
        embr::test::FakeServerSession::events().clearContainers();
        g_dispatcher.reset();
    }

    static bool load()
    {
        ThingDataWriter writer;
        writer.setCounts(kCommonItem, 0, 0, 0);
        writer.addRecord({});
        embr::test::writeEnciphered("/things.edpx", writer.bytes());
        return g_things.loadDat("/things");
    }

    ProtocolGamePtr protocol;

private:
    embr::bench::BasicClientBenchScope<embr::test::FakeServerSession> m_scope { 1000 };
    embr::test::DispatcherScope m_dispatcher;
};

ServerMessageBuilder::Item plainItem(uint16_t uniqueId)
{
    ServerMessageBuilder::Item item;
    item.id = kCommonItem;
    item.uniqueId = uniqueId;
    return item;
}

// The open message, then the updates of one slot in the middle.
std::string openAndUpdate()
{
    ServerMessageBuilder b;
    // The last byte is the number of item records that follow; readOpenAndUpdate takes its loop
    // bound from it.
    b.opcode(110).u8(kContainerId).u32(0).item(plainItem(0)).string("backpack").u8(kItems).u8(0).u8(kItems);
    for (int i = 0; i < kItems; ++i)
        b.item(plainItem(static_cast<uint16_t>(i + 1)));
    // The unique id runs from 0 to 999, so consecutive updates of the slot differ, and the last
    // one leaves 999 there.
    for (int i = 0; i < kUpdates; ++i)
        b.opcode(113).u8(kContainerId).u8(kUpdatedSlot).item(plainItem(static_cast<uint16_t>(i)));
    return b.bytes();
}

// One item record's typed reads: u16 id, u8 virtual, u16 unique id, u8 lock, u8 effect, string.
uint64_t readItem(const InputMessagePtr& msg)
{
    uint64_t sum = msg->getU16() + msg->getU8() + msg->getU16() + msg->getU8();
    // A nonzero effect byte brings a u32 with it; leaving that unread would shift every later
    // read.
    if (msg->getU8() != 0)
        sum += msg->getU32();
    return sum + msg->getString().size();
}

void readOpenAndUpdate(const InputMessagePtr& msg)
{
    uint64_t sum = msg->getU8() + msg->getU8() + msg->getU32();
    sum += readItem(msg);
    sum += msg->getString().size() + msg->getU8() + msg->getU8();
    for (int count = msg->getU8(), i = 0; i < count; ++i)
        sum += readItem(msg);
    // The updates carry no count, so the end of the buffer ends the loop; each pass must consume
    // one whole update, three bytes and an item.
    while (!msg->eof()) {
        sum += msg->getU8() + msg->getU8() + msg->getU8();
        sum += readItem(msg);
    }
    benchmark::DoNotOptimize(sum);
}

InputMessagePtr messageOf(const std::string& bytes)
{
    InputMessagePtr msg = InputMessage::create();
    msg->setBuffer(bytes);
    return msg;
}

void BM_OpenContainerAndUpdateOneSlot(benchmark::State& state)
{
    ItemsScope scope;
    if (!ItemsScope::load()) {
        state.SkipWithError("the generated thing data did not load");
        return;
    }
    const std::string message = openAndUpdate();
    const InputMessagePtr ours = messageOf(message);
    const InputMessagePtr floor = messageOf(message);
    FloorRatio ratio("over_typed_reads");
    for (auto _ : state) {
        ratio.run(
            [&] {
                // Parsing uses up the message, so each run refills it; the floor does the same,
                // which keeps that cost on both sides.
                ours->setBuffer(message);
                scope.protocol->parseMessage(ours);
            },
            [&] {
                floor->setBuffer(message);
                readOpenAndUpdate(floor);
            });
    }
    // One open message plus 1,000 updates makes 1,001 messages per run.
    ratio.report(state, 1.0 + kUpdates);
    state.counters["bytes"] = double(message.size());
    // Anything but 0 means the last parse stopped before the end of the message.
    state.counters["unread_after"] = ours->getUnreadSize();
    const auto container = embr::test::FakeServerSession::events().getContainer(kContainerId);
    // Shows whether parsing really filled the container: -1 means that none is open under the id.
    state.counters["items_after"] = container ? container->getItemsCount() : -1;
}
BENCHMARK(BM_OpenContainerAndUpdateOneSlot)->Unit(benchmark::kMillisecond);

} // namespace

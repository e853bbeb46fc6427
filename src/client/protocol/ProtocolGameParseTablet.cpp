// The tablet and the lab shop: each message is one operation byte selecting the fields that follow
// and the script callback that receives them. Nothing is kept here.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"

#include "client/protocol/ProtocolGame.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

using Operation = void (*)(const InputMessagePtr& msg);

// A flag byte means yes only when it is exactly 1.
bool flag(const InputMessagePtr& msg) { return msg->getU8() == 1; }

template <class... T> void raise(const char* handler, const T&... args) { g_lua.callGlobalHandler("g_game", handler, args...); }

// One string for the script, which owns what is inside it.
template <const char* Handler> void textOperation(const InputMessagePtr& msg) { raise(Handler, msg->getString()); }

constexpr char kMonsterList[] = "onRecTabletMonsterList";
constexpr char kNpcList[] = "onRecTabletNpcList";
constexpr char kMonsterDetails[] = "onRecTabletMonsterDetails";
constexpr char kNpcDetails[] = "onRecTabletNpcDetails";
constexpr char kItemDetails[] = "onRecTabletItemDetails";
constexpr char kMonsterBonuses[] = "onRecTabletMonsterBonuses";

// 1: u8 a, string s, flag byte extra; extra 1: u32 v, flag f1, flag f2
void openTablet(const InputMessagePtr& msg)
{
    const int a = msg->getU8();
    const std::string s = msg->getString();
    const bool extra = flag(msg);
    uint32_t value = 0;
    bool first = false;
    bool second = false;
    if (extra) {
        value = msg->getU32();
        first = flag(msg);
        second = flag(msg);
    }
    raise("onOpenTablet", a, s, extra, value, first, second);
}

// 2: string s, u16 a, u8 b, u16 c, u16 d, u16 e
void currentTask(const InputMessagePtr& msg)
{
    const std::string s = msg->getString();
    const int a = msg->getU16();
    const int b = msg->getU8();
    const int c = msg->getU16();
    const int d = msg->getU16();
    const int e = msg->getU16();
    raise("onRecTabletCurrentTask", s, a, b, c, d, e);
}

// 3: u64 a, string s, u16 b, u16 c, u32 d, u8 e; the u64 reaches Lua as a number, exact to 2^53
void taskHistory(const InputMessagePtr& msg)
{
    const auto a = static_cast<double>(msg->getU64());
    const std::string s = msg->getString();
    const int b = msg->getU16();
    const int c = msg->getU16();
    const uint32_t d = msg->getU32();
    const int e = msg->getU8();
    raise("onRecTabletTaskHistory", a, s, b, c, d, e);
}

// 4: u16 coins
void capsuleCoins(const InputMessagePtr& msg) { raise("onRecTabletCapsuleCoins", static_cast<int>(msg->getU16())); }

// 5: u8 progress
void vexlabProgress(const InputMessagePtr& msg) { raise("onRecTabletVexlabProgress", static_cast<int>(msg->getU8())); }

// 11: u32 v, flag f1, flag f2
void cell(const InputMessagePtr& msg)
{
    const uint32_t value = msg->getU32();
    const bool first = flag(msg);
    const bool second = flag(msg);
    raise("onRecTabletCell", value, first, second);
}

// 13: string s1, string s2
void availableTasks(const InputMessagePtr& msg)
{
    const std::string first = msg->getString();
    const std::string second = msg->getString();
    raise("onRecTabletAvailableTasks", first, second);
}

// 14: u32 v, string s1, string s2, flag f
void meteorite(const InputMessagePtr& msg)
{
    const uint32_t value = msg->getU32();
    const std::string first = msg->getString();
    const std::string second = msg->getString();
    const bool done = flag(msg);
    raise("onRecTabletMeteorite", value, first, second, done);
}

// 15: the script reads the season's fields from the message itself; the dispatcher goes on from
// wherever it leaves the read position.
void rankedSeason(const InputMessagePtr& msg) { raise("onRecTabletRankedSeason", msg); }

constexpr std::array<Operation, 16> kTabletOperations = {
    nullptr,
    openTablet,
    currentTask,
    taskHistory,
    capsuleCoins,
    vexlabProgress,
    textOperation<kMonsterList>,
    textOperation<kNpcList>,
    textOperation<kMonsterDetails>,
    textOperation<kNpcDetails>,
    textOperation<kItemDetails>,
    cell,
    textOperation<kMonsterBonuses>,
    availableTasks,
    meteorite,
    rankedSeason,
};

// Lab shop 1 and 2: string s, u16 a, u16 b, u8 c, passed after the operation itself
void shopOffer(const InputMessagePtr& msg, int operation)
{
    const std::string s = msg->getString();
    const int a = msg->getU16();
    const int b = msg->getU16();
    const int c = msg->getU8();
    raise("onRecVexlabShopOffer", operation, s, a, b, c);
}

constexpr uint8_t kShopOpen = 0;
constexpr uint8_t kShopOffer = 1;
constexpr uint8_t kShopOfferUpdate = 2;
constexpr uint8_t kShopCapsuleCoins = 3;
constexpr uint8_t kShopCrystals = 4;

} // namespace

// 203: u8 operation, then its fields. An unknown operation is reported on standard output and
//      reads nothing more.
void ProtocolGame::parseTablet(const InputMessagePtr& msg)
{
    const uint8_t operation = msg->getU8();
    const Operation handler = operation < kTabletOperations.size() ? kTabletOperations[operation] : nullptr;
    if (!handler) {
        std::printf("Tablet operation (%d) not found!\n", static_cast<int>(operation));
        std::fflush(stdout);
        return;
    }
    handler(msg);
}

// 204: u8 operation, then its fields; an unknown operation reads nothing more.
void ProtocolGame::parseVexlabShop(const InputMessagePtr& msg)
{
    const uint8_t operation = msg->getU8();
    switch (operation) {
    case kShopOpen:
        raise("onRecVexlabShopOpen");
        break;
    case kShopOffer:
    case kShopOfferUpdate:
        shopOffer(msg, operation);
        break;
    case kShopCapsuleCoins:
        raise("onRecVexlabCapsuleCoins", static_cast<int>(msg->getU16()));
        break;
    case kShopCrystals:
        raise("onRecVexlabCrystals", static_cast<int>(msg->getU16()));
        break;
    default:
        break;
    }
}

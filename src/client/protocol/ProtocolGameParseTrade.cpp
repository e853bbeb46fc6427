// Both kinds of trade: buying from and selling to an NPC (its offers, the player's money and
// goods) and the exchange between two players (each side's offer). The windows are the scripts';
// nothing of a trade is kept here.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/protocol/ProtocolGame.h"

#include <string>
#include <tuple>
#include <vector>

namespace {

const auto kNpcNameInTrade = static_cast<Kzn::GameFeature>(5);
// The client versions from which the offer count and the money widen.
constexpr int kWideOfferCountVersion = 900;
constexpr int kWideMoneyVersion = 973;

} // namespace

// 122: string NPC name with feature 5 (unused), u16 list value, offer count (u8 before 900, u16
//      from it), offers of u16 item id, u8 subtype, string name, u32, u32, u32.
void ProtocolGame::parseOpenNpcTrade(const InputMessagePtr& msg)
{
    if (g_gameConfig.getFeature(kNpcNameInTrade))
        msg->getString();
    const uint16_t listValue = msg->getU16();
    const int count = g_gameConfig.getClientVersion() < kWideOfferCountVersion ? msg->getU8() : msg->getU16();
    using Offer = std::tuple<ItemPtr, std::string, uint32_t, uint32_t, uint32_t>;
    std::vector<Offer> offers;
    for (int i = 0; i < count; ++i) {
        ItemPtr item = Item::create(msg->getU16());
        item->setCount(msg->getU8());
        std::string name = msg->getString();
        const uint32_t first = msg->getU32();
        const uint32_t second = msg->getU32();
        const uint32_t third = msg->getU32();
        offers.emplace_back(std::move(item), std::move(name), first, second, third);
    }
    g_lua.callGlobalHandler("g_game", "onOpenNpcTrade", offers, listValue);
}

// 123: money (u32 before 973, u64 from it), u64 second amount, u32 entry count, entries of u16
//      item id, u32 amount. The money reaches scripts whole, exact up to 2^53: a balance past
//      2^31 must not show negative.
void ProtocolGame::parsePlayerGoods(const InputMessagePtr& msg)
{
    const uint64_t money = g_gameConfig.getClientVersion() < kWideMoneyVersion ? msg->getU32() : msg->getU64();
    const uint64_t secondAmount = msg->getU64();
    const uint32_t count = msg->getU32();
    using Goods = std::tuple<ItemPtr, uint32_t>;
    std::vector<Goods> goods;
    for (uint32_t i = 0; i < count; ++i) {
        ItemPtr item = Item::create(msg->getU16());
        goods.emplace_back(std::move(item), msg->getU32());
    }
    g_lua.callGlobalHandler("g_game", "onPlayerGoods", money, goods, secondAmount);
}

// 125: string name, u8 item count, items.
void ProtocolGame::parseOwnTrade(const InputMessagePtr& msg)
{
    const std::string name = g_gameConfig.formatCreatureName(msg->getString());
    const std::vector<ItemPtr> items = readItems(msg, msg->getU8());
    g_lua.callGlobalHandler("g_game", "onOwnTrade", name, items);
}

// 126: string name, u8 item count, items.
void ProtocolGame::parseCounterTrade(const InputMessagePtr& msg)
{
    const std::string name = g_gameConfig.formatCreatureName(msg->getString());
    const std::vector<ItemPtr> items = readItems(msg, msg->getU8());
    g_lua.callGlobalHandler("g_game", "onCounterTrade", name, items);
}

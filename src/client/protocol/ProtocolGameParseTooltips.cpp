// The server's answer to a tooltip request, whose item is named in the form of the place it was
// looked at, and the list of items with a text each.
#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/net/InputMessage.h"

#include "client/objects/luavaluecasts_client.h"
#include "client/protocol/ProtocolGame.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

enum TooltipType : uint8_t { TooltipMap = 1, TooltipPlayerTrade = 2, TooltipNpcTrade = 3, TooltipRaw = 5, TooltipNpcUpgrade = 6 };

// The types whose trailer is the item id alone, with their callbacks.
const std::map<uint8_t, std::string>& itemIdTooltips()
{
    static const std::map<uint8_t, std::string> callbacks = {
        { TooltipNpcTrade, "onReceiveNpcTradeItemTooltip" },
        { TooltipRaw, "onReceiveRawItemTooltip" },
        { TooltipNpcUpgrade, "onReceiveNpcUpgradeItemTooltip" },
    };
    return callbacks;
}

} // namespace

// 60: u16 count, count pairs of strings key, value (a key given twice keeps its later value),
//     u8 type and its trailer: 1 position, u16 item id, u8 stack position; 2 u8 flag, u8 index,
//     u16 item id; 3, 5 and 6 u16 item id.
void ProtocolGame::parseItemTooltip(const InputMessagePtr& msg)
{
    std::map<std::string, std::string> properties;
    const int count = msg->getU16();
    for (int i = 0; i < count; ++i) {
        std::string key = msg->getString();
        properties[std::move(key)] = msg->getString();
    }
    const uint8_t type = msg->getU8();
    if (type == TooltipMap) {
        const Position position = getPosition(msg);
        const uint16_t itemId = msg->getU16();
        const uint8_t stackPos = msg->getU8();
        g_lua.callGlobalHandler("g_game", "onReceiveNormalItemTooltip", position, itemId, stackPos, properties);
    } else if (type == TooltipPlayerTrade) {
        const bool flag = msg->getU8() != 0;
        const uint8_t index = msg->getU8();
        const uint16_t itemId = msg->getU16();
        g_lua.callGlobalHandler("g_game", "onReceivePlayerTradeItemTooltip", flag, index, itemId, properties);
    } else if (const auto found = itemIdTooltips().find(type); found != itemIdTooltips().end()) {
        const uint16_t itemId = msg->getU16();
        g_lua.callGlobalHandler("g_game", found->second, itemId, properties);
    } else {
        g_logger.logWithTrace(
            Fw::LogError, stdext::format("unknow item tooltip type %d", static_cast<int>(type)), "ProtocolGame::parseItemTooltip");
    }
}

// 244: u8 count, entries of u16 item id, u8 count, string text. The items live only in the list
//      the scripts get.
void ProtocolGame::parseItemInfo(const InputMessagePtr& msg)
{
    using Entry = std::tuple<ItemPtr, std::string>;
    std::vector<Entry> entries;
    const int count = msg->getU8();
    for (int i = 0; i < count; ++i) {
        ItemPtr item(new Item);
        item->setId(msg->getU16());
        item->setCount(msg->getU8());
        entries.emplace_back(std::move(item), msg->getString());
    }
    g_lua.callGlobalHandler("g_game", "onItemInfo", entries);
}

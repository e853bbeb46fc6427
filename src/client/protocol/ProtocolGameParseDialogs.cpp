// Messages that feed the script windows and lists: GM actions, the text and list editors, NPC
// dialogs, quest-chest items, event offers, spells and common data loaded on demand, the combo
// queue with its item cooldowns, spell channeling, and the party and event search lists.
//
// Counts from the wire never reserve room: every entry is read before it is kept, so a count the
// message cannot hold ends in the read error after the bytes there are.
#include "framework/core/Clock.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/Item.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ServerEvents.h"

#include <map>
#include <string>
#include <vector>

namespace {

// Client versions from which the GM-action list has fewer entries, and the edit-text message
// carries a whole item where it had an id.
constexpr int kShortGMActionsVersion = 850;
constexpr int kMiddleGMActionsVersion = 840;
constexpr int kEditTextItemVersion = 1010;
constexpr int kShortGMActions = 20;
constexpr int kMiddleGMActions = 23;
constexpr int kLongGMActions = 32;
constexpr auto kFeatureEditTextDate = static_cast<Kzn::GameFeature>(51);
constexpr uint32_t kRemoveNpcDialog = 0;
constexpr const char* kClearList = "clear list";

bool nonZero(const InputMessagePtr& msg) { return msg->getU8() != 0; }

std::vector<std::string> strings(const InputMessagePtr& msg, int count)
{
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i)
        list.push_back(msg->getString());
    return list;
}

// u16 count; count times (string key, string value)
std::map<std::string, std::string> attributes(const InputMessagePtr& msg)
{
    std::map<std::string, std::string> table;
    const int count = msg->getU16();
    for (int i = 0; i < count; ++i) {
        std::string key = msg->getString();
        table[std::move(key)] = msg->getString();
    }
    return table;
}

int64_t systemMillis() { return g_clock.timeSinceEpochMs(); }

} // namespace

// 11: one byte per GM action: 32 below version 840, 23 up to 849, 20 from 850
void ProtocolGame::parseGMActions(const InputMessagePtr& msg)
{
    const int version = g_gameConfig.getClientVersion();
    const int count = version >= kShortGMActionsVersion ? kShortGMActions
        : version >= kMiddleGMActionsVersion            ? kMiddleGMActions
                                                        : kLongGMActions;
    std::vector<uint8_t> actions;
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) {
        actions.push_back(msg->getU8());
        numbers.push_back(actions.back());
    }
    ServerEvents::current().setGMActions(actions);
    g_lua.callGlobalHandler("g_game", "onGMActions", numbers);
}

// 150: u32 window id; item: u16 id below version 1010, a whole item record from it; u16 max
//      length; string text; string writer; string date with feature 51
void ProtocolGame::parseEditText(const InputMessagePtr& msg)
{
    const uint32_t windowId = msg->getU32();
    int itemId = 0;
    if (g_gameConfig.getClientVersion() >= kEditTextItemVersion)
        itemId = getItem(msg)->getId();
    else
        itemId = msg->getU16();
    const int maxLength = msg->getU16();
    const std::string text = msg->getString();
    const std::string writer = msg->getString();
    const std::string date = g_gameConfig.getFeature(kFeatureEditTextDate) ? msg->getString() : std::string();
    ServerEvents::current().processEditText(windowId, itemId, maxLength, text, writer, date);
}

// 151: u8 list kind; u32 id; string text
void ProtocolGame::parseEditList(const InputMessagePtr& msg)
{
    const int kind = msg->getU8();
    const uint32_t id = msg->getU32();
    const std::string text = msg->getString();
    g_lua.callGlobalHandler("g_game", "onEditList", id, kind, text);
}

// 230: u32 dialog id; 0 closes the dialog. Otherwise u32 value; string text; u16 count; count
//      answers; u8 flag; flag set: u32, u32; u8 second flag
void ProtocolGame::parseNpcDialog(const InputMessagePtr& msg)
{
    const uint32_t dialogId = msg->getU32();
    if (dialogId == kRemoveNpcDialog) {
        g_lua.callGlobalHandler("g_game", "onRemoveNpcDialog");
        return;
    }
    const uint32_t value = msg->getU32();
    const std::string text = msg->getString();
    const std::vector<std::string> answers = strings(msg, msg->getU16());
    const bool firstFlag = nonZero(msg);
    uint32_t first = 0;
    uint32_t second = 0;
    if (firstFlag) {
        first = msg->getU32();
        second = msg->getU32();
    }
    const bool secondFlag = nonZero(msg);
    ServerEvents::current().processNpcDialog(dialogId, value, answers, firstFlag, first, second, secondFlag, text);
}

// 138: u32 id; u8 count; count times (attributes; u16 value); u8 count; count times (attributes;
//      u16 first; u16 second); u16 final value
void ProtocolGame::parseQuestChestItems(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    std::vector<int> values;
    std::vector<std::map<std::string, std::string>> tables;
    const int firstCount = msg->getU8();
    for (int i = 0; i < firstCount; ++i) {
        tables.push_back(attributes(msg));
        values.push_back(msg->getU16());
    }
    std::vector<int> firstValues;
    std::vector<int> secondValues;
    std::vector<std::map<std::string, std::string>> secondTables;
    const int secondCount = msg->getU8();
    for (int i = 0; i < secondCount; ++i) {
        secondTables.push_back(attributes(msg));
        firstValues.push_back(msg->getU16());
        secondValues.push_back(msg->getU16());
    }
    const int finalValue = msg->getU16();
    g_lua.callGlobalHandler("g_game", "onReceiveQuestChestItems", id, values, tables, firstValues, secondValues, secondTables, finalValue);
}

// 89: string text; u32 value
void ProtocolGame::parseEventOffer(const InputMessagePtr& msg)
{
    const std::string text = msg->getString();
    const uint32_t value = msg->getU32();
    g_lua.callGlobalHandler("g_game", "onParseEventOffer", text, value);
}

// 91: string name; u32; u32; u8 count; count strings
void ProtocolGame::parseDynamicSpellLoading(const InputMessagePtr& msg)
{
    const std::string name = msg->getString();
    const uint32_t first = msg->getU32();
    const uint32_t second = msg->getU32();
    const std::vector<std::string> list = strings(msg, msg->getU8());
    g_lua.callGlobalHandler("g_game", "onParseDynamicSpellLoading", name, first, second, list);
}

// 92: string name; u16 count; count strings
void ProtocolGame::parseCommonData(const InputMessagePtr& msg)
{
    const std::string name = msg->getString();
    const std::vector<std::string> list = strings(msg, msg->getU16());
    g_lua.callGlobalHandler("g_game", "onParseCommonData", name, list);
}

// 119: u8 a; u16 b; u8 c; string text; u8 d, handed on as (b, c, a, text, d is 1)
void ProtocolGame::parseSpellChanneling(const InputMessagePtr& msg)
{
    const int a = msg->getU8();
    const int b = msg->getU16();
    const int c = msg->getU8();
    const std::string text = msg->getString();
    const bool d = msg->getU8() == 1;
    g_lua.callGlobalHandler("g_game", "onParseSpellChanneling", b, c, a, text, d);
}

// 96: u32 duration; duration 0: u8 count, count item ids whose cooldown ends; otherwise string
//     group, u8 background (1 draws it), u8 count, count item ids that start that cooldown; then
//     u8 present; present: u32, u8 flag, u32 for the script.
void ProtocolGame::parseComboQueueResponse(const InputMessagePtr& msg)
{
    const uint32_t duration = msg->getU32();
    std::string group;
    bool background = false;
    if (duration != 0) {
        group = msg->getString();
        background = msg->getU8() == 1;
    }
    const int count = msg->getU8();
    const int64_t now = duration != 0 ? (m_systemClock ? m_systemClock() : systemMillis()) : 0;
    for (int i = 0; i < count; ++i) {
        const uint16_t id = msg->getU16();
        const ThingTypePtr& type = g_things.getThingType(id, Kzn::ThingCategoryItem);
        // The lookup has logged an unknown id; the shared null type must not carry its cooldown
        // into every later failed lookup.
        if (!type || type == g_things.getNullThingType())
            continue;
        type->setCooldownDuration(static_cast<int>(duration));
        if (duration == 0)
            continue;
        type->setCooldownEndTime(now + duration);
        type->setDrawCooldownBg(background);
        type->setCooldownGroup(group);
    }
    if (msg->getU8() == 0)
        return;
    const uint32_t first = msg->getU32();
    const bool flag = nonZero(msg);
    const uint32_t second = msg->getU32();
    g_lua.callGlobalHandler("g_game", "onComboQueueResponse", false, first, flag, second);
}

// 86: u32 party last id; u32 event last id. A list the session knows only to an older id is
//     asked for again.
void ProtocolGame::parseSearchListIds(const InputMessagePtr& msg)
{
    const uint32_t partyLastId = msg->getU32();
    const uint32_t eventLastId = msg->getU32();
    if (ServerEvents::current().getSearchListLastId(ServerEvents::PartySearchList) < partyLastId)
        sendPartySearchList(ServerEvents::PartySearchList);
    if (ServerEvents::current().getSearchListLastId(ServerEvents::EventSearchList) < eventLastId)
        sendPartySearchList(ServerEvents::EventSearchList);
}

// 87: u8 kind (0 party, any other the event list); u32 last id; u16 count; count times (string
//     name; string key; string detail; u16 value). The entries a message leaves out lose their
//     freshness, and an empty message clears the list.
void ProtocolGame::parsePlayerSearchList(const InputMessagePtr& msg)
{
    const int kind = msg->getU8() == 0 ? ServerEvents::PartySearchList : ServerEvents::EventSearchList;
    ServerEvents::current().setSearchListLastId(kind, msg->getU32());
    ServerEvents::current().markSearchListStale(kind);
    const int count = msg->getU16();
    for (int i = 0; i < count; ++i) {
        ServerEvents::SearchRecord record;
        record.name = msg->getString();
        record.key = msg->getString();
        record.detail = msg->getString();
        record.value = msg->getU16();
        ServerEvents::current().updateSearchList(record, kind);
    }
    if (count == 0) {
        ServerEvents::SearchRecord clear;
        clear.name = kClearList;
        ServerEvents::current().updateSearchList(clear, kind);
    }
    ServerEvents::current().processPlayerSearchList(kind);
}

// 88: u8 flag; u16; u8 flag; string text; u16; u32
void ProtocolGame::parsePartySearchAskPlayer(const InputMessagePtr& msg)
{
    const bool firstFlag = nonZero(msg);
    const int a = msg->getU16();
    const bool secondFlag = nonZero(msg);
    const std::string text = msg->getString();
    const int b = msg->getU16();
    const uint32_t c = msg->getU32();
    g_lua.callGlobalHandler("g_game", "onGamePartySearchAskPLayer", firstFlag, a, secondFlag, text, b, c);
}

// Windows the server opens in the script interface: opcode 250 carries five kinds on one window
// id (the companion window, the two daily-task windows, the NPC sell window and any modal
// dialog), opcodes 52 and 53 the defence-training window and 84 the tutorial.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ServerEvents.h"

#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kTobbleWindow = 1000;
constexpr uint32_t kDailyTasksWindow = 1010;
constexpr uint32_t kDailyTasksWindowToo = 1011;
constexpr uint32_t kNpcSellWindow = 0xfeed;
constexpr uint32_t kCloseNpcSellWindow = 0xdead;
// Above this client version the two bytes before a modal dialog's priority come the other way.
constexpr int kSwappedModalBytesAfter = 970;

using WindowReader = void (ProtocolGame::*)(const InputMessagePtr&, uint32_t);

} // namespace

// 250: u32 window id, then the window's own fields; an id of none of the fixed windows is a
//      modal dialog's.
void ProtocolGame::parseWindows(const InputMessagePtr& msg)
{
    static const std::map<uint32_t, WindowReader> fixedWindows = {
        { kTobbleWindow, &ProtocolGame::parseTobbleWindow },
        { kDailyTasksWindow, &ProtocolGame::parseDailyTasksWindow },
        { kDailyTasksWindowToo, &ProtocolGame::parseDailyTasksWindow },
        { kNpcSellWindow, &ProtocolGame::parseNpcSellWindow },
    };
    const uint32_t windowId = msg->getU32();
    const auto it = fixedWindows.find(windowId);
    (this->*(it == fixedWindows.end() ? &ProtocolGame::parseModalDialog : it->second))(msg, windowId);
}

// u8 b1 to b4 (any non-zero is yes), u32 k1, u32 k2, u16 w1 to w4
void ProtocolGame::parseTobbleWindow(const InputMessagePtr& msg, uint32_t windowId)
{
    bool flags[4];
    for (bool& flag : flags)
        flag = msg->getU8() != 0;
    const uint32_t k1 = msg->getU32();
    const uint32_t k2 = msg->getU32();
    int words[4];
    for (int& word : words)
        word = msg->getU16();
    g_lua.callGlobalHandler(
        "g_game", "onTobbleWindow", windowId, flags[0], flags[1], flags[2], flags[3], k1, k2, words[0], words[1], words[2], words[3]);
}

// string s1, u16 a, string s2, u16 b, u16 c, string s3, u16 d, u16 e, string s4, u16 f, u16 g,
// u16 h, u16 i, string s5, u16 j: the window id and these fifteen go to the script
void ProtocolGame::parseDailyTasksWindow(const InputMessagePtr& msg, uint32_t windowId)
{
    const std::string s1 = msg->getString();
    const int a = msg->getU16();
    const std::string s2 = msg->getString();
    const int b = msg->getU16();
    const int c = msg->getU16();
    const std::string s3 = msg->getString();
    const int d = msg->getU16();
    const int e = msg->getU16();
    const std::string s4 = msg->getString();
    const int f = msg->getU16();
    const int g = msg->getU16();
    const int h = msg->getU16();
    const int i = msg->getU16();
    const std::string s5 = msg->getString();
    const int j = msg->getU16();
    g_lua.callGlobalHandler("g_game", "onDailyTasksWindow", windowId, s1, a, s2, b, c, s3, d, e, s4, f, g, h, i, s5, j);
}

// u32 value; 0xdead closes the window, any other: u16 count, count times (string key, string
// value), a repeated key keeping its later value
void ProtocolGame::parseNpcSellWindow(const InputMessagePtr& msg, uint32_t windowId)
{
    const uint32_t value = msg->getU32();
    if (value == kCloseNpcSellWindow) {
        g_lua.callGlobalHandler("g_game", "onCloseNpcSellWindow");
        return;
    }
    std::map<std::string, std::string> pairs;
    const int count = msg->getU16();
    for (int i = 0; i < count; ++i) {
        std::string key = msg->getString();
        pairs[std::move(key)] = msg->getString();
    }
    ServerEvents::current().processNpcSellWindow(windowId, value, pairs);
}

// string title; string message; u8 count, count buttons (string text, u8 id); u32 count, count
// choices (string text, u32 id); u8 e; u16 x; u16 y; u8 p; u8 q; u8 priority (1 is yes). The
// entries are read one by one, so a choice count beyond the message ends in its read error.
void ProtocolGame::parseModalDialog(const InputMessagePtr& msg, uint32_t windowId)
{
    const std::string title = msg->getString();
    const std::string message = msg->getString();
    std::vector<ServerEvents::DialogEntry> buttons;
    const int buttonCount = msg->getU8();
    for (int i = 0; i < buttonCount; ++i) {
        std::string text = msg->getString();
        buttons.emplace_back(msg->getU8(), std::move(text));
    }
    std::vector<ServerEvents::DialogEntry> choices;
    const uint32_t choiceCount = msg->getU32();
    for (uint32_t i = 0; i < choiceCount; ++i) {
        std::string text = msg->getString();
        choices.emplace_back(msg->getU32(), std::move(text));
    }
    const int e = msg->getU8();
    const int x = msg->getU16();
    const int y = msg->getU16();
    const int p = msg->getU8();
    const int q = msg->getU8();
    const bool priority = msg->getU8() == 1;
    const bool swapped = g_gameConfig.getClientVersion() > kSwappedModalBytesAfter;
    ServerEvents::current().processModalDialog(
        windowId, buttons, swapped ? q : p, swapped ? p : q, choices, e, x, y, priority, title, message);
}

// 52: u16 a, b, c, d; the window counts as open when d is 0
void ProtocolGame::parseOpenDefTrainingWindow(const InputMessagePtr& msg)
{
    const int a = msg->getU16();
    const int b = msg->getU16();
    const int c = msg->getU16();
    const int d = msg->getU16();
    g_lua.callGlobalHandler("g_game", "onOpenDefTrainingWindow", a, b, c, d);
    ServerEvents::current().setDefWindowOpen(d == 0);
}

// 53: nothing follows
void ProtocolGame::parseCloseDefTrainingWindow(const InputMessagePtr&) { g_lua.callGlobalHandler("g_game", "onCloseDefTrainingWindow"); }

// 84: u16 a, u8 b, string s, u8 c, u8 d
void ProtocolGame::parseTutorial(const InputMessagePtr& msg)
{
    const int a = msg->getU16();
    const int b = msg->getU8();
    const std::string s = msg->getString();
    const int c = msg->getU8();
    const int d = msg->getU8();
    g_lua.callGlobalHandler("g_game", "onParseTutorial", a, b, s, c, d);
}

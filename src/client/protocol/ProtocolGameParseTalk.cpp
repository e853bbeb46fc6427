// Speech, the chat channels and the server's texts, with the numbers that rise from creatures when
// damage, healing or experience happens. Modes are the client's after translation from the
// server's byte.
#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/core/Clock.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/objects/AnimatedText.h"
#include "client/map/Map.h"
#include "client/protocol/MessageModeGroups.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ServerEvents.h"
#include "client/protocol/TextMessageThrottle.h"

#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Proto::TalkGroup;
using Proto::TextGroup;

constexpr auto kStatementIds = static_cast<Kzn::GameFeature>(45);
constexpr auto kSpeakerLevels = static_cast<Kzn::GameFeature>(46);
constexpr auto kChannelPlayerLists = static_cast<Kzn::GameFeature>(11);

[[noreturn]] void unknownMode(int mode) { throw stdext::exception(stdext::format("unknown message mode %d", mode)); }

// The wire's indicator kinds: 3 is the green up arrow, 4 the red down arrow.
int damageIndicator(uint8_t kind)
{
    switch (kind) {
    case 3:
        return AnimatedText::GreenArrowUp;
    case 4:
        return AnimatedText::RedArrowDown;
    default:
        return AnimatedText::NoIndicator;
    }
}

// The size kinds of the two-value texts: 1 large, 2 a little larger, any other the usual size.
float sizeScale(uint8_t kind)
{
    switch (kind) {
    case 1:
        return 1.5f;
    case 2:
        return 1.2f;
    default:
        return 1.0f;
    }
}

void addRisingText(const Position& pos, const std::string& text, uint8_t color, float scale = 1.0f, int indicator = 0)
{
    AnimatedTextPtr animatedText(new AnimatedText);
    animatedText->setColor(static_cast<int>(color));
    animatedText->setText(text);
    animatedText->setScale(scale);
    animatedText->setDamageIndicator(indicator);
    g_map.addThing(animatedText, pos, -1);
}

// A string read where it lies, with the checks of InputMessage::getString: valid while the
// message is.
std::string_view inPlaceString(const InputMessagePtr& msg)
{
    const uint16_t length = msg->peekU16();
    msg->checkRead(2u + length);
    const auto* text = reinterpret_cast<const char*>(msg->getReadBuffer()) + 2;
    msg->skipBytes(2u + length);
    return { text, length };
}

uint32_t wholeSeconds() { return static_cast<uint32_t>(g_clock.millis() / 1000); }

// The notice of no room goes on without a value, and not at all while the throttle holds it.
void passOn(uint8_t mode, const std::string& text, uint32_t value)
{
    if (!g_textMessageThrottle.admit(text, wholeSeconds()))
        return;
    ServerEvents::current().processTextMessage(mode, text, text == TextMessageThrottle::kNotEnoughRoom ? 0 : value);
}

} // namespace

// 170: u32 statement id (feature 45), string name, u16 level (feature 46), u8 mode, then a
//      position, a u16 channel id or a skipped u32 by mode, string text
void ProtocolGame::parseTalk(const InputMessagePtr& msg)
{
    if (g_gameConfig.getFeature(kStatementIds))
        msg->getU32();
    const std::string name = g_gameConfig.formatCreatureName(msg->getString());
    const int level = g_gameConfig.getFeature(kSpeakerLevels) ? msg->getU16() : 0;
    const uint8_t mode = Proto::translateMessageModeFromServer(msg->getU8());

    int channelId = 0;
    Position pos;
    switch (Proto::talkGroupOf(mode)) {
    case TalkGroup::Square:
        // Read into the one position the handlers get: a position is a script object, whose
        // temporary would cost a construction and a virtual destruction a message.
        pos.x = msg->getU16();
        pos.y = msg->getU16();
        pos.z = msg->getU8();
        break;
    case TalkGroup::Channel:
        channelId = msg->getU16();
        break;
    case TalkGroup::Skip:
        msg->getU32();
        break;
    case TalkGroup::Plain:
        break;
    case TalkGroup::Unknown:
        unknownMode(mode);
    }
    const std::string_view text = inPlaceString(msg);
    ServerEvents::current().processTalk(name, level, mode, text, channelId, pos);
}

// 171: u8 count, then count times {u16 channel id, string name}
void ProtocolGame::parseChannelList(const InputMessagePtr& msg)
{
    const uint8_t count = msg->getU8();
    std::vector<std::tuple<int, std::string>> channels;
    for (int i = 0; i < count; ++i) {
        const uint16_t id = msg->getU16();
        channels.emplace_back(id, msg->getString());
    }
    g_lua.callGlobalHandler("g_game", "onChannelList", channels);
}

// 172: u16 channel id, string name; with feature 11 the joined and the invited players follow,
//      each a u16 count of strings, read and dropped
void ProtocolGame::parseOpenChannel(const InputMessagePtr& msg)
{
    const uint16_t channelId = msg->getU16();
    const std::string name = msg->getString();
    if (g_gameConfig.getFeature(kChannelPlayerLists)) {
        for (int list = 0; list < 2; ++list) {
            const uint16_t count = msg->getU16();
            for (int i = 0; i < count; ++i)
                g_gameConfig.formatCreatureName(msg->getString());
        }
    }
    g_lua.callGlobalHandler("g_game", "onOpenChannel", static_cast<int>(channelId), name);
}

// 180: u8 mode, then by mode: a u16 and a string, a u32 value and a string, the fields of one or
//      two rising numbers and a string, a skill advance, or a string alone
void ProtocolGame::parseTextMessage(const InputMessagePtr& msg)
{
    const uint8_t mode = Proto::translateMessageModeFromServer(msg->getU8());
    const TextGroup group = Proto::textGroupOf(mode);
    if (group == TextGroup::Unknown)
        unknownMode(mode);
    if (group == TextGroup::SkillAdvance) {
        const uint32_t first = msg->getU32();
        const uint64_t second = msg->getU64();
        msg->getString();
        g_lua.callGlobalHandler("g_game", "onMessageAdvanceSkill", first, second);
        return;
    }
    g_textMessageThrottle.start(wholeSeconds());

    uint32_t value = 0;
    switch (group) {
    case TextGroup::ChannelNotice:
        msg->getU16();
        break;
    case TextGroup::ValueNotice:
        value = msg->getU32();
        break;
    case TextGroup::TwoValues: {
        const Position pos = getPosition(msg);
        const uint32_t firstValue = msg->getU32();
        const uint8_t firstColor = msg->getU8();
        const uint32_t secondValue = msg->getU32();
        const uint8_t secondColor = msg->getU8();
        const uint8_t sizeKind = msg->getU8();
        const std::string text = msg->getString();
        if (mode != Proto::kDamageOthersMode || ServerEvents::current().getDisplayOtherDamage()) {
            if (firstValue == 0 && secondValue == 0 && text == "DODGE") {
                addRisingText(pos, text, firstColor);
            } else {
                const std::pair<uint32_t, uint8_t> numbers[] = { { firstValue, firstColor }, { secondValue, secondColor } };
                for (const auto& [number, color] : numbers)
                    if (number != 0)
                        addRisingText(pos, std::to_string(number), color, sizeScale(sizeKind));
            }
        }
        passOn(mode, text, 0);
        return;
    }
    case TextGroup::OneValue: {
        const Position pos = getPosition(msg);
        const uint32_t number = msg->getU32();
        const uint8_t color = msg->getU8();
        const uint8_t indicatorKind = msg->getU8();
        const std::string text = msg->getString();
        if (mode != Proto::kHealOthersMode || ServerEvents::current().getDisplayOtherHeal())
            addRisingText(pos, std::to_string(number), color, 1.0f, damageIndicator(indicatorKind));
        passOn(mode, text, 0);
        return;
    }
    default:
        break;
    }
    passOn(mode, msg->getString(), value);
}

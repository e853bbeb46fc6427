// Magic effects with their timed series, rising texts, missiles and the auras of the combat stacks.
#include "framework/stdext/format.h"
#include "framework/util/Color.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/AnimatedText.h"
#include "client/objects/Effect.h"
#include "client/objects/Missile.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolGame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

// A series plays three effects one after another on the message's square; the part whose id is
// companionOf brings a companion effect on a neighbouring square at the same moment.
struct EffectSeries {
    std::array<int, 3> ids;
    std::array<int, 3> delays;
    int companionOf = -1;
    int companionId = 0;
    int dx = 0;
    int dy = 0;
};

struct SeriesRow {
    int first;
    int last;
    // The ids of parts 1 and 2 as a * id + b.
    int scale1, add1, scale2, add2;
    std::array<int, 3> delays;
    int companionOf, companionId, dx, dy;
};

constexpr std::array<int, 3> kSlowSeries { 0, 300, 525 };
constexpr std::array<int, 3> kQuickSeries { 0, 225, 525 };

// Tested in this order; ranges are inclusive.
constexpr std::array<SeriesRow, 9> kSeriesRows { {
    { 209, 215, 1, 7, 1, 15, kSlowSeries, 224, 223, 0, -1 },
    { 236, 242, 1, 7, 1, 14, kSlowSeries, 256, 257, 1, 0 },
    { 258, 264, -1, 529, -1, 537, kSlowSeries, 273, 272, -1, 0 },
    { 280, 286, 1, 7, 1, 14, kSlowSeries, 300, 301, 0, 1 },
    { 205, 205, 0, 206, 0, 207, kSlowSeries, -1, 0, 0, 0 },
    { 414, 418, 1, 5, 1, 10, kQuickSeries, -1, 0, 0, 0 },
    { 444, 448, 1, 5, 1, 10, kQuickSeries, -1, 0, 0, 0 },
    { 459, 463, 1, 5, 1, 10, kQuickSeries, -1, 0, 0, 0 },
    { 429, 433, 1, 5, 1, 10, kQuickSeries, -1, 0, 0, 0 },
} };

std::optional<EffectSeries> seriesOf(int id)
{
    for (const SeriesRow& row : kSeriesRows) {
        if (id < row.first || id > row.last)
            continue;
        return EffectSeries { { id, row.scale1 * id + row.add1, row.scale2 * id + row.add2 }, row.delays, row.companionOf, row.companionId,
            row.dx, row.dy };
    }
    return std::nullopt;
}

// The effects that play again under later ids on the same square: 199 shows 200 and 201 after
// it; 98 turns into the looping 99 for a fixed time.
constexpr int kChainedEffect = 199;
constexpr std::array<std::array<int, 2>, 2> kChainSteps { { { 460, 200 }, { 840, 201 } } };
constexpr int kLoopingEffect = 98;
constexpr int kLoopDelay = 375;
constexpr int kLoopId = 99;
constexpr uint16_t kLoopDuration = 4350;

// The auras of the combat stacks.
constexpr uint8_t kWillOfFight = 1;
constexpr uint8_t kFightEssence = 2;
constexpr uint8_t kSweetray = 3;
constexpr uint8_t kSecondAura = 4;
constexpr uint8_t kWillOfFightFull = 10;
constexpr uint16_t kWillOfFightAuraId = 1004;
constexpr uint8_t kSecondAuraValue = 4;
constexpr uint16_t kSecondAuraId = 881;

// What every effect of one message shares.
struct EffectLook {
    Color color;
    int pixelX = 0;
    int pixelY = 0;
    uint8_t attachment = 0;
    uint32_t attachedId = 0;
    int offsetX = 0;
    int offsetY = 0;
};

EffectPtr makeEffect(const EffectLook& look, int id)
{
    EffectPtr effect(new Effect);
    effect->setColor(look.color);
    effect->setPixelDisplacement(look.pixelX, look.pixelY);
    effect->setOffset(look.offsetX, look.offsetY);
    effect->setAttachment(look.attachment);
    effect->setAttachedId(look.attachedId);
    effect->setId(static_cast<uint32_t>(id));
    return effect;
}

void addLater(const EffectPtr& effect, const Position& pos, int delay)
{
    g_dispatcher.scheduleEvent([effect, pos] { g_map.addThing(effect, pos, -1); }, delay);
}

size_t thingTypeCount(uint8_t category) { return g_things.getThingTypes(category).size(); }

} // namespace

// 131: position, u16 effect id, string colour, u8 alpha, i16 pixel x, i16 pixel y, u8 attachment,
//      u32 attached creature id, i8 offset x, i8 offset y, u8 start phase, u8 end phase,
//      u16 custom duration, u8 repeat count
void ProtocolGame::parseMagicEffect(const InputMessagePtr& msg)
{
    const Position pos = getPosition(msg);
    const uint16_t id = msg->getU16();
    const std::string colorText = msg->getString();
    const uint8_t alpha = msg->getU8();
    EffectLook look;
    look.pixelX = static_cast<int16_t>(msg->getU16());
    look.pixelY = static_cast<int16_t>(msg->getU16());
    look.attachment = msg->getU8();
    look.attachedId = msg->getU32();
    look.offsetX = static_cast<int8_t>(msg->getU8());
    look.offsetY = static_cast<int8_t>(msg->getU8());
    const uint8_t startPhase = msg->getU8();
    const uint8_t endPhase = msg->getU8();
    const uint16_t customDuration = msg->getU16();
    const uint8_t repeatCount = msg->getU8();

    if (id == 0 || id >= thingTypeCount(Kzn::ThingCategoryEffect)) {
        g_logger.logWithTrace(Fw::LogError, stdext::format("invalid effect id %d", id), "ProtocolGame::parseMagicEffect");
        return;
    }

    // A text that is no colour leaves white; the alpha always comes from its own byte.
    if (colorText != m_effectColorText || m_effectColorText.empty()) {
        m_effectColor = Color(colorText);
        m_effectColorText = colorText;
    }
    look.color = m_effectColor;
    look.color.setAlpha(static_cast<float>(alpha) / 255.0f);

    if (const std::optional<EffectSeries> series = seriesOf(id)) {
        for (size_t part = 0; part < series->ids.size(); ++part) {
            const EffectPtr effect = makeEffect(look, series->ids[part]);
            // The id as the effect took it: one beyond the thing types has become 0 and brings
            // no companion.
            const bool companion = static_cast<int>(effect->getId()) == series->companionOf;
            addLater(effect, pos, series->delays[part]);
            if (companion) {
                const Position beside(pos.x + series->dx, pos.y + series->dy, pos.z);
                addLater(makeEffect(look, series->companionId), beside, series->delays[part]);
            }
        }
        return;
    }

    const EffectPtr effect = makeEffect(look, id);
    if (id == kChainedEffect) {
        g_map.addThing(effect, pos, -1);
        for (const auto& [delay, nextId] : kChainSteps) {
            const int next = nextId;
            g_dispatcher.scheduleEvent(
                [effect, pos, next] {
                    effect->setId(static_cast<uint32_t>(next));
                    g_map.addThing(effect, pos, -1);
                },
                delay);
        }
        return;
    }
    if (id == kLoopingEffect) {
        g_map.addThing(effect, pos, -1);
        g_dispatcher.scheduleEvent(
            [effect, pos] {
                effect->setCustomDuration(kLoopDuration);
                effect->setLoopAnimation(true);
                effect->setId(kLoopId);
                g_map.addThing(effect, pos, -1);
            },
            kLoopDelay);
        return;
    }

    effect->setStartPhase(startPhase);
    effect->setEndPhase(endPhase);
    effect->setRepeatCount(repeatCount);
    effect->setCustomDuration(customDuration);
    effect->setLoopAnimation(customDuration != 0 || repeatCount > 0);
    g_map.addThing(effect, pos, -1);
}

// 132: position, u8 colour index, string text, u32 duration (0 keeps the default)
void ProtocolGame::parseAnimatedText(const InputMessagePtr& msg)
{
    const Position pos = getPosition(msg);
    const uint8_t color = msg->getU8();
    const std::string text = msg->getString();
    const uint32_t duration = msg->getU32();

    AnimatedTextPtr animatedText(new AnimatedText);
    animatedText->setColor(static_cast<int>(color));
    animatedText->setText(text);
    if (duration != 0)
        animatedText->setDuration(static_cast<int>(std::min<uint32_t>(duration, INT32_MAX)));
    g_map.addThing(animatedText, pos, -1);
}

// 133: position from, position to, u8 missile id, u16 flight time in ms (0 for the default speed)
void ProtocolGame::parseDistanceMissile(const InputMessagePtr& msg)
{
    const Position from = getPosition(msg);
    const Position to = getPosition(msg);
    const uint8_t id = msg->getU8();
    const uint16_t flightTime = msg->getU16();

    if (id == 0 || id >= thingTypeCount(Kzn::ThingCategoryMissile)) {
        g_logger.logWithTrace(Fw::LogError, stdext::format("invalid missile id %d", id), "ProtocolGame::parseDistanceMissile");
        return;
    }
    // The map keeps missiles per floor and the flight starts at the source: both ends must lie
    // on one of the sixteen floors.
    if (from.z > Map::kMaxZ || to.z > Map::kMaxZ) {
        g_logger.logWithTrace(
            Fw::LogError, stdext::format("invalid missile id %d, too big z coord", id), "ProtocolGame::parseDistanceMissile");
        return;
    }

    MissilePtr missile(new Missile);
    missile->setId(id);
    const float distance = from.distance(to);
    // A flight on one square has no length to spread the time over: it keeps the default; a
    // factor that truncates to 0 would mean the default too, so it is 1 instead.
    if (flightTime != 0 && distance > 0.0f)
        missile->setSpeedFactor(std::max(1, static_cast<int>(static_cast<float>(flightTime) / std::sqrt(distance))));
    missile->setPath(from, to);
    g_map.addThing(missile, from, -1);
}

// 115: u8 kind, u8 value
void ProtocolGame::parseCombatStacks(const InputMessagePtr& msg)
{
    const uint8_t kind = msg->getU8();
    const uint8_t value = msg->getU8();
    const LocalPlayerPtr& player = m_localPlayer;

    switch (kind) {
    case kWillOfFight:
        if (m_willOfFightAura && value < kWillOfFightFull) {
            g_map.removeThing(m_willOfFightAura);
            m_willOfFightAura = nullptr;
        } else if (!m_willOfFightAura && value == kWillOfFightFull && player) {
            m_willOfFightAura = EffectPtr(new Effect);
            m_willOfFightAura->setId(kWillOfFightAuraId);
            m_willOfFightAura->setAttachedId(player->getId());
            m_willOfFightAura->setLoopAnimation(true);
            g_map.addThing(m_willOfFightAura, player->getPosition(), -1);
        }
        g_lua.callGlobalHandler("g_game", "onWillOfFightStacksChange", static_cast<int>(value));
        break;
    case kFightEssence:
        g_lua.callGlobalHandler("g_game", "onFightEssenceStacksChange", static_cast<int>(value));
        break;
    case kSweetray:
        g_lua.callGlobalHandler("g_game", "onSweetrayStacksChange", static_cast<int>(value));
        break;
    case kSecondAura:
        if (!m_secondAura)
            m_secondAura = EffectPtr(new Effect);
        if (value == kSecondAuraValue) {
            if (!player)
                break;
            m_secondAura->setId(kSecondAuraId);
            m_secondAura->setAttachedId(player->getId());
            m_secondAura->setLoopAnimation(true);
            g_map.addThing(m_secondAura, player->getPosition(), -1);
        } else {
            g_map.removeThing(m_secondAura);
        }
        break;
    default:
        break;
    }
}

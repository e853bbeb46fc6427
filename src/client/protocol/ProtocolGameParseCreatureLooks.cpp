// Messages that change how a known creature looks or is marked: the attack target, the steps bar,
// the disconnected mark, colour shaders, progress bars, texture effects, squares and level texts.
#include "framework/util/Color.h"
#include "framework/util/Point.h"
#include "framework/core/Logger.h"
#include "framework/graphics/FontManager.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ServerEvents.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace {

// From this client version the marks message carries exactly one mark and no count.
constexpr int kSingleMarkVersion = 1035;
constexpr uint8_t kTimedMark = 1;
constexpr uint8_t kHideSquareColor = 255;

// The colour shaders by kind: pulsing, then solid. Kind 0 takes the shader away.
struct ColorShader {
    const char* pulsing;
    const char* solid;
};
constexpr std::array<ColorShader, 5> kColorShaders { {
    { "", "" },
    { "PulsingRed", "SolidRed" },
    { "PulsingBlue", "SolidBlue" },
    { "SolidLightBlue", "SolidLightBlue" },
    { "PulsingGreen", "SolidGreen" },
} };

// The texture effects that light their creature in a colour of their own; all others light it
// white.
struct TextureLight {
    uint16_t effectId;
    const char* color;
};
constexpr std::array<TextureLight, 7> kTextureLights { {
    { 1, "#1798d8" },
    { 3, "#d8a417" },
    { 5, "#ce1e1e" },
    { 8, "#ce4a1e" },
    { 12, "#8d1ece" },
    { 15, "#b162ea" },
    { 16, "#e8d84c" },
} };
constexpr uint8_t kTextureLightIntensity = 2;
constexpr uint8_t kWhiteLight = 215;

// The index of the 216-colour cube nearest below a colour, each channel in steps of 51.
uint8_t cubeIndexOf(const Color& color) { return static_cast<uint8_t>(color.r8() / 51 * 36 + color.g8() / 51 * 6 + color.b8() / 51); }

} // namespace

// 54: u16 value; non-zero shows the local player's movement-steps bar
void ProtocolGame::parseMovementStepsBar(const InputMessagePtr& msg)
{
    const uint16_t value = msg->getU16();
    if (m_localPlayer)
        m_localPlayer->setMovementStepsBar(value != 0);
}

// 61: u32 creature id; an id the map does not know leaves the target as it is
void ProtocolGame::parseAttackingCreature(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    if (CreaturePtr creature = g_map.getCreatureById(id))
        ServerEvents::current().setAttackingCreature(creature);
}

// 74: u32 creature id, u8 flag
void ProtocolGame::parseCreatureDisconnected(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const bool disconnected = msg->getU8() != 0;
    if (CreaturePtr creature = g_map.getCreatureById(id))
        creature->setDisconnected(disconnected);
}

// 82: u32 creature id, u8 colour kind (0 none, 1 red, 2 blue, 3 light blue, 4 green), u8 pulsing
void ProtocolGame::parseCreatureColorShader(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t kind = msg->getU8();
    const bool pulsing = msg->getU8() != 0;
    CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature || kind >= kColorShaders.size())
        return;
    const ColorShader& shader = kColorShaders[kind];
    creature->setShader(pulsing ? shader.pulsing : shader.solid);
}

// 83: u32 creature id, u8 shown, u8 value, u8 style (1 blue), i16 offset x, i16 offset y
void ProtocolGame::parseCreatureProgressBar(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t shown = msg->getU8();
    const uint8_t value = msg->getU8();
    const uint8_t style = msg->getU8();
    const int offsetX = static_cast<int16_t>(msg->getU16());
    const int offsetY = static_cast<int16_t>(msg->getU16());
    if (CreaturePtr creature = g_map.getCreatureById(id))
        creature->setProgressBar(shown != 0, value, style, Point(offsetX, offsetY));
}

Light ProtocolGame::textureEffectLight(uint16_t effectId)
{
    Light light;
    light.intensity = kTextureLightIntensity;
    light.color = kWhiteLight;
    const auto it = std::find_if(
        kTextureLights.begin(), kTextureLights.end(), [effectId](const TextureLight& entry) { return entry.effectId == effectId; });
    if (it != kTextureLights.end())
        light.color = cubeIndexOf(Color(std::string(it->color)));
    return light;
}

// 129: u32 creature id, u16 effect id, u8 (unused), u32 (unused), u64 duration in ms
void ProtocolGame::parseCreatureTextureEffect(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint16_t effectId = msg->getU16();
    msg->getU8();
    msg->getU32();
    const uint64_t duration = msg->getU64();
    CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature)
        return;
    // A duration past what an int holds lasts as long as one can.
    const int ms = static_cast<int>(std::min<uint64_t>(duration, static_cast<uint64_t>(std::numeric_limits<int>::max())));
    creature->setTextureEffect(effectId, ms, textureEffectLight(effectId));
}

// 147: before client version 1035 u8 count, then count marks; from 1035 one mark.
//      Mark: u32 creature id, u8 kind (1 timed), u8 colour (255 hides a static square)
void ProtocolGame::parseCreaturesMark(const InputMessagePtr& msg)
{
    const int count = g_gameConfig.getClientVersion() < kSingleMarkVersion ? msg->getU8() : 1;
    for (int i = 0; i < count; ++i) {
        const uint32_t id = msg->getU32();
        const uint8_t kind = msg->getU8();
        const uint8_t color = msg->getU8();
        CreaturePtr creature = g_map.getCreatureById(id);
        if (!creature) {
            g_logger.logWithTrace(Fw::LogError, "could not get creature", "ProtocolGame::parseCreaturesMark");
            continue;
        }
        if (kind == kTimedMark)
            creature->addTimedSquare(color);
        else if (color == kHideSquareColor)
            creature->hideStaticSquare();
        else
            creature->showStaticSquare(Color::from8bit(color));
    }
}

// 153: u32 creature id, u8 has text, [string text when has text is not 0]
void ProtocolGame::parseCreatureNameFont(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const bool hasText = msg->getU8() != 0;
    const std::string text = hasText ? msg->getString() : std::string();
    CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature)
        return;
    const std::string font = text == "BLUE" ? "creature-name-font-blue" : "creature-name-font-red";
    creature->setLevelLabel(text, font, g_fonts.getFont(font));
}

// 154: string name, u8 flag (0 hides the level text of every creature of that name near the
//      local player, on its floor)
void ProtocolGame::parseLevelTextLock(const InputMessagePtr& msg)
{
    const std::string name = msg->getString();
    const bool hide = msg->getU8() == 0;
    if (!m_localPlayer)
        return;
    const AwareRange& range = g_map.getAwareRange();
    for (const CreaturePtr& creature :
        g_map.getSpectatorsInRangeEx(m_localPlayer->getPosition(), false, range.left, range.right, range.top, range.bottom))
        if (creature->getName() == name)
            creature->setHideLevel(hide);
}

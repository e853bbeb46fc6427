// The player's skills and the summaries of what the equipment adds: the skill list, the bonuses
// summary (which also replaces the player's bonus table) and the jewelry summary.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/objects/LocalPlayer.h"
#include "client/protocol/ProtocolGame.h"

#include <map>
#include <string>

namespace {

constexpr auto kFeatureBaseSkills = static_cast<Kzn::GameFeature>(9);
constexpr auto kFeatureSkillsU16 = static_cast<Kzn::GameFeature>(29);
constexpr auto kFeatureBaseSkillsU16 = static_cast<Kzn::GameFeature>(53);

// The two kinds of named bonus the interface shows; the others are read and dropped.
constexpr uint8_t kNamedBonusKindA = 23;
constexpr uint8_t kNamedBonusKindB = 24;

float readBonus(const InputMessagePtr& msg) { return static_cast<float>(msg->getDouble()); }

} // namespace

// 161: seven records, skills 0 to 6: level (u16 with feature 29, else u8), base level (feature
//      9: u16 with feature 53, else u8), u8 percent, double precision percent
void ProtocolGame::parsePlayerSkills(const InputMessagePtr& msg)
{
    const bool levelU16 = g_gameConfig.getFeature(kFeatureSkillsU16);
    const bool hasBase = g_gameConfig.getFeature(kFeatureBaseSkills);
    const bool baseU16 = g_gameConfig.getFeature(kFeatureBaseSkillsU16);
    for (int skill = 0; skill < LocalPlayer::kSkillCount; ++skill) {
        const int level = levelU16 ? msg->getU16() : msg->getU8();
        int baseLevel = level;
        if (hasBase)
            baseLevel = baseU16 ? msg->getU16() : msg->getU8();
        const int levelPercent = msg->getU8();
        const double precisionPercent = msg->getDouble();
        // Each record stands on its own: the skills before a cut-short record keep their values.
        if (!m_localPlayer)
            continue;
        m_localPlayer->setSkill(skill, level, levelPercent, precisionPercent);
        const int oldBase = m_localPlayer->getSkillBaseLevel(skill);
        if (baseLevel != oldBase) {
            m_localPlayer->setBaseSkill(skill, baseLevel);
            m_localPlayer->callScriptField("onBaseSkillChange", skill, baseLevel, oldBase);
        }
    }
}

// 186: u8 count, count x (u8 skill, double bonus); u8 count, count x (u8 kind, double bonus,
//      string name)
void ProtocolGame::parseBonusesSummary(const InputMessagePtr& msg)
{
    std::map<int32_t, float> skillBonuses;
    const uint8_t skillCount = msg->getU8();
    for (uint8_t i = 0; i < skillCount; ++i) {
        const int32_t skill = msg->getU8();
        skillBonuses[skill] = readBonus(msg);
    }
    // The player's table is the one scripts read the bonuses from: it is replaced as soon as the
    // skill entries are whole.
    if (m_localPlayer)
        m_localPlayer->setBonuses(skillBonuses);
    std::map<std::string, float> kindA;
    std::map<std::string, float> kindB;
    const uint8_t namedCount = msg->getU8();
    for (uint8_t i = 0; i < namedCount; ++i) {
        const uint8_t kind = msg->getU8();
        const float value = readBonus(msg);
        std::string name = msg->getString();
        if (kind == kNamedBonusKindA)
            kindA[std::move(name)] = value;
        else if (kind == kNamedBonusKindB)
            kindB[std::move(name)] = value;
    }
    g_lua.callGlobalHandler("g_game", "onParseBonusesSummary", skillBonuses, kindB, kindA);
}

// 187: u8 count, count x (string name, double value), double total
void ProtocolGame::parseJewelrySummary(const InputMessagePtr& msg)
{
    std::map<std::string, float> values;
    const uint8_t count = msg->getU8();
    for (uint8_t i = 0; i < count; ++i) {
        std::string name = msg->getString();
        values[std::move(name)] = readBonus(msg);
    }
    const float total = readBonus(msg);
    g_lua.callGlobalHandler("g_game", "onParseJewelrySummary", values, total);
}

/*
 * Binds the script names of creatures and of the local player to C++ code, so that Lua modules can
 * read and change them. Two entry functions do the work: registerCreatureClass puts Creature on
 * top of Thing, and registerPlayerClasses then hangs Player, Npc, Monster and LocalPlayer below
 * it. Most names lead straight to a member function; where a script is to see another type, a
 * fallback value or a checked index, a small free function taking the object by reference stands
 * between. Both entry functions expose a class before they store members in its table. No state is
 * kept here: values are read from the object the script passes, at the time of the call.
 */
#include "framework/luaengine/luabinder/MethodBody.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/objects/Creature.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Monster.h"
#include "client/objects/Npc.h"
#include "client/objects/Player.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/bindings/ClientBindingAreas.h"

#include <cstdint>

namespace {

// Whole steps done: the integer quotient, so 0 while a step runs. A creature of speed 0 takes no
// time per step; it has done none rather than a division by zero.
float stepProgress(Creature& creature)
{
    // Asks for the duration with diagonal steps counted as such, no particular direction given and
    // the exact value wanted. The result is a divisor below, which is why zero and negative
    // durations leave early with 0.
    const int64_t duration = creature.getStepDuration(false, Kzn::InvalidDirection, true);
    if (duration <= 0)
        return 0.0f;
    // With integer ticks the division drops the fraction before the cast: at 200 ms a step, 199 ms
    // elapsed gives 0, 200 gives 1 and 450 gives 2. Casting an operand instead of the quotient
    // would change what scripts receive, 0.995 in the first case.
    return static_cast<float>(creature.getWalkTicksElapsed() / duration);
}

// Turns the remaining ticks into a float without clamping, so the sign survives and a script can
// tell an overdue step from a running one. A float holds whole milliseconds exactly up to
// 16,777,216, about 4.6 hours; larger counts would be rounded.
float stepTicksLeft(Creature& creature) { return static_cast<float>(creature.getStepTicksLeft()); }

// Folds the support value into a yes or no: 0 is false and all other values are true. A script
// therefore can't tell one non-zero value from another through this name.
bool hasSupport(Creature& creature) { return creature.getSupport() != 0; }

// Health belongs to the player's statistics; any other creature reports none, as a local player
// does before the server's first statistics.
constexpr double kUnreportedHealth = -1.0;

// Takes a Creature rather than a LocalPlayer so that a script may ask about whatever creature it
// holds and get an answer instead of a failed call. Another person's Player counts as "any other
// creature" here, since only the LocalPlayer type passes the test.
double creatureHealth(Creature& creature)
{
    // The pointer form of dynamic_cast yields null when the creature is of another class, which
    // selects the fallback below; the reference form would throw std::bad_cast instead.
    const auto* player = dynamic_cast<const LocalPlayer*>(&creature);
    return player ? player->getHealth() : kUnreportedHealth;
}

// Works as creatureHealth does and shares its fallback, so both values are -1 together for a
// creature that is no local player. A script that computes a ratio has to test for this first: -1
// divided by -1 is 1, which would look like full health.
double creatureMaxHealth(Creature& creature)
{
    // Tested again here because a script may call this without having called creatureHealth, and
    // nothing is remembered between the two.
    const auto* player = dynamic_cast<const LocalPlayer*>(&creature);
    return player ? player->getMaxHealth() : kUnreportedHealth;
}

// The skill tables hold LocalPlayer::kSkillCount entries; a skill outside them has no value.
bool isSkill(int skill) { return skill >= 0 && skill < LocalPlayer::kSkillCount; }

// The index comes straight from a script, so isSkill has to run before the getter: only 0 to
// kSkillCount - 1 gets through, and -1 or kSkillCount itself ends as 0. To the script this 0 looks
// the same as a skill whose level really is 0.
int skillLevel(LocalPlayer& player, int skill) { return isSkill(skill) ? player.getSkillLevel(skill) : 0; }
// Carries its own range test, as each skill getter is a separate script entry and can't rely on
// another having checked the index.
int skillBaseLevel(LocalPlayer& player, int skill) { return isSkill(skill) ? player.getSkillBaseLevel(skill) : 0; }
int skillLevelPercent(LocalPlayer& player, int skill) { return isSkill(skill) ? player.getSkillLevelPercent(skill) : 0; }
// Returns double, unlike the three int getters above, so that a percentage with a fraction reaches
// the script whole. The fallback is 0.0 for the same reason.
double precisionSkillPercent(LocalPlayer& player, int skill) { return isSkill(skill) ? player.getPrecisionSkillPercent(skill) : 0.0; }

// Only whether the state is non-zero is passed on; scripts that need the value itself can't get it
// from this name.
bool gossamState(LocalPlayer& player) { return player.getGossamState() != 0; }
// The cast settles the number type the script sees as unsigned 32-bit, independent of the type the
// getter returns. The conversion works modulo 2^32, so it keeps values from 0 to 4,294,967,295
// unchanged.
uint32_t saga(LocalPlayer& player) { return static_cast<uint32_t>(player.getSaga()); }
// Converted in the same way as saga, so a change of the getter's return type doesn't change what
// scripts are given.
uint32_t attackSpeed(LocalPlayer& player) { return static_cast<uint32_t>(player.getAttackSpeed()); }

// A body stored in the LocalPlayer table that serves any creature, as its receiver is one.
template <class R> void exposeCreatureBodyOnLocalPlayer(const std::string& field, R (*body)(Creature&))
{
    // The table comes from LocalPlayer, but makeMethodBody is given only the body, whose parameter
    // is a Creature; that is what lets LocalPlayer.getHealth(monster) work. The table name is
    // derived from the C++ type and not written as a string, so it follows a rename of the class.
    g_lua.setTableFunction(stdext::demangle_class<LocalPlayer>(), field, luabinder::makeMethodBody(body));
}

// Fills the Creature table. A name goes through exposeMethodBody when the script's answer differs
// from the member's own, as with getSupport, and through exposeClassMethod when the member can be
// called as it is. The strings are what scripts call by, so renaming a C++ member must leave its
// string alone.
void registerCreatureMembers()
{
    // creature:getId() -> creature id
    g_lua.exposeClassMethod<Creature>("getId", &Creature::getId);
    // A pointer to a virtual member still dispatches on the object, so where Creature declares a
    // bound function virtual, the override of the object's real class answers.
    g_lua.exposeClassMethod<Creature>("getName", &Creature::getName);
    g_lua.exposeClassMethod<Creature>("getHealthPercent", &Creature::getHealthPercent);
    // creature:getLevel() -> the 16-bit creature level (a local player answers its own getLevel)
    g_lua.exposeClassMethod<Creature>("getLevel", &Creature::getLevel);
    g_lua.exposeClassMethod<Creature>("getSpeed", &Creature::getSpeed);
    g_lua.exposeClassMethod<Creature>("getBaseSpeed", &Creature::getBaseSpeed);
    g_lua.exposeClassMethod<Creature>("getSkull", &Creature::getSkull);
    g_lua.exposeClassMethod<Creature>("getShield", &Creature::getShield);
    g_lua.exposeClassMethod<Creature>("getPartyId", &Creature::getPartyId);
    // creature:getSupport() -> bool
    luabinder::exposeMethodBody<Creature>("getSupport", &hasSupport);
    g_lua.exposeClassMethod<Creature>("getEmblem", &Creature::getEmblem);
    g_lua.exposeClassMethod<Creature>("getIcon", &Creature::getIcon);
    // creature:setOutfit(outfit, restartAnimation); creature:getOutfit() -> outfit table
    g_lua.exposeClassMethod<Creature>("setOutfit", &Creature::setOutfit);
    g_lua.exposeClassMethod<Creature>("getOutfit", &Creature::getOutfit);
    // creature:setOutfitColor(color, durationMs)
    g_lua.exposeClassMethod<Creature>("setOutfitColor", &Creature::setOutfitColor);
    g_lua.exposeClassMethod<Creature>("getDirection", &Creature::getDirection);
    // creature:getStepDuration(ignoreDiagonal, direction, exact) -> ms
    g_lua.exposeClassMethod<Creature>("getStepDuration", &Creature::getStepDuration);
    // creature:getStepProgress() -> whole steps done since the step began
    luabinder::exposeMethodBody<Creature>("getStepProgress", &stepProgress);
    // The raw dividend of getStepProgress. With it a script can work out the fraction that
    // getStepProgress drops: 50 ms elapsed of a 200 ms step is 0.25 here and 0 there. The divisor
    // matches only if getStepDuration is called with the same arguments as in stepProgress.
    g_lua.exposeClassMethod<Creature>("getWalkTicksElapsed", &Creature::getWalkTicksElapsed);
    // creature:getStepTicksLeft() -> ms, negative once the step time has passed
    luabinder::exposeMethodBody<Creature>("getStepTicksLeft", &stepTicksLeft);
    g_lua.exposeClassMethod<Creature>("setName", &Creature::setName);
    g_lua.exposeClassMethod<Creature>("setDirection", &Creature::setDirection);
    // creature:set...Texture(file): an empty name removes the mark
    g_lua.exposeClassMethod<Creature>("setSkullTexture", &Creature::setSkullTexture);
    g_lua.exposeClassMethod<Creature>("setHpBarSkinTexture", &Creature::setHpBarSkinTexture);
    g_lua.exposeClassMethod<Creature>("setCrownTexture", &Creature::setCrownTexture);
    // creature:setShieldTexture(file, blink): blink "true", "false" or a second picture
    g_lua.exposeClassMethod<Creature>("setShieldTexture", &Creature::setShieldTexture);
    g_lua.exposeClassMethod<Creature>("setEmblemTexture", &Creature::setEmblemTexture);
    g_lua.exposeClassMethod<Creature>("setIconTexture", &Creature::setIconTexture);
    g_lua.exposeClassMethod<Creature>("setPvpIconTexture", &Creature::setPvpIconTexture);
    g_lua.exposeClassMethod<Creature>("setDirectionArrowTexture", &Creature::setDirectionArrowTexture);
    // creature:showStaticSquare(color); creature:hideStaticSquare() raises onHideStaticSquare
    g_lua.exposeClassMethod<Creature>("showStaticSquare", &Creature::showStaticSquare);
    g_lua.exposeClassMethod<Creature>("hideStaticSquare", &Creature::hideStaticSquare);
    g_lua.exposeClassMethod<Creature>("hasStaticSquare", &Creature::hasStaticSquare);
    g_lua.exposeClassMethod<Creature>("isWalking", &Creature::isWalking);
    g_lua.exposeClassMethod<Creature>("isInvisible", &Creature::isInvisible);
    g_lua.exposeClassMethod<Creature>("isDead", &Creature::isDead);
    g_lua.exposeClassMethod<Creature>("isRemoved", &Creature::isRemoved);
    g_lua.exposeClassMethod<Creature>("canBeSeen", &Creature::canBeSeen);
    // creature:isTobble(), creature:isCamera(): an Npc answers its flags
    g_lua.exposeClassMethod<Creature>("isTobble", &Creature::isTobble);
    g_lua.exposeClassMethod<Creature>("isCamera", &Creature::isCamera);
    // creature:jump(height, durationMs)
    g_lua.exposeClassMethod<Creature>("jump", &Creature::jump);
    g_lua.exposeClassMethod<Creature>("setShowDirectionArrow", &Creature::setShowDirectionArrow);
    // creature:getBossBarColor() -> whether a colour is set; setBossBarColor(byte)
    g_lua.exposeClassMethod<Creature>("getBossBarColor", &Creature::getBossBarColor);
    g_lua.exposeClassMethod<Creature>("setBossBarColor", &Creature::setBossBarColor);
    g_lua.exposeClassMethod<Creature>("getBarrierPercent", &Creature::getBarrierPercent);
    g_lua.exposeClassMethod<Creature>("getEnergyPercent", &Creature::getEnergyPercent);
    g_lua.exposeClassMethod<Creature>("setCustomHpBarImage", &Creature::setCustomHpBarImage);
    g_lua.exposeClassMethod<Creature>("setCustomHpBarFont", &Creature::setCustomHpBarFont);
    g_lua.exposeClassMethod<Creature>("hasBossStatsBar", &Creature::hasBossStatsBar);
    // creature:getWalkOffset() -> {x, y}
    g_lua.exposeClassMethod<Creature>("getWalkOffset", &Creature::getWalkOffset);
    // creature:setHealthBarSkin(byte) raises onHealthBarSkinChange
    g_lua.exposeClassMethod<Creature>("setHealthBarSkin", &Creature::setHealthBarSkin);
    g_lua.exposeClassMethod<Creature>("getPvpRankType", &Creature::getPvpRankType);
    // creature:setRankedCrown(byte) raises onCrownSkinChange
    g_lua.exposeClassMethod<Creature>("setRankedCrown", &Creature::setRankedCrown);
}

// Fills the LocalPlayer table, and must run after LocalPlayer has been exposed. Most entries need
// a local player as receiver; four of them, the two health readers, getHealthBarSkin and
// getRankedCrown, are written against Creature and are meant to be called with a dot and the
// creature as argument.
void registerLocalPlayerMembers()
{
    // Walking: player:lockWalk(ms), player:canWalk(direction, ignoreLock) -> bool
    g_lua.exposeClassMethod<LocalPlayer>("unlockWalk", &LocalPlayer::unlockWalk);
    g_lua.exposeClassMethod<LocalPlayer>("lockWalk", &LocalPlayer::lockWalk);
    g_lua.exposeClassMethod<LocalPlayer>("canWalk", &LocalPlayer::canWalk);
    g_lua.exposeClassMethod<LocalPlayer>("setComboQueueTiles", &LocalPlayer::setComboQueueTiles);
    g_lua.exposeClassMethod<LocalPlayer>("setComboQueueStates", &LocalPlayer::setComboQueueStates);
    // Statistics setters, each raising its change field: player:setSkill(skill, level, percent, precision)
    g_lua.exposeClassMethod<LocalPlayer>("setSkill", &LocalPlayer::setSkill);
    // Reading and writing are not symmetric: this setter belongs to LocalPlayer, while getHealth
    // and getMaxHealth below go through bodies that accept any creature.
    g_lua.exposeClassMethod<LocalPlayer>("setHealth", &LocalPlayer::setHealth);
    g_lua.exposeClassMethod<LocalPlayer>("setTotalCapacity", &LocalPlayer::setTotalCapacity);
    g_lua.exposeClassMethod<LocalPlayer>("setFreeCapacity", &LocalPlayer::setFreeCapacity);
    g_lua.exposeClassMethod<LocalPlayer>("setExperience", &LocalPlayer::setExperience);
    g_lua.exposeClassMethod<LocalPlayer>("setExpToNextLevel", &LocalPlayer::setExpToNextLevel);
    // player:setLevel(level, percent, precision), player:setMagicLevel(level, percent, precision)
    g_lua.exposeClassMethod<LocalPlayer>("setLevel", &LocalPlayer::setLevel);
    g_lua.exposeClassMethod<LocalPlayer>("setMana", &LocalPlayer::setMana);
    g_lua.exposeClassMethod<LocalPlayer>("setMagicLevel", &LocalPlayer::setMagicLevel);
    g_lua.exposeClassMethod<LocalPlayer>("setSoul", &LocalPlayer::setSoul);
    g_lua.exposeClassMethod<LocalPlayer>("setStamina", &LocalPlayer::setStamina);
    g_lua.exposeClassMethod<LocalPlayer>("setKnown", &LocalPlayer::setKnown);
    // player:setInventoryItem(slot, item or nil)
    g_lua.exposeClassMethod<LocalPlayer>("setInventoryItem", &LocalPlayer::setInventoryItem);
    // player:getSkill...(skill): a skill outside the table answers 0
    luabinder::exposeMethodBody<LocalPlayer>("getSkillLevel", &skillLevel);
    // These bodies hold the range test, so binding the member functions directly in their place
    // would let a script's index reach the getters unchecked.
    luabinder::exposeMethodBody<LocalPlayer>("getSkillBaseLevel", &skillBaseLevel);
    luabinder::exposeMethodBody<LocalPlayer>("getSkillLevelPercent", &skillLevelPercent);
    luabinder::exposeMethodBody<LocalPlayer>("getPrecisionSkillPercent", &precisionSkillPercent);
    // LocalPlayer.getHealth(creature), LocalPlayer.getMaxHealth(creature): any creature
    exposeCreatureBodyOnLocalPlayer("getHealth", &creatureHealth);
    // Uses the same helper as getHealth; exposing only one of the two this way would leave scripts
    // with a pair that accepts different receivers.
    exposeCreatureBodyOnLocalPlayer("getMaxHealth", &creatureMaxHealth);
    g_lua.exposeClassMethod<LocalPlayer>("getFreeCapacity", &LocalPlayer::getFreeCapacity);
    g_lua.exposeClassMethod<LocalPlayer>("getExperience", &LocalPlayer::getExperience);
    g_lua.exposeClassMethod<LocalPlayer>("getExpBoost", &LocalPlayer::getExpBoost);
    g_lua.exposeClassMethod<LocalPlayer>("getExpToNextLevel", &LocalPlayer::getExpToNextLevel);
    // player:getLevel() -> the statistics' level, not the creature's 16-bit one
    g_lua.exposeClassMethod<LocalPlayer>("getLevel", &LocalPlayer::getLevel);
    g_lua.exposeClassMethod<LocalPlayer>("getLevelPercent", &LocalPlayer::getLevelPercent);
    // player:getGossamState() -> bool
    luabinder::exposeMethodBody<LocalPlayer>("getGossamState", &gossamState);
    g_lua.exposeClassMethod<LocalPlayer>("getPrecisionLevelPercent", &LocalPlayer::getPrecisionLevelPercent);
    // Mana is bound to LocalPlayer's own getters, so unlike health it has no -1 answer for other
    // creatures.
    g_lua.exposeClassMethod<LocalPlayer>("getMana", &LocalPlayer::getMana);
    g_lua.exposeClassMethod<LocalPlayer>("getMaxMana", &LocalPlayer::getMaxMana);
    g_lua.exposeClassMethod<LocalPlayer>("getMagicLevel", &LocalPlayer::getMagicLevel);
    g_lua.exposeClassMethod<LocalPlayer>("getMagicLevelPercent", &LocalPlayer::getMagicLevelPercent);
    g_lua.exposeClassMethod<LocalPlayer>("getPrecisionMagicLevelPercent", &LocalPlayer::getPrecisionMagicLevelPercent);
    g_lua.exposeClassMethod<LocalPlayer>("getSoul", &LocalPlayer::getSoul);
    g_lua.exposeClassMethod<LocalPlayer>("isSoul", &LocalPlayer::isSoul);
    g_lua.exposeClassMethod<LocalPlayer>("getInHeaven", &LocalPlayer::getInHeaven);
    g_lua.exposeClassMethod<LocalPlayer>("getStamina", &LocalPlayer::getStamina);
    g_lua.exposeClassMethod<LocalPlayer>("getTrainingStamina", &LocalPlayer::getTrainingStamina);
    g_lua.exposeClassMethod<LocalPlayer>("getRegenerationTime", &LocalPlayer::getRegenerationTime);
    g_lua.exposeClassMethod<LocalPlayer>("getBaseMagicLevel", &LocalPlayer::getBaseMagicLevel);
    g_lua.exposeClassMethod<LocalPlayer>("getTotalCapacity", &LocalPlayer::getTotalCapacity);
    // player:getInventoryItem(slot) -> Item, nil when empty or outside the inventory
    g_lua.exposeClassMethod<LocalPlayer>("getInventoryItem", &LocalPlayer::getInventoryItem);
    g_lua.exposeClassMethod<LocalPlayer>("getVocation", &LocalPlayer::getVocation);
    g_lua.exposeClassMethod<LocalPlayer>("getGroupId", &LocalPlayer::getGroupId);
    g_lua.exposeClassMethod<LocalPlayer>("getBlessings", &LocalPlayer::getBlessings);
    // Goes through the body above for its unsigned 32-bit conversion, not because of any check.
    luabinder::exposeMethodBody<LocalPlayer>("getAttackSpeed", &attackSpeed);
    g_lua.exposeClassMethod<LocalPlayer>("isPremium", &LocalPlayer::isPremium);
    g_lua.exposeClassMethod<LocalPlayer>("isKnown", &LocalPlayer::isKnown);
    g_lua.exposeClassMethod<LocalPlayer>("isInPvPSituation", &LocalPlayer::isInPvPSituation);
    g_lua.exposeClassMethod<LocalPlayer>("isPreWalking", &LocalPlayer::isPreWalking);
    // player:hasSight(pos) -> bool
    g_lua.exposeClassMethod<LocalPlayer>("hasSight", &LocalPlayer::hasSight);
    g_lua.exposeClassMethod<LocalPlayer>("isAutoWalking", &LocalPlayer::isAutoWalking);
    g_lua.exposeClassMethod<LocalPlayer>("isServerWalking", &LocalPlayer::isServerWalking);
    // player:stopAutoWalk(); player:autoWalk(destination, retry) -> bool
    g_lua.exposeClassMethod<LocalPlayer>("stopAutoWalk", &LocalPlayer::stopAutoWalk);
    g_lua.exposeClassMethod<LocalPlayer>("autoWalk", &LocalPlayer::autoWalk);
    g_lua.exposeClassMethod<LocalPlayer>("setPrewalkTimeout", &LocalPlayer::setPrewalkTimeout);
    // Another entry bound through a body only for its number type; see saga above.
    luabinder::exposeMethodBody<LocalPlayer>("getSaga", &saga);
    g_lua.exposeClassMethod<LocalPlayer>("startServerWalking", &LocalPlayer::startServerWalking);
    g_lua.exposeClassMethod<LocalPlayer>("finishServerWalking", &LocalPlayer::finishServerWalking);
    g_lua.exposeClassMethod<LocalPlayer>("getPvpPoints", &LocalPlayer::getPvpPoints);
    g_lua.exposeClassMethod<LocalPlayer>("getPvpPointsMonthly", &LocalPlayer::getPvpPointsMonthly);
    g_lua.exposeClassMethod<LocalPlayer>("getPvpEvents", &LocalPlayer::getPvpEvents);
    g_lua.exposeClassMethod<LocalPlayer>("getPvePoints", &LocalPlayer::getPvePoints);
    g_lua.exposeClassMethod<LocalPlayer>("getPvePointsMonthly", &LocalPlayer::getPvePointsMonthly);
    // LocalPlayer.getHealthBarSkin(creature), LocalPlayer.getRankedCrown(creature): any creature
    g_lua.exposeClassMethod<LocalPlayer>("getHealthBarSkin", &Creature::getHealthBarSkin);
    // The setters for the skin and the crown sit in the Creature table while these getters sit in
    // LocalPlayer's. For a monster a script therefore writes with monster:setRankedCrown(value)
    // and reads with LocalPlayer.getRankedCrown(monster).
    g_lua.exposeClassMethod<LocalPlayer>("getRankedCrown", &Creature::getRankedCrown);
    g_lua.exposeClassMethod<LocalPlayer>("isPartyLeader", &LocalPlayer::isPartyLeader);
    g_lua.exposeClassMethod<LocalPlayer>("setKiBlastCircle", &LocalPlayer::setKiBlastCircle);
    // player:getBonusSkill(type) -> 0 for a bonus the server has not reported
    g_lua.exposeClassMethod<LocalPlayer>("getBonusSkill", &LocalPlayer::getBonusSkill);
    // player:setBlinded(blinded) raises onBlindChange
    g_lua.exposeClassMethod<LocalPlayer>("setBlinded", &LocalPlayer::setBlinded);
    g_lua.exposeClassMethod<LocalPlayer>("setTenTimesDulvarPassive", &LocalPlayer::setTenTimesDulvarPassive);
}

} // namespace

void registerCreatureClass()
{
    // Comes first because the static function and the members below are registered for this class.
    // Naming Thing as the base ties Creature to what scripts can do with a Thing.
    g_lua.exposeClass<Creature, Thing>();
    // Creature.create() -> a plain Creature (also what Player.create and the others reach)
    g_lua.exposeClassStatic<Creature>("create", [] { return CreaturePtr(new Creature); });
    // Kept in a function of its own so that the long list of names stays apart from the set-up
    // order, which matters here.
    registerCreatureMembers();
}

// Declares the classes below Creature. Player, Npc and Monster get no members of their own here,
// so a script works with them through what Creature offers; only LocalPlayer has its own list.
void registerPlayerClasses()
{
    // Names Creature as the base, which registerCreatureClass exposes.
    g_lua.exposeClass<Player, Creature>();
    g_lua.exposeClass<Npc, Creature>();
    g_lua.exposeClass<Monster, Creature>();
    // Derives from Player and not directly from Creature, so it stands after Player has been
    // exposed above.
    g_lua.exposeClass<LocalPlayer, Player>();
    // Last, because it stores fields in the LocalPlayer table. Its getLevel shares a name with the
    // one in the Creature table, and the two read different values.
    registerLocalPlayerMembers();
}

/*
 * Drives the player's own character: manual steps shown ahead of the server, automatic walks sent
 * in stretches, values announced to scripts, and the pictures and map markers that go with them. A
 * manual step passes canWalk, is started by preWalk while the position stays put, is confirmed or
 * corrected by walk, advanced by updateWalk and closed by terminateWalk. An automatic walk goes
 * from autoWalk through the path search to handleAutoWalkPath, and onPositionChange or
 * retryAutoWalk keeps it going. The scheduled events hold a reference to the player.
 */
#include "client/objects/LocalPlayer.h"

#include "framework/core/Clock.h"
#include "framework/core/ConfigManager.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/ScheduledEvent.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"

#include "client/objects/SessionLink.h"
#include "client/objects/luavaluecasts_client.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

namespace {

constexpr const char* kKiBlastBottom = "/images/game/kiBlast/kiBlastBottom";
constexpr std::array<const char*, 4> kKiBlastOverlays = { "/images/game/kiBlast/kiBlast1", "/images/game/kiBlast/kiBlast2",
    "/images/game/kiBlast/kiBlast3", "/images/game/kiBlast/kiBlast4" };
constexpr const char* kComboReady = "/images/modules/game_modularspellbar/combo_readytouse";
constexpr const char* kComboCooldown = "/images/modules/game_modularspellbar/combo_oncd";
// Saga markers stand on every floor of the automap.
constexpr int kFloorCount = 16;

// An item on a fixed square that shows one of two ids. The key finds its on/off state in
// m_switchTiles, which the constructor fills from this table with every entry off.
struct SwitchTileEntry {
    uint16_t key;
    uint16_t offId;
    uint16_t onId;
    Position position;
};
const std::array<SwitchTileEntry, 2> kSwitchTileEntries = { {
    { 22709, 22709, 22715, Position(2999, 2772, 7) },
    { 22710, 22710, 22716, Position(2999, 2773, 7) },
} };

bool isValidSkill(int skill) { return skill >= 0 && skill < LocalPlayer::kSkillCount; }
bool isValidSlot(int slot) { return slot >= 0 && slot < LocalPlayer::kInventorySlotCount; }

// A diagonal belongs to two of these four groups: NorthEast is both northern and eastern, which
// lets updateWalkOffset treat the two axes separately.
bool isNorthern(Kzn::Direction d) { return d == Kzn::North || d == Kzn::NorthEast || d == Kzn::NorthWest; }
bool isSouthern(Kzn::Direction d) { return d == Kzn::South || d == Kzn::SouthEast || d == Kzn::SouthWest; }
bool isEastern(Kzn::Direction d) { return d == Kzn::East || d == Kzn::NorthEast || d == Kzn::SouthEast; }
bool isWestern(Kzn::Direction d) { return d == Kzn::West || d == Kzn::NorthWest || d == Kzn::SouthWest; }

// A marker stands on the map only when all its coordinates are set.
bool isMarkerPresent(const Position& pos) { return pos.x != 0 && pos.y != 0 && pos.z != 0; }

std::string comboSetting(const std::string& key)
{
    const ConfigPtr settings = g_configs.getSettings();
    return settings ? settings->getValue(key) : std::string();
}

// A decimal number read from the start of the setting; anything unreadable or out of range
// falls back to the default.
double comboNumber(const std::string& key, double fallback)
{
    const std::string value = comboSetting(key);
    if (value.empty())
        return fallback;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise spoil a good number.
    errno = 0;
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    // An end that has not moved means no digits were found. isfinite is needed because strtod also
    // accepts the words "inf" and "nan". Text after the number is ignored: "24px" reads as 24.
    if (end == value.c_str() || errno == ERANGE || !std::isfinite(number))
        return fallback;
    return number;
}

// A picture that could not be read is the empty texture: nothing to draw.
bool isDrawable(const TexturePtr& texture) { return texture && texture->getWidth() > 0 && texture->getHeight() > 0; }

void drawWhole(const Rect& dest, const TexturePtr& texture)
{
    if (isDrawable(texture))
        g_painter->drawTexturedRect(dest, texture);
}

} // namespace

LocalPlayer::LocalPlayer()
{
    // -1 stands for a value not received yet, so even a first skill level of 0 differs from it and
    // is announced by setSkill.
    m_skillLevel.fill(-1);
    m_skillBaseLevel.fill(-1);
    m_skillLevelPercent.fill(-1);
    m_skillPrecisionPercent.fill(-1.0);
    for (const SwitchTileEntry& entry : kSwitchTileEntries)
        m_switchTiles[entry.key] = SwitchTile { entry.offId, entry.onId, entry.position, false };
    m_baseSpeed = -1.0;
}

// Pending events hold the player, so none is left when it goes.
LocalPlayer::~LocalPlayer() = default;

// A clock set in m_millisClock takes precedence. The steady clock otherwise used does not jump
// when the system time is changed, which the comparison with m_autoWalkBlockedUntil relies on.
int64_t LocalPlayer::monotonicMillis() const
{
    if (m_millisClock)
        return m_millisClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int LocalPlayer::stepDuration(bool ignoreDiagonal) { return getStepDuration(ignoreDiagonal, Kzn::InvalidDirection, true); }

// ---- walking ----

bool LocalPlayer::canWalk(Kzn::Direction direction, bool ignoreLock)
{
    if (m_isSoul || m_pathMoving || SessionLink::current().isRemoteView() || !SessionLink::current().canPerformGameAction())
        return false;
    // ignoreLock lifts only this time lock; the other conditions still apply. An expiration of 0
    // means no lock was ever set.
    if (m_walkLockExpiration != 0 && g_clock.millis() < m_walkLockExpiration && !ignoreLock)
        return false;
    if (getSpeed() == 0)
        return false;
    // A manual step must have lasted its duration without the diagonal extra before the next may
    // be asked for; an automatic walk is not held back here.
    const int64_t elapsed = m_walkTimer.ticksElapsed();
    if (m_walking && elapsed < stepDuration(true) && !isAutoWalking())
        return false;
    // A prewalk the server has not answered counts as lost after the step's duration plus a
    // timeout, which depends on whether the same direction is asked for again. With a step of 400
    // ms and a timeout of 300 ms that is from 700 ms on. Until then the open prewalk refuses
    // further steps.
    const int64_t timeout = direction == SessionLink::current().getLastWalkDir() ? m_prewalkTimeout : kOtherDirectionPrewalkTimeout;
    const bool prewalkTimedOut = m_walking && m_preWalking && elapsed >= stepDuration(false) + timeout;
    if (!m_lastPrewalkDone && m_preWalking && !prewalkTimedOut)
        return false;
    // While a manual step is still running, only a lost prewalk lets another one through, and only
    // once: preWalk then sets m_secondPreWalk, which closes this way until the walk ends or the
    // server answers.
    if (m_walking && !isAutoWalking())
        return prewalkTimedOut && !m_secondPreWalk;
    return true;
}

// Taking the later end means a short lock cannot cut a longer one: with a lock until 1000, a call
// for 200 ms at time 300 leaves it at 1000.
void LocalPlayer::lockWalk(int millis) { m_walkLockExpiration = std::max(m_walkLockExpiration, g_clock.millis() + millis); }

void LocalPlayer::preWalk(Kzn::Direction direction)
{
    // No step would start, and a prewalk waiting for it would lock walking for good.
    if (direction >= Kzn::InvalidDirection) {
        g_logger.logWithTrace(Fw::LogError, "invalid direction", "LocalPlayer::preWalk");
        return;
    }
    const Position destination = m_position.translatedToDirection(direction);
    // A prewalk is already on screen, so the second is only noted and its animation is not
    // started; the first one's destination stays the one walk compares with.
    if (m_preWalking) {
        m_secondPreWalk = true;
        return;
    }
    m_preWalking = true;
    // The event left by an earlier server step would otherwise clear m_serverWalking in the middle
    // of this step.
    cancelServerWalkEnd();
    m_lastPrewalkDestination = destination;
    m_lastPrewalkDone = false;
    // The position moves only when the server confirms the step.
    Creature::walk(m_position, destination);
}

void LocalPlayer::walk(const Position& oldPos, const Position& newPos)
{
    // Any step the server makes shows that the way is open again, so the count of failed attempts
    // starts over.
    m_autoWalkRetries = 0;
    // The server's answer to a prewalk. The flag is cleared before updateWalk so that the offset
    // is measured from the new position. If the server moved the player where the prewalk was
    // heading, the running animation simply goes on; any other square starts a new walk from the
    // real positions.
    if (m_preWalking) {
        m_preWalking = false;
        m_lastPrewalkDone = true;
        m_secondPreWalk = false;
        if (newPos == m_lastPrewalkDestination)
            updateWalk();
        else
            Creature::walk(oldPos, newPos);
        return;
    }
    // A step with no prewalk before it comes from the server. The flag outlives the step and is
    // taken back by the event set in terminateWalk.
    m_serverWalking = true;
    cancelServerWalkEnd();
    Creature::walk(oldPos, newPos);
}

void LocalPlayer::updateWalk()
{
    const int duration = stepDuration(false);
    const int64_t elapsed = m_walkTimer.ticksElapsed();
    // A step that takes no time (speed 0) is over at once rather than divided by.
    int pixels = 32;
    // The step is 32 pixels long and 0.03125 is 1/32: at 200 ms of a 400 ms step one pixel takes
    // 12.5 ms, which gives 16 pixels. The limit of 32 keeps a late frame from overshooting the
    // square.
    if (duration > 0)
        pixels = std::min(32, static_cast<int>(static_cast<float>(elapsed) / (static_cast<float>(duration) * 0.03125f)));
    updateWalkAnimation(pixels);
    updateWalkOffset(pixels);
    // The walking tile is chosen from m_walkOffset, so the offset must be updated first.
    updateWalkingTile(m_walkOffset);
    updateSwitchTiles();
    // A prewalk that has covered its 32 pixels is not ended here: the player waits at the edge of
    // the next square until the server answers. Ending it would make the player jump back, as the
    // position has not moved.
    if (m_walking && (duration <= 0 || (!m_preWalking && elapsed >= duration)))
        terminateWalk();
}

void LocalPlayer::updateWalkOffset(int pixelsWalked)
{
    // Both halves of this method draw the player at the same spot when a prewalk is confirmed.
    // Going east at 12 pixels, the offset is 12 from the old square and 12 - 32 = -20 from the new
    // one, 32 pixels further on.
    m_walkOffset = Point(0, 0);
    const Kzn::Direction d = m_direction;
    if (m_preWalking) {
        // The position has not moved yet: the offset grows towards the destination.
        if (isNorthern(d))
            m_walkOffset.y = -pixelsWalked;
        else if (isSouthern(d))
            m_walkOffset.y = pixelsWalked;
        if (isEastern(d))
            m_walkOffset.x = pixelsWalked;
        else if (isWestern(d))
            m_walkOffset.x = -pixelsWalked;
        return;
    }
    // The position has moved already: the offset draws the player back towards the square it
    // left and shrinks to nothing.
    if (isNorthern(d))
        m_walkOffset.y = 32 - pixelsWalked;
    else if (isSouthern(d))
        m_walkOffset.y = pixelsWalked - 32;
    if (isEastern(d))
        m_walkOffset.x = pixelsWalked - 32;
    else if (isWestern(d))
        m_walkOffset.x = 32 - pixelsWalked;
}

// Closes a step in a fixed order: the base class ends the walk and the prewalk flags are cleared
// before the session is told, so what it starts in reply finds no step open. For a server step,
// m_serverWalking then stays set for one more step's duration, which bridges the gap to a directly
// following step; a new step cancels that event.
void LocalPlayer::terminateWalk()
{
    Creature::terminateWalk();
    m_preWalking = false;
    m_secondPreWalk = false;
    SessionLink::current().processLocalPlayerWalkEnd(this);
    if (!m_serverWalking)
        return;
    cancelServerWalkEnd();
    const LocalPlayerPtr self(this);
    m_serverWalkEndEvent = g_dispatcher.scheduleEvent([self] { self->m_serverWalking = false; }, stepDuration(false));
}

void LocalPlayer::stopWalk()
{
    if (m_walking)
        terminateWalk();
    // Done even when no walk was running, so no unanswered prewalk is left on record.
    m_lastPrewalkDone = true;
    m_lastPrewalkDestination = Position();
}

// Stops only the pending event; m_serverWalking keeps its value, and whoever calls this either
// starts a step or schedules the event again.
void LocalPlayer::cancelServerWalkEnd()
{
    if (m_serverWalkEndEvent) {
        m_serverWalkEndEvent->cancel();
        m_serverWalkEndEvent = nullptr;
    }
}

void LocalPlayer::onPositionChange(const Position& newPos, const Position& oldPos)
{
    Creature::onPositionChange(newPos, oldPos);
    // m_lastAutoWalkPosition is the end of a path that stopped short of the goal. Standing on it,
    // the player plans the next stretch to the same goal; on the goal itself the walk is over.
    if (newPos == m_autoWalkDestination)
        stopAutoWalk();
    else if (isAutoWalking() && newPos == m_lastAutoWalkPosition)
        autoWalk(m_autoWalkDestination, false);
    if (newPos.z != oldPos.z)
        m_walkAnimationPhase = 0;
}

void LocalPlayer::onAppear() { Creature::onAppear(); }

bool LocalPlayer::hasSight(const Position& pos) const
{
    Creature::MapAccess* map = Creature::getMapAccess();
    const AwareRange range = map ? map->getSightRange() : AwareRange();
    // The reach is one square less than the sight range: with left = 8, squares up to 7 away count
    // on either side. The left and top values serve for right and bottom too. The difference is
    // taken in 64 bits so it cannot overflow.
    return pos.z == m_position.z && std::abs(static_cast<int64_t>(pos.x) - m_position.x) <= range.left - 1
        && std::abs(static_cast<int64_t>(pos.y) - m_position.y) <= range.top - 1;
}

// ---- automatic walk ----

bool LocalPlayer::hasPendingAutoWalk() const { return m_autoWalkEvent && !m_autoWalkEvent->isCanceled() && !m_autoWalkEvent->isExecuted(); }

// Forgets the goal and the planned retry on this side only. The server is not told, and
// m_autoWalkBlockedUntil stays as it is.
void LocalPlayer::stopAutoWalk()
{
    m_autoWalkDestination = Position();
    m_lastAutoWalkPosition = Position();
    if (m_autoWalkEvent) {
        m_autoWalkEvent->cancel();
        m_autoWalkEvent = nullptr;
    }
}

bool LocalPlayer::autoWalk(const Position& requested, bool retry)
{
    // A copy: the request may name the destination this call clears.
    const Position destination = requested;
    if (!SessionLink::current().canPerformGameAction())
        return false;
    // A path was sent moments ago: the server is still taking it. A retry of a step the server
    // cancelled that soon waits for the block's end instead of being lost, which would leave the
    // walk running with no path and nothing to plan one.
    const int64_t now = monotonicMillis();
    if (now < m_autoWalkBlockedUntil) {
        if (retry && destination == m_autoWalkDestination)
            scheduleAutoWalk(static_cast<int>(m_autoWalkBlockedUntil - now));
        // A fresh request inside the block, or a retry for another goal, starts nothing and still
        // answers true.
        return true;
    }
    // Also cancels a retry still waiting, so at most one walk is planned at a time.
    stopAutoWalk();
    // A retry keeps the count, or the limit in retryAutoWalk would not be reached.
    if (!retry)
        m_autoWalkRetries = 0;
    if (destination == m_position)
        return true;
    m_autoWalkDestination = destination;
    Creature::MapAccess* map = Creature::getMapAccess();
    Creature::MapAccess::WalkPath result;
    if (map) {
        result = map->searchWalkPath(m_position, destination);
    } else {
        // Without a map the goal is filled in by hand so that handleAutoWalkPath takes the result
        // as belonging to this walk.
        result.start = m_position;
        result.destination = destination;
    }
    handleAutoWalkPath(result);
    // A fresh automatic walk holds back manual steps for a moment; a retry does not extend that
    // lock.
    if (!retry)
        lockWalk(kAutoWalkBlockMs);
    return true;
}

void LocalPlayer::handleAutoWalkPath(const Creature::MapAccess::WalkPath& result)
{
    // A result for a goal that has since been replaced or given up is dropped.
    if (result.destination != m_autoWalkDestination)
        return;
    if (result.status != Creature::MapAccess::WalkPath::kFound) {
        // After a cancelled step the search is repeated until it finds a way or the walk ends.
        if (m_autoWalkRetries >= 1 && m_autoWalkRetries <= kMaxAutoWalkRetries) {
            // The wait grows with the count: 300 ms after the first cancelled step, 400 ms after
            // the second.
            scheduleAutoWalk((m_autoWalkRetries + 2) * 100);
            return;
        }
        // The goal is cleared before the script is called, so a new walk started from its handler
        // is not wiped out afterwards.
        m_autoWalkDestination = Position();
        callScriptField("onAutoWalkFail", result.status);
        return;
    }
    std::vector<Kzn::Direction> directions = result.directions;
    // Only the first stretch of a long path is sent. The rest is searched anew when its last
    // square is reached, with the map as it is by then.
    if (directions.size() > kMaxAutoWalkSteps)
        directions.resize(kMaxAutoWalkSteps);
    if (directions.empty()) {
        m_autoWalkDestination = Position();
        callScriptField("onAutoWalkFail", result.status);
        return;
    }
    const std::vector<Position> positions = m_position.translatedToDirections(directions);
    // Set only when the stretch ends short of the goal; otherwise the field stays unset from
    // stopAutoWalk and onPositionChange waits for the goal alone.
    if (!positions.empty() && positions.back() != m_autoWalkDestination)
        m_lastAutoWalkPosition = positions.back();
    SessionLink::current().autoWalk(directions, result.start);
    m_autoWalkBlockedUntil = monotonicMillis() + kAutoWalkBlockMs;
}

void LocalPlayer::scheduleAutoWalk(int delay)
{
    // One event at most is pending. It carries its own copy of the goal and asks as a retry, so
    // the count of attempts survives.
    if (m_autoWalkEvent)
        m_autoWalkEvent->cancel();
    const LocalPlayerPtr self(this);
    const Position destination = m_autoWalkDestination;
    m_autoWalkEvent = g_dispatcher.scheduleEvent([self, destination] { self->autoWalk(destination, true); }, delay);
}

bool LocalPlayer::retryAutoWalk()
{
    if (!isAutoWalking())
        return false;
    SessionLink::current().stop();
    // The count is checked before it is raised, so kMaxAutoWalkRetries + 1 attempts in a row are
    // scheduled before the walk is given up. A step made by the server in between resets it to 0.
    if (m_autoWalkRetries > kMaxAutoWalkRetries) {
        m_autoWalkDestination = Position();
        return false;
    }
    scheduleAutoWalk(200);
    ++m_autoWalkRetries;
    return true;
}

// ---- statistics ----

void LocalPlayer::setSkill(int skill, int level, int levelPercent, double precisionPercent)
{
    if (!isValidSkill(skill)) {
        g_logger.logWithTrace(Fw::LogError, "invalid skill", "LocalPlayer::setSkill");
        return;
    }
    // The old values are read before they are overwritten because the script receives both sets.
    const int oldLevel = m_skillLevel[skill];
    const int oldLevelPercent = m_skillLevelPercent[skill];
    const double oldPrecision = m_skillPrecisionPercent[skill];
    if (level == oldLevel && levelPercent == oldLevelPercent && precisionPercent == oldPrecision)
        return;
    m_skillLevel[skill] = level;
    m_skillLevelPercent[skill] = levelPercent;
    m_skillPrecisionPercent[skill] = precisionPercent;
    callScriptField("onSkillChange", skill, level, levelPercent, precisionPercent, oldLevel, oldLevelPercent, oldPrecision);
}

void LocalPlayer::setBaseSkill(int skill, int baseLevel)
{
    if (!isValidSkill(skill)) {
        g_logger.logWithTrace(Fw::LogError, "invalid skill", "LocalPlayer::setBaseSkill");
        return;
    }
    m_skillBaseLevel[skill] = baseLevel;
}

namespace {

// Stores the new values when any of them differs and announces the change through the
// player's field with the new values first and the old ones after; the same values again
// raise nothing. Answers whether it changed. The field stays the caller's literal: the script
// marks remember their answers by its address, and a string made per call would be a new one.
template <size_t N>
bool announceChange(LocalPlayer& player, std::string_view field, const std::array<double*, N>& stored, const std::array<double, N>& values)
{
    std::array<double, N> old {};
    bool changed = false;
    for (size_t i = 0; i < N; ++i) {
        old[i] = *stored[i];
        changed = changed || values[i] != old[i];
    }
    if (!changed)
        return false;
    // The values are compared as a group and stored before the script is called. A handler thus
    // reads the new values from the player, and setting the same ones again from inside it raises
    // no second call.
    for (size_t i = 0; i < N; ++i)
        *stored[i] = values[i];
    // Two nested apply calls unpack both arrays into one argument list: for health that is health,
    // maxHealth, old health, old maxHealth.
    std::apply([&](auto... news) { std::apply([&](auto... olds) { player.callScriptField(field, news..., olds...); }, old); }, values);
    return true;
}

} // namespace

void LocalPlayer::setHealth(double health, double maxHealth)
{
    // Dead: the step shown ahead of the server will not come.
    if (announceChange<2>(*this, "onHealthChange", { &m_health, &m_maxHealth }, { health, maxHealth }) && health == 0) {
        // Reached only when a value changed, so the same zero received twice stops and locks the
        // walk once.
        stopWalk();
        lockWalk(kAutoWalkBlockMs);
    }
}

void LocalPlayer::setFreeCapacity(double freeCapacity)
{
    announceChange<1>(*this, "onFreeCapacityChange", { &m_freeCapacity }, { freeCapacity });
}

void LocalPlayer::setTotalCapacity(double totalCapacity)
{
    announceChange<1>(*this, "onTotalCapacityChange", { &m_totalCapacity }, { totalCapacity });
}

void LocalPlayer::setExperience(double experience) { announceChange<1>(*this, "onExperienceChange", { &m_experience }, { experience }); }

void LocalPlayer::setExpToNextLevel(double expToNextLevel)
{
    announceChange<1>(*this, "onExperienceToNextLevelChange", { &m_expToNextLevel }, { expToNextLevel });
}

void LocalPlayer::setSoul(double soul) { announceChange<1>(*this, "onSoulChange", { &m_soul }, { soul }); }

void LocalPlayer::setStamina(double stamina) { announceChange<1>(*this, "onStaminaChange", { &m_stamina }, { stamina }); }

void LocalPlayer::setLevel(double level, double levelPercent, double precisionPercent)
{
    announceChange<3>(
        *this, "onLevelChange", { &m_statLevel, &m_levelPercent, &m_precisionLevelPercent }, { level, levelPercent, precisionPercent });
}

void LocalPlayer::setMana(double mana, double maxMana)
{
    announceChange<2>(*this, "onManaChange", { &m_mana, &m_maxMana }, { mana, maxMana });
}

void LocalPlayer::setMagicLevel(double level, double levelPercent, double precisionPercent)
{
    announceChange<3>(*this, "onMagicLevelChange", { &m_magicLevel, &m_magicLevelPercent, &m_precisionMagicLevelPercent },
        { level, levelPercent, precisionPercent });
}

void LocalPlayer::setInventoryItem(int slot, const ItemPtr& item)
{
    if (!isValidSlot(slot)) {
        g_logger.logWithTrace(Fw::LogError, "invalid slot", "LocalPlayer::setInventoryItem");
        return;
    }
    // The pointers are compared, not the contents: the same item object with a changed count
    // raises no event.
    if (item == m_inventory[slot])
        return;
    const ItemPtr oldItem = m_inventory[slot];
    m_inventory[slot] = item;
    callScriptField("onInventoryChange", slot, item, oldItem);
}

void LocalPlayer::setSkivaneCooldown(int first, int second)
{
    m_skivaneCooldown = { first, second };
    // Told with every statistics block: the names are made once, not per call.
    static const std::string kGame = "g_game";
    static const std::string kField = "onSkivaneCooldownUpdate";
    g_lua.callGlobalHandler(kGame, kField, first, second);
}

void LocalPlayer::setBlinded(bool blinded)
{
    // m_unblinded is set the first time sight is given back and is not cleared here by a later
    // blinding. The script is told on each call, changed or not.
    m_blinded = blinded ? 1 : 0;
    if (!blinded)
        m_unblinded = 1;
    callScriptField("onBlindChange", blinded);
}

// The four getters answer -1 for an invalid index, the same value an unset skill has, so callers
// cannot tell the two apart.
int LocalPlayer::getSkillLevel(int skill) const { return isValidSkill(skill) ? m_skillLevel[skill] : -1; }
int LocalPlayer::getSkillBaseLevel(int skill) const { return isValidSkill(skill) ? m_skillBaseLevel[skill] : -1; }
int LocalPlayer::getSkillLevelPercent(int skill) const { return isValidSkill(skill) ? m_skillLevelPercent[skill] : -1; }
double LocalPlayer::getPrecisionSkillPercent(int skill) const { return isValidSkill(skill) ? m_skillPrecisionPercent[skill] : -1.0; }

const ItemPtr& LocalPlayer::getInventoryItem(int slot) const
{
    // The method returns a reference, so the empty answer needs an object that outlives the call.
    static const ItemPtr none;
    return isValidSlot(slot) ? m_inventory[slot] : none;
}

float LocalPlayer::getBonusSkill(int32_t type) const
{
    const auto it = m_bonuses.find(type);
    return it == m_bonuses.end() ? 0.0f : it->second;
}

// ---- extras ----

void LocalPlayer::updateSwitchTiles()
{
    Creature::MapAccess* map = Creature::getMapAccess();
    if (!map)
        return;
    for (const SwitchTileEntry& entry : kSwitchTileEntries) {
        const SwitchTile& tile = m_switchTiles[entry.key];
        const ThingPtr thing = map->getTopThingAt(tile.position);
        // Only the switched item itself: a creature or a ground on top must keep its id.
        if (!thing || !thing->isItem())
            continue;
        const uint32_t id = thing->getId();
        // Something else may lie on top of the square; an item with neither of the two ids is left
        // alone.
        if (id != tile.offId && id != tile.onId)
            continue;
        // With tile.on set, the first entry's item goes from 22709 to 22715. An item that already
        // shows the wanted id is not touched, which keeps the held step duration valid from frame
        // to frame.
        const uint16_t wanted = tile.on ? tile.onId : tile.offId;
        if (id != wanted) {
            // It may be the ground a step's duration was worked out from.
            m_stepDurationHeld = false;
            thing->setId(wanted);
        }
    }
}

void LocalPlayer::draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView)
{
    // Repeated at each drawing, because updateWalk alone would miss a square whose item appears
    // while the player stands still.
    updateSwitchTiles();
    Creature::draw(dest, scaleFactor, animate, lightView);
}

void LocalPlayer::setKiBlastCircle(int state)
{
    // The pictures are fetched at the first call, so a player without this circle loads none.
    // drawExtras shows it only for the states 1 to 4; any other value hides it.
    if (!m_kiBlastBottom) {
        m_kiBlastBottom = g_textures.getTexture(kKiBlastBottom);
        for (size_t i = 0; i < kKiBlastOverlays.size(); ++i)
            m_kiBlastOverlays[i] = g_textures.getTexture(kKiBlastOverlays[i]);
    }
    m_kiBlastState = state;
}

void LocalPlayer::drawExtras(const Point& dest, bool, const Rect&, const Rect& backRect, int)
{
    if (m_kiBlastState >= 1 && m_kiBlastState <= 4 && isDrawable(m_kiBlastBottom)) {
        const Rect rect(Point(backRect.left() - 15, backRect.top() - 90), m_kiBlastBottom->getSize());
        drawWhole(rect, m_kiBlastBottom);
        for (int i = 0; i < 4; ++i) {
            // The overlay of the current state is the one left out: state 2 draws the bottom and
            // overlays 1, 3 and 4.
            if (i + 1 != m_kiBlastState)
                drawWhole(rect, m_kiBlastOverlays[i]);
        }
    }
    drawComboQueue(dest, backRect);
}

void LocalPlayer::drawComboQueue(const Point& dest, const Rect& barRect)
{
    if (m_comboQueueTiles == 0)
        return;
    const std::string mode = comboSetting("comboQueueDisplayMode");
    if (mode == "disabled")
        return;
    // Any other mode, an empty setting included, gives the vertical layout.
    const bool horizontal = mode == "horizontal";
    const TexturePtr ready = g_textures.getTexture(kComboReady);
    const TexturePtr cooldown = g_textures.getTexture(kComboCooldown);
    // The default of 24 gives a scale of 1.2. The two offsets are percentages of the distance d
    // worked out below, not pixels.
    const double scale = comboNumber("comboQueueScale", 24) / 20;
    const double offX = comboNumber("comboQueueOffsetX", 0) / 100;
    const double offY = comboNumber("comboQueueOffsetY", 0) / 100;
    Creature::MapAccess* map = Creature::getMapAccess();
    const double zoom = map ? map->getFirstViewZoom() : 1.0;
    const double readyWidth = ready ? ready->getWidth() : 0;
    const double readyHeight = ready ? ready->getHeight() : 0;

    int x = 0;
    int y = 0;
    int step = 0;
    if (horizontal) {
        // With zoom 1, dest.y 100, a picture 20 high and scale 1.2, y0 is 148 and t is 148 - 24 -
        // 2 = 122. The distance d is then 22, so a vertical offset of 50 moves the row down by 11,
        // to 133.
        const int y0 = static_cast<int>(zoom * 48 + dest.y);
        step = static_cast<int>(readyWidth * scale);
        const int t = static_cast<int>(y0 - readyHeight * scale - 2);
        const int d = std::abs(t - dest.y);
        x = static_cast<int>(d * offX + barRect.left() + 2);
        y = static_cast<int>(d * offY + t);
    } else {
        int h = getExactSize(0, 0, 0, 0, 0);
        // A size of 0 or above 512 is not usable for placing the column, so 64 stands in for it.
        if (h == 0 || h > 512)
            h = 64;
        // The column stands left of the player: with h 64, zoom 1 and dest.x 200, x0 is 149. A
        // picture 24 wide after scaling then puts t at 123.
        const int x0 = static_cast<int>((13 - h) * zoom + dest.x);
        const int yBase = static_cast<int>(barRect.top() + zoom * 3);
        step = static_cast<int>(readyHeight * scale);
        const int t = static_cast<int>(x0 - readyWidth * scale - 2);
        const int d = std::abs(t - dest.x);
        x = static_cast<int>(d * offX + t);
        y = static_cast<int>(d * offY + yBase + 2);
    }
    for (int i = 0; i < m_comboQueueTiles; ++i) {
        // Only eight slots carry a state; the rest are always cooling down.
        const bool isReady = i < 8 && (m_comboQueueStates & (1u << i)) != 0;
        const TexturePtr& texture = isReady ? ready : cooldown;
        if (isDrawable(texture)) {
            const Size size(static_cast<int>(texture->getWidth() * scale), static_cast<int>(texture->getHeight() * scale));
            g_painter->drawTexturedRect(Rect(Point(x, y), size), texture);
        }
        // The step follows the size of the ready picture for both kinds and is taken even when
        // nothing was drawn, so the slots keep their places.
        if (horizontal)
            x += step;
        else
            y += step;
    }
}

void LocalPlayer::changeSagaFlags(bool add)
{
    // Anything but exactly two markers works on the first alone.
    const int markers = m_sagaMarkerCount == 2 ? 2 : 1;
    for (int i = 0; i < markers; ++i) {
        const Position& marker = m_sagaMarkerPositions[i];
        if (!isMarkerPresent(marker))
            continue;
        for (int z = 0; z < kFloorCount; ++z) {
            // The marker's own floor only decides whether it is present; the flag is set on floors
            // 0 to 15. Adding and removing pass the same position, icon and description, so a
            // removal must run before those fields change.
            const Position pos(marker.x, marker.y, static_cast<uint8_t>(z));
            if (add)
                SessionLink::current().processAddAutomapFlag(pos, kSagaMarkerIcon, m_sagaMarkerDescriptions[i]);
            else
                SessionLink::current().processRemoveAutomapFlag(pos, kSagaMarkerIcon, m_sagaMarkerDescriptions[i]);
        }
    }
}

void LocalPlayer::setSagaMarkers(
    uint16_t saga, uint8_t count, const std::array<Position, 2>& positions, const std::array<std::string, 2>& descriptions)
{
    // The second position is compared only while two markers stand; with one, it is not in use.
    if (m_sagaMarkerPositions[0] == positions[0] && (m_sagaMarkerCount == 1 || m_sagaMarkerPositions[1] == positions[1]) && m_saga == saga)
        return;
    // The old flags are taken off while the fields still describe them; the new ones go on after
    // all fields are set.
    changeSagaFlags(false);
    m_saga = saga;
    // Only two markers exist: any larger count uses both, none still means one.
    m_sagaMarkerCount = std::clamp<uint8_t>(count, 1, 2);
    m_sagaMarkerPositions = positions;
    m_sagaMarkerDescriptions = descriptions;
    changeSagaFlags(true);
}

void LocalPlayer::clearSagaMarkers()
{
    // Runs before the fields are reset, since zeroed positions count as absent and their flags
    // would stay on the map.
    changeSagaFlags(false);
    m_sagaMarkerPositions = { Position(0, 0, 0), Position(0, 0, 0) };
    m_sagaMarkerDescriptions = {};
    m_saga = 0;
    m_sagaMarkerCount = 1;
}

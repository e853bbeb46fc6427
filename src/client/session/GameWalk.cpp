// Walking: the client moves the local player one square ahead of the server whenever it judges
// the step possible (a pre-walk), always tells the server, and tries a refused step again once
// the step under way or the walk lock is over, so that a held key keeps the player moving.
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/ScheduledEvent.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/OutputMessage.h"

#include "client/objects/Creature.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Position.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/protocol/ProtocolGame.h"
#include "client/session/Game.h"

#include <algorithm>

namespace {

// How long a step that the client could not take itself (onto nothing, down or up a floor)
// holds the next one back: the server's answer moves the player.
constexpr int kWalkLockMs = 250;
// A game master walks through anything.
constexpr uint8_t kGameMasterGroup = 3;
constexpr uint8_t kLowestFloor = 15;
// From this protocol on the sequence of an attack or a follow is its target's id.
constexpr int kSequenceByIdVersion = 963;

// The step message of each direction, in Kzn::Direction order.
constexpr uint8_t kStepOpcodes[] = { 0x65, 0x66, 0x67, 0x68, 0x6A, 0x6B, 0x6C, 0x6D };
// The turn message of each straight direction.
constexpr uint8_t kTurnOpcodes[] = { 0x6F, 0x70, 0x71, 0x72 };

} // namespace

void Game::cancelWalkEvent()
{
    cancelEvent(m_walkEvent);
    cancelEvent(m_walkEndRetry);
    m_walkRetryDirection = Kzn::InvalidDirection;
}

// The retry waits for whatever refused the step to be over: the running step and the walk lock.
// A step whose time is over ends at its last walk update, a pre-walk only when the server answers:
// the retry waits on that end (processLocalPlayerWalkEnd), and on a pre-walk's timeout, past which
// the player may walk on unanswered. A dead player, a session that cannot act, or a refusal with
// neither a step nor a lock to wait for gets none; the next key press walks again.
void Game::scheduleWalkRetry(Kzn::Direction direction)
{
    cancelWalkEvent();
    if (m_dead || !canPerformGameAction())
        return;
    const int64_t lockLeft = m_localPlayer->getWalkLockExpiration() - g_clock.millis();
    // Without a step under way its timer counts from the last one, which says nothing of now.
    const int64_t stepLeft = m_localPlayer->isWalking() ? m_localPlayer->getStepTicksLeft() : 0;
    int64_t deadline = std::max(stepLeft, lockLeft);
    if (m_localPlayer->isWalking() && stepLeft <= 0) {
        m_walkRetryDirection = direction;
        const int timeout = direction == m_lastWalkDir ? m_localPlayer->getPrewalkTimeout() : LocalPlayer::kOtherDirectionPrewalkTimeout;
        deadline = m_localPlayer->isPreWalking() ? std::max(stepLeft + timeout, lockLeft) : lockLeft;
    }
    if (deadline <= 0)
        return;
    m_walkEvent = g_dispatcher.scheduleEvent(
        [this, direction] {
            m_walkRetryDirection = Kzn::InvalidDirection;
            walk(direction, false);
        },
        static_cast<int>(deadline));
}

// The dash flag changes none of the steps yet; the server tells a dash from a walk by itself.
bool Game::walk(Kzn::Direction direction, bool /*dash*/)
{
    if (!m_localPlayer || !m_protocolGame)
        return false;
    if (!m_localPlayer->canWalk(direction, false)) {
        scheduleWalkRetry(direction);
        return false;
    }
    g_lua.callGlobalHandler("g_game", "onWalk", static_cast<int>(direction));

    const Position from = m_localPlayer->getPosition();
    const Position destination = from.translatedToDirection(direction);
    const TilePtr& tile = g_map.getTile(destination);
    const bool gossam = m_localPlayer->getGossamState() != 0;
    if ((tile && tile->isWalkable(false)) || m_localPlayer->getGroupId() == kGameMasterGroup
        || (gossam && (!tile || tile->isFullGroundWalkable()))) {
        m_localPlayer->preWalk(direction);
    } else if (!tile || tile->isEmpty()) {
        m_localPlayer->lockWalk(kWalkLockMs);
        turn(direction);
    } else {
        const TilePtr below
            = destination.z + 1 <= kLowestFloor ? g_map.getTile(Position(destination.x, destination.y, destination.z + 1)) : nullptr;
        const bool goesDown = below && below->hasElevation();
        if (!goesDown) {
            const TilePtr& under = g_map.getTile(from);
            const TilePtr above = destination.z > 0 ? g_map.getTile(Position(destination.x, destination.y, destination.z - 1)) : nullptr;
            if (!(under && under->hasElevation() && above && above->isWalkable(false))) {
                turn(direction);
                return false;
            }
        }
        m_localPlayer->lockWalk(kWalkLockMs);
    }

    forceWalk(direction);
    m_lastWalkDir = direction;
    return true;
}

void Game::forceWalk(Kzn::Direction direction)
{
    if (!canPerformGameAction())
        return;
    if (direction < std::size(kStepOpcodes))
        sendAction(kStepOpcodes[direction]);
    g_lua.callGlobalHandler("g_game", "onForceWalk", static_cast<int>(direction));
}

void Game::turn(Kzn::Direction direction)
{
    if (!canPerformGameAction())
        return;
    cancelWalkEvent();
    if (direction < std::size(kTurnOpcodes))
        sendAction(kTurnOpcodes[direction]);
}

void Game::setFollowingCreature(const CreatureRef& creature)
{
    const CreatureRef old = m_followingCreature;
    m_followingCreature = creature;
    g_lua.callGlobalHandler("g_game", "onFollowingCreatureChange", creature, old);
}

void Game::follow(const CreatureRef& creature)
{
    if (!canPerformGameAction())
        return;
    if (creature && creature->isLocalPlayer())
        return;
    // Following the creature already followed stops following.
    const CreatureRef target = creature == m_followingCreature ? nullptr : creature;
    if (target && isAttacking())
        cancelAttack();
    setFollowingCreature(target);
    m_localPlayer->stopAutoWalk();
    advanceSequence(target);
    m_protocolGame->sendFollow(target ? target->getId() : 0, m_seq);
}

void Game::advanceSequence(const CreatureRef& target)
{
    if (g_gameConfig.getProtocolVersion() >= kSequenceByIdVersion) {
        if (target)
            m_seq = target->getId();
    } else {
        ++m_seq;
    }
}

void Game::cancelAttack() { attack(nullptr); }

#pragma once

#include "framework/stdext/shared_object.h"

#include "client/things/const.h"

#include <cstdint>
#include <string>
#include <vector>

class Container;
class Creature;
class LocalPlayer;
class Position;

// What the game objects and the map ask of the game session, and what they tell it. The session
// installs itself as the link while it exists; until then (and in programs without a session)
// an idle link answers: no local player, no target, no container, no action possible, and
// whatever is told goes unheard. Main thread only.
class SessionLink {
public:
    virtual ~SessionLink() = default;

    // The installed link, or the idle one.
    static SessionLink& current();
    // Makes the link the current one; null puts the idle link back.
    static void install(SessionLink* link);
    // Puts the idle link back when this link is the current one.
    static void uninstall(const SessionLink* link);

    // The player's own creature and the one it attacks; none until the session has them.
    virtual stdext::shared_object_ptr<LocalPlayer> getLocalPlayer() const = 0;
    virtual stdext::shared_object_ptr<Creature> getAttackingCreature() const = 0;
    // Stops attacking and following; the session tells the server.
    virtual void cancelAttackAndFollow() = 0;
    // The open container of that id, or none.
    virtual stdext::shared_object_ptr<Container> getContainer(int id) const = 0;

    // What the local player asks of the session and hands it: whether it may act now, the last
    // step sent, the path of an automatic walk to send and the stop of a walk, remote viewing,
    // the level below which creatures show their difficulty, the monsters of the marked quests
    // and the automap flags of its saga markers.
    virtual bool canPerformGameAction() const = 0;
    virtual Kzn::Direction getLastWalkDir() const = 0;
    virtual void autoWalk(const std::vector<Kzn::Direction>& directions, const Position& start) = 0;
    virtual void stop() = 0;
    virtual bool isRemoteView() const = 0;
    virtual int getLevelThreshold() const = 0;
    virtual bool isMarkedQuestMonster(const std::string& name) const = 0;
    virtual void processAddAutomapFlag(const Position& pos, int icon, const std::string& description) = 0;
    virtual void processRemoveAutomapFlag(const Position& pos, int icon, const std::string& description) = 0;
    // The player's step is over (its last walk update, the server's answer to a pre-walk, or a
    // stop): a held key that waits on it walks now.
    virtual void processLocalPlayerWalkEnd(const LocalPlayer* player) = 0;

    // What the map and its view show of the session: the world's name (the map cache's file
    // names), and the quest arrow with its target and an alpha from 0 to 100.
    virtual std::string getWorldName() const = 0;
    struct QuestArrow {
        int32_t x = 65535;
        int32_t y = 65535;
        uint8_t z = 255;
        int alpha = 0;
    };
    virtual QuestArrow getQuestArrow() const = 0;
};

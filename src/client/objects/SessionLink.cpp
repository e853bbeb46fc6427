/*
 * Keeps one pointer to the current session and falls back to an idle link when there is none, so
 * callers of current() get a usable object without a null check on the link itself. What the link
 * returns may still be null, as the idle player, creature and container are.
 */
#include "client/objects/SessionLink.h"

#include "client/objects/Container.h"
#include "client/objects/Creature.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Position.h"

namespace {

// The session that is not there: nothing to act with, nobody to tell.
class IdleSessionLink final : public SessionLink {
public:
    stdext::shared_object_ptr<LocalPlayer> getLocalPlayer() const override { return nullptr; }
    stdext::shared_object_ptr<Creature> getAttackingCreature() const override { return nullptr; }
    void cancelAttackAndFollow() override { }
    stdext::shared_object_ptr<Container> getContainer(int) const override { return nullptr; }
    bool canPerformGameAction() const override { return false; }
    Kzn::Direction getLastWalkDir() const override { return Kzn::InvalidDirection; }
    void autoWalk(const std::vector<Kzn::Direction>&, const Position&) override { }
    void stop() override { }
    bool isRemoteView() const override { return false; }
    int getLevelThreshold() const override { return 45; }
    bool isMarkedQuestMonster(const std::string&) const override { return false; }
    void processAddAutomapFlag(const Position&, int, const std::string&) override { }
    void processRemoveAutomapFlag(const Position&, int, const std::string&) override { }
    void processLocalPlayerWalkEnd(const LocalPlayer*) override { }
    std::string getWorldName() const override { return {}; }
    // The default arrow has alpha 0 and the invalid position as its target.
    QuestArrow getQuestArrow() const override { return {}; }
};

IdleSessionLink& idleLink()
{
    // Built on first use, so a call during static initialisation also finds it ready.
    static IdleSessionLink link;
    return link;
}

// Constant-initialised, so a session made during static initialisation may install itself
// before this file's other statics exist.
SessionLink* installed = nullptr;

} // namespace

SessionLink& SessionLink::current() { return installed ? *installed : idleLink(); }

// The pointer does not own the link, so a link must be uninstalled before it is destroyed. A
// second install replaces the first, which is not remembered.
void SessionLink::install(SessionLink* link) { installed = link; }

void SessionLink::uninstall(const SessionLink* link)
{
    // The comparison lets an older session go away late without removing a newer one that has
    // already taken its place.
    if (installed == link)
        installed = nullptr;
}

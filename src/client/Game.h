#pragma once

#include "framework/stdext/shared_object.h"

#include "client/const.h"

#include <bitset>
#include <string>

class Container;
class Creature;

// The game session as the layers below it see it: the feature set and the client version that
// select file and wire variants. The session defines g_game; tests define their own g_game of
// the same contract (tests/support/FakeGame), so nothing below the session needs its code.
class Game {
public:
    bool getFeature(Kzn::GameFeature feature) const { return feature < m_features.size() && m_features.test(feature); }
    void enableFeature(Kzn::GameFeature feature) { setFeature(feature, true); }
    void disableFeature(Kzn::GameFeature feature) { setFeature(feature, false); }
    void setFeature(Kzn::GameFeature feature, bool enabled)
    {
        if (feature < m_features.size())
            m_features.set(feature, enabled);
    }
    void resetFeatures() { m_features.reset(); }

    // The open container of that id, or none; the session keeps them.
    stdext::shared_object_ptr<Container> getContainer(int id) const;

    // The player's own creature and the one it attacks; none until the session has them.
    stdext::shared_object_ptr<Creature> getLocalPlayer() const;
    stdext::shared_object_ptr<Creature> getAttackingCreature() const;
    // Stops attacking and following; the session tells the server.
    void cancelAttackAndFollow();

    int getClientVersion() const { return m_clientVersion; }
    void setClientVersion(int version) { m_clientVersion = version; }
    // The world the session plays on, which the map cache records; empty without a session.
    std::string getWorldName() const;

private:
    std::bitset<Kzn::LastGameFeature> m_features;
    int m_clientVersion = 0;
};

extern Game g_game;

#pragma once

#include "client/objects/Creature.h"

class Player;
using PlayerPtr = stdext::shared_object_ptr<Player>;

// Another player's character, and the base of the player's own.
class Player : public Creature {
public:
    ~Player() override;

    bool isPlayer() const override { return true; }
};

#pragma once

#include "client/objects/Creature.h"

class Monster;
using MonsterPtr = stdext::shared_object_ptr<Monster>;

// A creature the server announces as a monster: it gets a level text and the dummy names.
class Monster : public Creature {
public:
    bool isMonster() const override { return true; }
};

#pragma once

#include "client/objects/Creature.h"

class Npc;
using NpcPtr = stdext::shared_object_ptr<Npc>;

// A non-player character; the server may mark it as the player's companion or as a camera.
class Npc : public Creature {
public:
    ~Npc() override;

    bool isNpc() const override { return true; }
    void setTobble(bool tobble) override { m_tobble = tobble; }
    void setCamera(bool camera) override { m_camera = camera; }
    bool isTobble() const override { return m_tobble; }
    bool isCamera() const override { return m_camera; }

private:
    bool m_tobble = false;
    bool m_camera = false;
};

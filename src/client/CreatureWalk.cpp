/*
 * Moves a creature by walk, dash, path or jump in name only: these bodies are empty, so a call
 * changes no state and schedules nothing.
 */
#include "client/Creature.h"

void Creature::walk(const Position&, const Position&) { }

void Creature::dash(const Position&, const Position&) { }

void Creature::pathMove(int, const std::vector<Point>&) { }

void Creature::stopWalk() { }

void Creature::jump(int, int) { }

// Gives 0 for every argument, so a caller must not divide by it.
int Creature::getStepDuration(bool, Kzn::Direction, bool) { return 0; }

// Returns a copy of the stored offset, which no function here writes; changing the result leaves
// the creature in place.
Point Creature::getDrawOffset() const { return m_walkOffset; }

void Creature::nextWalkUpdate() { }

void Creature::updateWalkAnimation(int) { }

void Creature::updateWalkOffset(int) { }

void Creature::updateDashOffset(int) { }

void Creature::updatePathMoveOffset(int) { }

void Creature::nextDashUpdate() { }

void Creature::nextPathMoveUpdate() { }

void Creature::updateWalk() { }

void Creature::updateDash() { }

void Creature::updatePathMove() { }

void Creature::terminateWalk() { }

void Creature::terminateDash() { }

void Creature::terminatePathMove() { }

void Creature::updateWalkingTile(const Point&) { }

void Creature::leaveWalkingTile() { }

void Creature::updateJump() { }

void Creature::scheduleWalkFinishAnimation() { }

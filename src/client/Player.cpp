/*
 * Keeps the defaulted destructor's definition out of the class body.
 */
#include "client/Player.h"

Player::~Player() = default;

/*
 * Gives Player its defaulted destructor one definition outside the header.
 */
#include "client/objects/Player.h"

Player::~Player() = default;

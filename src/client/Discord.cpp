/*
 * Keeps no state, so the calls may come in any order.
 */
#include "client/Discord.h"

void Discord::init() { }

void Discord::update() { }

void Discord::release() { }

/*
 * Defines the defaulted destructor out of line, in one translation unit.
 */
#include "client/Npc.h"

Npc::~Npc() = default;

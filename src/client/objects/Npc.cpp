/*
 * Gives Npc its defaulted destructor one definition outside the header.
 */
#include "client/objects/Npc.h"

Npc::~Npc() = default;

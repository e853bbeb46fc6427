#pragma once

// Conversions of the session's and the world's values to script values, for the values of the
// layers above the game objects (those of the objects, the unjustified points among them, are in
// "client/luavaluecasts_client.h", which comes with this file). Binding sources include this file
// after "framework/luaengine/luavaluecasts.h"; the overloads are found by argument-dependent
// lookup.

#include "framework/stdext/shared_object.h"

#include "client/objects/luavaluecasts_client.h"
#include "client/map/Map.h"
#include "client/session/Game.h"

#include <cstdint>
#include <map>

class Container;
struct ReplayTimelineEvent;

// A table {input, time, bytes}: whether the client sent the message, the recording's unsigned
// time value and the message's bytes as a list of numbers 0..255.
int toLua(const ReplayTimelineEvent& event);

// The tuple table {name, status, description, iconId, notifyLogin} at indexes 1 to 5.
int toLua(const Game::Vip& vip);

// The open containers: a table keyed by container id, each value a container.
int toLua(const std::map<int, stdext::shared_object_ptr<Container>>& containers);

// Items by the square they lie on: each key a new position table, each value an item. A script
// finds an entry only by walking the table, as no other table equals a key.
int toLua(const std::map<Position, stdext::shared_object_ptr<Item>, Map::PositionOrder>& items);

// The VIP list keyed by id, each value the tuple table above.
int toLua(const std::map<uint32_t, Game::Vip>& vips);

#pragma once

// Conversions of the game objects' value types to and from script values. Sources that
// convert them include this file after "framework/luaengine/luavaluecasts.h"; the overloads are
// found by argument-dependent lookup.

#include "client/objects/UnjustifiedPoints.h"

class Outfit;
class Position;
struct AwareRange;
struct Light;
struct MarketData;

// A table {x, y, z}; the invalid position is nil.
int toLua(const Position& position);
// Only a table fits; its fields are read as integers, z keeping its low 8 bits.
bool fromLua(int index, Position& position);

// A table {type, auxType, category, addons, head, body, legs, feet, mount}; addons and mount are
// there only while the game has the features that carry them.
int toLua(const Outfit& outfit);
// Only a table fits. Keys missing from the table read as 0; the feature-dependent keys are read
// only while their features are on, and the invalid category reads as a creature.
bool fromLua(int index, Outfit& outfit);

// A table {top, bottom, left, right, vertical = top + bottom + 1, horizontal = left + right + 1}.
int toLua(const AwareRange& range);

// A table {color, intensity}, both 0..255.
int toLua(const Light& light);

// A table {category, name, requiredLevel, restrictVocation, showAs, tradeAs}; the name keeps its
// every byte, zeros included.
int toLua(const MarketData& data);

// A table {killsDay, killsDayRemaining, killsWeek, killsWeekRemaining, killsMonth,
// killsMonthRemaining, skullTime}, each 0..255.
int toLua(const UnjustifiedPoints& points);

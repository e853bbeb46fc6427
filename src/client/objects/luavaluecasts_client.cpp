/*
 * Turns client value types into Lua tables and reads positions and outfits back. Each toLua leaves
 * one value on the Lua stack and returns 1, the count of results. Each fromLua makes its index
 * absolute and refuses anything but a table before it touches the target, so a false return leaves
 * the target as it was. Addons and mount depend, in both directions, on the game features in force
 * at the time of the call.
 */
#include "client/objects/luavaluecasts_client.h"

#include "framework/luaengine/LuaInterface.h"

#include "client/things/GameConfig.h"
#include "client/things/ThingType.h"
#include "client/objects/Outfit.h"
#include "client/objects/Position.h"
#include "client/objects/UnjustifiedPoints.h"

#include <cstdint>
#include <iterator>

namespace {

constexpr Kzn::GameFeature kAddonsFeature = Kzn::GamePlayerAddons;
constexpr Kzn::GameFeature kMountsFeature = Kzn::GamePlayerMounts;
constexpr uint8_t kInvalidCategory = 4;

// t[key] of the table at an absolute index as an integer; what is no number reads as 0.
int tableInt(int table, const char* key)
{
    g_lua.getField(key, table);
    return g_lua.popInt();
}

// Reading a field pushes onto the stack, which would shift what a negative index points at. With 5
// values on the stack, -1 becomes 5 and -2 becomes 4; positive indices pass unchanged.
int absoluteIndex(int index) { return index < 0 ? g_lua.getTop() + index + 1 : index; }

void setIntegerField(const char* key, int value)
{
    // The table must be on top of the stack on entry: the value goes above it and setField takes
    // it off again, leaving the table ready for the next field.
    g_lua.pushInteger(value);
    g_lua.setField(key);
}

struct ColorIndex {
    const char* key;
    void (Outfit::*set)(int);
};

// Read in this order, each index storing its colour with it.
constexpr ColorIndex kColorIndices[] = {
    { "head", &Outfit::setHead },
    { "body", &Outfit::setBody },
    { "legs", &Outfit::setLegs },
    { "feet", &Outfit::setFeet },
};

struct PointsField {
    const char* key;
    uint8_t UnjustifiedPoints::*counter;
};

// A counter added to the struct reaches scripts only through a row here; toLua sizes its table
// from the row count.
constexpr PointsField kPointsFields[] = {
    { "killsDay", &UnjustifiedPoints::killsDay },
    { "killsDayRemaining", &UnjustifiedPoints::killsDayRemaining },
    { "killsWeek", &UnjustifiedPoints::killsWeek },
    { "killsWeekRemaining", &UnjustifiedPoints::killsWeekRemaining },
    { "killsMonth", &UnjustifiedPoints::killsMonth },
    { "killsMonthRemaining", &UnjustifiedPoints::killsMonthRemaining },
    { "skullTime", &UnjustifiedPoints::skullTime },
};

} // namespace

int toLua(const Position& position)
{
    if (!position.isValid()) {
        g_lua.pushNil();
        return 1;
    }
    g_lua.createTable(0, 3);
    setIntegerField("x", position.x);
    setIntegerField("y", position.y);
    setIntegerField("z", position.z);
    return 1;
}

bool fromLua(int index, Position& position)
{
    index = absoluteIndex(index);
    if (!g_lua.isTable(index))
        return false;
    position.x = tableInt(index, "x");
    position.y = tableInt(index, "y");
    // The cast wraps instead of clamping: a z of 263 arrives as 7.
    position.z = static_cast<uint8_t>(tableInt(index, "z"));
    return true;
}

int toLua(const Outfit& outfit)
{
    // Nine makes room for the fullest case; with addons or mounts off, fewer keys are set.
    g_lua.createTable(0, 9);
    setIntegerField("type", outfit.getId());
    setIntegerField("auxType", outfit.getAuxId());
    setIntegerField("category", outfit.getCategory());
    if (g_gameConfig.getFeature(kAddonsFeature))
        setIntegerField("addons", outfit.getAddons());
    setIntegerField("head", outfit.getHead());
    setIntegerField("body", outfit.getBody());
    setIntegerField("legs", outfit.getLegs());
    setIntegerField("feet", outfit.getFeet());
    if (g_gameConfig.getFeature(kMountsFeature))
        setIntegerField("mount", outfit.getMount());
    return 1;
}

bool fromLua(int index, Outfit& outfit)
{
    index = absoluteIndex(index);
    if (!g_lua.isTable(index))
        return false;
    outfit.setId(tableInt(index, "type"));
    outfit.setAuxId(tableInt(index, "auxType"));
    // Narrowing comes before the comparison, so 260 also becomes 4 and reads as a creature. A
    // missing category reads as 0 and is passed on as 0.
    const auto category = static_cast<uint8_t>(tableInt(index, "category"));
    outfit.setCategory(category == kInvalidCategory ? static_cast<uint8_t>(Kzn::ThingCategoryCreature) : category);
    // With the feature off, an addons key in the table is ignored and the setter is not called.
    if (g_gameConfig.getFeature(kAddonsFeature))
        outfit.setAddons(tableInt(index, "addons"));
    for (const ColorIndex& color : kColorIndices)
        (outfit.*color.set)(tableInt(index, color.key));
    if (g_gameConfig.getFeature(kMountsFeature))
        outfit.setMount(tableInt(index, "mount"));
    return true;
}

int toLua(const AwareRange& range)
{
    g_lua.createTable(0, 6);
    setIntegerField("top", range.top);
    setIntegerField("bottom", range.bottom);
    setIntegerField("left", range.left);
    setIntegerField("right", range.right);
    setIntegerField("vertical", range.vertical());
    setIntegerField("horizontal", range.horizontal());
    return 1;
}

int toLua(const Light& light)
{
    g_lua.createTable(0, 2);
    setIntegerField("color", light.color);
    setIntegerField("intensity", light.intensity);
    return 1;
}

int toLua(const MarketData& data)
{
    g_lua.createTable(0, 6);
    setIntegerField("category", data.category);
    // The name is pushed by hand because setIntegerField takes numbers only.
    g_lua.pushStdString(data.name);
    g_lua.setField("name");
    setIntegerField("requiredLevel", data.requiredLevel);
    setIntegerField("restrictVocation", data.restrictVocation);
    setIntegerField("showAs", data.showAs);
    setIntegerField("tradeAs", data.tradeAs);
    return 1;
}

int toLua(const UnjustifiedPoints& points)
{
    g_lua.createTable(0, static_cast<int>(std::size(kPointsFields)));
    for (const PointsField& field : kPointsFields)
        setIntegerField(field.key, points.*field.counter);
    return 1;
}

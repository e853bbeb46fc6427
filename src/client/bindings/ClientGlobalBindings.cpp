#include "framework/luaengine/luabinder/luabinder.h"

#include "client/objects/Outfit.h"
#include "client/objects/Position.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/bindings/ClientBindingAreas.h"

#include <cmath>

namespace {

// Degrees with y growing southwards, in [-180, 180]: unlike getAngleFromPos neither -1 for one
// square nor brought into a positive range.
double angleInDegrees(const Position& from, const Position& to)
{
    const double dx = static_cast<double>(to.x) - from.x;
    const double dy = static_cast<double>(to.y) - from.y;
    return std::atan2(dy, dx) * 180.0 / std::acos(-1.0);
}

double angleFromPos(const Position& from, const Position& to) { return Position::getAngleFromPos(from, to); }

} // namespace

void registerClientGlobals()
{
    // getOufitColor(index) -> Color of the outfit palette
    g_lua.exposeGlobalFunction("getOufitColor", &Outfit::getColor);
    // getAngleFromPos(from, to) -> radians, north pi / 2, -1 for one square
    g_lua.exposeGlobalFunction("getAngleFromPos", &angleFromPos);
    // getDirectionFromPos(from, to) -> Direction
    g_lua.exposeGlobalFunction("getDirectionFromPos", &Position::getDirectionFromPos);
}

void registerPositionClass()
{
    g_lua.exposeClass<Position, LuaObject>();
    // Position.getAngle(from, to) -> degrees, south 90
    g_lua.exposeClassStatic<Position>("getAngle", &angleInDegrees);
}

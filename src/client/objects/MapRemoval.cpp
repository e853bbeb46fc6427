#include "client/objects/MapRemoval.h"

#include "framework/core/EventDispatcher.h"

#include "client/objects/Creature.h"

#include <algorithm>
#include <climits>

void scheduleMapRemoval(const ThingPtr& thing, int64_t delay)
{
    auto remove = [thing] {
        if (Creature::MapAccess* map = Creature::getMapAccess())
            map->removeThing(thing);
    };
    // The scheduled events wait at least their minimum; "at once" is the next pass.
    if (delay <= 0)
        g_dispatcher.addEvent(std::move(remove));
    else
        g_dispatcher.scheduleEvent(std::move(remove), static_cast<int>(std::min<int64_t>(delay, INT_MAX)));
}

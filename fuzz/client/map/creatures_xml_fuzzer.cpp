// The monsters list and the creature files it names come from the data directory, which anyone
// can replace. Any texts must load or fail with the loader's exception, keeping the types read
// before; every type kept has a normalised name under which the lookup finds a type of that
// name, the lookup by its look finds a type of that look, and each casts into a creature of its name.
//
// Input: the monsters list "/monsters/monsters.xml", then, after each NUL byte, the next creature
// file "/monsters/1.xml", "/monsters/2.xml" and so on (the list names them "1", "2.xml", ...).
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"

#include "client/objects/Creature.h"
#include "client/map/CreatureManager.h"
#include "client/map/CreatureType.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

constexpr int kMaxCreatureFiles = 8;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzWorkspace workspace;
    static const bool prepared = [] {
        // A cast creature announces its look to its script class.
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Creature, Thing>();
        return g_resources.makeDir("/monsters");
    }();
    check(prepared);
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int part = 0; part <= kMaxCreatureFiles; ++part) {
        const size_t end = std::min(input.find('\0', start), input.size());
        const std::string text = start <= input.size() ? input.substr(start, end - start) : std::string();
        workspace.writePlain(part == 0 ? "/monsters/monsters.xml" : "/monsters/" + std::to_string(part) + ".xml", text);
        start = end + 1;
    }

    // A manager of the input's own: nothing of one input's types reaches the next.
    CreatureManager creatures;
    try {
        creatures.loadMonsters("/monsters/monsters.xml");
        check(creatures.isLoaded());
    } catch (const std::exception&) {
    }

    for (const CreatureTypePtr& type : creatures.getCreatures()) {
        const std::string& name = type->getName();
        check(CreatureType::normalizeName(name) == name);
        check(creatures.getCreatureByName(name)->getName() == name);
        const Outfit& outfit = type->getOutfit();
        const int look = outfit.getCategory() == Kzn::ThingCategoryCreature ? outfit.getId() : outfit.getAuxId();
        const Outfit& found = creatures.getCreatureByLook(look)->getOutfit();
        check(found.getId() == look || found.getAuxId() == look);
        const CreaturePtr creature = type->cast();
        check(creature && creature->getName() == name);
    }
    creatures.terminate();
    g_lua.collectGarbage();
    FuzzLog::forget();
    return 0;
}

// The thing data file and its markup form come from the data directory, which anyone can
// replace. Any bytes must load or fail through the loader's one error line, never read outside a
// table or divide by a zero count; after a load every table entry is a thing type, and the
// shared null thing type stays bare whatever the markup names.
//
// Input: byte 0 picks the client version, byte 1 the features (bit 0: 18, bit 1: 59, bit 2: 71),
// byte 2 bit 0 the file: clear, the rest is a thing data file; set, the rest is a markup text
// applied over a small thing data file of every category.
#include "client/things/ThingType.h"
#include "client/things/ThingTypeManager.h"
#include "client/session/Game.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::array<int, 8> kVersions { 740, 750, 755, 760, 800, 860, 1000, 1090 };

// Names the line of the check that failed, which the optimised stack trace cannot.
void check(bool holds, int line = __builtin_LINE())
{
    if (!holds) {
        std::fprintf(stderr, "thing_data_fuzzer: check at line %d failed\n", line);
        std::abort();
    }
}

std::string u16(uint16_t value) { return { static_cast<char>(value & 0xFF), static_cast<char>(value >> 8) }; }

// Items 100 and 101, one creature, effect and missile: no attributes, one 1 x 1 sprite each, in
// the layout the version and features in force ask for.
std::string smallThingData()
{
    const bool wide = g_game.getFeature(Kzn::GameSpritesU32);
    std::string group = g_game.getClientVersion() >= 755 ? std::string(7, '\x01') : std::string(6, '\x01');
    group += wide ? std::string("\x05\x00\x00\x00", 4) : u16(5);
    const std::string record = "\xFF" + group;
    // A creature carries its group count and each group its type.
    const std::string creature = g_game.getFeature(Kzn::GameIdleAnimations) ? std::string("\xFF\x01\x00", 3) + group : record;
    return std::string("\x01\x00\x00\x00", 4) + u16(101) + u16(1) + u16(1) + u16(1) + record + record + creature + record + record;
}

void checkTables()
{
    const ThingTypePtr& nullType = g_things.getNullThingType();
    check(nullType != nullptr && nullType->isNull() && nullType->getFrameGroups().empty() && nullType->getImage().empty()
        && nullType->getOpacity() == 1.0f);
    for (int attr = 0; attr < 256; ++attr)
        check(!nullType->hasAttribute(static_cast<Kzn::ThingAttr>(attr)));
    for (uint8_t category = 0; category < Kzn::ThingLastCategory; ++category) {
        const ThingTypeList& table = g_things.getThingTypes(category);
        check(!table.empty() && table[0] == nullType);
        for (const ThingTypePtr& type : table) {
            check(type != nullptr);
            for (const auto& [groupType, group] : type->getFrameGroups()) {
                check(group->getLayers() > 0 && group->getAnimationPhases() > 0 && group->getWidth() > 0 && group->getHeight() > 0);
                check(group->getSprites().size() <= FrameGroup::kMaxSprites);
                check(group->textures().size() == static_cast<size_t>(group->getAnimationPhases()));
                // The last cell's index must fall inside the sprite ids.
                check(group->getSpriteIndex(group->getWidth() - 1, group->getHeight() - 1, group->getLayers() - 1,
                          group->getNumPatternX() - 1, group->getNumPatternY() - 1, group->getNumPatternZ() - 1,
                          group->getAnimationPhases() - 1)
                    == static_cast<int>(group->getSprites().size()) - 1);
                if (AnimatorPtr animator = group->getAnimator()) {
                    const int phase = animator->getPhase();
                    check(phase >= 0 && phase < group->getAnimationPhases());
                }
            }
        }
    }
}

} // namespace

// The loaders announce themselves to scripts: the Lua state comes from FuzzLua.cpp.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static FuzzWorkspace workspace;

    g_things.init();
    g_game.setClientVersion(kVersions[data[0] % kVersions.size()]);
    // The session gives every supported version its common features; these inputs choose their own.
    g_game.resetFeatures();
    g_game.setFeature(Kzn::GameSpritesU32, data[1] & 1);
    g_game.setFeature(Kzn::GameEnhancedAnimations, data[1] & 2);
    g_game.setFeature(Kzn::GameIdleAnimations, data[1] & 4);
    const std::string file(reinterpret_cast<const char*>(data + 3), size - 3);

    if (data[2] & 1) {
        workspace.writeEncoded("/base.edpx", smallThingData());
        check(g_things.loadDat("/base"));
        workspace.writeEncoded("/fuzz.ekx", file);
        g_things.loadKsml("/fuzz");
    } else {
        workspace.writeEncoded("/fuzz.edpx", file);
        check(g_things.loadDat("/fuzz") == g_things.isDatLoaded());
    }
    checkTables();
    g_things.terminate();
    FuzzLog::forget();
    return 0;
}

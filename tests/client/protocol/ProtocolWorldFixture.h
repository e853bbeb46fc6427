#pragma once

#include "framework/core/EventDispatcher.h"

#include "client/objects/Effect.h"
#include "client/objects/Monster.h"
#include "client/objects/Player.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolFixture.h"

#include <string>
#include <vector>

namespace embr::test {

// The protocol fixture with effect and missile thing types beside the items and creatures, so
// that world messages (effects, missiles, texts, creature states) have ids to name.
class ProtocolWorldFixture : public ProtocolFixture {
protected:
    // The highest effect and missile ids the thing data holds.
    static constexpr uint16_t kEffects = 1010;
    static constexpr uint16_t kMissiles = 20;
    // Every effect lasts this long unless a message gives it a duration: longer than any series.
    static constexpr uint32_t kEffectPhaseMs = 5000;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolFixture::SetUp());
        using W = ThingDataWriter;
        ThingDataWriter writer;
        W::Record ground;
        ground.attributes = { W::withU16(Kzn::ThingAttrGround, 150) };
        const std::vector<W::Record> items
            = { ground, withFlags({ Kzn::ThingAttrStackable }), withFlags({}), withFlags({ Kzn::ThingAttrFluidContainer }),
                  withFlags({ Kzn::ThingAttrSplash }), withFlags({ Kzn::ThingAttrGroundBorder }), withFlags({ Kzn::ThingAttrOnTop }) };
        writer.setCounts(static_cast<uint16_t>(kFirstItemId - 1 + items.size()), kCreatureTypes, kEffects, kMissiles);
        for (const W::Record& record : items)
            writer.addRecord(record);
        for (uint16_t creature = 0; creature < kCreatureTypes; ++creature)
            writer.addRecord({});
        W::Record effect;
        W::Group group;
        group.phases = 2;
        group.animator
            = W::AnimatorRecord { 0, 0, 0, { { kEffectPhaseMs / 2, kEffectPhaseMs / 2 }, { kEffectPhaseMs / 2, kEffectPhaseMs / 2 } } };
        effect.groups = { group };
        for (uint16_t id = 0; id < kEffects; ++id)
            writer.addRecord(effect);
        for (uint16_t id = 0; id < kMissiles; ++id)
            writer.addRecord({});
        write("/things.edpx", writer.bytes());
        // The effects' phase times are read only with the animation feature.
        m_game.setClientVersion(kThingDataVersion);
        m_game.setFeature(Kzn::GameEnhancedAnimations, true);
        const bool loaded = g_things.loadDat("/things");
        m_game.setFeature(Kzn::GameEnhancedAnimations, false);
        m_game.setClientVersion(kClientVersion);
        ASSERT_TRUE(loaded);
    }

    // A world-light message to follow the one under test: once it took effect, the message before
    // it was read to its end.
    static std::string thenLight() { return ServerMessageBuilder().opcode(130).u8(9).u8(9).bytes(); }
    static bool readToTheEnd(const InputMessagePtr& msg) { return msg->getUnreadSize() == 0 && g_map.getLight().intensity == 9; }
    // Parses the message followed by thenLight(): whether all of it was read.
    bool parsedWhole(const std::string& bytes)
    {
        g_map.setLight(Light());
        return readToTheEnd(parse(bytes + thenLight()));
    }
    bool parsedWhole(const ServerMessageBuilder& builder) { return parsedWhole(builder.bytes()); }

    // Runs what the dispatcher has due after moving the clock on.
    void advance(int64_t ms)
    {
        m_clock.advance(ms);
        g_dispatcher.poll();
    }

    static std::vector<EffectPtr> effectsAt(const Position& pos)
    {
        std::vector<EffectPtr> effects;
        if (const TilePtr& tile = g_map.getTile(pos))
            for (const ThingPtr& thing : tile->getEffects())
                effects.emplace_back(static_cast<Effect*>(thing.get()));
        return effects;
    }
    static std::vector<uint32_t> effectIdsAt(const Position& pos)
    {
        std::vector<uint32_t> ids;
        for (const EffectPtr& effect : effectsAt(pos))
            ids.push_back(effect->getId());
        return ids;
    }

    // A creature of the given kind known to the map and standing on pos.
    template <class T> stdext::shared_object_ptr<T> place(uint32_t id, const Position& pos, const std::string& name = "someone")
    {
        stdext::shared_object_ptr<T> creature(new T);
        creature->setId(id);
        creature->setName(name);
        Outfit outfit;
        outfit.setId(1);
        creature->setOutfit(outfit);
        g_map.addCreature(creature);
        g_map.addThing(creature, pos, -1);
        return creature;
    }
};

} // namespace embr::test

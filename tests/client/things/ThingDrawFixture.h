#pragma once

#include "framework/graphics/Image.h"

#include "client/things/SpriteManager.h"
#include "client/things/ThingType.h"
#include "client/things/ThingTypeManager.h"

#include "support/FakeSession.h"
#include "support/LuaVfsFixture.h"
#include "support/SpriteFileWriter.h"
#include "support/ThingDataWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace embr::test {

// Thing types with sprites of the test's own, loaded from a real data directory: the test adds
// sprites (each names its id), records of items from 100 and of creatures from 1, then loads.
// Its members are public so that a GL test can hold one as a helper and set it up itself.
class ThingDrawFixture : public LuaVfsFixture {
public:
    using Pixel = SpriteRun::Pixel;
    using Group = ThingDataWriter::Group;
    using Record = ThingDataWriter::Record;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LuaVfsFixture::SetUp());
        m_game = std::make_unique<FakeSession>(860, std::initializer_list<Kzn::GameFeature> { Kzn::GameSpritesAlphaChannel });
        g_things.init();
    }

    void TearDown() override
    {
        g_things.terminate();
        g_sprites.unload();
        m_game.reset();
        LuaVfsFixture::TearDown();
    }

    // A sprite whose pixels are given by index (y * 32 + x); the rest stay transparent.
    int sprite(const std::map<int, Pixel>& pixels)
    {
        std::vector<SpriteRun> runs;
        int next = 0;
        for (const auto& [index, pixel] : pixels) {
            if (!runs.empty() && index == next) {
                runs.back().pixels.push_back(pixel);
            } else {
                runs.push_back(SpriteRun(uint16_t(index - next), { pixel }));
            }
            next = index + 1;
        }
        return m_sprites.addSprite(runs);
    }
    int solidSprite(const Pixel& pixel)
    {
        return m_sprites.addSprite({ SpriteRun(0, std::vector<Pixel>(SpriteManager::kSpritePixels, pixel)) });
    }
    // A sprite of one pixel at (x, y).
    int dotSprite(int x, int y, const Pixel& pixel) { return sprite({ { y * 32 + x, pixel } }); }

    int addItem(const Record& record)
    {
        m_items.push_back(record);
        return 99 + int(m_items.size());
    }
    int addCreature(const Record& record)
    {
        m_creatures.push_back(record);
        return int(m_creatures.size());
    }
    static Record recordOf(const Group& group, std::vector<ThingDataWriter::Attribute> attributes = {})
    {
        Record record;
        record.groups = { group };
        record.attributes = std::move(attributes);
        return record;
    }

    void load()
    {
        ThingDataWriter writer;
        writer.setCounts(uint16_t(99 + m_items.size()), uint16_t(m_creatures.size()), 0, 0);
        for (const Record& record : m_items)
            writer.addRecord(record);
        for (const Record& record : m_creatures)
            writer.addRecord(record);
        write("/things.edpx", writer.bytes());
        ASSERT_TRUE(g_things.loadDat("/things"));
        write("/sprites.espx", m_sprites.bytes());
        ASSERT_TRUE(g_sprites.loadSpr("/sprites"));
    }

    static const ThingTypePtr& item(int id) { return g_things.getThingType(uint16_t(id), Kzn::ThingCategoryItem); }
    static const ThingTypePtr& creature(int id) { return g_things.getThingType(uint16_t(id), Kzn::ThingCategoryCreature); }
    static FrameGroupPtr idle(const ThingTypePtr& type) { return type->getFrameGroup(Kzn::FrameGroupIdle); }

    static std::array<uint8_t, 4> at(const ImagePtr& image, int x, int y)
    {
        const uint8_t* p = image->getPixel(x, y);
        return { p[0], p[1], p[2], p[3] };
    }
    static std::array<uint8_t, 4> rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return { r, g, b, a }; }
    static std::array<uint8_t, 4> clear() { return { 0, 0, 0, 0 }; }

    SpriteFileWriter m_sprites { 0x5EA1, false, 4 };
    using LuaVfsFixture::write;

private:
    std::unique_ptr<FakeSession> m_game;
    std::vector<Record> m_items;
    std::vector<Record> m_creatures;
};

} // namespace embr::test

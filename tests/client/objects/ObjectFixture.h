#pragma once

#include "client/things/ItemType.h"
#include "client/things/ThingTypeManager.h"

#include "support/FakeSession.h"
#include "support/KsbFileWriter.h"
#include "support/LuaVfsFixture.h"
#include "support/ThingDataWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace embr::test {

// A real Lua state and data directory with the thing-type manager started; tests load the item
// thing types they need (client ids from 100 in the order given) and, where they ask for server
// ids, an items file.
class ObjectFixture : public LuaVfsFixture {
protected:
    static constexpr uint16_t kFirstItemId = 100;
    static constexpr int kClientVersion = 1000;
    // The thing data is read as 860 reads it: the raw attribute ids are the client's own.
    static constexpr int kThingDataVersion = 860;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LuaVfsFixture::SetUp());
        g_things.init();
    }

    void TearDown() override
    {
        g_things.terminate();
        LuaVfsFixture::TearDown();
    }

    // Runs a chunk of Lua; a failure raises.
    static void run(const std::string& code)
    {
        g_lua.loadChunk(code, "test");
        g_lua.protectedCall(0, 0);
    }

    void loadItems(const std::vector<ThingDataWriter::Record>& records, uint16_t creatures = 0)
    {
        ThingDataWriter writer;
        writer.setCounts(static_cast<uint16_t>(kFirstItemId - 1 + records.size()), creatures, 0, 0);
        for (const ThingDataWriter::Record& record : records)
            writer.addRecord(record);
        for (uint16_t creature = 0; creature < creatures; ++creature)
            writer.addRecord({});
        write("/things.edpx", writer.bytes());
        m_game.setClientVersion(kThingDataVersion);
        const bool loaded = g_things.loadDat("/things");
        m_game.setClientVersion(kClientVersion);
        ASSERT_TRUE(loaded);
    }

    static ThingDataWriter::Record withFlags(std::vector<uint8_t> flags, ThingDataWriter::Group group = {})
    {
        ThingDataWriter::Record record;
        for (uint8_t flag : flags)
            record.attributes.push_back(ThingDataWriter::flag(flag));
        record.groups = { group };
        return record;
    }

    void loadKsb(const KsbFileWriter& writer)
    {
        ASSERT_TRUE(g_resources.writeFileContents("/items.ksb", writer.bytes()));
        g_things.loadKsb("/items.ksb");
        ASSERT_TRUE(g_things.isKsbLoaded());
    }

    FakeSession m_game { kClientVersion };
};

} // namespace embr::test

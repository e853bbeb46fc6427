#pragma once

#include "client/bindings/BindingDataFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace embr::test {

// The client's script API over the real map and thing types, the map around (100, 100, 7).
class CreatureBindingsFixture : public BindingDataFixture {
protected:
    // A snippet evaluated with tostring, and what it must give.
    struct Case {
        std::string code;
        std::string expected;
    };

    static constexpr const char* kNilObject = "failed to call a member function because the passed object is nil";
    static constexpr uint16_t kFirstItemId = 100;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BindingDataFixture::SetUp());
        openMap();
    }

    void TearDown() override
    {
        closeMap();
        BindingDataFixture::TearDown();
    }

    // Item types from kFirstItemId in the order given, then as many plain creature and effect
    // types, written as an 860 client reads them.
    static void loadThings(const std::vector<std::vector<ThingDataWriter::Attribute>>& items, uint16_t creatures, uint16_t effects)
    {
        ThingDataWriter writer(0x10001);
        writer.setCounts(static_cast<uint16_t>(kFirstItemId - 1 + items.size()), creatures, effects, 0);
        for (const auto& attributes : items)
            writer.addRecord(record(attributes));
        for (int i = 0; i < creatures + effects; ++i)
            writer.addRecord({});
        writeEnciphered("/things.edpx", writer.bytes());
        ASSERT_TRUE(g_things.loadDat("/things"));
    }

    void expectCases(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            EXPECT_EQ(eval<std::string>("tostring(" + c.code + ")"), c.expected);
        }
    }

    // Each snippet fails with an error holding its text.
    void expectRefusals(const std::vector<std::pair<std::string, std::string>>& refusals)
    {
        for (const auto& [code, error] : refusals) {
            SCOPED_TRACE(code);
            const std::string text = failure(code);
            EXPECT_NE(text.find(error), std::string::npos) << text;
        }
    }
};

} // namespace embr::test

#pragma once

#include "framework/luaengine/luabinder/luabinder.h"

#include "client/objects/Container.h"
#include "client/objects/LootItem.h"
#include "client/protocol/ProtocolFixture.h"

#include "support/LuaSnippets.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace embr::test {

// The protocol fixture with items and containers readable from Lua, and a recorder that writes
// every argument out: an item as "item(<id>x<count> [name] [lockN] [stash] [info{...}])", a
// container as "container(<id> <name> <items>)", a table as "{...}" (arrays in order, other keys
// sorted as key=value) and anything else through tostring. Containers record their callbacks as
// "<Container callback> <container id> <arguments>".
class ProtocolItemsFixture : public ProtocolFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolFixture::SetUp());
        g_lua.exposeClass<LootItem, Item>();
        g_lua.exposeClass<Container, LuaObject>();
        g_lua.exposeClassMethod<Item>("getId", &Item::getId);
        g_lua.exposeClassMethod<Item>("getCountOrSubType", &Item::getCountOrSubType);
        g_lua.exposeClassMethod<Item>("getCustomName", &Item::getCustomName);
        g_lua.exposeClassMethod<Item>("getLockState", &Item::getLockState);
        g_lua.exposeClassMethod<Item>("isStash", &Item::isStash);
        g_lua.exposeClassMethod<Item>("getInfoMap", &Item::getInfoMap);
        g_lua.exposeClassMethod<Container>("getId", &Container::getId);
        g_lua.exposeClassMethod<Container>("getName", &Container::getName);
        g_lua.exposeClassMethod<Container>("getItemsCount", &Container::getItemsCount);
        run(std::string("function show(v)\n"
                        "  if type(v) == 'table' then\n"
                        "    local parts = {}\n"
                        "    for _, e in ipairs(v) do parts[#parts + 1] = show(e) end\n"
                        "    local keys = {}\n"
                        "    for k in pairs(v) do if type(k) ~= 'number' or k > #v or k < 1 then keys[#keys + 1] = k end end\n"
                        "    table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)\n"
                        "    for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. show(v[k]) end\n"
                        "    return '{' .. table.concat(parts, ',') .. '}'\n"
                        "  elseif type(v) == 'userdata' and v.getCustomName then\n"
                        "    local text = 'item(' .. v:getId() .. 'x' .. v:getCountOrSubType()\n"
                        "    if v:getCustomName() ~= '' then text = text .. ' ' .. v:getCustomName() end\n"
                        "    if v:getLockState() ~= 0 then text = text .. ' lock' .. v:getLockState() end\n"
                        "    if v:isStash() then text = text .. ' stash' end\n"
                        "    if next(v:getInfoMap()) then text = text .. ' info' .. show(v:getInfoMap()) end\n"
                        "    return text .. ')'\n"
                        "  elseif type(v) == 'userdata' and v.getItemsCount then\n"
                        "    return 'container(' .. v:getId() .. ' ' .. v:getName() .. ' ' .. v:getItemsCount() .. ')'\n"
                        "  end\n"
                        "  return tostring(v)\n"
                        "end\n")
            + kRecordThroughShow
            + "for _, name in ipairs({ 'onOpen', 'onClose', 'onAddItem', 'onUpdateItem', 'onRemoveItem', 'onSizeChange' }) do\n"
              "  Container[name] = function(self, ...) record(name, self:getId(), ...) end\n"
              "end\n");
    }

    void TearDown() override
    {
        FakeServerSession::openContainers().clear();
        ProtocolFixture::TearDown();
    }

    static stdext::shared_object_ptr<Container> openContainer(int id) { return FakeServerSession::events().getContainer(id); }

    // The ids and counts of a container's items in slot order, "idxcount" each.
    static std::vector<std::string> contents(const stdext::shared_object_ptr<Container>& container)
    {
        std::vector<std::string> shown;
        for (const ItemPtr& item : container->getItems())
            shown.push_back(std::to_string(item->getId()) + 'x' + std::to_string(item->getCountOrSubType()));
        return shown;
    }

    static ServerMessageBuilder::Item counted(uint16_t id, uint8_t count)
    {
        ServerMessageBuilder::Item made = item(id);
        made.hasCount = true;
        made.count = count;
        return made;
    }

    // Messages by name that each must be read to their end and raise the one callback given.
    struct OneCallback {
        const char* name;
        ServerMessageBuilder message;
        std::string event;
    };
    void expectEachRaises(const std::vector<OneCallback>& cases)
    {
        for (const OneCallback& c : cases) {
            SCOPED_TRACE(c.name);
            const InputMessagePtr msg = parse(c.message);
            expectReadToEnd(msg);
            EXPECT_EQ(takeEvents(), (std::vector<std::string> { c.event }));
        }
        EXPECT_TRUE(errorLines().empty()) << m_log.text();
    }

    // Messages by name that each end too early or claim more than their bytes: each must end in
    // the read error with no callback raised; `before` runs ahead of each message and `after`
    // behind it for what else must stay as it was.
    using CutShort = std::vector<std::pair<const char*, std::string>>;
    void expectEachCutShort(const CutShort& cases, const std::function<void()>& before = {}, const std::function<void()>& after = {})
    {
        for (const auto& [name, bytes] : cases) {
            SCOPED_TRACE(name);
            if (before)
                before();
            takeEvents();
            m_log.clear();
            parse(bytes);
            EXPECT_TRUE(m_log.contains("InputMessage eof reached")) << m_log.text();
            EXPECT_TRUE(takeEvents().empty());
            if (after)
                after();
        }
    }

    // Fails the test unless the message was read to its last byte.
    static void expectReadToEnd(const InputMessagePtr& msg) { EXPECT_EQ(msg->getUnreadSize(), 0); }
};

} // namespace embr::test

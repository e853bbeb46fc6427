#pragma once

#include "framework/luaengine/LuaTestSupport.h"
#include "support/DispatcherScope.h"
#include "support/ManualClock.h"

#include "framework/core/EventDispatcher.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"

#include <string>

namespace embr::test {

// A real Lua state with the widget class declared, g_ui's root made, a clean dispatcher and a
// clock that moves only when the test says so. Script fields record what they hear with
// note(text); notes() gives the record joined by commas.
class UIFixture : public LuaFixture {
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        g_lua.declareClass("UIWidget", "LuaObject");
        run("events = {} function note(text) events[#events + 1] = text end");
        g_ui.init();
    }

    void TearDown() override
    {
        g_ui.terminate();
        g_dispatcher.poll();
        g_dispatcher.reset();
        g_lua.clearStack();
        run("events = nil note = nil collectgarbage() collectgarbage()");
        LuaFixture::TearDown();
    }

    static UIWidgetPtr widget(const std::string& id, const UIWidgetPtr& parent = nullptr)
    {
        UIWidgetPtr w(new UIWidget);
        w->setId(id);
        if (parent)
            parent->addChild(w);
        return w;
    }

    // Makes the widget the Lua global of its own id, so chunks can set its fields.
    static void expose(const UIWidgetPtr& w)
    {
        g_lua.pushLuaObject(w);
        g_lua.setGlobal(w->getId());
    }

    // The ids of a widget list, joined by commas.
    static std::string ids(const UIWidgetList& list)
    {
        std::string text;
        for (const UIWidgetPtr& w : list)
            text += (text.empty() ? "" : ",") + w->getId();
        return text;
    }

    std::string notes() { return eval<std::string>("table.concat(events, ',')"); }
    void clearNotes() { run("events = {}"); }

    DispatcherScope m_dispatcherScope;
    ManualClock m_clock;
};

} // namespace embr::test

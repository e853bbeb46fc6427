#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaTestSupport.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/bindings/ClassBindings.h"

#include "support/DispatcherScope.h"
#include "support/ManualClock.h"

#include <string>
#include <vector>

namespace embr::test {

// A real Lua state with the widget class registered as the application does, g_ui's root made,
// a clean dispatcher and a clock that moves only when the test says so. Script fields record what
// they hear with note(text); notes() gives the record joined by commas.
class UIFixture : public LuaFixture {
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        registerUIWidgetClass();
        run("events = {} function note(text) events[#events + 1] = text end");
        g_ui.init();
    }

    void TearDown() override
    {
        // A widget and its layout hold each other until the widget is destroyed.
        for (const UIWidgetPtr& w : m_made) {
            if (!w->isDestroyed())
                w->destroy();
        }
        m_made.clear();
        g_ui.terminate();
        g_dispatcher.poll();
        g_dispatcher.reset();
        g_lua.clearStack();
        run("events = nil note = nil collectgarbage() collectgarbage()");
        LuaFixture::TearDown();
    }

    // The fixture destroys what it made that a test left alive.
    UIWidgetPtr widget(const std::string& id, const UIWidgetPtr& parent = nullptr) { return adopt(UIWidgetPtr(new UIWidget), id, parent); }

    template <typename W>
    stdext::shared_object_ptr<W> adopt(const stdext::shared_object_ptr<W>& w, const std::string& id, const UIWidgetPtr& parent = nullptr)
    {
        m_made.push_back(w);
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

    std::vector<UIWidgetPtr> m_made;
    DispatcherScope m_dispatcherScope;
    ManualClock m_clock;
};

} // namespace embr::test

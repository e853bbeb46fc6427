#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/bindings/ClassBindings.h"

#include "client/map/MapFixture.h"
#include "client/widgets/UIMap.h"
#include "client/widgets/UIMinimap.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace embr::test {

// The map widgets over MapFixture's item types and g_map, without GL: the widget classes are
// declared with their create functions as the script API will declare them, g_ui's root is made,
// and every widget a test makes is destroyed after it (a widget and its layout hold each other
// until then). Script fields record what they hear with note(text).
class MapWidgetFixture : public MapFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MapFixture::SetUp());
        registerUIWidgetClass();
        g_lua.exposeClass<UIMap, UIWidget>();
        g_lua.exposeClassStatic<UIMap>("create", [] { return UIMapPtr(new UIMap); });
        g_lua.exposeClass<UIMinimap, UIWidget>();
        g_lua.exposeClassStatic<UIMinimap>("create", [] { return UIMinimapPtr(new UIMinimap); });
        run("events = {} function note(text) events[#events + 1] = text end");
        g_ui.init();
    }

    void TearDown() override
    {
        for (const UIWidgetPtr& w : m_made) {
            if (!w->isDestroyed())
                w->destroy();
        }
        m_made.clear();
        g_ui.terminate();
        g_dispatcher.poll();
        run("events = nil note = nil collectgarbage() collectgarbage()");
        MapFixture::TearDown();
    }

    template <class W> stdext::shared_object_ptr<W> keep(const stdext::shared_object_ptr<W>& w)
    {
        m_made.push_back(w);
        return w;
    }
    UIMapPtr makeMap() { return keep(UIMapPtr(new UIMap)); }
    // A minimap without a shipped file logs that it could not load one; that line is the test's
    // business only where it says so.
    UIMinimapPtr makeMinimap()
    {
        LogCapture quiet;
        return keep(UIMinimapPtr(new UIMinimap));
    }

    // Runs the coalesced geometry notifications of the widgets moved so far.
    static void settle() { g_dispatcher.poll(); }
    static void place(const UIWidgetPtr& w, const Rect& rect)
    {
        w->setRect(rect);
        settle();
    }

    // The widget as the Lua global of the name.
    static void expose(const UIWidgetPtr& w, const std::string& name)
    {
        g_lua.pushLuaObject(w);
        g_lua.setGlobal(name);
    }
    std::string notes() { return eval<std::string>("table.concat(events, ';')"); }
    void clearNotes() { run("events = {}"); }

    std::vector<UIWidgetPtr> m_made;
};

} // namespace embr::test

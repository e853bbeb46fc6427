#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/graphics/GlTest.h"
#include "framework/ui/UIManager.h"
#include "framework/bindings/ClassBindings.h"

#include "support/DispatcherScope.h"

#include <gtest/gtest.h>

namespace embr::test {

// The colours the widget draw tests read back; all opaque but kClear.
inline const Rgba kBlack = rgba(0, 0, 0);
inline const Rgba kWhite = rgba(255, 255, 255);
inline const Rgba kRed = rgba(255, 0, 0);
inline const Rgba kGreen = rgba(0, 255, 0);
inline const Rgba kBlue = rgba(0, 0, 255);
inline const Rgba kYellow = rgba(255, 255, 0);
inline const Rgba kGrey = rgba(128, 128, 128);
inline const Rgba kClear = rgba(0, 0, 0, 0);

// A GL context on the painter engine of the parameter, a real Lua state with the widget class
// declared and g_ui's root made. isUp() tells a subclass whether SetUp got that far (no X server
// or no OpenGL 2.0 stops it earlier); tearDownToolkit() ends what SetUp started, after the
// subclass has destroyed its widgets.
class UIGlFixture : public EngineGlTest {
protected:
    void SetUp() override
    {
        EngineGlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        g_lua.init();
        registerUIWidgetClass();
        g_ui.init();
        m_up = true;
    }

    bool isUp() const { return m_up; }

    void tearDownToolkit()
    {
        if (!m_up)
            return;
        m_up = false;
        g_ui.setDebugBoxesDrawing(false);
        g_ui.terminate();
        g_dispatcher.reset();
        g_lua.clearStack();
        g_lua.terminate();
    }

    DispatcherScope dispatcherScope;

private:
    bool m_up = false;
};

} // namespace embr::test

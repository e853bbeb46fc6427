#pragma once

#include "framework/core/GraphicalApplication.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/bindings/FrameworkBindings.h"

#include "support/DispatcherScope.h"
#include "support/LuaSnippets.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/X11TestSession.h"

#include <functional>
#include <string>
#include <vector>

namespace embr::test {

// The whole application with the framework's script API, its window on the test program's own
// X server: shown, unless a test needs it as init leaves it. Programs using it link the framework
// and the bindings.
class ApplicationWindowTest : public X11DisplayTest, protected LuaSnippets {
protected:
    enum class WindowAtStart { Shown, Hidden };

    explicit ApplicationWindowTest(std::string programName, WindowAtStart window = WindowAtStart::Shown)
        : m_programName(std::move(programName))
        , m_window(window)
    {
    }

    void SetUp() override
    {
        X11DisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        app.setScriptApiRegistration(&registerFrameworkBindings);
        app.init({ m_programName });
        setUpApplication();
        if (HasFatalFailure() || m_window == WindowAtStart::Hidden)
            return;
        g_window.show();
        ASSERT_TRUE(pollUntil([] { return g_window.isVisible(); })) << "the window was never shown";
    }

    // What a test sets up in the running application before the window is shown: script
    // handlers that must see the first resize, stand-ins for the program's own functions.
    virtual void setUpApplication() { }

    void TearDown() override
    {
        if (g_lua.isInitialized()) {
            g_window.hide();
            app.deinit();
            app.terminate();
        }
        X11DisplayTest::TearDown();
    }

    // Polls the application (its window's events and the dispatcher) until done() holds.
    bool pollUntil(const std::function<bool()>& done)
    {
        return waitUntil(done, [this] { app.poll(); });
    }

    DispatcherScope dispatcher;
    TempDir writeDir;
    GraphicalApplication app;

private:
    std::string m_programName;
    WindowAtStart m_window;
};

} // namespace embr::test

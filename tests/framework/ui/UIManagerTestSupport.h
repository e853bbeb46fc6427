#pragma once

#include "framework/ksml/KSMLNode.h"
#include "framework/ksml/KSMLTestSupport.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/ui/UITestSupport.h"

#include "support/LogCapture.h"
#include "support/VfsFixture.h"

#include <string>

namespace embr::test {

// The window's pointer as the platform would move it: through the window's own decoding, on a
// client area large enough for the trees the tests build.
struct PointerMover : PlatformWindow {
    static void moveTo(const Point& pos)
    {
        (g_window.*(&PointerMover::processSizeChange))(SizeChange::Restored, Size(1000, 1000));
        (g_window.*(&PointerMover::processMouseMove))(pos);
    }
};

// g_ui over a real data directory, with the widget class as UIFixture registers it; its `create`
// is wrapped so that every created widget gets the Lua field `n`, its order of creation, and
// callbacks can say who they run on before any id is set.
class UIManagerFixture : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        openVfs();
        ASSERT_NO_FATAL_FAILURE(mountDataDir(m_dir));
        run("made = 0\n"
            "local make = UIWidget.create\n"
            "function UIWidget.create() local w = make() made = made + 1 w.n = made return w end\n"
            "UIButton = { create = UIWidget.create }\n"
            "UIWindow = { create = UIWidget.create }\n");
        PointerMover::moveTo(Point(900, 900));
    }

    void TearDown() override
    {
        PointerMover::moveTo(Point(0, 0));
        UIFixture::TearDown();
        closeVfs();
    }

    // Style declarations straight from text.
    static void declare(const std::string& text)
    {
        for (const KSMLNodePtr& node : parseKsml(text)->children())
            g_ui.importStyleFromKSML(node);
    }

    // A style or layout file in the data directory, read back through the resource manager.
    void writeFile(const std::string& path, const std::string& text) { writeEnciphered(path, text); }

    TempDir m_dir;
};

} // namespace embr::test

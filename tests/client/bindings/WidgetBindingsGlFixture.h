#pragma once

#include "framework/core/Clock.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Painter.h"
#include "framework/ui/UIWidget.h"

#include "WidgetBindingsFixture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace embr::test {

// The widget binding fixture on the test program's GL context, with the program and wall clocks
// moved by the test: m_lua is set up once the GL set-up got through and torn down before it.
class WidgetBindingsGlTest : public GlTest {
protected:
    struct Lua : WidgetBindingsFixture {
        void TestBody() override { }
        using LuaFixture::eval;
        using LuaFixture::run;
    };

    static constexpr int64_t kEpochMs = 1'800'000'000'000;

    void SetUp() override
    {
        GlTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        g_clock.setWallTimeSource([this] { return kEpochMs + m_clock.micros() / 1000; });
        m_lua = std::make_unique<Lua>();
        m_lua->SetUp();
    }

    void TearDown() override
    {
        if (m_lua)
            m_lua->TearDown();
        m_lua.reset();
        g_clock.setWallTimeSource(nullptr);
        GlTest::TearDown();
    }

    void run(const std::string& code) { m_lua->run(code); }
    template <class T> stdext::shared_object_ptr<T> global(const std::string& name) { return m_lua->global<T>(name); }

    // One frame over a screen of opaque blue whose alpha is written: the widget's own drawing of
    // the pane, natively or through the script when a snippet is given.
    static void frame(const UIWidgetPtr& w, Fw::DrawPane pane = Fw::ForegroundPane, const std::string& script = {})
    {
        g_painter->setAlphaWriting(true);
        clearScreen(Color(0.0f, 0.0f, 1.0f, 1.0f));
        g_painter->beginRender();
        g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
        if (script.empty()) {
            w->drawSelf(pane);
        } else {
            g_lua.loadChunk(script, "=frame");
            g_lua.protectedCall(0, 0);
        }
        g_painter->endRender();
        g_painter->flush();
    }

    static Rgba rgbaOf(const SpriteRun::Pixel& p) { return rgba(p.r, p.g, p.b, p.a); }

    ManualClock m_clock;
    std::unique_ptr<Lua> m_lua;
};

} // namespace embr::test

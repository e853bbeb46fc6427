#pragma once

#include "framework/util/Size.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/TextureManager.h"

#include "UIBenchToolkit.h"
#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <memory>

// A GL context whose drawable is the target's size (Mesa under the display in $DISPLAY), the
// graphics manager and the toolkit, for the run of one benchmark that draws widgets.
class UIGlBenchSession {
public:
    explicit UIGlBenchSession(const Size& target)
        : m_target(target)
        , m_context(std::make_unique<embr::test::GlContext>(target))
    {
        if (!m_context->valid())
            return;
        g_graphics.init();
        g_graphics.resize(target);
        m_toolkit = std::make_unique<UIBenchToolkit>();
    }
    ~UIGlBenchSession()
    {
        if (!m_context->valid())
            return;
        m_toolkit.reset();
        g_fonts.clearFonts();
        g_textures.clearCache();
        g_graphics.terminate();
    }
    UIGlBenchSession(const UIGlBenchSession&) = delete;
    UIGlBenchSession& operator=(const UIGlBenchSession&) = delete;

    // Whether there is a GL context to draw on.
    bool valid() const { return m_context->valid(); }

    // Selects the painter engine of the benchmark's first argument; skips the benchmark, saying
    // what is missing, without a context or that engine.
    bool open(benchmark::State& state) const
    {
        if (!m_context->valid()) {
            state.SkipWithError("no GL context (is DISPLAY set to an X server with GLX?)");
            return false;
        }
        if (!g_graphics.selectPainterEngine(static_cast<int>(state.range(0)))) {
            state.SkipWithError("painter engine not available");
            return false;
        }
        g_graphics.resize(m_target);
        return true;
    }

private:
    Size m_target;
    std::unique_ptr<embr::test::GlContext> m_context;
    std::unique_ptr<UIBenchToolkit> m_toolkit;
};

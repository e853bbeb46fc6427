/*
 * Runs the program in its window: each visible pass of the main loop polls the services, plans a
 * frame, draws it if one is due, updates the frame counters and sleeps for as long as frameWait()
 * says. Input, resizes and repaint requests arrive through callbacks set in init() and leave their
 * mark in m_lastActivity and m_mustRepaint, which later passes read for pacing and planning. Times
 * come from g_clock, which has to be updated after drawing and after sleeping. terminate() shuts
 * the graphics down after the widgets and the cache texture.
 */
#include "framework/core/GraphicalApplication.h"

#include "framework/stdext/format.h"
#include "framework/util/Color.h"
#include "framework/util/Rect.h"
#include "framework/core/AsyncDispatcher.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/InputEvent.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/ParticleManager.h"
#include "framework/graphics/ScreenshotTask.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/input/Mouse.h"
#include "framework/net/Connection.h"
#include "framework/sound/SoundManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {
const std::string ScreenshotFailure = "Can't do screenshot: ";
const std::string MapScreenshotFailure = "Can't do map screenshot: ";
} // namespace

GraphicalApplication g_app;

GraphicalApplication::GraphicalApplication() = default;

GraphicalApplication::~GraphicalApplication() = default;

void GraphicalApplication::init(const std::vector<std::string>& args)
{
    Application::init(args);
    // The probe of the sound devices runs on the task thread while the window opens.
    g_sounds.probeDevice();

    g_window.setWindowClassName(m_compactName);
    g_window.init();
    g_window.hide();
    g_window.setOnResize([this](const Size& size) { resize(size); });
    g_window.setOnInputEvent([this](const InputEvent& event) { inputEvent(event); });
    g_window.setOnClose([this] { close(); });

    g_ui.init();
    g_ui.setRepaintHandler([this] { repaint(); });

    g_graphics.init();
    // Called by hand once the widgets and graphics are up: it gives the root widget its size and
    // creates the foreground cache where the back buffer can be copied.
    resize(g_window.getSize());

    // Without an audio device the program runs silent.
    g_sounds.init();
}

void GraphicalApplication::deinit()
{
    g_window.hide();
    Application::deinit();
}

void GraphicalApplication::terminate()
{
    g_particles.terminate();
    // The handler points at this object, so it goes before the widgets do; repaint requests made
    // while they are torn down then reach nobody.
    g_ui.setRepaintHandler(nullptr);
    g_ui.terminate();
    Application::terminateServices();
    g_sounds.terminate();
    g_mouse.terminate();
    // g_app is a global: kept until its destructor, the texture would outlive the graphics it
    // belongs to.
    m_foregroundFrameCache = nullptr;
    g_graphics.terminate();
    g_window.terminate();
    setTerminated();
}

void GraphicalApplication::poll()
{
    takeSignalledClose();
    g_sounds.poll();
    g_window.poll();
    g_particles.poll();
    g_textures.poll();
    Connection::poll();
    pollDispatcher();
    // A second turn, so that what the dispatched events left for the connections is handled in
    // this pass and not after the next sleep.
    Connection::poll();
}

void GraphicalApplication::close()
{
    m_onInputEvent = true;
    Application::close();
    m_onInputEvent = false;
}

void GraphicalApplication::run()
{
    m_running = true;
    g_clock.update();
    poll();
    g_clock.update();
    g_window.show();
    poll();
    g_clock.update();

    g_lua.callGlobalHandler("g_app", "onRun");

    while (!m_stopping) {
        if (m_iterationHook)
            m_iterationHook();
        poll();
        if (const int64_t sleepMicros = runFrame(); sleepMicros > 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(sleepMicros));
            // The next pass must see the time after the sleep; with the old value the frame waited
            // for would still look too early. A hidden pass also skips the update in
            // finishFrame().
            g_clock.update();
        }
    }

    m_running = false;
    m_stopping = false;
}

int64_t GraphicalApplication::runFrame()
{
    if (!g_window.isVisible()) {
        m_wasHidden = true;
        return int64_t(kHiddenSleepMs) * 1000;
    }
    // Effects and animations change the picture every frame without asking for it.
    if (m_wasHidden || !g_particles.getEffects().empty() || !g_textures.getAnimatedTextures().empty())
        noteActivity();
    m_wasHidden = false;
    // Unpaced swaps would let an unchanging window be drawn as fast as the renderer goes.
    const int64_t pace = paceInterval(g_window.isVerticalSyncRequested() && !g_window.isVerticalSyncActive());
    const FramePlan plan = planFrame(g_graphics.canCacheBackbuffer() && m_foregroundFrameCache, pace);
    if (plan.draw)
        drawFrame(plan);
    finishFrame();
    return frameWait(pace);
}

void GraphicalApplication::repaint()
{
    m_mustRepaint = true;
    noteActivity();
}

void GraphicalApplication::noteActivity() { m_lastActivity = g_clock.micros(); }

int64_t GraphicalApplication::paceInterval(bool paceToRefresh) const
{
    if (!paceToRefresh)
        return 0;
    // With the last activity 0.4 s ago the interval is 16667 microseconds; from 1 s on it is
    // 200000.
    return g_clock.micros() - m_lastActivity >= kRestAfterMicros ? kRestFrameIntervalMicros : kPacedFrameIntervalMicros;
}

int64_t GraphicalApplication::frameWait(int64_t paceInterval) const
{
    const int64_t now = g_clock.micros();
    const int64_t lastFrame = m_backgroundFrameCounter.getFrameStart();
    int64_t due = now;
    if (m_backgroundFrameCounter.hasLimit())
        due = lastFrame + m_backgroundFrameCounter.getFrameInterval();
    if (paceInterval > 0)
        due = std::max(due, lastFrame + paceInterval);
    const int64_t remaining = due - now;
    if (remaining <= 0)
        return 0;
    // Even slices, rounded up: a last sliver of a slice would be one more pass for nothing.
    const int64_t slices = (remaining + kPacedFrameIntervalMicros - 1) / kPacedFrameIntervalMicros;
    // With 20000 microseconds left this gives 2 slices of 10000, not 16667 and then 3333. The loop
    // sleeps one slice, polls, and asks again.
    return (remaining + slices - 1) / slices;
}

GraphicalApplication::FramePlan GraphicalApplication::planFrame(bool canCacheForeground, int64_t paceInterval)
{
    const int64_t now = g_clock.micros();
    FramePlan plan;

    // Both early returns leave m_mustRepaint set, so a repaint asked for while a frame is held
    // back is kept for the next frame drawn.
    if (paceInterval > 0 && now - m_backgroundFrameCounter.getFrameStart() < paceInterval)
        return plan;

    // While the background waits for its interval nothing is drawn, and the loop goes on
    // polling without a sleep.
    if (!m_backgroundFrameCounter.isFrameDue(now))
        return plan;

    // A repaint request overrides the foreground's limit. Otherwise, with limits of 50 for the
    // background and 10 for the foreground, the intervals are 20000 and 100000 microseconds, and
    // one background frame in five redraws the cache.
    const bool redrawForeground = m_mustRepaint || m_foregroundFrameCounter.isFrameDue(now);
    if (redrawForeground)
        m_mustRepaint = false;

    plan.draw = true;
    // Without a foreground limit the cache would be redrawn every frame: no use keeping it.
    plan.cached = canCacheForeground && m_foregroundFrameCounter.hasLimit();
    if (plan.cached) {
        plan.redrawForeground = redrawForeground;
        // Counted only when really drawn, as this also restarts the foreground's interval;
        // counting each reuse of the cache would keep pushing the next redraw back.
        if (redrawForeground)
            m_foregroundFrameCounter.countFrame(now);
    } else {
        m_foregroundFrameCounter.countFrame(now);
    }
    m_backgroundFrameCounter.countFrame(now);
    return plan;
}

void GraphicalApplication::renderUi(Fw::DrawPane pane)
{
    g_painter->beginRender();
    // Nothing of the tree may cover parts of the background pane: they show the window's black.
    if (pane & Fw::BackgroundPane)
        g_painter->clear(Color(0.0f, 0.0f, 0.0f, 1.0f));
    g_ui.render(pane);
    g_painter->endRender();
}

void GraphicalApplication::drawFrame(const FramePlan& plan)
{
    if (plan.cached) {
        const Size resolution = g_painter->getResolution();
        const Rect rect(0, 0, resolution.width(), resolution.height());
        if (plan.redrawForeground) {
            // The foreground is drawn first, on a transparent buffer with alpha writing on, so the
            // copy keeps its see-through parts. The buffer is then wiped to opaque black before
            // alpha writing goes off, which brings its alpha back to 1 for the background.
            g_painter->setAlphaWriting(true);
            g_painter->clear(Color(0.0f, 0.0f, 0.0f, 0.0f));
            renderUi(Fw::ForegroundPane);
            m_foregroundFrameCache->copyFromScreen(rect);
            g_painter->clear(Color(0.0f, 0.0f, 0.0f, 1.0f));
            g_painter->setAlphaWriting(false);
        }
        renderUi(Fw::BackgroundPane);
        // The widgets may have left another colour or opacity behind, which would tint or fade the
        // whole foreground.
        g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
        g_painter->setOpacity(1.0f);
        g_painter->drawTexturedRect(rect, m_foregroundFrameCache, rect);
    } else {
        renderUi(Fw::BothPanes);
    }
    g_painter->flush();
    g_window.swapBuffers();
}

void GraphicalApplication::finishFrame()
{
    // Updated after the swap, so the counters see the time the frame took. The background counter
    // goes first: both share one sample clock, and in this order the background gets a new sample
    // in visible passes 2, 5, 8 and so on. The passes between report the old value again.
    g_clock.update();
    if (m_backgroundFrameCounter.update())
        g_lua.callGlobalHandler("g_app", "onFps", m_backgroundFrameCounter.getFps());
    g_lua.callGlobalHandler("g_app", "onFrameTimeUpdate", m_backgroundFrameCounter.getFrameTimeSample());
    m_foregroundFrameCounter.update();
}

void GraphicalApplication::resize(const Size& size)
{
    m_onInputEvent = true;
    const Size oldSize = m_windowSize;
    m_windowSize = size;
    g_graphics.resize(size);
    // The root always spans the window at its natural scale.
    if (const UIWidgetPtr& root = g_ui.getRootWidget()) {
        root->setSize(size);
        root->applyPreciseScale(TSize<float>(100.0f, 100.0f), false);
    }
    g_lua.callGlobalHandler("g_ui", "onWindowResize", oldSize.width(), oldSize.height(), size.width(), size.height());
    m_onInputEvent = false;

    if (g_graphics.canCacheBackbuffer()) {
        m_foregroundFrameCache = TexturePtr(new Texture(size));
        m_foregroundFrameCache->setSmooth(true);
        // Filled from the back buffer, whose rows run bottom-up.
        m_foregroundFrameCache->setUpsideDown(true);
    }
    // A new cache texture holds no picture yet, so the foreground must be redrawn in the next
    // frame whatever its limit says.
    repaint();
}

void GraphicalApplication::inputEvent(const InputEvent& event)
{
    noteActivity();
    m_onInputEvent = true;
    g_ui.inputEvent(event);
    m_onInputEvent = false;
}

std::string GraphicalApplication::screenshotPath(const std::string& fileName, const std::string& failurePrefix)
{
    // Scripts name the file; it stays inside the write directory, the one place that is ours.
    const std::filesystem::path name(fileName);
    bool escapes = name.is_absolute();
    // Compared part by part: "a..b.png" passes, while "shots/../a.png" is refused although it
    // would end up inside.
    for (const auto& part : name)
        escapes = escapes || part == "..";
    if (escapes) {
        g_logger.error(failurePrefix + stdext::format("'%s' is outside the write directory", fileName));
        return {};
    }
    const std::string writeDir = g_resources.getWriteDir();
    if (writeDir.empty()) {
        g_logger.error(failurePrefix + "there is no write directory");
        return {};
    }
    return (std::filesystem::path(writeDir) / name).string();
}

void GraphicalApplication::doScreenshot(std::string fileName)
{
    if (fileName.empty())
        fileName = "screenshot.png";
    const std::string path = screenshotPath(fileName, ScreenshotFailure);
    if (path.empty())
        return;
    // The path is settled before the event is queued, so a refused name costs no capture. The
    // event reads the screen and leaves the file to the task, which shares the pixels through the
    // pointer instead of copying them.
    g_dispatcher.addEvent([path] {
        const Size size = g_graphics.getViewportSize();
        auto pixels = std::make_shared<std::vector<uint8_t>>(g_graphics.readScreenPixels(size));
        g_asyncDispatcher.dispatch(ScreenshotTask { size, std::move(pixels), path, ScreenshotFailure });
    });
}

void GraphicalApplication::doMapScreenshot(std::string fileName)
{
    const FrameBufferPtr frameBuffer = m_mapFrameBufferSource ? m_mapFrameBufferSource() : nullptr;
    if (!frameBuffer)
        return;
    if (fileName.empty())
        fileName = "screenshot.png";
    const std::string path = screenshotPath(fileName, MapScreenshotFailure);
    if (path.empty())
        return;
    // The captured pointer keeps the frame buffer alive until the event has run, even if the map
    // view drops it first.
    g_dispatcher.addEvent([frameBuffer, path] { frameBuffer->doScreenshot(path); });
}

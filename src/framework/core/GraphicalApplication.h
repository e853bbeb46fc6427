#pragma once

#include "framework/core/Application.h"
#include "framework/const.h"
#include "framework/core/FrameCounter.h"
#include "framework/graphics/declarations.h"
#include "framework/util/Size.h"

#include <functional>
#include <memory>
#include <string>

struct InputEvent;

// The application with its window: the UI, graphics and sound, and the main loop that draws
// two independently limited panes, the foreground (the widget tree) optionally cached in a
// texture of the window's size and composited over the background every drawn frame.
class GraphicalApplication : public Application {
public:
    // What one visible pass of the main loop draws.
    struct FramePlan {
        bool draw = false;
        // The foreground comes out of the cache texture...
        bool cached = false;
        // ...which is first drawn anew.
        bool redrawForeground = false;
    };

    // How long the loop sleeps in each pass while the window is hidden.
    static constexpr int HiddenSleepMs = 11;

    GraphicalApplication();
    ~GraphicalApplication() override;

    void init(const std::vector<std::string>& args) override;
    void deinit() override;
    void terminate() override;
    void run() override;
    void poll() override;
    void close() override;

    void repaint() { m_mustRepaint = true; }
    bool isOnInputEvent() const { return m_onInputEvent; }

    void setForegroundPaneMaxFps(int maxFps) { m_foregroundFrameCounter.setMaxFps(maxFps); }
    void setBackgroundPaneMaxFps(int maxFps) { m_backgroundFrameCounter.setMaxFps(maxFps); }
    int getForegroundPaneFps() const { return m_foregroundFrameCounter.getFps(); }
    int getBackgroundPaneFps() const { return m_backgroundFrameCounter.getFps(); }
    int getForegroundPaneMaxFps() const { return m_foregroundFrameCounter.getMaxFps(); }
    int getBackgroundPaneMaxFps() const { return m_backgroundFrameCounter.getMaxFps(); }
    const FrameCounter& getForegroundFrameCounter() const { return m_foregroundFrameCounter; }
    const FrameCounter& getBackgroundFrameCounter() const { return m_backgroundFrameCounter; }

    // An empty name is "screenshot.png". The file goes to the write directory; a name that
    // would leave it (an absolute path, a ".." component) is refused.
    void doScreenshot(std::string fileName);
    // The first map view's frame buffer, when there is one.
    void doMapScreenshot(std::string fileName);
    // Where the map view's frame buffer comes from: the game layer owns the map, which the
    // engine does not know. Without a source (or a null answer) a map screenshot does nothing.
    void setMapFrameBufferSource(std::function<FrameBufferPtr()> source) { m_mapFrameBufferSource = std::move(source); }

    // The window's callbacks.
    void resize(const Size& size);
    void inputEvent(const InputEvent& event);

    // Called at the top of every main-loop iteration: the game layer's per-frame work (its
    // rich-presence update), which the engine does not know by name.
    void setIterationHook(std::function<void()> hook) { m_iterationHook = std::move(hook); }

    // The pacing of one visible pass, without the window or the painter: which panes are drawn
    // now (the frames are counted here), then what follows the drawing (frame counters, onFps,
    // onFrameTimeUpdate). run() calls them around drawFrame; tests drive them with a clock of
    // their own.
    FramePlan planFrame(bool canCacheForeground);
    void finishFrame();
    // One iteration of the loop after the iteration hook and the poll: the milliseconds the
    // loop must sleep before the next, HiddenSleepMs while the window is hidden.
    int runFrame();

private:
    struct Ui;

    void drawFrame(const FramePlan& plan);
    // The native path in the write directory for a screenshot's name; empty after logging why
    // there is none.
    std::string screenshotPath(const std::string& fileName, const std::string& failurePrefix);

    bool m_onInputEvent = false;
    bool m_mustRepaint = false;
    FrameCounter::SampleClock m_frameSampleClock;
    FrameCounter m_backgroundFrameCounter { m_frameSampleClock };
    FrameCounter m_foregroundFrameCounter { m_frameSampleClock };
    TexturePtr m_foregroundFrameCache;
    std::function<void()> m_iterationHook;
    std::function<FrameBufferPtr()> m_mapFrameBufferSource;
    std::unique_ptr<Ui> m_ui;
};

extern GraphicalApplication g_app;

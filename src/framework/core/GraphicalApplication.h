#pragma once

#include "framework/const.h"
#include "framework/util/Size.h"
#include "framework/core/Application.h"
#include "framework/core/FrameCounter.h"
#include "framework/graphics/declarations.h"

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
    static constexpr int kHiddenSleepMs = 11;
    // When vertical sync is asked for but the swaps do not wait for the display (a driver
    // without swap control, a software renderer on a virtual display), the loop keeps its
    // frames this far apart itself: a display's usual 60 Hz. It is also the longest a visible
    // loop sleeps between two passes, so that polling goes on at that rate while a frame is
    // held back.
    static constexpr int64_t kPacedFrameIntervalMicros = (1000000 + 59) / 60;
    // ... and once nothing new has come for kRestAfterMicros (no input, resize, repaint request,
    // live particle effect or animated texture), this far: a window at rest is still drawn, so
    // that whatever changed without saying so shows within this time.
    static constexpr int64_t kRestFrameIntervalMicros = 200000;
    static constexpr int64_t kRestAfterMicros = 1000000;

    GraphicalApplication();
    ~GraphicalApplication() override;

    void init(const std::vector<std::string>& args) override;
    void deinit() override;
    void terminate() override;
    void run() override;
    void poll() override;
    void close() override;

    void repaint();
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
    // their own. A pace interval holds every frame back until that long after the last one,
    // before the panes' own limits apply.
    FramePlan planFrame(bool canCacheForeground, int64_t paceInterval = 0);
    void finishFrame();
    // One iteration of the loop after the iteration hook and the poll: the microseconds the
    // loop sleeps before the next, kHiddenSleepMs while the window is hidden, else frameWait.
    int64_t runFrame();
    // The interval the loop keeps between frames itself: 0 unless `paceToRefresh` (vertical
    // sync asked for, the swaps not waiting), else kPacedFrameIntervalMicros, or
    // kRestFrameIntervalMicros while at rest.
    int64_t paceInterval(bool paceToRefresh) const;
    // After a visible pass: the time until the next frame may be drawn (the background pane's
    // limit and the pace interval, both from the last frame), cut into even slices of at most
    // kPacedFrameIntervalMicros. 0 when nothing holds the next frame back: the swap then waits
    // for the display, or the loop runs as fast as it can.
    int64_t frameWait(int64_t paceInterval) const;

private:
    void drawFrame(const FramePlan& plan);
    // One pane of the widget tree between the painter's begin and end.
    void renderUi(Fw::DrawPane pane);
    // Something new for the window to show: the loop leaves its rest.
    void noteActivity();
    // The native path in the write directory for a screenshot's name; empty after logging why
    // there is none.
    std::string screenshotPath(const std::string& fileName, const std::string& failurePrefix);

    bool m_onInputEvent = false;
    // The size of the last resize, told to the scripts as the old one at the next.
    Size m_windowSize { 0, 0 };
    bool m_mustRepaint = false;
    bool m_wasHidden = true;
    int64_t m_lastActivity = 0;
    FrameCounter::SampleClock m_frameSampleClock;
    FrameCounter m_backgroundFrameCounter { m_frameSampleClock };
    FrameCounter m_foregroundFrameCounter { m_frameSampleClock };
    TexturePtr m_foregroundFrameCache;
    std::function<void()> m_iterationHook;
    std::function<FrameBufferPtr()> m_mapFrameBufferSource;
};

extern GraphicalApplication g_app;

// The application with its real window and GL context, on the test program's own X server.
#include "framework/util/Color.h"
#include "framework/core/ResourceManager.h"
#include "framework/platform/x11/X11Window.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Painter.h"

#include "support/ApplicationWindowTest.h"
#include "support/LogCapture.h"

#include <GL/glew.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace embr::test {
namespace {

    // Every test brings the whole application up and down, as the program does; the window stays
    // as init leaves it.
    class GraphicalApplicationWindowTest : public ApplicationWindowTest {
    protected:
        // Extends the base constructor only by passing on its name and starting with the window
        // hidden, so a test that needs it on screen has to show it itself, by show or by run.
        GraphicalApplicationWindowTest()
            : ApplicationWindowTest("application_tests", WindowAtStart::Hidden)
        {
        }

        // Installs the script side that the tests read back: a replacement for g_app.exit, the
        // write directory, and hooks that log their calls into the Lua table "calls".
        void setUpApplication() override
        {
            // The scripts' g_app.exit ends the program's one application; this test's own stands in.
            g_lua.setTableFunction("g_app", "exit", [this](LuaInterface*) {
                app.exit();
                return 0;
            });
            // Screenshot names are resolved against this directory, so the files land in the
            // test's own folder.
            g_resources.setWriteDir(writeDir.path());
            // Each hook appends one string, its name and its arguments joined by spaces: a resize
            // from 800x600 to 1400x1100 becomes "resize 800 600 1400 1100". Lua's table.concat
            // takes only strings and numbers, so a hook that is handed a boolean, nil or table
            // would raise an error instead of being recorded.
            run("calls = {}\n"
                "local function record(name) return function(...) calls[#calls + 1] = table.concat({ name, ... }, ' ') end end\n"
                "g_app.onRun = record('run')\n"
                "g_app.onExit = record('exit')\n"
                "g_app.onTerminate = record('terminate')\n"
                "g_ui.onWindowResize = record('resize')\n");
        }

        // Fetches the Lua table as one comma-joined string and splits it again, so no recorded
        // entry may contain a comma. An empty table gives an empty list.
        std::vector<std::string> calls()
        {
            g_lua.evalExpression("table.concat(calls, ',')");
            const std::string joined = g_lua.popAs<std::string>();
            std::vector<std::string> list;
            for (size_t start = 0; start < joined.size();) {
                // For the last entry find returns npos, which min turns into the end of the
                // string. With "run,exit" the first round cuts at 3 and goes on at 4; the second
                // cuts at 8 and sets start to 9, which ends the loop.
                const size_t end = std::min(joined.find(',', start), joined.size());
                list.push_back(joined.substr(start, end - start));
                start = end + 1;
            }
            return list;
        }

        // Binary mode keeps the PNG bytes unaltered. A file that cannot be opened reads as an
        // empty string, which the decoding checks of the callers then catch.
        static std::string readFile(const std::string& path)
        {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    };

    TEST_F(GraphicalApplicationWindowTest, InitKeepsTheWindowHiddenUnderTheCompactName)
    {
        EXPECT_FALSE(g_window.isVisible());
        EXPECT_EQ(g_window.getWindowClassName(), "app");
        // The constant is in milliseconds and runFrame answers in microseconds, hence the factor
        // of 1000.
        EXPECT_EQ(app.runFrame(), GraphicalApplication::kHiddenSleepMs * 1000);
    }

    TEST_F(GraphicalApplicationWindowTest, ScreenshotGoesToTheWriteDirectoryAndTheClipboard)
    {
        // The back buffer, as the next frame would swap it.
        glClearColor(0.2f, 0.4f, 0.6f, 0.5f);
        // The colour is chosen to give whole bytes: 0.2, 0.4 and 0.6 times 255 are 51, 102 and
        // 153. The alpha of 0.5 would not come out as 255 by itself, so the check below can tell
        // that it was replaced.
        glClear(GL_COLOR_BUFFER_BIT);
        app.doScreenshot("shot.png");

        const std::string file = writeDir.file("shot.png");
        // Both results are waited for, as the rest of the test reads the file first and the
        // clipboard after it.
        ASSERT_TRUE(pollUntil([&] { return std::filesystem::exists(file) && user->clipboardOwned(); }));
        const std::string png = readFile(file);
        const ImagePtr image = Image::fromPNG(reinterpret_cast<const uint8_t*>(png.data()), png.size());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getSize(), g_window.getSize());
        // Alpha is made opaque: the window's own alpha means nothing outside it.
        for (const auto& [x, y] : { std::pair { 0, 0 }, std::pair { image->getWidth() - 1, image->getHeight() - 1 } }) {
            // The first and the last pixel together show that the capture fills the image from
            // corner to corner.
            const uint8_t* pixel = image->getPixel(x, y);
            EXPECT_EQ((std::vector<int> { pixel[0], pixel[1], pixel[2], pixel[3] }), (std::vector<int> { 51, 102, 153, 255 }));
        }

        ASSERT_TRUE(programExists("xclip")) << "xclip is not installed: the clipboard's content cannot be read back";
        // Under X11 the owner of a selection hands over the data when another client asks for it.
        // The application therefore has to keep polling while xclip runs, or the request would
        // stay unanswered.
        const ProcessResult pasted
            = runProcess({ "xclip", "-selection", "clipboard", "-t", "image/png", "-o" }, "", [this] { app.poll(); });
        ASSERT_EQ(pasted.status, 0);
        const ImagePtr clipboard = Image::fromPNG(reinterpret_cast<const uint8_t*>(pasted.output.data()), pasted.output.size());
        ASSERT_TRUE(clipboard);
        EXPECT_EQ(clipboard->getSize(), image->getSize());
        EXPECT_EQ(clipboard->getPixels(), image->getPixels());
    }

    TEST_F(GraphicalApplicationWindowTest, ScreenshotWithoutANameIsScreenshotPng)
    {
        // An empty name falls back to "screenshot.png" in the write directory.
        app.doScreenshot("");
        EXPECT_TRUE(pollUntil([&] { return std::filesystem::exists(writeDir.file("screenshot.png")); }));
    }

    TEST_F(GraphicalApplicationWindowTest, ScreenshotThatCannotBeWrittenLeavesNoFile)
    {
        LogCapture log;
        // Outside the write directory: the resource manager refuses it.
        app.doScreenshot("../escaped.png");
        // Waiting for the error line comes first: only once the attempt has ended does the absence
        // of the file prove anything.
        ASSERT_TRUE(pollUntil([&] { return log.contains("ERROR: Can't do screenshot: "); })) << log.text();
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(writeDir.path()).parent_path() / "escaped.png"));
    }

    TEST_F(GraphicalApplicationWindowTest, MapScreenshotCapturesTheMapViewsFrameBuffer)
    {
        LogCapture log;
        // No map view yet: nothing happens.
        app.doMapScreenshot("map.png");
        // Second empty case: a source is set, but the frame buffer it returns is null.
        app.setMapFrameBufferSource([] { return FrameBufferPtr(); });
        app.doMapScreenshot("map.png");

        FrameBufferPtr frameBuffer(new FrameBuffer);
        frameBuffer->resize(Size(64, 32));
        // Binding sends the clear to the frame buffer instead of the window, and releasing it
        // restores the former target before the application reads from it.
        frameBuffer->bind();
        g_painter->clear(Color(1.0f, 0.0f, 0.0f, 1.0f));
        frameBuffer->release();
        // Captured by value, so the source does not refer to the test's local variable.
        app.setMapFrameBufferSource([frameBuffer] { return frameBuffer; });
        app.doMapScreenshot("../map.png");
        // Checked without polling: the refusal is already logged when doMapScreenshot returns,
        // unlike that of doScreenshot, which is waited for above.
        EXPECT_TRUE(log.contains("ERROR: Can't do map screenshot: '../map.png' is outside the write directory")) << log.text();
        app.doMapScreenshot("map.png");

        const std::string file = writeDir.file("map.png");
        // A file can exist before its content is written, so its size is waited for as well.
        ASSERT_TRUE(pollUntil([&] { return std::filesystem::exists(file) && std::filesystem::file_size(file) > 0; }));
        const std::string png = readFile(file);
        const ImagePtr image = Image::fromPNG(reinterpret_cast<const uint8_t*>(png.data()), png.size());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getSize(), Size(64, 32));
        const uint8_t* pixel = image->getPixel(10, 10);
        EXPECT_EQ((std::vector<int> { pixel[0], pixel[1], pixel[2], pixel[3] }), (std::vector<int> { 255, 0, 0, 255 }));
    }

    TEST_F(GraphicalApplicationWindowTest, RunShowsTheWindowDrawsAndEndsAfterExit)
    {
        // The script ends the loop itself: the 20th frame-time update calls g_app.exit, which the
        // fixture has bound to this test's app. Without it app.run() would not return.
        run("frames = 0\n"
            "g_app.onFrameTimeUpdate = function() frames = frames + 1 if frames == 20 then g_app.exit() end end");
        app.run();
        EXPECT_TRUE(g_window.isVisible());
        EXPECT_FALSE(app.isRunning());
        // Both flags are down once run has returned, so "stopping" describes only the time between
        // the exit request and the end of the loop.
        EXPECT_FALSE(app.isStopping());
        std::vector<std::string> raised;
        for (const std::string& call : calls()) {
            // Showing the window may raise resizes whose number is not the subject here. rfind
            // with position 0 matches only at the start, which makes it a prefix test. What
            // remains also proves that run does not raise onTerminate.
            if (call.rfind("resize", 0) != 0)
                raised.push_back(call);
        }
        EXPECT_EQ(raised, (std::vector<std::string> { "run", "exit" }));
        g_lua.evalExpression("frames");
        // Exactly 20 means that no further update followed the one that asked for the exit.
        EXPECT_EQ(g_lua.popAs<int>(), 20);
        EXPECT_GT(app.getBackgroundFrameCounter().getFrameStart(), 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(GraphicalApplicationWindowTest, CachedForegroundFramesDrawWithoutGlErrors)
    {
        if (!g_graphics.canCacheBackbuffer())
            GTEST_SKIP() << "this context cannot cache the foreground";
        // A cap on the foreground rate lets frames reuse the cached foreground.
        app.setForegroundPaneMaxFps(50);
        run("frames = 0\n"
            "g_app.onFrameTimeUpdate = function() frames = frames + 1 if frames == 20 then g_app.exit() end end");
        app.run();
        EXPECT_GT(app.getForegroundFrameCounter().getFrameStart(), 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // The root draws nothing over its black background.
        uint8_t pixel[4] = { 1, 1, 1, 1 };
        // The last frame has been swapped, so it is read from the front buffer. The array starts
        // with ones so that a read that writes nothing cannot pass for black.
        glReadBuffer(GL_FRONT);
        glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ((std::vector<int> { pixel[0], pixel[1], pixel[2] }), (std::vector<int> { 0, 0, 0 }));
    }

    TEST_F(GraphicalApplicationWindowTest, TheCloseButtonAsksTheScriptsBeforeItExits)
    {
        // A handler that returns true keeps the application running; with no handler, the second
        // request below goes straight to the exit.
        run("closes = 0 g_app.onClose = function() closes = closes + 1 return true end");
        // Xlib calls need the window's X id, which only the X11 class offers. The leading :: picks
        // Xlib's Window type.
        const auto window = static_cast<::Window>(static_cast<X11Window&>(g_window).getNativeWindow());
        auto closes = [this] {
            g_lua.evalExpression("closes");
            return g_lua.popAs<int>();
        };

        user->sendDeleteWindow(window);
        ASSERT_TRUE(pollUntil([&] { return closes() == 1; }));
        EXPECT_FALSE(app.isStopping());

        run("g_app.onClose = nil");
        user->sendDeleteWindow(window);
        ASSERT_TRUE(pollUntil([&] { return app.isStopping(); }));
        // The exit hook is the latest recorded call, so it is raised when stopping begins and does
        // not wait for the loop to end.
        EXPECT_EQ(calls().back(), "exit");
    }

    TEST_F(GraphicalApplicationWindowTest, AResizeOfTheWindowReachesTheUiRoot)
    {
        g_window.show();
        // Read before the resize, because the hook reports the old size followed by the new one.
        const Size before = g_window.getSize();
        const auto window = static_cast<::Window>(static_cast<X11Window&>(g_window).getNativeWindow());
        XResizeWindow(user->display(), window, 1400, 1100);
        // Xlib buffers requests on the client's side; the flush sends this one to the server now.
        XFlush(user->display());
        const std::string expected = "resize " + std::to_string(before.width()) + " " + std::to_string(before.height()) + " 1400 1100";
        EXPECT_TRUE(pollUntil([&] { return calls().back() == expected; })) << calls().back();
    }

} // namespace
} // namespace embr::test

/*
 * Pushes and pops mouse cursors against a real X server and reads back which cursor that server
 * shows. The fixture opens a window, puts the pointer over it and writes small encoded images; the
 * tests then register cursors directly or through a document and compare hot spots. Changes reach
 * the server asynchronously, so an expected change is polled for instead of being read once.
 * Mouse, window and resources are globals shared by the tests, so each test has to unwind the
 * stack and shut them down again.
 */
#include <gtest/gtest.h>
// GoogleTest before everything that brings Xlib along: its macros (None, Bool) break GoogleTest.
#include "framework/core/DataFileKeys.h"
#include "framework/core/ResourceManager.h"
#include "framework/platform/x11/X11Window.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PngEncoder.h"
#include "framework/input/Mouse.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <sstream>

using namespace embr::test;

namespace {

// The cursor the X server shows where the pointer is, known by its hot spot: every cursor of
// these tests has a hot spot of its own.
struct ShownCursor {
    // Stays at -1 when the server returns no image, which equals none of the hot spots used here.
    int x = -1;
    int y = -1;
    bool operator==(const ShownCursor&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShownCursor.
void PrintTo(const ShownCursor& cursor, std::ostream* out) { *out << "hot spot (" << cursor.x << ", " << cursor.y << ")"; }

// Created on the first call and kept until the program ends, so all tests here share one server.
XvfbServer& server()
{
    // Of the test program's own: it moves the pointer, which other programs' windows would take.
    static XvfbServer instance;
    return instance;
}

class MouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server().running())
            GTEST_FAIL() << "no X server for the cursor tests: " << server().error();
        // A connection separate from the window's own, so the tests see what the server really
        // shows. The null name takes the display from the DISPLAY variable.
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        g_window.init();
        g_window.show();
        window = static_cast<::Window>(dynamic_cast<X11Window&>(g_window).getNativeWindow());
        // The server shows the cursor of the window under the pointer, so the pointer has to be
        // inside this one. XSync waits until the move has been handled.
        XWarpPointer(m_display, 0, window, 0, 0, 0, 0, 20, 20);
        XSync(m_display, False);

        g_resources.init(nullptr);
        DataFileKeys::install();
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.path()));
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path()));
        g_resources.makeDir("/cursors");
        writeCursorImage("/cursors/a.efx");
        writeCursorImage("/cursors/b.efx");
        writeCursorImage("/cursors/c.efx");
        // Read once the pointer is over the window and before any push, as the mark that an
        // emptied stack has to return to.
        m_default = shown();
    }

    void TearDown() override
    {
        // An empty name pops the top entry, so this loop ends with an empty stack whatever a test
        // has left on it.
        while (g_mouse.isCursorChanged())
            g_mouse.popCursor("");
        g_mouse.terminate();
        g_resources.terminate();
        // TearDown also runs after a SetUp that failed before the display was opened.
        if (m_display)
            XCloseDisplay(m_display);
        g_window.terminate();
    }

    // Draws an opaque white diagonal on a fully transparent image. The shorter side bounds the
    // diagonal, so images that are not square work too. At width 32, pixel 3 starts at byte (3 *
    // 32 + 3) * 4 = 396.
    static void writeCursorImage(const std::string& name, const Size& size = Size(32, 32))
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(size.width()) * size.height() * 4, 0);
        for (int i = 0; i < std::min(size.width(), size.height()); ++i)
            std::fill_n(&pixels[(static_cast<size_t>(i) * size.width() + i) * 4], 4, 255);
        std::ostringstream png;
        ASSERT_TRUE(savePng(png, static_cast<uint32_t>(size.width()), static_cast<uint32_t>(size.height()), pixels.data()));
        ASSERT_TRUE(g_resources.writeEncodedFileContents(name, png.str()));
    }

    static void writeDocument(const std::string& name, const std::string& text)
    {
        ASSERT_TRUE(g_resources.writeEncodedFileContents(name, text));
    }

    // Lets the window handle its pending events before asking the server. The image is allocated
    // by Xlib and has to be freed here.
    ShownCursor shown()
    {
        g_window.poll();
        XSync(m_display, False);
        XFixesCursorImage* image = XFixesGetCursorImage(m_display);
        ShownCursor cursor;
        if (image) {
            cursor = ShownCursor { image->xhot, image->yhot };
            XFree(image);
        }
        return cursor;
    }

    // The server applies a cursor change when it handles the window's request; wait for it.
    ShownCursor shownAfterChange(const ShownCursor& expected)
    {
        ShownCursor cursor;
        // Returns the last cursor seen even when the five seconds run out, so a failing comparison
        // prints the hot spot that was really shown.
        waitUntil(
            [&] {
                cursor = shown();
                return cursor == expected;
            },
            std::chrono::seconds(5));
        return cursor;
    }

    void addCursors()
    {
        g_mouse.addCursor("a", "/cursors/a.efx", Point(1, 2));
        g_mouse.addCursor("b", "/cursors/b.efx", Point(5, 7));
        ASSERT_EQ(g_mouse.getCursorCount(), 2u);
    }

    ::Window window = 0;
    ShownCursor m_default;

private:
    Display* m_display = nullptr;
    TempDir m_dir;
};

// These repeat the hot spots given in addCursors; the two places have to change together.
const ShownCursor a { 1, 2 };
const ShownCursor b { 5, 7 };

TEST_F(MouseTest, TheTopOfTheStackIsShown)
{
    addCursors();
    EXPECT_FALSE(g_mouse.isCursorChanged());
    // With equal hot spots, the default and a pushed cursor could not be told apart.
    ASSERT_FALSE(m_default == a || m_default == b) << "the default cursor has a test cursor's hot spot";

    EXPECT_TRUE(g_mouse.pushCursor("a"));
    EXPECT_EQ(shownAfterChange(a), a);
    EXPECT_TRUE(g_mouse.pushCursor("b"));
    EXPECT_EQ(shownAfterChange(b), b);
    EXPECT_TRUE(g_mouse.isCursorChanged());

    // The lower entry goes; the top stays shown.
    g_mouse.popCursor("a");
    EXPECT_EQ(shownAfterChange(b), b);
    g_mouse.popCursor("b");
    EXPECT_EQ(shownAfterChange(m_default), m_default);
    EXPECT_FALSE(g_mouse.isCursorChanged());
}

TEST_F(MouseTest, PopsTakeTheTopmostEntryOfTheName)
{
    addCursors();
    g_mouse.pushCursor("a");
    g_mouse.pushCursor("a");
    g_mouse.popCursor("a");
    // One of the two equal entries is left, so the cursor stays as it is.
    EXPECT_EQ(shownAfterChange(a), a);
    EXPECT_TRUE(g_mouse.isCursorChanged());

    // A known name that is not on the stack changes nothing; an unknown name pops the top, and
    // so does an empty one.
    g_mouse.addCursor("c", "/cursors/c.efx", Point(9, 9));
    // The stack is now a, b. Popping c leaves it alone, the unknown name takes b and the empty
    // name takes a.
    g_mouse.pushCursor("b");
    g_mouse.popCursor("c");
    EXPECT_EQ(shownAfterChange(b), b);
    g_mouse.popCursor("nowhere");
    EXPECT_EQ(shownAfterChange(a), a);
    g_mouse.popCursor("");
    EXPECT_EQ(shownAfterChange(m_default), m_default);
    EXPECT_FALSE(g_mouse.isCursorChanged());

    // On an empty stack nothing happens.
    g_mouse.popCursor("a");
    g_mouse.popCursor("");
    // No change is expected, so there is nothing to wait for.
    EXPECT_EQ(shown(), m_default);
}

TEST_F(MouseTest, UnknownNamesAreRefused)
{
    addCursors();
    EXPECT_FALSE(g_mouse.pushCursor("never-added"));
    EXPECT_FALSE(g_mouse.isCursorChanged());
    // Terminating forgets the registered cursors, so even "a" is refused afterwards.
    g_mouse.terminate();
    EXPECT_EQ(g_mouse.getCursorCount(), 0u);
    EXPECT_FALSE(g_mouse.pushCursor("a"));
}

TEST_F(MouseTest, CursorsComeFromTheCursorsDocument)
{
    // A bare image name is looked up beside the document and gets its extension added, while a
    // full path is used as given. Unknown keys such as comment are skipped without a message.
    writeDocument("/cursors/cursors.ekx",
        "Cursors\n"
        "  pointer\n"
        "    image: a\n"
        "    hot-spot: 1 2\n"
        "  text\n"
        "    image: /cursors/b.efx\n"
        "    hot-spot: 5 7\n"
        "    comment: ignored\n");
    LogCapture log;
    g_mouse.loadCursors("/cursors/cursors");
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(g_mouse.getCursorCount(), 2u);
    EXPECT_TRUE(g_mouse.pushCursor("text"));
    EXPECT_EQ(shownAfterChange(b), b);
    EXPECT_TRUE(g_mouse.pushCursor("pointer"));
    EXPECT_EQ(shownAfterChange(a), a);
}

TEST_F(MouseTest, LoadingStopsAtTheFirstBrokenCursor)
{
    // The third cursor lacks its hot spot. The two before it stay registered, and the fourth is
    // never reached although it is complete.
    writeDocument("/cursors/broken.ekx",
        "Cursors\n"
        "  first\n"
        "    image: a\n"
        "    hot-spot: 0 0\n"
        "  second\n"
        "    image: b\n"
        "    hot-spot: 3 3\n"
        "  third\n"
        "    image: c\n"
        "  fourth\n"
        "    image: c\n"
        "    hot-spot: 4 4\n");
    LogCapture log;
    g_mouse.loadCursors("/cursors/broken.ekx");
    EXPECT_TRUE(log.contains("ERROR: unable to load cursors file: ")) << log.text();
    EXPECT_EQ(g_mouse.getCursorCount(), 2u);
    EXPECT_TRUE(g_mouse.pushCursor("second"));
    EXPECT_FALSE(g_mouse.pushCursor("fourth"));

    log.clear();
    g_mouse.loadCursors("/cursors/none");
    EXPECT_TRUE(log.contains("ERROR: unable to load cursors file: ")) << log.text();
    // A readable document whose root is not Cursors is refused like a missing one.
    writeDocument("/cursors/other.ekx", "Pointers\n  x\n    image: a\n    hot-spot: 0 0\n");
    log.clear();
    g_mouse.loadCursors("/cursors/other");
    EXPECT_TRUE(log.contains("ERROR: unable to load cursors file: ")) << log.text();
}

TEST_F(MouseTest, ImagesThatAreNoCursorAreNotAdded)
{
    writeCursorImage("/cursors/small.efx", Size(16, 16));
    // One row short, so both sides have to be checked, not the width alone.
    writeCursorImage("/cursors/short.efx", Size(32, 31));
    struct Case {
        const char* name;
        const char* file;
        const char* reason;
    };
    // The reason comes first, then the cursor's name.
    const Case cases[] = {
        { "small", "/cursors/small.efx", "ERROR: the cursor image must have 32x32 dimension\n" },
        { "short", "/cursors/short", "ERROR: the cursor image must have 32x32 dimension\n" },
        { "missing", "/cursors/missing", "ERROR: unable to load cursor image file /cursors/missing\nat:\n\t[C++]: Mouse::addCursor\n" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        g_mouse.addCursor(c.name, c.file, Point(0, 0));
        const std::string text = log.text();
        const size_t reason = text.find(c.reason);
        EXPECT_NE(reason, std::string::npos) << text;
        // The search starts where the reason was found, so this message passes only if it comes
        // later in the log.
        EXPECT_NE(text.find(std::string("ERROR: unable to load cursor ") + c.name + "\n", reason), std::string::npos) << text;
    }
    EXPECT_EQ(g_mouse.getCursorCount(), 0u);

    // A later cursor of a known name replaces it.
    addCursors();
    // The count stays at 2, and the new hot spot shows that the second registration is the one in
    // use.
    g_mouse.addCursor("a", "/cursors/c.efx", Point(9, 9));
    EXPECT_EQ(g_mouse.getCursorCount(), 2u);
    g_mouse.pushCursor("a");
    EXPECT_EQ(shownAfterChange(ShownCursor { 9, 9 }), (ShownCursor { 9, 9 }));
}

TEST_F(MouseTest, ButtonsOutsideTheRangeAreNeverPressed)
{
    // Numbers below and above the valid buttons must give false. So must the left button, as no
    // press has been sent.
    for (int button : { -1, 6, 100 })
        EXPECT_FALSE(g_mouse.isPressed(button)) << button;
    EXPECT_FALSE(g_mouse.isPressed(Fw::MouseLeftButton));
}

}

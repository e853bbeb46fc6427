// Cursor documents come from the data directory, which anyone can replace. Any document must
// load its cursors or stop at a logged error, keeping those before it; the cursor images it
// names are read and judged (32 x 32 RGBA) like any image: no crash, no read outside the tables.
// It runs without a window: the cursors are measured and refused by the window instead of made,
// so a long run does not fill the X server with cursors nobody frees.
//
// Input: the cursor document. Images "/cursor.png" (32 x 32) and "/wide.png" (40 x 32) are there
// to be named.
#include "framework/graphics/PngEncoder.h"
#include "framework/input/Mouse.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string png(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? (i / 4 % 3) * 127 : 255);
    std::ostringstream out;
    if (!savePng(out, width, height, pixels.data()))
        std::abort();
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzWorkspace workspace;
    static const bool images = [] {
        workspace.writeEncoded("/cursor.png", png(32, 32));
        workspace.writeEncoded("/wide.png", png(40, 32));
        return true;
    }();
    (void)images;
    workspace.writeEncoded("/fuzz.ekx", std::string(reinterpret_cast<const char*>(data), size));

    g_mouse.loadCursors("/fuzz");
    // Without a window no cursor is made, so none can be pushed.
    if (g_mouse.getCursorCount() != 0 || g_mouse.pushCursor("default"))
        std::abort();
    g_mouse.popCursor("");
    g_mouse.terminate();
    FuzzLog::forget();
    return 0;
}

/*
 * Turns cursor images into native window cursors and decides which one the window shows. The table
 * maps names to the ids the window returned, while the stack holds the ids themselves, so clearing
 * or replacing a name leaves earlier entries as they were. Each push or successful pop passes the
 * outcome to the window at once.
 */
#include "framework/input/Mouse.h"

#include "framework/stdext/format.h"
#include "framework/stdext/text.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/ksml/KSMLDocument.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/graphics/Image.h"

#include <algorithm>
#include <exception>
#include <optional>

Mouse g_mouse;

namespace {
// The window's cursors are monochrome 32 x 32 masks.
const Image::WindowPixelsRule CursorRule { "unable to load cursor image file %s", "the cursor image must have 4 channels", Size(32, 32),
    "the cursor image must have 32x32 dimension" };
} // namespace

void Mouse::loadCursors(std::string fileName)
{
    try {
        fileName = g_resources.guessFilePath(fileName, "ekx");
        KSMLDocumentPtr doc = KSMLDocument::parse(fileName);
        KSMLNodePtr cursorsNode = doc->childByTag("Cursors");
        for (const KSMLNodePtr& cursorNode : cursorsNode->children()) {
            const Point hotSpot = cursorNode->valueAt<Point>("hot-spot");
            const KSMLNodePtr imageNode = cursorNode->childByTag("image");
            const std::string path = stdext::resolve_path(imageNode->value<std::string>(), imageNode->source());
            addCursor(cursorNode->tag(), path, hotSpot);
        }
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("unable to load cursors file: %s", e.what()));
    }
}

void Mouse::addCursor(const std::string& name, const std::string& file, const Point& hotSpot)
{
    const std::optional<PixelBuffer> pixels = Image::loadForWindow(file, CursorRule, __PRETTY_FUNCTION__);
    // An image that failed to load becomes -1, so one test below covers both that and a cursor the
    // window could not create.
    const int id = pixels ? g_window.createMouseCursor(*pixels, hotSpot) : -1;
    if (id < 0) {
        g_logger.error(stdext::format("unable to load cursor %s", name));
        return;
    }
    m_cursors[name] = id;
}

bool Mouse::pushCursor(const std::string& name)
{
    auto it = m_cursors.find(name);
    if (it == m_cursors.end())
        return false;
    g_window.setMouseCursor(it->second);
    // Pushing the same cursor twice makes two entries, and each needs its own pop.
    m_cursorStack.push_back(it->second);
    return true;
}

void Mouse::popCursor(const std::string& name)
{
    if (m_cursorStack.empty())
        return;

    auto it = name.empty() ? m_cursors.end() : m_cursors.find(name);
    if (it == m_cursors.end()) {
        m_cursorStack.pop_back();
    } else {
        auto entry = std::find(m_cursorStack.rbegin(), m_cursorStack.rend(), it->second);
        if (entry == m_cursorStack.rend())
            return;
        // A reverse iterator's base() points one element past it, hence the step before
        // converting. With ids 3, 5, 3, 7 and a search for 3, the third entry goes, leaving 3, 5,
        // 7.
        m_cursorStack.erase(std::next(entry).base());
    }

    // If the removed entry lay below the top, this sets the cursor already showing again.
    if (m_cursorStack.empty())
        g_window.restoreMouseCursor();
    else
        g_window.setMouseCursor(m_cursorStack.back());
}

bool Mouse::isPressed(int button)
{
    // The range is checked on the plain int, so only values within it are cast and reach the
    // window.
    if (button < Fw::MouseNoButton || button > Fw::MouseXButton2)
        return false;
    return g_window.isMouseButtonPressed(static_cast<Fw::MouseButton>(button));
}

void Mouse::terminate() { m_cursors.clear(); }

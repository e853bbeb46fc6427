/*
 * Gives Lua scripts the operating system, the program's window and the mouse as the tables
 * g_platform, g_window and g_mouse. Most entries forward to a member of one global object. Two do
 * not, and use exposeTableFunction to put a plain callable into a table already declared: the
 * process id comes from the system's getpid, and the window icon goes through g_graphics. Scripts
 * see no difference, as both sorts are called with a dot.
 */
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/platform/Platform.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/graphics/Graphics.h"
#include "framework/input/Mouse.h"
#include "framework/bindings/BindingAreas.h"

#include <string>
#include <unistd.h>

// Outcomes reach the script as return values: the process and file operations that can fail give a
// bool, so a script has to test it to know whether a copy, removal or start took place. openUrl is
// bound without a result in its signature, so a script should not branch on one. Processes are
// started by program name with a table of separate arguments, and are looked up or ended by name,
// not by the id that getProcessId gives.
void registerPlatformBindings()
{
    // Declared ahead of both kinds of binding, because getProcessId is added to this same table by
    // name although no Platform object stands behind it. The leading :: on getpid picks the
    // system's function from the global scope. getTempPath already ends in a slash, so a script
    // appends a file name directly: "/tmp/" and "a.txt" give "/tmp/a.txt", and a slash of its own
    // would be doubled.
    g_lua.declareSingleton("g_platform");
    // g_platform.spawnProcess(process, {argument, ...}) -> bool
    g_lua.exposeSingletonMethod("g_platform", "spawnProcess", &Platform::spawnProcess, &g_platform);
    // g_platform.getProcessId() -> the running program's process id (the system's own query)
    luabinder::exposeTableFunction("g_platform", "getProcessId", &::getpid);
    // g_platform.isProcessRunning(name) -> bool
    g_lua.exposeSingletonMethod("g_platform", "isProcessRunning", &Platform::isProcessRunning, &g_platform);
    // g_platform.copyFile(from, to) -> bool
    g_lua.exposeSingletonMethod("g_platform", "copyFile", &Platform::copyFile, &g_platform);
    // g_platform.fileExists(file) -> bool
    g_lua.exposeSingletonMethod("g_platform", "fileExists", &Platform::fileExists, &g_platform);
    // g_platform.removeFile(file) -> bool
    g_lua.exposeSingletonMethod("g_platform", "removeFile", &Platform::removeFile, &g_platform);
    // g_platform.killProcess(name) -> bool
    g_lua.exposeSingletonMethod("g_platform", "killProcess", &Platform::killProcess, &g_platform);
    // g_platform.getTempPath() -> directory ending in "/"
    g_lua.exposeSingletonMethod("g_platform", "getTempPath", &Platform::getTempPath, &g_platform);
    // g_platform.openDir(path) -> bool
    g_lua.exposeSingletonMethod("g_platform", "openDir", &Platform::openDir, &g_platform);
    // g_platform.openUrl(url)
    g_lua.exposeSingletonMethod("g_platform", "openUrl", &Platform::openUrl, &g_platform);
    // g_platform.openFileDialog({filter, ...}) -> file
    g_lua.exposeSingletonMethod("g_platform", "openFileDialog", &Platform::openFileDialog, &g_platform);
    // g_platform.getCPUName() -> text
    g_lua.exposeSingletonMethod("g_platform", "getCPUName", &Platform::getCPUName, &g_platform);
    // g_platform.getTotalSystemMemory() -> bytes
    g_lua.exposeSingletonMethod("g_platform", "getTotalSystemMemory", &Platform::getTotalSystemMemory, &g_platform);
    // g_platform.getOSName() -> text
    g_lua.exposeSingletonMethod("g_platform", "getOSName", &Platform::getOSName, &g_platform);
    // g_platform.getFileModificationTime(file) -> time
    g_lua.exposeSingletonMethod("g_platform", "getFileModificationTime", &Platform::getFileModificationTime, &g_platform);
}

// Window and mouse share one function but are separate tables with separate objects behind them.
// The window entries call through a pointer to PlatformWindow, so where a bound member is virtual,
// the call reaches the override of the actual window object. setIcon is the one window entry that
// is a lambda: it captures nothing and looks up g_graphics when it is called, which is why this
// file includes the graphics header.
void registerWindowBindings()
{
    // The getters and setters fit together by type: getUnmaximizedPos gives a point that move
    // accepts, and getUnmaximizedSize gives a size that resize accepts, so a script can save a
    // window's geometry and put it back later. getKeyboardModifiers returns combined bits, so one
    // modifier has to be tested with a bit operation and not by equality. If two modifiers had the
    // bits 1 and 2, holding both would give 3, which equals neither.
    g_lua.declareSingleton("g_window");
    // g_window.move(point)
    g_lua.exposeSingletonMethod("g_window", "move", &PlatformWindow::move, &g_window);
    // g_window.resize(size)
    g_lua.exposeSingletonMethod("g_window", "resize", &PlatformWindow::resize, &g_window);
    // g_window.show()
    g_lua.exposeSingletonMethod("g_window", "show", &PlatformWindow::show, &g_window);
    // g_window.showOnTop()
    g_lua.exposeSingletonMethod("g_window", "showOnTop", &PlatformWindow::showOnTop, &g_window);
    // g_window.hide()
    g_lua.exposeSingletonMethod("g_window", "hide", &PlatformWindow::hide, &g_window);
    // g_window.poll()
    g_lua.exposeSingletonMethod("g_window", "poll", &PlatformWindow::poll, &g_window);
    // g_window.maximize()
    g_lua.exposeSingletonMethod("g_window", "maximize", &PlatformWindow::maximize, &g_window);
    // g_window.restoreMouseCursor()
    g_lua.exposeSingletonMethod("g_window", "restoreMouseCursor", &PlatformWindow::restoreMouseCursor, &g_window);
    // g_window.showMouse()
    g_lua.exposeSingletonMethod("g_window", "showMouse", &PlatformWindow::showMouse, &g_window);
    // g_window.hideMouse()
    g_lua.exposeSingletonMethod("g_window", "hideMouse", &PlatformWindow::hideMouse, &g_window);
    // g_window.setTitle(title)
    g_lua.exposeSingletonMethod("g_window", "setTitle", &PlatformWindow::setTitle, &g_window);
    // g_window.setMouseCursor(cursor)
    g_lua.exposeSingletonMethod("g_window", "setMouseCursor", &PlatformWindow::setMouseCursor, &g_window);
    // g_window.setMinimumSize(size)
    g_lua.exposeSingletonMethod("g_window", "setMinimumSize", &PlatformWindow::setMinimumSize, &g_window);
    // g_window.setFullscreen(on)
    g_lua.exposeSingletonMethod("g_window", "setFullscreen", &PlatformWindow::setFullscreen, &g_window);
    // g_window.setVerticalSync(on)
    g_lua.exposeSingletonMethod("g_window", "setVerticalSync", &PlatformWindow::setVerticalSync, &g_window);
    // g_window.setIcon(file): the window takes pixels, so the file is read where images are
    luabinder::exposeTableFunction("g_window", "setIcon", [](const std::string& file) { g_graphics.setWindowIcon(file); });
    // g_window.setClipboardText(text)
    g_lua.exposeSingletonMethod("g_window", "setClipboardText", &PlatformWindow::setClipboardText, &g_window);
    // g_window.getDisplaySize() -> size
    g_lua.exposeSingletonMethod("g_window", "getDisplaySize", &PlatformWindow::getDisplaySize, &g_window);
    // g_window.getClipboardText() -> text
    g_lua.exposeSingletonMethod("g_window", "getClipboardText", &PlatformWindow::getClipboardText, &g_window);
    // g_window.getPlatformType() -> "X11-GLX"
    g_lua.exposeSingletonMethod("g_window", "getPlatformType", &PlatformWindow::getPlatformType, &g_window);
    // g_window.getDisplayWidth() -> width
    g_lua.exposeSingletonMethod("g_window", "getDisplayWidth", &PlatformWindow::getDisplayWidth, &g_window);
    // g_window.getDisplayHeight() -> height
    g_lua.exposeSingletonMethod("g_window", "getDisplayHeight", &PlatformWindow::getDisplayHeight, &g_window);
    // g_window.getUnmaximizedSize() -> size
    g_lua.exposeSingletonMethod("g_window", "getUnmaximizedSize", &PlatformWindow::getUnmaximizedSize, &g_window);
    // g_window.getSize() -> size
    g_lua.exposeSingletonMethod("g_window", "getSize", &PlatformWindow::getSize, &g_window);
    // g_window.getWidth() -> width
    g_lua.exposeSingletonMethod("g_window", "getWidth", &PlatformWindow::getWidth, &g_window);
    // g_window.getHeight() -> height
    g_lua.exposeSingletonMethod("g_window", "getHeight", &PlatformWindow::getHeight, &g_window);
    // g_window.getUnmaximizedPos() -> point
    g_lua.exposeSingletonMethod("g_window", "getUnmaximizedPos", &PlatformWindow::getUnmaximizedPos, &g_window);
    // g_window.getPosition() -> point
    g_lua.exposeSingletonMethod("g_window", "getPosition", &PlatformWindow::getPosition, &g_window);
    // g_window.getX() -> x
    g_lua.exposeSingletonMethod("g_window", "getX", &PlatformWindow::getX, &g_window);
    // g_window.getY() -> y
    g_lua.exposeSingletonMethod("g_window", "getY", &PlatformWindow::getY, &g_window);
    // g_window.getMousePosition() -> point
    g_lua.exposeSingletonMethod("g_window", "getMousePosition", &PlatformWindow::getMousePosition, &g_window);
    // g_window.getKeyboardModifiers() -> modifier bits
    g_lua.exposeSingletonMethod("g_window", "getKeyboardModifiers", &PlatformWindow::getKeyboardModifiers, &g_window);
    // g_window.isKeyPressed(key) -> bool
    g_lua.exposeSingletonMethod("g_window", "isKeyPressed", &PlatformWindow::isKeyPressed, &g_window);
    // g_window.isMouseButtonPressed(button) -> bool
    g_lua.exposeSingletonMethod("g_window", "isMouseButtonPressed", &PlatformWindow::isMouseButtonPressed, &g_window);
    // g_window.isVisible() -> bool
    g_lua.exposeSingletonMethod("g_window", "isVisible", &PlatformWindow::isVisible, &g_window);
    // g_window.isFullscreen() -> bool
    g_lua.exposeSingletonMethod("g_window", "isFullscreen", &PlatformWindow::isFullscreen, &g_window);
    // g_window.isMaximized() -> bool
    g_lua.exposeSingletonMethod("g_window", "isMaximized", &PlatformWindow::isMaximized, &g_window);
    // g_window.hasFocus() -> bool
    g_lua.exposeSingletonMethod("g_window", "hasFocus", &PlatformWindow::hasFocus, &g_window);

    // Cursors are loaded or added under a name first, and pushCursor and popCursor then refer to
    // them by that name. popCursor takes the name too, so a script must remember which cursor it
    // pushed in order to take that one back. The bool from pushCursor tells whether the push
    // worked, and a script that pops later should keep it. The table's isPressed asks g_mouse,
    // while g_window has its own isMouseButtonPressed for the window object.
    g_lua.declareSingleton("g_mouse");
    // g_mouse.loadCursors(file)
    g_lua.exposeSingletonMethod("g_mouse", "loadCursors", &Mouse::loadCursors, &g_mouse);
    // g_mouse.addCursor(name, file, hotSpot)
    g_lua.exposeSingletonMethod("g_mouse", "addCursor", &Mouse::addCursor, &g_mouse);
    // g_mouse.pushCursor(name) -> bool
    g_lua.exposeSingletonMethod("g_mouse", "pushCursor", &Mouse::pushCursor, &g_mouse);
    // g_mouse.popCursor(name)
    g_lua.exposeSingletonMethod("g_mouse", "popCursor", &Mouse::popCursor, &g_mouse);
    // g_mouse.isCursorChanged() -> bool
    g_lua.exposeSingletonMethod("g_mouse", "isCursorChanged", &Mouse::isCursorChanged, &g_mouse);
    // g_mouse.isPressed(button) -> bool
    g_lua.exposeSingletonMethod("g_mouse", "isPressed", &Mouse::isPressed, &g_mouse);
}

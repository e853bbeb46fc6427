#pragma once

#include "framework/util/Point.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>

// The game's cursors by name, and a stack of them: widgets and scripts push a cursor while it
// applies and pop it afterwards, and the window shows the cursor on top of the stack, or its
// default one when the stack is empty. The cursors are native cursors of the window, made once
// from 32 x 32 RGBA images loaded here. Main thread only.
class Mouse {
public:
    // A markup document whose "Cursors" node has one child per cursor: the child's tag is the
    // name, its "image" the image file (relative to the document) and its "hot-spot" a point.
    // Loading stops at the first failure; the cursors added before it stay.
    void loadCursors(std::string fileName);
    // A cursor of the same name is replaced in the table. An image that cannot be loaded, or
    // is not 32 x 32 with 4 channels, is logged with its reason and then with the name.
    void addCursor(const std::string& name, const std::string& file, const Point& hotSpot);
    // False, changing nothing, for a name never added.
    bool pushCursor(const std::string& name);
    // Removes the topmost entry of that name wherever it stands, or the top entry when the name
    // is empty or unknown; a name not on the stack changes nothing.
    void popCursor(const std::string& name);
    bool isCursorChanged() const { return !m_cursorStack.empty(); }
    bool isPressed(int button);
    // Empties the name table before the window goes away; the stack is left alone.
    void terminate();

    size_t getCursorCount() const { return m_cursors.size(); }

private:
    std::map<std::string, int32_t> m_cursors;
    std::deque<int32_t> m_cursorStack;
};

extern Mouse g_mouse;

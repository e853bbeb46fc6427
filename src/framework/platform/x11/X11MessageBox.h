#pragma once

#include <string>
#include <vector>

// A small modal dialog of our own: a title, lines of Latin-1 text and one OK button. It talks to
// the display over a connection of its own, so it works before the game window exists and does
// not disturb that window's event queue. It closes on OK, Enter, Escape, Space or the window
// manager's close button, and when a signal asks the program to close (CloseRequest): that
// request stays pending for the main loop, so the program ends as it would without the box.
class X11MessageBox {
public:
    // Blocks until the box is closed. False when no display could be opened. The owner, when
    // given, is the native window the box belongs to (it stays on top of it).
    static bool show(const std::string& title, const std::string& message, unsigned long ownerWindow = 0);

    // The lines the box shows: cut at line ends, long lines wrapped at blanks (or hard at the
    // limit), and at most maxLines of them, the last one then "...".
    static std::vector<std::string> layoutLines(const std::string& message, size_t maxColumns, size_t maxLines);
};

#pragma once

#include <cstdint>

namespace Fw {

// A fixed underlying type: scripts hand in any number, and the logger maps what is out of range.
enum LogLevel : int { LogDebug = 0, LogInfo, LogWarning, LogError, LogFatal };

} // namespace Fw

namespace Fw {

// Alignment of a box inside an area. The single bits combine; only the nine corner, edge-centre
// and centre combinations place anything when binding a rectangle into an area.
enum AlignmentFlag : int32_t {
    AlignNone = 0,
    AlignLeft = 1,
    AlignRight = 2,
    AlignTop = 4,
    AlignBottom = 8,
    AlignHorizontalCenter = 16,
    AlignVerticalCenter = 32,
    AlignTopLeft = AlignTop | AlignLeft,
    AlignTopRight = AlignTop | AlignRight,
    AlignBottomLeft = AlignBottom | AlignLeft,
    AlignBottomRight = AlignBottom | AlignRight,
    AlignLeftCenter = AlignLeft | AlignVerticalCenter,
    AlignRightCenter = AlignRight | AlignVerticalCenter,
    AlignTopCenter = AlignTop | AlignHorizontalCenter,
    AlignBottomCenter = AlignBottom | AlignHorizontalCenter,
    AlignCenter = AlignVerticalCenter | AlignHorizontalCenter
};

} // namespace Fw

namespace Fw {

// Bit values: the UI draws the root widget for the panes it is given.
enum DrawPane { ForegroundPane = 1, BackgroundPane = 2, BothPanes = 3 };

} // namespace Fw

/*
 * Lets other headers name widgets, layouts and their shared pointers without including the full
 * classes, and holds the enums they share.
 */
#pragma once

#include "framework/stdext/shared_object.h"

#include <cstdint>
#include <deque>

class UIManager;
class UIWidget;
class UILayout;
class UIAnchor;
class UIAnchorGroup;
class UIAnchorLayout;
class UIBoxLayout;
class UIHorizontalLayout;
class UIVerticalLayout;
class UIGridLayout;

using UIWidgetPtr = stdext::shared_object_ptr<UIWidget>;
using UILayoutPtr = stdext::shared_object_ptr<UILayout>;
using UIAnchorPtr = stdext::shared_object_ptr<UIAnchor>;
using UIAnchorGroupPtr = stdext::shared_object_ptr<UIAnchorGroup>;
using UIAnchorLayoutPtr = stdext::shared_object_ptr<UIAnchorLayout>;
using UIBoxLayoutPtr = stdext::shared_object_ptr<UIBoxLayout>;
using UIHorizontalLayoutPtr = stdext::shared_object_ptr<UIHorizontalLayout>;
using UIVerticalLayoutPtr = stdext::shared_object_ptr<UIVerticalLayout>;
using UIGridLayoutPtr = stdext::shared_object_ptr<UIGridLayout>;
using UIWidgetList = std::deque<UIWidgetPtr>;

namespace Fw {

// Consecutive numbers, not bits: these edges cannot be combined in a mask.
enum AnchorEdge : int32_t {
    AnchorNone = 0,
    AnchorTop,
    AnchorBottom,
    AnchorLeft,
    AnchorRight,
    AnchorVerticalCenter,
    AnchorHorizontalCenter
};

// One bit each; state styles and updateState name them by bit.
enum WidgetState : int32_t {
    // As -1 this has all bits set, so compare with it for equality; a mask test would match it for
    // any state.
    InvalidState = -1,
    // No bit at all. Hovered and pressed together are 4 | 8 = 12.
    DefaultState = 0,
    ActiveState = 1,
    FocusState = 2,
    HoverState = 4,
    PressedState = 8,
    DisabledState = 16,
    CheckedState = 32,
    OnState = 64,
    FirstState = 128,
    MiddleState = 256,
    LastState = 512,
    AlternateState = 1024,
    DraggingState = 2048,
    HiddenState = 4096,
    // The bit after HiddenState: a loop that shifts from 1 and stops here passes all the states.
    LastWidgetState = 8192
};

enum FocusReason : int32_t { MouseFocusReason = 0, KeyboardFocusReason = 1, ActiveFocusReason = 2, OtherFocusReason = 3 };

enum AutoFocusPolicy : int32_t { AutoFocusNone = 0, AutoFocusFirst = 1, AutoFocusLast = 2 };

} // namespace Fw

#pragma once

#include "framework/util/Point.h"

#include <cstdint>
#include <string>

// The numbers below reach the Lua modules as plain integers (key handlers, modifier tests), so
// they are part of the contract with the scripts and must not be renumbered.
namespace Fw {

enum InputEventType {
    NoInputEvent = 0,
    KeyTextInputEvent,
    KeyDownInputEvent,
    KeyPressInputEvent,
    KeyUpInputEvent,
    MousePressInputEvent,
    MouseReleaseInputEvent,
    MouseMoveInputEvent,
    MouseWheelInputEvent
};

enum KeyboardModifier { KeyboardNoModifier = 0, KeyboardCtrlModifier = 1, KeyboardAltModifier = 2, KeyboardShiftModifier = 4 };

enum MouseButton : int32_t { MouseNoButton = 0, MouseLeftButton, MouseRightButton, MouseMidButton, MouseXButton1, MouseXButton2 };

enum MouseWheelDirection { MouseNoWheel = 0, MouseWheelUp, MouseWheelDown };

// Values not listed (4, 24, 133, 153 and the gaps) are never produced by the window.
enum Key : uint8_t {
    KeyUnknown = 0,
    KeyEscape = 1,
    KeyTab = 2,
    KeyBackspace = 3,
    KeyEnter = 5,
    KeyInsert = 6,
    KeyDelete = 7,
    KeyPause = 8,
    KeyPrintScreen = 9,
    KeyHome = 10,
    KeyEnd = 11,
    KeyPageUp = 12,
    KeyPageDown = 13,
    KeyUp = 14,
    KeyDown = 15,
    KeyLeft = 16,
    KeyRight = 17,
    KeyNumLock = 18,
    KeyScrollLock = 19,
    KeyCapsLock = 20,
    KeyCtrl = 21,
    KeyShift = 22,
    KeyAlt = 23,
    KeyMeta = 25,
    KeyMenu = 26,
    KeySpace = 32,
    KeyApostrophe = 39,
    KeyComma = 44,
    KeyMinus = 45,
    KeyPeriod = 46,
    KeySlash = 47,
    Key0 = 48,
    Key1,
    Key2,
    Key3,
    Key4,
    Key5,
    Key6,
    Key7,
    Key8,
    Key9,
    KeySemicolon = 59,
    KeyEqual = 61,
    KeyA = 65,
    KeyB,
    KeyC,
    KeyD,
    KeyE,
    KeyF,
    KeyG,
    KeyH,
    KeyI,
    KeyJ,
    KeyK,
    KeyL,
    KeyM,
    KeyN,
    KeyO,
    KeyP,
    KeyQ,
    KeyR,
    KeyS,
    KeyT,
    KeyU,
    KeyV,
    KeyW,
    KeyX,
    KeyY,
    KeyZ,
    KeyLeftBracket = 91,
    KeyBackslash = 92,
    KeyRightBracket = 93,
    KeyGrave = 96,
    KeyF1 = 128,
    KeyF2,
    KeyF3,
    KeyF4,
    KeyF5,
    KeyF6 = 134,
    KeyF7,
    KeyF8,
    KeyF9,
    KeyF10,
    KeyF11,
    KeyF12,
    KeyNumpad0 = 141,
    KeyNumpad1,
    KeyNumpad2,
    KeyNumpad3,
    KeyNumpad4,
    KeyNumpad5,
    KeyNumpad6,
    KeyNumpad7,
    KeyNumpad8,
    KeyNumpad9,
    KeyNumpadMultiply = 151,
    KeyNumpadPlus = 152,
    KeyNumpadMinus = 154,
    KeyNumpadDecimal = 155,
    KeyNumpadDivide = 156
};

} // namespace Fw

// One keyboard or mouse action as the window hands it to the application. The window keeps a
// single instance and refills it for every event, which is why reset() leaves the modifiers and
// the mouse position alone: they describe the state the next event is made in.
struct InputEvent {
    InputEvent() = default;
    explicit InputEvent(Fw::InputEventType eventType) { reset(eventType); }

    void reset(Fw::InputEventType eventType = Fw::NoInputEvent)
    {
        type = eventType;
        wheelDirection = Fw::MouseNoWheel;
        mouseButton = Fw::MouseNoButton;
        keyCode = Fw::KeyUnknown;
        keyText.clear();
        mouseMoved = Point();
        autoRepeatTicks = 0;
    }

    int32_t type = Fw::NoInputEvent;
    int32_t wheelDirection = Fw::MouseNoWheel;
    int32_t mouseButton = Fw::MouseNoButton;
    uint8_t keyCode = Fw::KeyUnknown;
    // One byte of Latin-1 text for a key-text event.
    std::string keyText;
    int32_t keyboardModifiers = Fw::KeyboardNoModifier;
    Point mousePos;
    Point mouseMoved;
    // Milliseconds since the first press, for a repeated key press only.
    int32_t autoRepeatTicks = 0;
};

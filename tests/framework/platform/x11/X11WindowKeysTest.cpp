#include <gtest/gtest.h>
// GoogleTest before everything that brings Xlib along: its macros (None, Bool) break GoogleTest.
#include "framework/platform/x11/X11Window.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace {

struct KeyCase {
    unsigned long keySym;
    bool numLock;
    Fw::Key key;
};

// Translation needs no display: the table is filled by the constructor.
const KeyCase KeyCases[] = {

    // Function keys: 133 is skipped between F5 and F6.
    { XK_F1, false, Fw::KeyF1 }, { XK_F5, false, static_cast<Fw::Key>(132) }, { XK_F6, false, static_cast<Fw::Key>(134) },
    { XK_F12, false, Fw::KeyF12 },
    // Letters in either case, digits, space and punctuation of the base level.
    { XK_a, false, Fw::KeyA }, { XK_Z, false, Fw::KeyZ }, { XK_q, true, Fw::KeyQ }, { XK_0, false, Fw::Key0 }, { XK_9, false, Fw::Key9 },
    { XK_space, false, Fw::KeySpace }, { XK_apostrophe, false, Fw::KeyApostrophe }, { XK_comma, false, Fw::KeyComma },
    { XK_minus, false, Fw::KeyMinus }, { XK_period, false, Fw::KeyPeriod }, { XK_slash, false, Fw::KeySlash },
    { XK_semicolon, false, Fw::KeySemicolon }, { XK_equal, false, Fw::KeyEqual }, { XK_bracketleft, false, Fw::KeyLeftBracket },
    { XK_backslash, false, Fw::KeyBackslash }, { XK_bracketright, false, Fw::KeyRightBracket }, { XK_grave, false, Fw::KeyGrave },
    // Editing and navigation keys of the separate block, whatever Num Lock says.
    { XK_Escape, false, Fw::KeyEscape }, { XK_Tab, false, Fw::KeyTab }, { XK_ISO_Left_Tab, false, Fw::KeyTab },
    { XK_BackSpace, false, Fw::KeyBackspace }, { XK_Return, false, Fw::KeyEnter }, { XK_Insert, true, Fw::KeyInsert },
    { XK_Delete, true, Fw::KeyDelete }, { XK_Pause, false, Fw::KeyPause }, { XK_Print, false, Fw::KeyPrintScreen },
    { XK_Home, true, Fw::KeyHome }, { XK_End, false, Fw::KeyEnd }, { XK_Prior, false, Fw::KeyPageUp }, { XK_Next, false, Fw::KeyPageDown },
    { XK_Up, true, Fw::KeyUp }, { XK_Down, false, Fw::KeyDown }, { XK_Left, true, Fw::KeyLeft }, { XK_Right, false, Fw::KeyRight },
    { XK_Num_Lock, true, Fw::KeyNumLock }, { XK_Scroll_Lock, false, Fw::KeyScrollLock }, { XK_Caps_Lock, false, Fw::KeyCapsLock },
    { XK_Super_L, false, Fw::KeyMeta }, { XK_Super_R, false, Fw::KeyMeta }, { XK_Menu, false, Fw::KeyMenu },
    // Modifier keys never give a key of their own.
    { XK_Control_L, false, Fw::KeyUnknown }, { XK_Control_R, false, Fw::KeyUnknown }, { XK_Shift_L, false, Fw::KeyUnknown },
    { XK_Shift_R, false, Fw::KeyUnknown }, { XK_Alt_L, false, Fw::KeyUnknown }, { XK_Alt_R, false, Fw::KeyUnknown },
    { XK_ISO_Level3_Shift, false, Fw::KeyUnknown },
    // The keypad: navigation codes only without Num Lock, digits only as text.
    { XK_KP_Begin, false, Fw::KeyNumpad5 }, { XK_KP_Begin, true, Fw::KeyUnknown }, { XK_KP_Insert, false, Fw::KeyNumpad0 },
    { XK_KP_End, false, Fw::KeyNumpad1 }, { XK_KP_Down, false, Fw::KeyNumpad2 }, { XK_KP_Next, false, Fw::KeyNumpad3 },
    { XK_KP_Left, false, Fw::KeyNumpad4 }, { XK_KP_Right, false, Fw::KeyNumpad6 }, { XK_KP_Home, false, Fw::KeyNumpad7 },
    { XK_KP_Up, false, Fw::KeyNumpad8 }, { XK_KP_Prior, false, Fw::KeyNumpad9 }, { XK_KP_Up, true, Fw::KeyUnknown },
    { XK_KP_5, true, Fw::KeyUnknown }, { XK_KP_0, false, Fw::KeyUnknown }, { XK_KP_Decimal, true, Fw::KeyUnknown },
    { XK_KP_Separator, true, Fw::KeyUnknown }, { XK_KP_Delete, false, Fw::KeyDelete }, { XK_KP_Delete, true, Fw::KeyUnknown },
    { XK_KP_Enter, true, Fw::KeyEnter }, { XK_KP_Multiply, true, Fw::KeyNumpadMultiply }, { XK_KP_Add, false, Fw::KeyNumpadPlus },
    { XK_KP_Subtract, true, Fw::KeyNumpadMinus }, { XK_KP_Divide, false, Fw::KeyNumpadDivide },
    // Symbols the game has no key for.
    { XK_eacute, false, Fw::KeyUnknown }, { XK_F13, false, Fw::KeyUnknown }, { NoSymbol, false, Fw::KeyUnknown }
};

TEST(X11KeySymTest, TranslatesTheKeyTable)
{
    X11Window window;
    for (const KeyCase& c : KeyCases) {
        EXPECT_EQ(static_cast<int>(window.translateKeySym(c.keySym, c.numLock)), static_cast<int>(c.key))
            << "keysym 0x" << std::hex << c.keySym << (c.numLock ? " with" : " without") << " Num Lock";
    }
}

TEST(X11ModifiersTest, StateBitsAndTheEventsOwnKey)
{
    EXPECT_EQ(X11Window::translateModifiers(0, XK_a, true), Fw::KeyboardNoModifier);
    EXPECT_EQ(X11Window::translateModifiers(ControlMask | ShiftMask | Mod1Mask, XK_a, true),
        Fw::KeyboardCtrlModifier | Fw::KeyboardShiftModifier | Fw::KeyboardAltModifier);
    // Caps Lock, Num Lock and AltGr are no modifiers of the game.
    EXPECT_EQ(X11Window::translateModifiers(LockMask | Mod2Mask | Mod5Mask, XK_a, true), Fw::KeyboardNoModifier);

    // X reports the state from before the event: a modifier's own press or release counts too.
    EXPECT_EQ(X11Window::translateModifiers(0, XK_Control_L, true), Fw::KeyboardCtrlModifier);
    EXPECT_EQ(X11Window::translateModifiers(ControlMask, XK_Control_R, false), Fw::KeyboardNoModifier);
    EXPECT_EQ(X11Window::translateModifiers(ShiftMask, XK_Alt_L, true), Fw::KeyboardShiftModifier | Fw::KeyboardAltModifier);
    EXPECT_EQ(X11Window::translateModifiers(Mod1Mask | ShiftMask, XK_Shift_R, false), Fw::KeyboardAltModifier);
    EXPECT_EQ(X11Window::translateModifiers(Mod1Mask, XK_Meta_L, false), Fw::KeyboardNoModifier);
}

TEST(X11ModifiersTest, TypedTextBytes)
{
    EXPECT_FALSE(X11Window::isKeyText('\r'));
    EXPECT_FALSE(X11Window::isKeyText('\t'));
    EXPECT_FALSE(X11Window::isKeyText(0x1B));
    EXPECT_FALSE(X11Window::isKeyText(0x7F));
    EXPECT_TRUE(X11Window::isKeyText(' '));
    EXPECT_TRUE(X11Window::isKeyText('~'));
    EXPECT_TRUE(X11Window::isKeyText(0xA0));
    EXPECT_TRUE(X11Window::isKeyText(0xFF));
}

TEST(X11WindowOfflineTest, PlatformTypeAndStateBeforeInit)
{
    X11Window window;
    EXPECT_EQ(window.getPlatformType(), "X11-GLX");
    EXPECT_FALSE(window.isInitialized());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.getSize(), Size(1280, 1024));
    EXPECT_EQ(window.getMinimumSize(), Size(1280, 1024));
    EXPECT_EQ(window.getUnmaximizedSize(), Size(-1, -1));
    EXPECT_EQ(window.getWindowClassName(), "embr");
    // Nothing to do without a window, and nothing breaks.
    window.setMouseCursor(0);
    window.restoreMouseCursor();
    window.setClipboardText("x");
    EXPECT_EQ(window.getClipboardText(), "");
    window.swapBuffers();
    window.poll();
}

} // namespace

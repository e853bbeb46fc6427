// The text edit's keys, mouse, focus, hover and style keys.
#include "framework/core/InputEvent.h"
#include "framework/ksml/KSMLKeyTable.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/input/Mouse.h"
#include "framework/ui/UITextEdit.h"

#include <algorithm>

namespace {

// One row of the key table: the modifiers are compared exactly, so a combination of them
// matches no row. The action answers whether the press is consumed.
struct KeyAction {
    int modifiers;
    int key;
    // The rows' lambdas capture nothing, so they convert to this plain pointer and the table can
    // be constexpr. They are written inside a member function, which is what lets them reach the
    // edit's own fields.
    bool (*run)(UITextEdit& edit);
};

} // namespace

// The base class gets the press first, and the table is consulted only if it declines. At most one
// row runs, and its answer becomes the result. A false return leaves the press unconsumed, so a
// row declines whenever it has nothing to do.
bool UITextEdit::onKeyPress(int keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    if (UIWidget::onKeyPress(keyCode, keyboardModifiers, autoRepeatTicks))
        return true;

    using namespace Fw;
    static constexpr KeyAction kKeys[] = {
        { KeyboardNoModifier, KeyDelete,
            [](UITextEdit& e) {
                // With neither a selection nor text there is nothing to delete, so the press is
                // left unconsumed. With text present it is consumed wherever the cursor stands,
                // even when nothing follows it.
                if (!e.m_editable || (!e.hasSelection() && e.getText().empty()))
                    return false;
                e.del(true);
                return true;
            } },
        { KeyboardNoModifier, KeyBackspace,
            [](UITextEdit& e) {
                if (!e.m_editable || (!e.hasSelection() && e.getText().empty()))
                    return false;
                e.del(false);
                return true;
            } },
        { KeyboardNoModifier, KeyRight,
            [](UITextEdit& e) {
                // Under shift navigation the plain arrows are declined, and the arrows held with
                // Shift move the cursor instead, through moveCursorWithShift.
                if (e.m_shiftNavigation)
                    return false;
                e.clearSelection();
                e.moveCursorHorizontally(true);
                return true;
            } },
        { KeyboardNoModifier, KeyLeft,
            [](UITextEdit& e) {
                if (e.m_shiftNavigation)
                    return false;
                e.clearSelection();
                e.moveCursorHorizontally(false);
                return true;
            } },
        { KeyboardNoModifier, KeyHome,
            [](UITextEdit& e) {
                // A cursor already at 0 declines before anything changes, so an existing selection
                // stays as it was.
                if (e.m_cursorPos == 0)
                    return false;
                e.clearSelection();
                e.m_cursorPos = 0;
                e.update(true);
                return true;
            } },
        { KeyboardNoModifier, KeyEnd,
            [](UITextEdit& e) {
                if (e.m_cursorPos == e.textLength())
                    return false;
                e.clearSelection();
                e.m_cursorPos = e.textLength();
                e.update(true);
                return true;
            } },
        { KeyboardNoModifier, KeyTab,
            [](UITextEdit& e) {
                // Shift navigation leaves Tab to other handlers. Otherwise the press is consumed
                // even when there is no parent whose focus could move on.
                if (e.m_shiftNavigation)
                    return false;
                e.clearSelection();
                if (const UIWidgetPtr parent = e.getParent())
                    parent->focusNextChild(KeyboardFocusReason, true);
                return true;
            } },
        { KeyboardNoModifier, KeyEnter,
            [](UITextEdit& e) {
                // A single-line or read-only edit declines Enter, so the key stays available to
                // whoever handles it next.
                if (!e.m_multiline || !e.m_editable)
                    return false;
                e.appendCharacter('\n');
                return true;
            } },
        { KeyboardNoModifier, KeyUp, [](UITextEdit& e) { return !e.m_shiftNavigation && e.m_multiline; } },
        { KeyboardNoModifier, KeyDown, [](UITextEdit& e) { return !e.m_shiftNavigation && e.m_multiline; } },
        { KeyboardCtrlModifier, KeyV,
            [](UITextEdit& e) {
                if (!e.m_editable)
                    return false;
                e.paste(g_window.getClipboardText());
                return true;
            } },
        { KeyboardCtrlModifier, KeyX,
            [](UITextEdit& e) {
                // Cutting changes the text, so it needs an editable edit as well as a selection.
                // Copying, below, works on a read-only one too.
                if (!e.m_editable || !e.m_selectable || !e.hasSelection())
                    return false;
                e.cut();
                return true;
            } },
        { KeyboardCtrlModifier, KeyC,
            [](UITextEdit& e) {
                if (!e.m_selectable || !e.hasSelection())
                    return false;
                e.copy();
                return true;
            } },
        { KeyboardCtrlModifier, KeyA,
            [](UITextEdit& e) {
                if (!e.m_selectable || e.getText().empty())
                    return false;
                e.selectAll();
                return true;
            } },
        // Word jumps leave the press to other handlers as well.
        { KeyboardCtrlModifier, KeyLeft,
            [](UITextEdit& e) {
                // The move happens but false is returned, so the key also counts as unhandled
                // here. An edit that is not selectable does not jump by words.
                if (e.m_selectable)
                    e.moveCursorToWord(true);
                return false;
            } },
        { KeyboardCtrlModifier, KeyRight,
            [](UITextEdit& e) {
                if (e.m_selectable)
                    e.moveCursorToWord(false);
                return false;
            } },
        { KeyboardShiftModifier, KeyTab,
            [](UITextEdit& e) {
                if (e.m_shiftNavigation)
                    return false;
                // Unlike plain Tab, this row does not clear the selection itself. If the edit
                // loses focus as a result, onFocusChange clears it when the edit is selectable.
                if (const UIWidgetPtr parent = e.getParent())
                    parent->focusPreviousChild(KeyboardFocusReason, true);
                return true;
            } },
        { KeyboardShiftModifier, KeyRight, [](UITextEdit& e) { return e.moveCursorWithShift(KeyRight); } },
        { KeyboardShiftModifier, KeyLeft, [](UITextEdit& e) { return e.moveCursorWithShift(KeyLeft); } },
        { KeyboardShiftModifier, KeyHome,
            [](UITextEdit& e) {
                if (e.m_cursorPos == 0)
                    return false;
                // The selection must be set before the cursor moves, because the present cursor is
                // its starting end: from position 5 this is setSelection(5, 0), and only then does
                // the cursor become 0.
                e.setSelection(e.m_cursorPos, 0);
                e.m_cursorPos = 0;
                e.update(true);
                return true;
            } },
        { KeyboardShiftModifier, KeyEnd,
            [](UITextEdit& e) {
                if (e.m_cursorPos == e.textLength())
                    return false;
                // The mirror of Shift+Home: with the cursor at 5 in a text of length 12 this is
                // setSelection(5, 12), read before the cursor is overwritten.
                e.setSelection(e.m_cursorPos, e.textLength());
                e.m_cursorPos = e.textLength();
                e.update(true);
                return true;
            } },
    };
    const auto* action = std::find_if(
        std::begin(kKeys), std::end(kKeys), [&](const KeyAction& a) { return a.modifiers == keyboardModifiers && a.key == keyCode; });
    // The end test comes first, so a key without a row gives false and no action is called.
    return action != std::end(kKeys) && action->run(*this);
}

// Moves the cursor and stretches the selection between a fixed reference and the new position.
// With no selection, the position before the move becomes the reference: going from 3 to 4 selects
// (3, 4), and going on to 5 selects (3, 5). Moving back the other way shrinks the selection again.
// The press counts as consumed even if the cursor could not move.
bool UITextEdit::moveCursorWithShift(int key)
{
    // Taken before the move, since afterwards the starting position is lost and a new selection
    // would have no reference.
    const int oldCursor = m_cursorPos;
    moveCursorHorizontally(key == Fw::KeyRight);
    if (m_shiftNavigation) {
        clearSelection();
    } else {
        if (!hasSelection())
            m_selectionReference = oldCursor;
        setSelection(m_selectionReference, m_cursorPos);
    }
    return true;
}

// Moves the cursor to the next space on the given side and leaves the selection and its reference
// alone. When findNextSpace answers -1, the target is that side's end of the text: with length 12
// and no space found, left gives 0 and right gives 12. If the cursor is already at the target,
// nothing is updated.
void UITextEdit::moveCursorToWord(bool left)
{
    int p = findNextSpace(left);
    if (p == -1) {
        const int stop = left ? 0 : textLength();
        if (m_cursorPos == stop)
            return;
        p = stop;
    }
    if (p == m_cursorPos)
        return;
    m_cursorPos = std::clamp(p, 0, textLength());
    update(true);
}

bool UITextEdit::onKeyText(const std::string& keyText)
{
    if (!m_editable)
        return false;
    // The text goes in before the base class hears of it, so whatever reacts there finds the edit
    // already changed. The base's answer is dropped, because the edit has consumed the text either
    // way.
    appendText(keyText);
    UIWidget::onKeyText(keyText);
    return true;
}

bool UITextEdit::onMousePress(const Point& mousePos, int button)
{
    if (UIWidget::onMousePress(mousePos, button))
        return true;
    if (button != Fw::MouseLeftButton)
        return false;
    const int pos = getTextPos(mousePos);
    // A negative position leaves the cursor and selection unchanged, yet the left press is still
    // consumed.
    if (pos >= 0) {
        setCursorPos(pos);
        if (m_selectable) {
            // The pressed position becomes the fixed end of a drag and the selection starts empty.
            // onMouseMove then moves the other end: pressing at 4 and dragging to 9 gives (4, 9),
            // while dragging back to 2 gives (4, 2).
            m_selectionReference = pos;
            setSelection(pos, pos);
        }
    }
    return true;
}

bool UITextEdit::onMouseRelease(const Point& mousePos, int button) { return UIWidget::onMouseRelease(mousePos, button); }

bool UITextEdit::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    if (UIWidget::onMouseMove(mousePos, mouseMoved))
        return true;
    // Moves count as a drag only while the widget is pressed, so plain hovering changes nothing
    // and is left to others.
    if (!m_selectable || !isPressed())
        return false;
    const int pos = getTextPos(mousePos);
    if (pos >= 0) {
        setSelection(m_selectionReference, pos);
        setCursorPos(pos);
    }
    return true;
}

bool UITextEdit::onDoubleClick(const Point& mousePos)
{
    if (UIWidget::onDoubleClick(mousePos))
        return true;
    // A double click selects the whole text, not one word. With empty text it is left unconsumed.
    if (!m_selectable || getText().empty())
        return false;
    selectAll();
    return true;
}

// Losing focus drops the selection of a selectable edit. Gaining it by keyboard puts the cursor at
// the end, while any other reason keeps the cursor where it is and restarts its blinking. The base
// class is told last, so its handlers see the settled cursor and selection.
void UITextEdit::onFocusChange(bool focused, Fw::FocusReason reason)
{
    if (!focused) {
        if (m_selectable)
            clearSelection();
    } else if (reason == Fw::KeyboardFocusReason) {
        m_cursorPos = textLength();
        update(true);
    } else {
        blinkCursor();
        update(true);
    }
    UIWidget::onFocusChange(focused, reason);
}

void UITextEdit::onHoverChange(bool hovered)
{
    UIWidget::onHoverChange(hovered);
    if (!m_changeCursorImage)
        return;
    if (hovered && !g_mouse.isCursorChanged())
        g_mouse.pushCursor("text");
    else
        g_mouse.popCursor("text");
}

void UITextEdit::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    update(true);
    UIWidget::onGeometryChange(oldRect, newRect);
}

// The base class applies its own keys first, then the table handles those of the text edit. The
// table is static and built on the first call; each setter receives the edit as an argument, so
// one table serves all instances.
void UITextEdit::onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    using Entry = const KSMLNodePtr&;
    static const KSMLKeyTable<UITextEdit> kKeys = {
        { "text",
            [](UITextEdit& e, Entry v) {
                e.setEditText(v->value<std::string>());
                // The length is read after the new text is set, so the cursor lands at the end of
                // that text and not of the former one.
                e.m_cursorPos = e.textLength();
                e.update(true);
            } },
        { "text-hidden", [](UITextEdit& e, Entry v) { e.setTextHidden(v->value<bool>()); } },
        { "shift-navigation", [](UITextEdit& e, Entry v) { e.m_shiftNavigation = v->value<bool>(); } },
        { "multiline", [](UITextEdit& e, Entry v) { e.m_multiline = v->value<bool>(); } },
        // A negative length from a style is the same huge limit a script's gets.
        { "max-length", [](UITextEdit& e, Entry v) { e.m_maxLength = static_cast<uint32_t>(v->value<int>()); } },
        { "editable", [](UITextEdit& e, Entry v) { e.m_editable = v->value<bool>(); } },
        { "selectable", [](UITextEdit& e, Entry v) { e.m_selectable = v->value<bool>(); } },
        { "selection-color", [](UITextEdit& e, Entry v) { e.m_selectionColor = v->value<Color>(); } },
        { "selection-background-color", [](UITextEdit& e, Entry v) { e.m_selectionBackgroundColor = v->value<Color>(); } },
        { "selection",
            [](UITextEdit& e, Entry v) {
                // The point carries the two ends: x = 2 and y = 5 give setSelection(2, 5).
                const Point selection = v->value<Point>();
                e.setSelection(selection.x, selection.y);
            } },
        { "cursor-visible", [](UITextEdit& e, Entry v) { e.m_cursorVisible = v->value<bool>(); } },
        { "change-cursor-image", [](UITextEdit& e, Entry v) { e.m_changeCursorImage = v->value<bool>(); } },
        { "auto-scroll", [](UITextEdit& e, Entry v) { e.m_autoScroll = v->value<bool>(); } },
    };
    kKeys.apply(*this, styleNode);
}

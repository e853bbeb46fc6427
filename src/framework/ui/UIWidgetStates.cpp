/*
 * Keeps a widget's state bits in step with its flags, its place among its siblings, the focus and
 * the pointer, and hands input events to scripts. The enabled, visible and focus setters change a
 * field first and then call updateState, which recomputes one bit through computeState, carries
 * inherited states to the children and restyles. Each parent points to one focused child, and key
 * events follow those pointers down, reaching the innermost widget first.
 */
#include "framework/core/Clock.h"
#include "framework/core/Logger.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>
#include <vector>

namespace {

// Two left presses at most this far apart make a double click.
constexpr int64_t kDoubleClickMillis = 200;

} // namespace

// Computes from the flags, pointers and child lists as they are now, not from the stored bit,
// which updateState compares with the result.
bool UIWidget::computeState(int state) const
{
    // Walks the ancestors; a widget without a parent ends the walk.
    const auto anyAncestor = [this](bool UIWidget::*flag) {
        for (const UIWidget* widget = this; widget; widget = widget->m_parent.get()) {
            if (!(widget->*flag))
                return true;
        }
        return false;
    };
    // The 1-based place among the parent's children, 0 when not listed.
    const auto position = [this]() {
        const UIWidgetList& siblings = m_parent->getChildren();
        const auto it
            = std::find_if(siblings.begin(), siblings.end(), [this](const UIWidgetPtr& sibling) { return sibling.get() == this; });
        return it == siblings.end() ? 0 : static_cast<int>(it - siblings.begin()) + 1;
    };

    switch (state) {
    case Fw::ActiveState:
        // Active needs an unbroken chain: with root, panel and button, the button is active when
        // all three are enabled, root focuses panel and panel focuses button. A lone widget needs
        // only to be enabled.
        for (const UIWidget* widget = this; widget; widget = widget->m_parent.get()) {
            if (!widget->m_enabled)
                return false;
            if (!widget->m_parent)
                return true;
            if (widget->m_parent->m_focusedChild.get() != widget)
                return false;
        }
        return true;
    case Fw::FocusState:
        return m_parent && m_parent->m_focusedChild.get() == this;
    case Fw::HoverState:
        return g_ui.getHoveredWidget().get() == this;
    case Fw::PressedState:
        return g_ui.getPressedWidget().get() == this;
    case Fw::DraggingState:
        return g_ui.getDraggingWidget().get() == this;
    case Fw::DisabledState:
        return anyAncestor(&UIWidget::m_enabled);
    case Fw::HiddenState:
        return anyAncestor(&UIWidget::m_visible);
    case Fw::FirstState:
        return m_parent && position() == 1;
    case Fw::MiddleState: {
        // With three children only place 2 passes (2 > 1 and 2 < 3). An only child is first and
        // last but not middle, and the place 0 of an unlisted widget fails.
        const int p = m_parent ? position() : 0;
        return p > 1 && p < m_parent->getChildCount();
    }
    case Fw::LastState:
        return m_parent && position() != 0 && position() == m_parent->getChildCount();
    case Fw::AlternateState:
        return m_parent && position() % 2 == 1;
    default:
        return hasState(state);
    }
}

// Call this with one state bit, after the field behind that state has changed. If the computed
// value is the same, it neither restyles nor notifies.
void UIWidget::updateState(int state)
{
    static constexpr int kComputed = Fw::ActiveState | Fw::FocusState | Fw::HoverState | Fw::PressedState | Fw::DisabledState
        | Fw::FirstState | Fw::MiddleState | Fw::LastState | Fw::AlternateState | Fw::DraggingState | Fw::HiddenState;
    static constexpr int kInherited = Fw::ActiveState | Fw::DisabledState | Fw::HiddenState;
    if (m_destroyed || state == Fw::InvalidState)
        return;
    // Only single bits of the table are states; "checked" and "on" change by their setters.
    if (state <= 0 || (state & (state - 1)) != 0 || (state & kComputed) == 0)
        return;

    const bool oldValue = hasState(state);
    const bool newValue = computeState(state);
    if (newValue != oldValue && (state & kInherited)) {
        // The copy guards the loop against style and script calls that alter the child list. A
        // child whose value stays the same ends the descent, as one does that was already disabled
        // by its own flag.
        for (const UIWidgetPtr& child : UIWidgetList(m_children))
            child->updateState(state);
    }
    if (newValue == oldValue)
        return;
    // The bit changes before updateStyle, whose state conditions read it.
    if (newValue)
        m_states |= static_cast<uint32_t>(state);
    else
        m_states &= ~static_cast<uint32_t>(state);

    updateStyle();
    // A cleared state can uncover another widget under the pointer; the hover follows later.
    // Showing a widget that still holds the hover so raises no visibility change.
    if (!newValue && hasState(Fw::HoverState)) {
        if (!g_ui.isHoverUpdatePending())
            g_ui.requestHoverUpdate();
        return;
    }
    if (state == Fw::HiddenState)
        onVisibilityChange(!newValue);
}

// Goes over all children because one insertion or removal shifts others: when a third child is
// appended, the second loses last and becomes middle.
void UIWidget::updateChildrenIndexStates()
{
    if (m_destroyed)
        return;
    for (const UIWidgetPtr& child : UIWidgetList(m_children)) {
        child->updateState(Fw::FirstState);
        child->updateState(Fw::MiddleState);
        child->updateState(Fw::LastState);
        child->updateState(Fw::AlternateState);
    }
}

// Changes the widget's own flag only. The disabled state also counts the ancestors, so enabling a
// widget inside a disabled panel leaves it disabled.
void UIWidget::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    updateState(Fw::DisabledState);
    updateState(Fw::ActiveState);
}

// A focused widget that hides first passes the focus to a sibling, or to none if no sibling
// qualifies. Layout, states and the UI manager follow in that order.
void UIWidget::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    const UIWidgetPtr keep = self();
    if (!visible && isFocused() && m_parent)
        m_parent->focusLastFocusableChild();
    if (!m_destroyed)
        updateParentLayout();
    updateState(Fw::ActiveState);
    updateState(Fw::HiddenState);
    if (visible)
        g_ui.onWidgetShown(keep);
    else
        g_ui.onWidgetHidden(keep);
}

void UIWidget::setOn(bool on)
{
    if (on == isOn())
        return;
    m_states ^= Fw::OnState;
    updateStyle();
}

void UIWidget::setChecked(bool checked)
{
    if (checked == isChecked())
        return;
    m_states ^= Fw::CheckedState;
    updateStyle();
    callScriptField("onCheckChange", checked);
}

// Leaves out the child that has the focus now, so the search for a successor cannot return the
// widget being hidden or made unfocusable.
bool UIWidget::isFocusCandidate(const UIWidgetPtr& child) const
{
    return child != m_focusedChild && !child->isDestroyed() && child->isFocusable() && child->isExplicitlyEnabled()
        && child->isExplicitlyVisible() && !child->isHidden();
}

// A null child clears the focus, and a widget that is not a child is refused. Whether the child is
// focusable or enabled is not tested here; callers decide that.
void UIWidget::focusChild(const UIWidgetPtr& child, Fw::FocusReason reason)
{
    if (m_destroyed || child == m_focusedChild)
        return;
    if (child && !hasChild(child)) {
        g_logger.error("attempt to focus an unknown child in a UIWidget");
        return;
    }
    const UIWidgetPtr keep = self();
    const UIWidgetPtr oldFocused = m_focusedChild;
    // Set before the updateState calls, because the focus and active states of both widgets are
    // computed from this pointer.
    m_focusedChild = child;
    // The widget that gains the focus hears it before the one that loses it.
    if (child) {
        // Erasing first keeps one entry per child with the latest in front: focusing A, B and A
        // again leaves A, B.
        std::erase(m_focusHistory, child);
        m_focusHistory.push_front(child);
        child->m_lastFocusReason = reason;
        child->updateState(Fw::FocusState);
        child->updateState(Fw::ActiveState);
        child->onFocusChange(true, reason);
    }
    if (oldFocused) {
        oldFocused->m_lastFocusReason = reason;
        oldFocused->updateState(Fw::FocusState);
        oldFocused->updateState(Fw::ActiveState);
        oldFocused->onFocusChange(false, reason);
    }
    onChildFocusChange(child, oldFocused, reason);
}

// Tries the most recently focused children first, then all children from the last one back. With
// history C, B, A and C focused, B is tried first. Without a candidate the null pointer clears the
// focus.
void UIWidget::focusLastFocusableChild()
{
    if (m_destroyed)
        return;
    UIWidgetPtr candidate;
    for (const UIWidgetPtr& child : m_focusHistory) {
        if (isFocusCandidate(child)) {
            candidate = child;
            break;
        }
    }
    if (!candidate) {
        for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
            if (isFocusCandidate(*it)) {
                candidate = *it;
                break;
            }
        }
    }
    focusChild(candidate, Fw::ActiveFocusReason);
}

void UIWidget::focusNextChild(Fw::FocusReason reason, bool rotate)
{
    if (!m_destroyed)
        focusFirstQualifying(std::vector<UIWidgetPtr>(m_children.begin(), m_children.end()), reason, rotate);
}

// The same search over the reversed list, so the first match is the nearest one before the focused
// child.
void UIWidget::focusPreviousChild(Fw::FocusReason reason, bool rotate)
{
    if (!m_destroyed)
        focusFirstQualifying(std::vector<UIWidgetPtr>(m_children.rbegin(), m_children.rend()), reason, rotate);
}

// Scans the children in the given order from the focused one (from the start when none is),
// or, rotating, from the one after it round to the one before it. No candidate changes nothing.
void UIWidget::focusFirstQualifying(std::vector<UIWidgetPtr> order, Fw::FocusReason reason, bool rotate)
{
    const auto focused = std::find(order.begin(), order.end(), m_focusedChild);
    if (rotate) {
        if (m_focusedChild && focused != order.end()) {
            // Children A, B, C, D with B focused become B, C, D, A, and dropping the front leaves
            // C, D, A.
            std::rotate(order.begin(), focused, order.end());
            order.erase(order.begin());
        }
    } else if (m_focusedChild) {
        // Children A, B, C, D with B focused become B, C, D, and the test below passes over B
        // itself. With D focused no candidate is left and the focus stays.
        order.erase(order.begin(), focused);
    }
    // m_visible itself is not asked: the hidden state covers it and the hidden ancestors.
    const auto chosen = std::find_if(order.begin(), order.end(), [this](const UIWidgetPtr& child) {
        return child != m_focusedChild && child->isFocusable() && child->isExplicitlyEnabled() && !child->isHidden();
    });
    if (chosen != order.end())
        focusChild(*chosen, reason);
}

// Focuses the widget within its parent only. The ancestors keep their own focused child, so the
// widget need not become active.
void UIWidget::focus()
{
    if (!m_destroyed && m_focusable && m_parent)
        m_parent->focusChild(self(), Fw::ActiveFocusReason);
}

// Repeats the focusing at each level up to the top, as the active state requires. An unfocusable
// widget is skipped, but the walk goes on above it.
void UIWidget::recursiveFocus()
{
    if (m_destroyed || !m_parent)
        return;
    // Held because a focus handler may detach this widget and so change m_parent.
    const UIWidgetPtr parent = m_parent;
    if (m_focusable)
        parent->focusChild(self(), Fw::MouseFocusReason);
    parent->recursiveFocus();
}

// The flag is stored before the focus moves, since focus() refuses a widget whose flag is false.
void UIWidget::setFocusable(bool focusable)
{
    if (focusable == m_focusable)
        return;
    m_focusable = focusable;
    if (!m_parent)
        return;
    if (focusable && !m_parent->getFocusedChild() && m_parent->getAutoFocusPolicy() != Fw::AutoFocusNone)
        focus();
    else if (!focusable && isFocused())
        m_parent->focusLastFocusableChild();
}

void UIWidget::grabMouse()
{
    if (!m_destroyed)
        g_ui.setMouseReceiver(self());
}

// Gives the mouse back to the root widget only if this one holds it, so a late call cannot take it
// from another grabber.
void UIWidget::ungrabMouse()
{
    if (g_ui.getMouseReceiver().get() == this)
        g_ui.setMouseReceiver(g_ui.getRootWidget());
}

void UIWidget::grabKeyboard()
{
    if (!m_destroyed)
        g_ui.setKeyboardReceiver(self());
}

void UIWidget::ungrabKeyboard()
{
    if (g_ui.getKeyboardReceiver().get() == this)
        g_ui.setKeyboardReceiver(g_ui.getRootWidget());
}

// Delays are kept by the low byte of the key code, as in the lookup and the removal. Code 0 is
// ignored.
void UIWidget::setKeyAutoRepeatDelay(int keyCode, int delay)
{
    if (keyCode != 0)
        m_keyAutoRepeatDelays[static_cast<uint8_t>(keyCode)] = delay;
}

void UIWidget::removeKeyAutoRepeatDelay(int keyCode) { m_keyAutoRepeatDelays.erase(static_cast<uint8_t>(keyCode)); }

namespace {

// The focused child (at most one) that may hear a key before its parent.
UIWidgetList keyReceivers(const UIWidgetList& children)
{
    // The copied pointers keep the child alive while its handlers run. If the focused child is
    // disabled or hidden, the list is empty and the widget's own handler gets the key.
    UIWidgetList receivers;
    for (const UIWidgetPtr& child : children) {
        if (child->isExplicitlyEnabled() && child->isExplicitlyVisible() && child->isFocused())
            receivers.push_back(child);
    }
    return receivers;
}

} // namespace

// Descends before calling its own handler, so the innermost widget answers first. True means
// consumed and keeps the text from the widgets above.
bool UIWidget::propagateOnKeyText(const std::string& keyText)
{
    for (const UIWidgetPtr& child : keyReceivers(m_children)) {
        if (child->propagateOnKeyText(keyText))
            return true;
    }
    return onKeyText(keyText);
}

bool UIWidget::propagateOnKeyDown(int keyCode, int keyboardModifiers)
{
    for (const UIWidgetPtr& child : keyReceivers(m_children)) {
        if (child->propagateOnKeyDown(keyCode, keyboardModifiers))
            return true;
    }
    return onKeyDown(keyCode, keyboardModifiers);
}

bool UIWidget::propagateOnKeyPress(int keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    for (const UIWidgetPtr& child : keyReceivers(m_children)) {
        if (child->propagateOnKeyPress(keyCode, keyboardModifiers, autoRepeatTicks))
            return true;
    }
    // A key's own threshold can let repeats through earlier than the general one, never later.
    const auto keyDelay = m_keyAutoRepeatDelays.find(static_cast<uint8_t>(keyCode));
    // With a key delay of 100 and a general one of 500, 120 ticks pass here. With a key delay of
    // 800, 600 ticks fail here but pass the test below.
    if (keyDelay != m_keyAutoRepeatDelays.end() && autoRepeatTicks >= keyDelay->second)
        return onKeyPress(keyCode, keyboardModifiers, autoRepeatTicks);
    // A count of 0 passes whatever the general delay. A repeat dropped here is not consumed, so
    // the parent still tests it against its own delays.
    if (autoRepeatTicks != 0 && autoRepeatTicks < m_autoRepeatDelay)
        return false;
    return onKeyPress(keyCode, keyboardModifiers, autoRepeatTicks);
}

bool UIWidget::propagateOnKeyUp(int keyCode, int keyboardModifiers)
{
    for (const UIWidgetPtr& child : keyReceivers(m_children)) {
        if (child->propagateOnKeyUp(keyCode, keyboardModifiers))
            return true;
    }
    return onKeyUp(keyCode, keyboardModifiers);
}

void UIWidget::onFocusChange(bool focused, Fw::FocusReason reason) { callScriptField("onFocusChange", focused, reason); }

void UIWidget::onChildFocusChange(const UIWidgetPtr& focusedChild, const UIWidgetPtr& unfocusedChild, Fw::FocusReason reason)
{
    callScriptField("onChildFocusChange", focusedChild, unfocusedChild, reason);
}

void UIWidget::onHoverChange(bool hovered) { callScriptField("onHoverChange", hovered); }

void UIWidget::onPressedChange(bool pressed) { callScriptField("onPressedChange", pressed); }

void UIWidget::onVisibilityChange(bool visible)
{
    if (!isAnchored())
        bindRectToParent();
    callScriptField("onVisibilityChange", visible);
}

bool UIWidget::onDragEnter(const Point& mousePos) { return callScriptField<bool>("onDragEnter", mousePos); }

bool UIWidget::onDragLeave(const UIWidgetPtr& droppedWidget, const Point& mousePos)
{
    return callScriptField<bool>("onDragLeave", droppedWidget, mousePos);
}

bool UIWidget::onDragMove(const Point& mousePos, const Point& mouseMoved)
{
    return callScriptField<bool>("onDragMove", mousePos, mouseMoved);
}

bool UIWidget::onPressMove(const Point& mousePos, const Point& mouseMoved)
{
    return callScriptField<bool>("onPressMove", mousePos, mouseMoved);
}

bool UIWidget::onDrop(const UIWidgetPtr& draggedWidget, const Point& mousePos)
{
    return callScriptField<bool>("onDrop", draggedWidget, mousePos);
}

bool UIWidget::onKeyText(const std::string& keyText) { return callScriptField<bool>("onKeyText", keyText); }

bool UIWidget::onKeyDown(int keyCode, int keyboardModifiers) { return callScriptField<bool>("onKeyDown", keyCode, keyboardModifiers); }

bool UIWidget::onKeyPress(int keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    return callScriptField<bool>("onKeyPress", keyCode, keyboardModifiers, autoRepeatTicks);
}

bool UIWidget::onMouseButtonDown(const std::string& buttonName) { return callScriptField<bool>("onMouseButtonDown", buttonName); }

bool UIWidget::onKeyUp(int keyCode, int keyboardModifiers) { return callScriptField<bool>("onKeyUp", keyCode, keyboardModifiers); }

// Button 1 goes through double-click detection before the script. A consumed double click ends the
// press there, and onMousePress is not called for it.
bool UIWidget::onMousePress(const Point& mousePos, int button)
{
    if (button == 1) {
        const int64_t now = g_clock.millis();
        // After a press at 1000 starts a pair, one at 1200 still completes it and one at 1201
        // starts a new pair.
        if (!m_clickTimerStopped && now - m_clickTimerStart <= kDoubleClickMillis) {
            if (onDoubleClick(mousePos))
                return true;
            // A pair that was not consumed ends here: a third quick press starts a new one.
            m_clickTimerStopped = true;
        } else {
            m_clickTimerStart = now;
            m_clickTimerStopped = false;
        }
        m_lastClickPosition = mousePos;
    }
    return callScriptField<bool>("onMousePress", mousePos, button);
}

bool UIWidget::onMouseRelease(const Point& mousePos, int button) { return callScriptField<bool>("onMouseRelease", mousePos, button); }

bool UIWidget::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    return callScriptField<bool>("onMouseMove", mousePos, mouseMoved);
}

bool UIWidget::onMouseWheel(const Point& mousePos, int direction) { return callScriptField<bool>("onMouseWheel", mousePos, direction); }

bool UIWidget::onClick(const Point& mousePos) { return callScriptField<bool>("onClick", mousePos); }

bool UIWidget::onDoubleClick(const Point& mousePos) { return callScriptField<bool>("onDoubleClick", mousePos); }

/*
 * Keeps the widget tree: each parent's m_children holds counted references, and its order is the
 * stacking order, with the topmost child last. Children are placed by z-index, then linked to
 * parent and layout, and states are refreshed once the list has changed. setParent and addChild or
 * removeChild call one another, and the checks for an equal parent and for list membership end
 * that recursion, so either side may start. Locks, focus and focus history live beside the list
 * and must be dropped with a child. Destroying leaves the parent first, then takes down the
 * subtree, children finishing before their parent's "onDestroy".
 */
#include "framework/ui/UIWidget.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Texture.h"
#include "framework/ui/UIAnchorLayout.h"
#include "framework/ui/UIManager.h"

#include <algorithm>

namespace {

// Process-wide: ids name widgets in logs and lookups, so each new widget takes the next number.
int g_widgetSerial = 0;

// updateStates walks this list in order, so a state left out of it would not be refreshed there.
constexpr int kAllStates[] = {
    Fw::ActiveState,
    Fw::FocusState,
    Fw::HoverState,
    Fw::PressedState,
    Fw::DisabledState,
    Fw::CheckedState,
    Fw::OnState,
    Fw::FirstState,
    Fw::MiddleState,
    Fw::LastState,
    Fw::AlternateState,
    Fw::DraggingState,
    Fw::HiddenState,
};

} // namespace

UIWidget::UIWidget()
    : m_id(stdext::format("widget%d", ++g_widgetSerial))
    , m_font(g_fonts.getDefaultFont())
{
}

UIWidget::~UIWidget() = default;

void UIWidget::setId(const std::string& id)
{
    if (id == m_id)
        return;
    m_id = id;
    callScriptField("onIdChange", id);
}

// Walks down from the top until the sibling below has a z-index no higher than the widget's and
// the place is within limit. With z-indexes 0, 0, 5, a widget of 0 and limit 3 gets place 2: above
// its equals, under the 5. With limit 1 it gets place 1. The limit is thus an upper bound, and
// z-index can only push the widget further down.
size_t UIWidget::stackingPosition(const UIWidget& widget, size_t limit) const
{
    size_t p = m_children.size();
    while (p > 0) {
        if (m_children[p - 1]->m_zIndex <= widget.m_zIndex && p <= limit)
            break;
        --p;
    }
    return p;
}

// Does not look for an existing entry, so a child that is already listed must be erased first or
// it would appear twice.
void UIWidget::insertAtStackingPosition(const UIWidgetPtr& child, size_t limit)
{
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(stackingPosition(*child, limit)), child);
}

// Takes the child out of the list only; its parent, layout, lock and focus stay. Reordering relies
// on this, while removeChild does the full parting.
bool UIWidget::eraseChild(const UIWidgetPtr& child)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return false;
    m_children.erase(it);
    return true;
}

bool UIWidget::hasChild(const UIWidgetPtr& child) const
{
    return child && std::find(m_children.begin(), m_children.end(), child) != m_children.end();
}

// The part of adding and inserting that follows the placement in m_children.
void UIWidget::attachChild(const UIWidgetPtr& child)
{
    // The child must already be in m_children here: setParent then finds it listed and does not
    // call addChild again. It also takes the child away from a former parent.
    child->setParent(self());
    if (!m_layout)
        m_layout = UILayoutPtr(new UIAnchorLayout(self()));
    m_layout->addWidget(child);
    if (!child->isDestroyed())
        child->updateStates();
}

void UIWidget::addChild(const UIWidgetPtr& child)
{
    if (!child) {
        g_logger.logWithTrace(Fw::LogWarning, "attempt to add a null child into a UIWidget", "addChild");
        return;
    }
    if (child->isDestroyed()) {
        g_logger.logWithTrace(Fw::LogWarning, "attemp to add a destroyed child into a UIWidget", "addChild");
        return;
    }
    if (hasChild(child)) {
        g_logger.logWithTrace(Fw::LogWarning, "attempt to add a child again into a UIWidget", "addChild");
        return;
    }
    // Remembered before the insertion, because this child may stop being the last one. If the new
    // child's z-index puts it lower in the list, the last child is unchanged and needs no refresh.
    const UIWidgetPtr oldLastChild = getLastChild();
    insertAtStackingPosition(child, m_children.size());
    attachChild(child);
    if (oldLastChild && oldLastChild != getLastChild()) {
        oldLastChild->updateState(Fw::MiddleState);
        oldLastChild->updateState(Fw::LastState);
    }
    g_ui.onWidgetShown(child);
    if (m_preciseScale.width() != 100.0f || m_preciseScale.height() != 100.0f)
        markScalingDirty();
}

void UIWidget::insertChild(int index, const UIWidgetPtr& child)
{
    if (!child) {
        g_logger.logWithTrace(Fw::LogWarning, "attempt to insert a null child into a UIWidget", "insertChild");
        return;
    }
    if (hasChild(child)) {
        g_logger.logWithTrace(Fw::LogWarning, "attempt to insert a child again into a UIWidget", "insertChild");
        return;
    }
    const int count = getChildCount();
    // Indexes from 1 count from the front, zero and below from the end. With 4 children, 1 gives
    // 0, 0 gives 4 (append), -1 gives 3 (before the last), and 10 or -9 are clamped to 4 and 0.
    // The result is only a limit, so z-index may still place the child lower.
    const int i = std::clamp(index >= 1 ? index - 1 : count + index, 0, count);
    insertAtStackingPosition(child, static_cast<size_t>(i));
    attachChild(child);
    updateChildrenIndexStates();
    g_ui.onWidgetShown(child);
    if (m_preciseScale.width() != 100.0f || m_preciseScale.height() != 100.0f)
        markScalingDirty();
}

// The child is taken by value, so this reference keeps it alive after the list has dropped its
// own, even if the caller passed an element of that list.
void UIWidget::removeChild(UIWidgetPtr child)
{
    if (!hasChild(child)) {
        g_logger.logWithTrace(Fw::LogError, "attempt to remove an unknown child from a UIWidget", "removeChild");
        return;
    }
    std::erase(m_focusHistory, child);
    const bool focusedChildRemoved = child == m_focusedChild;
    if (focusedChildRemoved)
        focusChild(nullptr, Fw::ActiveFocusReason);
    // Must come before the erase: unlockChild refuses a widget that is no longer listed, and the
    // siblings would stay disabled.
    if (isChildLocked(child))
        unlockChild(child);
    eraseChild(child);
    // The child is already out of the list, so setParent does not call back into removeChild.
    child->setParent(nullptr);
    if (m_layout)
        m_layout->removeWidget(child);
    if (!child->isDestroyed())
        child->updateStates();
    updateChildrenIndexStates();
    // Another child is focused only if the removed one had the focus and nothing has taken it in
    // the meantime.
    if (m_autoFocusPolicy != Fw::AutoFocusNone && focusedChildRemoved && !m_focusedChild)
        focusLastFocusableChild();
    g_ui.onWidgetHidden(child);
}

void UIWidget::setParent(const UIWidgetPtr& parent)
{
    if (parent == m_parent)
        return;
    // The old parent's list may hold the last other reference, so this one keeps the widget alive
    // until it has been listed again.
    const UIWidgetPtr keep = self();
    const UIWidgetPtr oldParent = m_parent;
    if (oldParent && oldParent->hasChild(keep))
        oldParent->removeChild(keep);
    m_parent = nullptr;
    if (!parent)
        return;
    // Set before addChild, so that the nested setParent from attachChild sees an equal parent and
    // returns at once.
    m_parent = parent;
    // True when setParent was called directly. Coming from addChild or insertChild, the widget is
    // already listed, and the parent's scale is not applied here.
    if (!parent->hasChild(keep)) {
        parent->addChild(keep);
        applyPreciseScale(parent->getPreciseScale(), true);
    }
}

UIWidgetPtr UIWidget::getRootParent()
{
    UIWidgetPtr widget = self();
    while (widget->m_parent)
        widget = widget->m_parent;
    return widget;
}

// Positions start at 1; -1 means not found.
int UIWidget::getChildIndex(const UIWidgetPtr& child) const
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    return it == m_children.end() ? -1 : static_cast<int>(it - m_children.begin()) + 1;
}

UIWidgetPtr UIWidget::getFirstChild() const { return m_children.empty() ? nullptr : m_children.front(); }

UIWidgetPtr UIWidget::getLastChild() const { return m_children.empty() ? nullptr : m_children.back(); }

UIWidgetPtr UIWidget::getChildAfter(const UIWidgetPtr& relativeChild) const
{
    const int index = getChildIndex(relativeChild);
    // The position counted from 1 is also the list offset of the following child: for the second
    // of three it is 2, which is the third. The last child's 3 is out of range and gives null, as
    // does an unknown child.
    return index < 0 || index >= getChildCount() ? nullptr : m_children[static_cast<size_t>(index)];
}

UIWidgetPtr UIWidget::getChildBefore(const UIWidgetPtr& relativeChild) const
{
    const int index = getChildIndex(relativeChild);
    return index <= 1 ? nullptr : m_children[static_cast<size_t>(index - 2)];
}

UIWidgetPtr UIWidget::getChildByIndex(int index) const
{
    // Counts as insertChild does but does not clamp: with 4 children -1 is the last and -4 the
    // first, while 0, 5 and -5 give null.
    const int i = index >= 1 ? index - 1 : getChildCount() + index;
    return i < 0 || i >= getChildCount() ? nullptr : m_children[static_cast<size_t>(i)];
}

UIWidgetPtr UIWidget::getChildById(const std::string& id) const
{
    for (const UIWidgetPtr& child : m_children) {
        if (child->m_id == id)
            return child;
    }
    return nullptr;
}

// All direct children are tried before any descent, so a direct child wins over a deeper widget
// with the same id.
UIWidgetPtr UIWidget::recursiveGetChildById(const std::string& id) const
{
    if (UIWidgetPtr found = getChildById(id))
        return found;
    for (const UIWidgetPtr& child : m_children) {
        if (UIWidgetPtr found = child->recursiveGetChildById(id))
            return found;
    }
    return nullptr;
}

// Looks among the direct children here, then among those of each ancestor in turn. Deeper
// descendants are not searched, and the root itself is not found, since no list holds it.
UIWidgetPtr UIWidget::backwardsGetWidgetById(const std::string& id) const
{
    if (UIWidgetPtr found = getChildById(id))
        return found;
    return m_parent ? m_parent->backwardsGetWidgetById(id) : nullptr;
}

UIWidgetPtr UIWidget::getChildByPos(const Point& pos) const
{
    if (!containsPaddingPoint(pos))
        return nullptr;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if ((*it)->m_visible && (*it)->containsPoint(pos))
            return *it;
    }
    return nullptr;
}

// Goes from the topmost child down and prefers the deepest hit. A phantom child is passed over
// unless wanted, but its own children are still tried, and after it the siblings underneath.
UIWidgetPtr UIWidget::recursiveGetChildByPos(const Point& pos, bool wantsPhantom) const
{
    if (!containsPaddingPoint(pos))
        return nullptr;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (!child->m_visible || !child->containsPoint(pos))
            continue;
        if (UIWidgetPtr deeper = child->recursiveGetChildByPos(pos, wantsPhantom))
            return deeper;
        if (wantsPhantom || !child->m_phantom)
            return child;
    }
    return nullptr;
}

// Descendants come before their parent, and lower siblings before higher ones.
UIWidgetList UIWidget::recursiveGetChildren() const
{
    UIWidgetList children;
    for (const UIWidgetPtr& child : m_children) {
        const UIWidgetList below = child->recursiveGetChildren();
        children.insert(children.end(), below.begin(), below.end());
        children.push_back(child);
    }
    return children;
}

UIWidgetList UIWidget::recursiveGetChildrenByPos(const Point& pos) const { return collectChildrenByPos(pos, &UIWidget::containsPoint); }

UIWidgetList UIWidget::recursiveGetChildrenByMarginPos(const Point& pos) const
{
    return collectChildrenByPos(pos, &UIWidget::containsMarginPoint);
}

// The widget's own test is always its padding area; its children are tested by the given area.
UIWidgetList UIWidget::collectChildrenByPos(const Point& pos, bool (UIWidget::*contains)(const Point&) const) const
{
    UIWidgetList children;
    if (!containsPaddingPoint(pos))
        return children;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        // A child that fails the test hides its whole subtree. One hit only on its margin is
        // listed without its children, as the recursive call requires the padding area.
        if (!child->m_visible || !(child.get()->*contains)(pos))
            continue;
        const UIWidgetList below = child->collectChildrenByPos(pos, contains);
        children.insert(children.end(), below.begin(), below.end());
        children.push_back(child);
    }
    return children;
}

void UIWidget::setZIndex(int zIndex)
{
    if (zIndex == m_zIndex)
        return;
    m_zIndex = zIndex;
    // Between the erase and the insertion the parent's list holds no reference to this widget, so
    // one is kept here.
    const UIWidgetPtr keep = self();
    if (m_parent && m_parent->eraseChild(keep))
        m_parent->insertAtStackingPosition(keep, m_parent->m_children.size());
    if (!m_destroyed)
        updateStates();
}

bool UIWidget::checkChild(const UIWidgetPtr& child, const char* operation) const
{
    if (hasChild(child))
        return true;
    g_logger.logWithTrace(Fw::LogError, "cannot find child", operation);
    return false;
}

void UIWidget::lowerChild(const UIWidgetPtr& child)
{
    if (m_destroyed || !child || !checkChild(child, "lowerChild"))
        return;
    // Under every sibling whatever its z-index, as scripts expect of lower().
    eraseChild(child);
    m_children.push_front(child);
    updateChildrenIndexStates();
}

void UIWidget::raiseChild(const UIWidgetPtr& child)
{
    if (m_destroyed || !child || !checkChild(child, "raiseChild"))
        return;
    eraseChild(child);
    // Goes to the top of its own z-index only: raising the first of 0, 0, 5 puts it second, still
    // under the 5.
    insertAtStackingPosition(child, m_children.size());
    updateChildrenIndexStates();
}

void UIWidget::moveChildToIndex(const UIWidgetPtr& child, int index)
{
    if (m_destroyed || !child)
        return;
    // Only 1 up to the child count is accepted; zero and negative indexes are refused here, unlike
    // in insertChild.
    if (index - 1 < 0 || index - 1 >= getChildCount()) {
        g_logger.logWithTrace(Fw::LogError, stdext::format("moving %s to index %d on %s", child->getId(), index, m_id), "moveChildToIndex");
        return;
    }
    if (!checkChild(child, "moveChildToIndex"))
        return;
    eraseChild(child);
    // The limit applies to the list without the child. Moving A to 3 in A B C D leaves B C D, and
    // limit 2 gives B C A D when all z-indexes are equal.
    insertAtStackingPosition(child, static_cast<size_t>(index - 1));
    updateChildrenIndexStates();
    updateLayout();
}

void UIWidget::lower()
{
    if (!m_destroyed && m_parent)
        m_parent->lowerChild(self());
}

void UIWidget::raise()
{
    if (!m_destroyed && m_parent)
        m_parent->raiseChild(self());
}

void UIWidget::lockChild(const UIWidgetPtr& child)
{
    if (m_destroyed || !child || !checkChild(child, "lockChild"))
        return;
    // Locking again first removes the old entry, so the child moves to the front and is never
    // listed twice.
    if (isChildLocked(child))
        unlockChild(child);
    // Copy: a child's handlers may change the tree.
    const UIWidgetList children = m_children;
    for (const UIWidgetPtr& other : children)
        other->setEnabled(other == child);
    // The newest lock is at the front, and unlockChild reads the lock to return to from there.
    m_lockedChildren.push_front(child);
    if (child->isFocusable())
        focusChild(child, Fw::ActiveFocusReason);
}

void UIWidget::unlockChild(const UIWidgetPtr& child)
{
    if (m_destroyed || !child || !checkChild(child, "unlockChild"))
        return;
    if (!isChildLocked(child))
        return;
    std::erase(m_lockedChildren, child);
    // After locking A and then B, unlocking B leaves A as the only enabled child, and unlocking A
    // as well enables them all. Unlocking A first keeps B in force.
    const UIWidgetPtr newLock = m_lockedChildren.empty() ? nullptr : m_lockedChildren.front();
    // The explicit flags in force before the first lock are not remembered: the last unlock
    // enables every child.
    const UIWidgetList children = m_children;
    for (const UIWidgetPtr& other : children)
        other->setEnabled(!newLock || other == newLock);
    if (newLock && newLock->isFocusable())
        focusChild(newLock, Fw::ActiveFocusReason);
}

bool UIWidget::isChildLocked(const UIWidgetPtr& child) const
{
    return std::find(m_lockedChildren.begin(), m_lockedChildren.end(), child) != m_lockedChildren.end();
}

void UIWidget::lock()
{
    if (!m_destroyed && m_parent)
        m_parent->lockChild(self());
}

void UIWidget::unlock()
{
    if (!m_destroyed && m_parent)
        m_parent->unlockChild(self());
}

void UIWidget::setLayout(const UILayoutPtr& layout)
{
    if (!layout)
        throw stdext::exception("attempt to set a nil layout to a widget");
    const UILayoutPtr old = m_layout;
    // Both layouts are held still while the children change over, so neither arranges a half-moved
    // list.
    if (old)
        old->disableUpdates();
    layout->setParent(self());
    layout->disableUpdates();
    for (const UIWidgetPtr& child : m_children) {
        if (old)
            old->removeWidget(child);
        layout->addWidget(child);
    }
    if (old) {
        old->enableUpdates();
        old->setParent(nullptr);
    }
    layout->enableUpdates();
    m_layout = layout;
}

// Anchors belong to the parent's layout, not the widget's own. Null means no parent, no layout
// there or one of another kind, and the cast relies on that test.
UIAnchorLayoutPtr UIWidget::getAnchoredLayout() const
{
    if (!m_parent || !m_parent->m_layout || !m_parent->m_layout->isUIAnchorLayout())
        return nullptr;
    return stdext::static_pointer_cast<UIAnchorLayout>(m_parent->m_layout);
}

bool UIWidget::isAnchored() const
{
    const UIAnchorLayoutPtr layout = getAnchoredLayout();
    // A widget with a parent is listed there, so the counted key below never holds the last
    // reference.
    return layout && layout->hasAnchors(UIWidgetPtr(const_cast<UIWidget*>(this)));
}

void UIWidget::addAnchor(Fw::AnchorEdge anchoredEdge, const std::string& hookedWidgetId, Fw::AnchorEdge hookedEdge)
{
    if (m_destroyed)
        return;
    if (const UIAnchorLayoutPtr layout = getAnchoredLayout())
        layout->addAnchor(self(), anchoredEdge, hookedWidgetId, hookedEdge);
    else
        g_logger.logWithTrace(
            Fw::LogError, stdext::format("cannot add anchors to widget '%s': the parent doesn't use anchors layout", m_id), "addAnchor");
}

// Goes through addAnchor, so a destroyed widget is ignored and a parent without an anchor layout
// is logged.
void UIWidget::removeAnchor(Fw::AnchorEdge anchoredEdge) { addAnchor(anchoredEdge, "none", Fw::AnchorNone); }

void UIWidget::centerIn(const std::string& hookedWidgetId)
{
    addAnchor(Fw::AnchorHorizontalCenter, hookedWidgetId, Fw::AnchorHorizontalCenter);
    addAnchor(Fw::AnchorVerticalCenter, hookedWidgetId, Fw::AnchorVerticalCenter);
}

void UIWidget::fill(const std::string& hookedWidgetId)
{
    addAnchor(Fw::AnchorLeft, hookedWidgetId, Fw::AnchorLeft);
    addAnchor(Fw::AnchorRight, hookedWidgetId, Fw::AnchorRight);
    addAnchor(Fw::AnchorTop, hookedWidgetId, Fw::AnchorTop);
    addAnchor(Fw::AnchorBottom, hookedWidgetId, Fw::AnchorBottom);
}

void UIWidget::fillHorizontally(const std::string& hookedWidgetId)
{
    addAnchor(Fw::AnchorLeft, hookedWidgetId, Fw::AnchorLeft);
    addAnchor(Fw::AnchorRight, hookedWidgetId, Fw::AnchorRight);
}

void UIWidget::breakAnchors()
{
    if (m_destroyed)
        return;
    if (const UIAnchorLayoutPtr layout = getAnchoredLayout())
        layout->removeAnchors(self());
}

void UIWidget::destroy()
{
    // A second destroy runs the whole procedure again; only a field stored anew since the first
    // (which released the fields table) hears "onDestroy" again.
    if (m_destroyed)
        g_logger.warning(stdext::format("attempt to destroy widget '%s' two times", m_id));
    const UIWidgetPtr keep = self();
    // Set before leaving the parent, so removeChild sees a destroyed child and does not refresh
    // its states.
    m_destroyed = true;
    if (m_parent)
        m_parent->removeChild(keep);
    internalDestroy();
}

void UIWidget::internalDestroy()
{
    const UIWidgetPtr keep = self();
    // Descendants arrive here directly and not through destroy, so the flag has to be set here for
    // them.
    m_destroyed = true;
    m_enabled = false;
    m_visible = false;
    m_focusedChild = nullptr;
    m_focusHistory.clear();
    if (m_layout) {
        m_layout->setParent(nullptr);
        m_layout = nullptr;
    }
    m_parent = nullptr;
    m_lockedChildren.clear();
    // Walks a copy, since a child's "onDestroy" script may change the list. The children are not
    // removed one by one; the whole list is cleared afterwards.
    for (const UIWidgetPtr& child : UIWidgetList(m_children))
        child->internalDestroy();
    m_children.clear();
    // Must precede the release of the fields table, where the handler is stored. By now the widget
    // has no parent, layout or children for the script to reach.
    callScriptField("onDestroy");
    releaseLuaFieldsTable();
    g_ui.onWidgetDestroy(keep);
}

void UIWidget::destroyChildren()
{
    const UILayoutPtr layout = m_layout;
    if (layout)
        layout->disableUpdates();
    // Focus, locks and history are cleared at once because the loop bypasses removeChild, which
    // would otherwise see to them for each child.
    m_focusedChild = nullptr;
    m_lockedChildren.clear();
    m_focusHistory.clear();
    // The list is read afresh each round, so a child added by a script during the loop is
    // destroyed too.
    while (!m_children.empty()) {
        const UIWidgetPtr child = m_children.front();
        // Popped before setParent, which then finds the child unlisted and does not call
        // removeChild. With its parent gone, destroy goes straight to the teardown.
        m_children.pop_front();
        child->setParent(nullptr);
        if (layout)
            layout->removeWidget(child);
        child->destroy();
    }
    if (layout)
        layout->enableUpdates();
}

void UIWidget::updateStates()
{
    for (int state : kAllStates)
        updateState(state);
}

void UIWidget::onTextChange(const std::string& text, const std::string& oldText) { callScriptField("onTextChange", text, oldText); }

void UIWidget::onFontChange(const std::string& font) { callScriptField("onFontChange", font); }

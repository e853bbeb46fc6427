#include "framework/ui/UIManager.h"

#include "framework/core/EventDispatcher.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/ui/UIWidget.h"

UIManager g_ui;

void UIManager::init()
{
    m_rootWidget = UIWidgetPtr(new UIWidget);
    m_rootWidget->setId("root");
    m_mouseReceiver = m_rootWidget;
    m_keyboardReceiver = m_rootWidget;
}

void UIManager::terminate()
{
    const UIWidgetPtr root = m_rootWidget;
    if (root)
        root->destroy();
    m_rootWidget = nullptr;
    m_mouseReceiver = nullptr;
    m_keyboardReceiver = nullptr;
    m_draggingWidget = nullptr;
    m_hoveredWidget = nullptr;
    m_pressedWidget = nullptr;
    m_hoverUpdateScheduled = false;
    m_styles.clear();
}

namespace {

void swapRole(UIWidgetPtr& role, const UIWidgetPtr& widget, int state, void (UIWidget::*notify)(bool))
{
    if (role == widget)
        return;
    const UIWidgetPtr old = role;
    role = widget;
    if (old) {
        old->updateState(state);
        if (notify)
            (old.get()->*notify)(false);
    }
    if (widget) {
        widget->updateState(state);
        if (notify)
            (widget.get()->*notify)(true);
    }
}

} // namespace

void UIManager::updateHoveredWidget(const UIWidgetPtr& widget) { swapRole(m_hoveredWidget, widget, Fw::HoverState, &UIWidget::onHoverChange); }

void UIManager::updatePressedWidget(const UIWidgetPtr& widget) { swapRole(m_pressedWidget, widget, Fw::PressedState, &UIWidget::onPressedChange); }

void UIManager::updateDraggingWidget(const UIWidgetPtr& widget) { swapRole(m_draggingWidget, widget, Fw::DraggingState, nullptr); }

void UIManager::requestHoverUpdate()
{
    if (m_hoverUpdateScheduled)
        return;
    m_hoverUpdateScheduled = true;
    g_dispatcher.addEvent([this] {
        m_hoverUpdateScheduled = false;
        // A widget that left the tree or got hidden gives up the hover; finding the widget
        // under the pointer is the input dispatch's.
        if (m_hoveredWidget && (m_hoveredWidget->isDestroyed() || m_hoveredWidget->isHidden()))
            updateHoveredWidget(nullptr);
    });
}

void UIManager::importStyleFromKSML(const KSMLNodePtr& styleNode) { m_styles[styleNode->tag()] = styleNode->clone(); }

KSMLNodePtr UIManager::getStyle(const std::string& styleName) const
{
    const auto it = m_styles.find(styleName);
    return it == m_styles.end() ? nullptr : it->second;
}

void UIManager::onWidgetShown(const UIWidgetPtr&) { requestHoverUpdate(); }

void UIManager::onWidgetHidden(const UIWidgetPtr&) { requestHoverUpdate(); }

void UIManager::onWidgetDestroy(const UIWidgetPtr& widget)
{
    if (m_hoveredWidget == widget)
        m_hoveredWidget = nullptr;
    if (m_pressedWidget == widget)
        m_pressedWidget = nullptr;
    if (m_draggingWidget == widget)
        m_draggingWidget = nullptr;
    if (m_mouseReceiver == widget && widget != m_rootWidget)
        m_mouseReceiver = m_rootWidget;
    if (m_keyboardReceiver == widget && widget != m_rootWidget)
        m_keyboardReceiver = m_rootWidget;
}

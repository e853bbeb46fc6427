/*
 * Runs layout passes for the subclasses, which supply internalUpdate(). A pass places the
 * children, then tells the parent; one requested meanwhile goes through the dispatcher.
 */
#include "framework/ui/UILayout.h"

#include "framework/core/EventDispatcher.h"
#include "framework/ui/UIWidget.h"

UILayout::UILayout(UIWidgetPtr parentWidget)
    : m_parentWidget(std::move(parentWidget))
{
}

UILayout::~UILayout() = default;

void UILayout::applyStyle(const KSMLNodePtr&) { }

void UILayout::addWidget(const UIWidgetPtr&) { }

void UILayout::removeWidget(const UIWidgetPtr&) { }

bool UILayout::internalUpdate() { return false; }

void UILayout::setParent(const UIWidgetPtr& parentWidget) { m_parentWidget = parentWidget; }

void UILayout::update()
{
    if (!m_parentWidget || isUpdateDisabled())
        return;
    if (m_updating) {
        updateLater();
        return;
    }
    // The parent's handler may drop the layout; the pass finishes on a live object.
    const UILayoutPtr self(this);
    const UIWidgetPtr parent = m_parentWidget;
    m_updating = true;
    internalUpdate();
    // Still inside the guarded section: an update() the parent's handler asks for is queued, not
    // run recursively.
    parent->onLayoutUpdate();
    m_updating = false;
}

void UILayout::scheduleUpdate()
{
    const UILayoutPtr self(this);
    g_dispatcher.addEvent([self] {
        // Cleared before the pass, so a request made during it can queue the next one.
        self->m_updateScheduled = false;
        self->update();
    });
    m_updateScheduled = true;
}

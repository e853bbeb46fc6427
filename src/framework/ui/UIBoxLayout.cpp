/*
 * Holds the options common to box layouts and calls update() whenever a child or an option
 * changes. Style keys go through the public setters, so a styled value takes the same path as one
 * set from code.
 */
#include "framework/ui/UIBoxLayout.h"

#include "framework/core/EventDispatcher.h"
#include "framework/ksml/KSMLKeyTable.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/ui/UIWidget.h"

UIBoxLayout::UIBoxLayout(UIWidgetPtr parentWidget)
    : UILayout(std::move(parentWidget))
{
}

void UIBoxLayout::applyStyle(const KSMLNodePtr& styleNode)
{
    // Built on the first call and shared by all box layouts, which is why each entry receives the
    // layout as an argument.
    static const KSMLKeyTable<UIBoxLayout> keys {
        { "spacing", [](UIBoxLayout& l, const KSMLNodePtr& n) { l.setSpacing(n->value<int>()); } },
        { "fit-children", [](UIBoxLayout& l, const KSMLNodePtr& n) { l.setFitChildren(n->value<bool>()); } },
        { "layout-reversed", [](UIBoxLayout& l, const KSMLNodePtr& n) { l.setLayoutReversed(n->value<bool>()); } },
    };
    UILayout::applyStyle(styleNode);
    keys.apply(*this, styleNode);
}

void UIBoxLayout::addWidget(const UIWidgetPtr&) { update(); }

void UIBoxLayout::removeWidget(const UIWidgetPtr&) { update(); }

void UIBoxLayout::setSpacing(int spacing)
{
    m_spacing = spacing;
    update();
}

void UIBoxLayout::setFitChildren(bool fitChildren)
{
    m_fitChildren = fitChildren;
    update();
}

void UIBoxLayout::setLayoutReversed(bool reversed)
{
    m_layoutReversed = reversed;
    update();
}

void UIBoxLayout::fitParentLater(int preferred, bool horizontal) const
{
    const UIWidgetPtr parent = m_parentWidget;
    // A parent that already has the wanted size queues nothing, which ends the round of resize and
    // new pass.
    if (!m_fitChildren || preferred == (horizontal ? parent->getWidth() : parent->getHeight()))
        return;
    // The event captures the parent and not this layout, so it does not depend on the layout still
    // existing.
    g_dispatcher.addEvent([parent, preferred, horizontal] {
        if (horizontal)
            parent->setWidth(preferred);
        else
            parent->resize(parent->getWidth(), preferred);
    });
}

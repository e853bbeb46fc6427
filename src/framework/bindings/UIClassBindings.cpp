#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/ui/UIAnchorLayout.h"
#include "framework/ui/UIBoxLayout.h"
#include "framework/ui/UIGridLayout.h"
#include "framework/ui/UIHorizontalLayout.h"
#include "framework/ui/UILayout.h"
#include "framework/ui/UIParticles.h"
#include "framework/ui/UIVerticalLayout.h"
#include "framework/ui/UIWidget.h"
#include "framework/bindings/ClassBindings.h"

namespace {

// Layout.create(parent): nil, or an object of another class, makes a layout of no widget.
template <class Layout> void exposeLayoutCreate()
{
    g_lua.exposeClassStatic<Layout>(
        "create", [](const UIWidgetPtr& parent) { return stdext::shared_object_ptr<Layout>(new Layout(parent)); });
}

} // namespace

void registerUILayoutClasses()
{
    g_lua.exposeClass<UILayout, LuaObject>();
    g_lua.exposeClassMethod<UILayout>("update", &UILayout::update);
    g_lua.exposeClassMethod<UILayout>("updateLater", &UILayout::updateLater);
    // layout:applyStyle(node), layout:addWidget(widget), layout:removeWidget(widget): the
    // layout's own kind decides
    g_lua.exposeClassMethod<UILayout>("applyStyle", &UILayout::applyStyle);
    g_lua.exposeClassMethod<UILayout>("addWidget", &UILayout::addWidget);
    g_lua.exposeClassMethod<UILayout>("removeWidget", &UILayout::removeWidget);
    // Counted: each disableUpdates needs its enableUpdates before the layout updates again.
    g_lua.exposeClassMethod<UILayout>("disableUpdates", &UILayout::disableUpdates);
    g_lua.exposeClassMethod<UILayout>("enableUpdates", &UILayout::enableUpdates);
    // layout:setParent(widget); layout:getParentWidget() -> UIWidget or nil
    g_lua.exposeClassMethod<UILayout>("setParent", &UILayout::setParent);
    g_lua.exposeClassMethod<UILayout>("getParentWidget", &UILayout::getParentWidget);
    g_lua.exposeClassMethod<UILayout>("isUpdateDisabled", &UILayout::isUpdateDisabled);
    g_lua.exposeClassMethod<UILayout>("isUpdating", &UILayout::isUpdating);
    g_lua.exposeClassMethod<UILayout>("isUIAnchorLayout", &UILayout::isUIAnchorLayout);
    g_lua.exposeClassMethod<UILayout>("isUIBoxLayout", &UILayout::isUIBoxLayout);
    g_lua.exposeClassMethod<UILayout>("isUIHorizontalLayout", &UILayout::isUIHorizontalLayout);
    g_lua.exposeClassMethod<UILayout>("isUIVerticalLayout", &UILayout::isUIVerticalLayout);
    g_lua.exposeClassMethod<UILayout>("isUIGridLayout", &UILayout::isUIGridLayout);

    g_lua.exposeClass<UIBoxLayout, UILayout>();
    // Each setter stores its value, then updates the layout.
    g_lua.exposeClassMethod<UIBoxLayout>("setSpacing", &UIBoxLayout::setSpacing);
    g_lua.exposeClassMethod<UIBoxLayout>("setFitChildren", &UIBoxLayout::setFitChildren);
    g_lua.exposeClassMethod<UIBoxLayout>("setLayoutReversed", &UIBoxLayout::setLayoutReversed);
    g_lua.exposeClassMethod<UIBoxLayout>("isLayoutReversed", &UIBoxLayout::isLayoutReversed);

    g_lua.exposeClass<UIVerticalLayout, UIBoxLayout>();
    // UIVerticalLayout.create(parent) -> layout
    exposeLayoutCreate<UIVerticalLayout>();
    g_lua.exposeClassMethod<UIVerticalLayout>("setAlignBottom", &UIVerticalLayout::setAlignBottom);
    g_lua.exposeClassMethod<UIVerticalLayout>("isAlignBottom", &UIVerticalLayout::isAlignBottom);

    g_lua.exposeClass<UIHorizontalLayout, UIBoxLayout>();
    // UIHorizontalLayout.create(parent) -> layout
    exposeLayoutCreate<UIHorizontalLayout>();
    g_lua.exposeClassMethod<UIHorizontalLayout>("setAlignRight", &UIHorizontalLayout::setAlignRight);

    g_lua.exposeClass<UIGridLayout, UILayout>();
    // UIGridLayout.create(parent) -> layout
    exposeLayoutCreate<UIGridLayout>();
    // grid:setCellSize(size, skipUpdate)
    g_lua.exposeClassMethod<UIGridLayout>("setCellSize", &UIGridLayout::setCellSize);
    g_lua.exposeClassMethod<UIGridLayout>("setCellWidth", &UIGridLayout::setCellWidth);
    g_lua.exposeClassMethod<UIGridLayout>("setCellHeight", &UIGridLayout::setCellHeight);
    g_lua.exposeClassMethod<UIGridLayout>("setCellSpacing", &UIGridLayout::setCellSpacing);
    g_lua.exposeClassMethod<UIGridLayout>("setFlow", &UIGridLayout::setFlow);
    g_lua.exposeClassMethod<UIGridLayout>("setNumColumns", &UIGridLayout::setNumColumns);
    g_lua.exposeClassMethod<UIGridLayout>("setNumLines", &UIGridLayout::setNumLines);
    g_lua.exposeClassMethod<UIGridLayout>("getNumColumns", &UIGridLayout::getNumColumns);
    g_lua.exposeClassMethod<UIGridLayout>("getNumLines", &UIGridLayout::getNumLines);
    g_lua.exposeClassMethod<UIGridLayout>("getCellSize", &UIGridLayout::getCellSize);
    g_lua.exposeClassMethod<UIGridLayout>("getCellSpacing", &UIGridLayout::getCellSpacing);
    g_lua.exposeClassMethod<UIGridLayout>("isUIGridLayout", &UIGridLayout::isUIGridLayout);

    g_lua.exposeClass<UIAnchorLayout, UILayout>();
    // UIAnchorLayout.create(parent) -> layout with no anchors
    exposeLayoutCreate<UIAnchorLayout>();
    // anchors:removeAnchors(widget), anchors:centerIn(widget, targetId), anchors:fill(widget, targetId)
    g_lua.exposeClassMethod<UIAnchorLayout>("removeAnchors", &UIAnchorLayout::removeAnchors);
    g_lua.exposeClassMethod<UIAnchorLayout>("centerIn", &UIAnchorLayout::centerIn);
    g_lua.exposeClassMethod<UIAnchorLayout>("fill", &UIAnchorLayout::fill);
}

void registerUIParticlesClass()
{
    g_lua.exposeClass<UIParticles, UIWidget>();
    // UIParticles.create() -> a particles widget, no parent
    g_lua.exposeClassStatic<UIParticles>("create", [] { return UIParticlesPtr(new UIParticles); });
    // particles:addEffect(effectName)
    g_lua.exposeClassMethod<UIParticles>("addEffect", &UIParticles::addEffect);
}

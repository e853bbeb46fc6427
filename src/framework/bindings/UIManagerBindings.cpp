#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/bindings/BindingAreas.h"

void registerUIManagerBindings()
{
    g_lua.declareSingleton("g_ui");
    // g_ui.clickWidget(widget)
    g_lua.exposeSingletonMethod("g_ui", "clickWidget", &UIManager::clickWidget, &g_ui);
    // g_ui.clearStyles()
    g_lua.exposeSingletonMethod("g_ui", "clearStyles", &UIManager::clearStyles, &g_ui);
    // g_ui.importStyle(file) -> bool
    g_lua.exposeSingletonMethod("g_ui", "importStyle", &UIManager::importStyle, &g_ui);
    // g_ui.getStyle(name) -> node or nil
    g_lua.exposeSingletonMethod("g_ui", "getStyle", &UIManager::getStyle, &g_ui);
    // g_ui.getStyleClass(name) -> class name
    g_lua.exposeSingletonMethod("g_ui", "getStyleClass", &UIManager::getStyleClass, &g_ui);
    // g_ui.loadUI(file, parent) -> widget or nil
    g_lua.exposeSingletonMethod("g_ui", "loadUI", &UIManager::loadUI, &g_ui);
    // g_ui.displayUI(file) -> widget or nil, under the root
    g_lua.exposeSingletonMethod("g_ui", "displayUI", &UIManager::displayUI, &g_ui);
    // g_ui.createWidget(style, parent) -> widget or nil
    g_lua.exposeSingletonMethod("g_ui", "createWidget", &UIManager::createWidget, &g_ui);
    // g_ui.createWidgetFromKSML(node, parent) -> widget or nil
    g_lua.exposeSingletonMethod("g_ui", "createWidgetFromKSML", &UIManager::createWidgetFromKSML, &g_ui);
    // g_ui.getRootWidget() -> widget or nil
    g_lua.exposeSingletonMethod("g_ui", "getRootWidget", &UIManager::getRootWidget, &g_ui);
    // g_ui.getDraggingWidget() -> widget or nil
    g_lua.exposeSingletonMethod("g_ui", "getDraggingWidget", &UIManager::getDraggingWidget, &g_ui);
    // g_ui.getPressedWidget() -> widget or nil
    g_lua.exposeSingletonMethod("g_ui", "getPressedWidget", &UIManager::getPressedWidget, &g_ui);
    // g_ui.setDebugBoxesDrawing(on)
    g_lua.exposeSingletonMethod("g_ui", "setDebugBoxesDrawing", &UIManager::setDebugBoxesDrawing, &g_ui);
    // g_ui.isDrawingDebugBoxes() -> bool
    g_lua.exposeSingletonMethod("g_ui", "isDrawingDebugBoxes", &UIManager::isDrawingDebugBoxes, &g_ui);
    // g_ui.isMouseGrabbed() -> bool
    g_lua.exposeSingletonMethod("g_ui", "isMouseGrabbed", &UIManager::isMouseGrabbed, &g_ui);
    // g_ui.isKeyboardGrabbed() -> bool
    g_lua.exposeSingletonMethod("g_ui", "isKeyboardGrabbed", &UIManager::isKeyboardGrabbed, &g_ui);
}

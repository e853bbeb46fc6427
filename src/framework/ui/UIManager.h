#pragma once

#include "framework/ksml/declarations.h"
#include "framework/ui/declarations.h"

#include <string>
#include <unordered_map>

// g_ui: the root of the widget tree and the pointer state the widgets read (hovered, pressed
// and dragging widgets, the input receivers). Style loading, widget creation and input dispatch
// build on these fields.
class UIManager {
public:
    void init();
    void terminate();

    const UIWidgetPtr& getRootWidget() const { return m_rootWidget; }
    const UIWidgetPtr& getMouseReceiver() const { return m_mouseReceiver; }
    const UIWidgetPtr& getKeyboardReceiver() const { return m_keyboardReceiver; }
    const UIWidgetPtr& getDraggingWidget() const { return m_draggingWidget; }
    const UIWidgetPtr& getHoveredWidget() const { return m_hoveredWidget; }
    const UIWidgetPtr& getPressedWidget() const { return m_pressedWidget; }
    void setMouseReceiver(const UIWidgetPtr& widget) { m_mouseReceiver = widget; }
    void setKeyboardReceiver(const UIWidgetPtr& widget) { m_keyboardReceiver = widget; }
    // Each tells the widgets that lose and gain the role and recomputes their state.
    void updateHoveredWidget(const UIWidgetPtr& widget);
    void updatePressedWidget(const UIWidgetPtr& widget);
    void updateDraggingWidget(const UIWidgetPtr& widget);

    bool isDrawingDebugBoxes() const { return m_drawDebugBoxes; }
    void setDebugBoxesDrawing(bool enabled) { m_drawDebugBoxes = enabled; }

    // The hover follows the tree and the geometry one dispatcher pass late, once per pass.
    void requestHoverUpdate();
    bool isHoverUpdatePending() const { return m_hoverUpdateScheduled; }

    // The style registry; loading style files and class styles made on demand build on it.
    void importStyleFromKSML(const KSMLNodePtr& styleNode);
    KSMLNodePtr getStyle(const std::string& styleName) const;

    void onWidgetShown(const UIWidgetPtr& widget);
    void onWidgetHidden(const UIWidgetPtr& widget);
    void onWidgetDestroy(const UIWidgetPtr& widget);

private:
    UIWidgetPtr m_rootWidget;
    UIWidgetPtr m_mouseReceiver;
    UIWidgetPtr m_keyboardReceiver;
    UIWidgetPtr m_draggingWidget;
    UIWidgetPtr m_hoveredWidget;
    UIWidgetPtr m_pressedWidget;
    bool m_hoverUpdateScheduled = false;
    bool m_drawDebugBoxes = false;
    std::unordered_map<std::string, KSMLNodePtr> m_styles;
};

extern UIManager g_ui;

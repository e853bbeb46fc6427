#pragma once

#include "framework/const.h"
#include "framework/util/Point.h"
#include "framework/ksml/declarations.h"
#include "framework/ui/declarations.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

struct InputEvent;

// g_ui: the root of the widget tree, the style registry that turns markup into widgets, and the
// pointer state the widgets read (hovered, pressed and dragging widgets, the input receivers),
// kept up to date by the input dispatch.
class UIManager {
public:
    void init();
    void terminate();

    // Style registry and markup.
    bool importStyle(const std::string& fileName);
    // Throws on a declaration without exactly one "<" or with an undefined base.
    void importStyleFromKSML(const KSMLNodePtr& styleNode);
    // Class styles ("UI" names) are made on demand.
    KSMLNodePtr getStyle(const std::string& styleName);
    std::string getStyleClass(const std::string& styleName);
    void clearStyles();
    UIWidgetPtr loadUI(const std::string& fileName, const UIWidgetPtr& parent);
    UIWidgetPtr displayUI(const std::string& fileName) { return loadUI(fileName, m_rootWidget); }
    UIWidgetPtr createWidget(const std::string& styleName, const UIWidgetPtr& parent);
    // Throws on failure; widgets made before the failure stay attached.
    UIWidgetPtr createWidgetFromKSML(const KSMLNodePtr& widgetNode, const UIWidgetPtr& parent);

    // Input dispatch and drawing.
    void inputEvent(const InputEvent& event);
    void clickWidget(const UIWidgetPtr& widget);
    void render(Fw::DrawPane drawPane);

    const UIWidgetPtr& getRootWidget() const { return m_rootWidget; }
    const UIWidgetPtr& getMouseReceiver() const { return m_mouseReceiver; }
    const UIWidgetPtr& getKeyboardReceiver() const { return m_keyboardReceiver; }
    const UIWidgetPtr& getDraggingWidget() const { return m_draggingWidget; }
    const UIWidgetPtr& getHoveredWidget() const { return m_hoveredWidget; }
    const UIWidgetPtr& getPressedWidget() const { return m_pressedWidget; }
    bool isMouseGrabbed() const { return m_mouseReceiver != m_rootWidget; }
    bool isKeyboardGrabbed() const { return m_keyboardReceiver != m_rootWidget; }
    void setMouseReceiver(const UIWidgetPtr& widget) { m_mouseReceiver = widget; }
    void setKeyboardReceiver(const UIWidgetPtr& widget) { m_keyboardReceiver = widget; }

    // Makes the widget the hovered one directly, whatever lies under the pointer.
    void updateHoveredWidget(const UIWidgetPtr& widget);
    // The hover as the pointer finds it, at once.
    void updateHoveredWidgetNow();
    // The old pressed widget is clicked when fireClicks is set and the position is still on it.
    void updatePressedWidget(const UIWidgetPtr& widget, const Point& clickPos = Point(), bool fireClicks = false);
    // Ends the current drag (offering the drop around the position unless searchDrop is clear)
    // and starts one on the widget when it accepts; true when the drop or the drag was accepted.
    bool updateDraggingWidget(const UIWidgetPtr& widget, const Point& pos, bool searchDrop = true);

    bool isDrawingDebugBoxes() const { return m_drawDebugBoxes; }
    void setDebugBoxesDrawing(bool enabled) { m_drawDebugBoxes = enabled; }

    // The hover follows the tree and the geometry one dispatcher pass late, once per pass.
    void requestHoverUpdate();
    bool isHoverUpdatePending() const { return m_hoverUpdateScheduled; }

    // The application's redraw, for widgets whose look changes without input (a text edit's
    // cursor); the application installs it, and without one a request does nothing.
    void setRepaintHandler(std::function<void()> handler) { m_repaintHandler = std::move(handler); }
    void requestRepaint() const
    {
        if (m_repaintHandler)
            m_repaintHandler();
    }

    void onWidgetShown(const UIWidgetPtr& widget);
    void onWidgetHidden(const UIWidgetPtr& widget);
    void onWidgetDestroy(const UIWidgetPtr& widget);

private:
    void mousePress(const InputEvent& event);
    void mouseRelease(const InputEvent& event);
    void mouseMove(const InputEvent& event);
    void mouseWheel(const InputEvent& event);
    UIWidgetPtr instantiate(const std::string& className);

    UIWidgetPtr m_rootWidget;
    UIWidgetPtr m_mouseReceiver;
    UIWidgetPtr m_keyboardReceiver;
    UIWidgetPtr m_draggingWidget;
    UIWidgetPtr m_hoveredWidget;
    UIWidgetPtr m_pressedWidget;
    bool m_hoverUpdateScheduled = false;
    bool m_drawDebugBoxes = false;
    std::unordered_map<std::string, KSMLNodePtr> m_styles;
    std::function<void()> m_repaintHandler;
};

extern UIManager g_ui;

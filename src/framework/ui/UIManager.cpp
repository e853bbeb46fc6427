/*
 * Turns markup into widgets and routes input to them. Nodes whose tag contains "<" become entries
 * in the style map; any other node is merged over its style, instantiated through Lua and filled
 * with its children recursively. Input events are split by type: keys go to the keyboard receiver,
 * presses, releases and moves are resolved from the mouse receiver, and the hovered, pressed and
 * dragging widgets are updated along the way. Call init() before sending input, because the
 * dispatch uses the receivers without testing them.
 */
#include "framework/ui/UIManager.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/stdext/text.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/InputEvent.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLException.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>
#include <cmath>
#include <exception>

UIManager g_ui;

namespace {

// A drag starts once the pointer has gone this far from where the press was.
constexpr float kDragThreshold = 4.0f;

const char* const ExtraButtonNames[] = { "Mouse3", "Mouse4", "Mouse5" };

// Reads the marker importStyleFromKSML() sets for a leading "#". A missing or null marker, one
// without a value, or the literal "false" all count as not unique.
bool isUniqueStyle(const KSMLNodePtr& style)
{
    const KSMLNodePtr flag = style->findChild("__unique");
    return flag && !flag->isNull() && flag->rawValue() != "false" && flag->hasValue();
}

std::string trimmed(std::string text)
{
    stdext::trim(text);
    return text;
}

} // namespace

void UIManager::init()
{
    m_rootWidget = UIWidgetPtr(new UIWidget);
    m_rootWidget->setId("root");
    m_mouseReceiver = m_rootWidget;
    m_keyboardReceiver = m_rootWidget;
}

void UIManager::terminate()
{
    // The tree is destroyed while the receivers and the root are still set, so code reached from
    // destroy() can still ask g_ui for them. The pointers are dropped only afterwards.
    const UIWidgetPtr root = m_rootWidget;
    if (root)
        root->destroy();
    m_mouseReceiver = nullptr;
    m_keyboardReceiver = nullptr;
    m_rootWidget = nullptr;
    m_draggingWidget = nullptr;
    m_hoveredWidget = nullptr;
    m_pressedWidget = nullptr;
    // An update still queued finds no root and would leave the flag set for the next init.
    m_hoverUpdateScheduled = false;
    m_styles.clear();
}

bool UIManager::importStyle(const std::string& fileName)
{
    // Declared outside the try so that the error message can name the resolved path, or the name
    // as given when resolving it is what failed.
    std::string path = fileName;
    try {
        path = g_resources.guessFilePath(fileName, "eux");
        const KSMLDocumentPtr doc = KSMLDocument::parse(path);
        // A declaration that throws ends the import; the styles registered before it stay in the
        // map.
        for (const KSMLNodePtr& declaration : doc->children())
            importStyleFromKSML(declaration);
        return true;
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("Failed to import UI styles from '%s': %s", path, e.what()));
        return false;
    }
}

void UIManager::importStyleFromKSML(const KSMLNodePtr& styleNode)
{
    // "Button < UIButton" splits into two pieces, trimmed to the name "Button" and the base
    // "UIButton". No "<", or more than one, gives another count and is refused.
    const std::vector<std::string> pieces = stdext::split(styleNode->tag(), "<");
    if (pieces.size() != 2)
        throw KSMLException(styleNode, "not a valid style declaration");

    std::string name = trimmed(pieces[0]);
    const std::string base = trimmed(pieces[1]);
    const bool unique = !name.empty() && name[0] == '#';
    // "#Button < UIButton" is stored as "Button": the mark is cut from both the name and the
    // node's tag, and survives only as the "__unique" child that later declarations are tested
    // against.
    if (unique) {
        name.erase(0, 1);
        styleNode->setTag(name);
        styleNode->setChildValue("__unique", "true");
    }

    // A unique style gives way only to another unique declaration, and silently: data files
    // redeclare the common styles freely.
    const auto it = m_styles.find(name);
    if (it != m_styles.end() && isUniqueStyle(it->second) && !unique)
        return;

    // The base must already be registered or start with "UI", so the order of declarations
    // matters. The new style is stored last, which lets "Button < Button" extend the earlier
    // "Button". A redeclaration ignored above never gets its base checked.
    const KSMLNodePtr baseStyle = getStyle(base);
    if (!baseStyle)
        throw stdext::exception(stdext::format("base style '%s', is not defined", base));
    // Merging into a clone leaves the base untouched and puts the declaration's values over the
    // inherited ones. "__class" comes down the same way: a "Button" based on "UIButton" is still
    // created as a "UIButton" unless it sets its own.
    const KSMLNodePtr style = baseStyle->clone();
    style->merge(styleNode);
    style->setTag(name);
    m_styles[name] = style;
}

KSMLNodePtr UIManager::getStyle(const std::string& styleName)
{
    const auto it = m_styles.find(styleName);
    if (it != m_styles.end())
        return it->second;
    // Other unknown names give null, which callers turn into an error or an empty class. A "UI"
    // name is its own class and is remembered, so the next lookup returns the same node; clone it
    // before changing it.
    if (!styleName.starts_with("UI"))
        return nullptr;
    const KSMLNodePtr style = KSMLNode::create(styleName);
    style->setChildValue("__class", styleName);
    m_styles[styleName] = style;
    return style;
}

// Class styles come back on demand after this, but styles that were declared in files must be
// imported again.
void UIManager::clearStyles() { m_styles.clear(); }

std::string UIManager::getStyleClass(const std::string& styleName)
{
    const KSMLNodePtr style = getStyle(styleName);
    if (!style)
        return {};
    const KSMLNodePtr cls = style->findChild("__class");
    return cls ? cls->value<std::string>() : std::string();
}

UIWidgetPtr UIManager::loadUI(const std::string& fileName, const UIWidgetPtr& parent)
{
    std::string path = fileName;
    try {
        path = g_resources.guessFilePath(fileName, "eux");
        const KSMLDocumentPtr doc = KSMLDocument::parse(path);
        UIWidgetPtr widget;
        for (const KSMLNodePtr& node : doc->children()) {
            // Styles and the main widget share one file and are handled from top to bottom, so a
            // style has to stand above the widget that uses it.
            if (node->tag().find('<') != std::string::npos) {
                importStyleFromKSML(node);
                continue;
            }
            if (widget)
                throw stdext::exception("cannot have multiple main widgets in ksui files");
            widget = createWidgetFromKSML(node, parent);
        }
        // Null without a logged error when the file holds nothing but style declarations.
        return widget;
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("failed to load UI from '%s': %s", path, e.what()));
        return nullptr;
    }
}

UIWidgetPtr UIManager::createWidget(const std::string& styleName, const UIWidgetPtr& parent)
{
    try {
        // A node with just a tag adds nothing of its own, so the widget gets exactly what the
        // style holds.
        return createWidgetFromKSML(KSMLNode::create(styleName), parent);
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("failed to create widget from style '%s': %s", styleName, e.what()));
        return nullptr;
    }
}

UIWidgetPtr UIManager::instantiate(const std::string& className)
{
    // Only the first result counts; whatever else `create` returns is dropped so the stack
    // stays as the caller left it.
    const int base = g_lua.stackSize();
    const int rets = g_lua.callGlobalHandler<int>(className, "create");
    UIWidgetPtr widget;
    if (rets > 0) {
        try {
            // With 5 values on the stack before the call and 3 results, slot 6 is read here and 8
            // - 5 = 3 values are popped. No result leaves the widget null, which
            // createWidgetFromKSML() reports.
            widget = g_lua.getAs<UIWidgetPtr>(base + 1);
        } catch (...) {
            g_lua.pop(g_lua.stackSize() - base);
            throw;
        }
    }
    g_lua.pop(g_lua.stackSize() - base);
    return widget;
}

UIWidgetPtr UIManager::createWidgetFromKSML(const KSMLNodePtr& widgetNode, const UIWidgetPtr& parent)
{
    const KSMLNodePtr style = getStyle(widgetNode->tag());
    if (!style)
        throw stdext::exception(stdext::format("'%s' is not a defined style", widgetNode->tag()));

    // The registered style is shared by later widgets, so the node's values are merged into a
    // copy, and the child nodes taken out below come from that copy too.
    const KSMLNodePtr merged = style->clone();
    merged->merge(widgetNode);

    const std::string className = merged->valueAt<std::string>("__class");
    const UIWidgetPtr widget = instantiate(className);
    // Attached before the test: a parent that gets nothing says so itself.
    if (parent)
        parent->addChild(widget);
    if (!widget)
        throw stdext::exception(stdext::format("unable to create widget of type '%s'", className));

    // The order is visible to scripts: onCreate runs before the style is applied and before any
    // child exists, while onSetup runs once both are done. Through the recursion, a child's
    // onSetup comes before its parent's.
    widget->callScriptField("onCreate");
    widget->setStyleFromNode(merged);

    for (const KSMLNodePtr& child : merged->children()) {
        // Unique nodes are not widgets. The rest become children, whether they came from the style
        // or from the widget's own markup.
        if (child->isUnique())
            continue;
        createWidgetFromKSML(child, widget);
        merged->removeChild(child);
    }

    widget->callScriptField("onSetup");
    return widget;
}

void UIManager::inputEvent(const InputEvent& event)
{
    switch (event.type) {
    case Fw::KeyTextInputEvent:
        m_keyboardReceiver->propagateOnKeyText(event.keyText);
        break;
    case Fw::KeyDownInputEvent:
        m_keyboardReceiver->propagateOnKeyDown(event.keyCode, event.keyboardModifiers);
        break;
    case Fw::KeyPressInputEvent:
        m_keyboardReceiver->propagateOnKeyPress(event.keyCode, event.keyboardModifiers, event.autoRepeatTicks);
        break;
    case Fw::KeyUpInputEvent:
        m_keyboardReceiver->propagateOnKeyUp(event.keyCode, event.keyboardModifiers);
        break;
    case Fw::MousePressInputEvent:
        mousePress(event);
        break;
    case Fw::MouseReleaseInputEvent:
        mouseRelease(event);
        break;
    case Fw::MouseMoveInputEvent:
        mouseMove(event);
        break;
    case Fw::MouseWheelInputEvent:
        mouseWheel(event);
        break;
    default:
        break;
    }
}

void UIManager::mousePress(const InputEvent& event)
{
    // The range check keeps the index within the three names: the middle button gives index 0,
    // "Mouse3", and the button two above it index 2, "Mouse5". The press still goes on to the
    // widgets under the pointer.
    if (event.mouseButton >= Fw::MouseMidButton && event.mouseButton <= Fw::MouseMidButton + 2)
        m_keyboardReceiver->propagateOnMouseButtonDown(ExtraButtonNames[event.mouseButton - Fw::MouseMidButton]);

    if (event.mouseButton == Fw::MouseLeftButton && !m_mouseReceiver->isHidden()) {
        UIWidgetPtr pressed = m_mouseReceiver->recursiveGetChildByPos(event.mousePos, false);
        // A disabled widget cannot become the pressed one; null is passed on instead, which also
        // clears whatever was pressed before.
        if (pressed && pressed->isDisabled())
            pressed = nullptr;
        updatePressedWidget(pressed, event.mousePos, true);
    }

    UIWidgetList widgets;
    m_mouseReceiver->propagateOnMouseEvent(event.mousePos, widgets);
    // Each widget is focused before it is offered the press, and the first to accept ends the
    // walk, so those after it get neither.
    for (const UIWidgetPtr& widget : widgets) {
        if (!widget->isDestroyed())
            widget->recursiveFocus();
        if (widget->onMousePress(event.mousePos, event.mouseButton))
            break;
    }
}

void UIManager::mouseRelease(const InputEvent& event)
{
    bool accepted = false;
    // Dropping comes first. When the drag's end is accepted, no widget is sent this release.
    if (m_draggingWidget && event.mouseButton == Fw::MouseLeftButton)
        accepted = updateDraggingWidget(nullptr, event.mousePos);

    if (!accepted) {
        UIWidgetList widgets;
        m_mouseReceiver->propagateOnMouseEvent(event.mousePos, widgets);
        // The pressed widget hears its release first, wherever the pointer went.
        if (m_pressedWidget) {
            const auto it = std::find(widgets.begin(), widgets.end(), m_pressedWidget);
            if (it != widgets.end())
                widgets.erase(it);
            widgets.push_front(m_pressedWidget);
        }
        for (const UIWidgetPtr& widget : widgets) {
            if (widget->onMouseRelease(event.mousePos, event.mouseButton))
                break;
        }
    }

    // Done after the handlers, so they still see the pressed widget. An accepted drop passes false
    // and so produces no click. Releasing another button leaves the widget pressed.
    if (m_pressedWidget && event.mouseButton == Fw::MouseLeftButton)
        updatePressedWidget(nullptr, event.mousePos, !accepted);
}

void UIManager::mouseMove(const InputEvent& event)
{
    if (m_pressedWidget && m_pressedWidget->isDraggable() && m_draggingWidget != m_pressedWidget) {
        // Measured from the press, not from the last move, so slow movement adds up: an offset of
        // 2 and 3 is about 3.6 and does nothing, 3 and 3 is about 4.2 and starts the drag. The
        // drag begins at the position before this move, and the onDragMove() below then delivers
        // the move itself. A widget that refuses is asked again on the next move.
        const Point delta = m_pressedWidget->getLastClickPosition() - event.mousePos;
        const float distance = std::sqrt(static_cast<float>(delta.x * delta.x + delta.y * delta.y));
        if (distance >= kDragThreshold)
            updateDraggingWidget(m_pressedWidget, event.mousePos - event.mouseMoved);
    }

    updateHoveredWidgetNow();

    // The dragged widget is asked first, then the pressed one, and the widgets under the pointer
    // hear of the move only if neither takes it.
    if (m_draggingWidget && m_draggingWidget->onDragMove(event.mousePos, event.mouseMoved))
        return;
    if (m_pressedWidget && m_pressedWidget->onPressMove(event.mousePos, event.mouseMoved))
        return;

    UIWidgetList widgets;
    m_mouseReceiver->propagateOnMouseMove(event.mousePos, event.mouseMoved, widgets);
    for (const UIWidgetPtr& widget : widgets) {
        if (widget->onMouseMove(event.mousePos, event.mouseMoved))
            break;
    }
}

void UIManager::mouseWheel(const InputEvent& event)
{
    // From the root: a grab keeps presses and moves, not the wheel.
    UIWidgetList widgets;
    m_rootWidget->propagateOnMouseEvent(event.mousePos, widgets);
    for (const UIWidgetPtr& widget : widgets) {
        if (widget->onMouseWheel(event.mousePos, event.wheelDirection))
            break;
    }
}

void UIManager::clickWidget(const UIWidgetPtr& widget)
{
    if (!widget)
        return;
    // Goes through the ordinary dispatch, so a mouse grab, hidden receivers and disabled widgets
    // count as they do for a real click at the widget's top left corner.
    InputEvent event;
    event.mousePos = widget->getRect().topLeft();
    event.type = Fw::MousePressInputEvent;
    event.mouseButton = Fw::MouseLeftButton;
    inputEvent(event);
    event.type = Fw::MouseReleaseInputEvent;
    inputEvent(event);
}

void UIManager::render(Fw::DrawPane drawPane)
{
    if (m_rootWidget)
        m_rootWidget->draw(m_rootWidget->getRect(), drawPane);
}

void UIManager::updateHoveredWidget(const UIWidgetPtr& widget)
{
    if (m_hoveredWidget == widget)
        return;
    const UIWidgetPtr old = m_hoveredWidget;
    // Changed before either widget is told, so state updates and handlers that ask g_ui find the
    // new hover. The old widget hears that it lost the hover before the new one hears that it
    // gained it.
    m_hoveredWidget = widget;
    if (old) {
        old->updateState(Fw::HoverState);
        old->onHoverChange(false);
    }
    if (widget) {
        widget->updateState(Fw::HoverState);
        widget->onHoverChange(true);
    }
}

void UIManager::updateHoveredWidgetNow()
{
    if (!m_rootWidget)
        return;
    // Cleared before the handlers run, so a widget shown or hidden by one of them can queue a
    // fresh update.
    m_hoverUpdateScheduled = false;
    updateHoveredWidget(m_rootWidget->recursiveGetChildByPos(g_window.getMousePosition(), false));
}

void UIManager::updatePressedWidget(const UIWidgetPtr& widget, const Point& clickPos, bool fireClicks)
{
    const UIWidgetPtr old = m_pressedWidget;
    m_pressedWidget = widget;
    // The click comes before the state changes and the pressed notifications, but the member
    // already holds the new widget. A disabled widget, or one the pointer has left, gets no click.
    if (fireClicks && old && !old->isDisabled() && old->containsPoint(clickPos))
        old->onClick(clickPos);
    if (widget) {
        widget->updateState(Fw::PressedState);
        widget->onPressedChange(true);
    }
    if (old) {
        old->updateState(Fw::PressedState);
        old->onPressedChange(false);
    }
}

bool UIManager::updateDraggingWidget(const UIWidgetPtr& widget, const Point& pos, bool searchDrop)
{
    bool accepted = false;
    const UIWidgetPtr old = m_draggingWidget;
    // Cleared first, so the drop handlers and the old widget's state update find no drag in
    // progress.
    m_draggingWidget = nullptr;
    if (old) {
        UIWidgetPtr target;
        if (searchDrop && m_rootWidget) {
            // Candidates are offered the drop in list order until one takes it. With no taker the
            // target stays null, and onDragLeave() is still called and decides the result.
            for (const UIWidgetPtr& candidate : m_rootWidget->recursiveGetChildrenByPos(pos)) {
                if (candidate->onDrop(old, pos)) {
                    target = candidate;
                    break;
                }
            }
        }
        accepted = old->onDragLeave(target, pos);
        old->updateState(Fw::DraggingState);
    }
    // The widget becomes the dragged one only after it agrees. Passing null just ends the current
    // drag.
    if (widget && widget->onDragEnter(pos)) {
        m_draggingWidget = widget;
        widget->updateState(Fw::DraggingState);
        accepted = true;
    }
    return accepted;
}

void UIManager::requestHoverUpdate()
{
    if (m_hoverUpdateScheduled)
        return;
    m_hoverUpdateScheduled = true;
    g_dispatcher.addEvent([this] { updateHoveredWidgetNow(); });
}

void UIManager::onWidgetShown(const UIWidgetPtr& widget)
{
    // Only a widget under the pointer can change what is hovered, so the others cause no search of
    // the tree.
    if (widget && widget->containsPoint(g_window.getMousePosition()))
        requestHoverUpdate();
}

void UIManager::onWidgetHidden(const UIWidgetPtr& widget)
{
    if (widget && widget->containsPoint(g_window.getMousePosition()))
        requestHoverUpdate();
}

void UIManager::onWidgetDestroy(const UIWidgetPtr& widget)
{
    // Receivers fall back to the root, so a grab ends with its widget and the dispatch still has a
    // target.
    if (m_keyboardReceiver == widget)
        m_keyboardReceiver = m_rootWidget;
    if (m_mouseReceiver == widget)
        m_mouseReceiver = m_rootWidget;
    // The hover is left to the queued update, so until that runs getHoveredWidget() can still
    // return the destroyed widget.
    if (m_hoveredWidget == widget)
        requestHoverUpdate();
    // Releases the press without a click; the empty position is not looked at when clicks are off.
    if (m_pressedWidget == widget)
        updatePressedWidget(nullptr, Point(), false);
    // Destruction is no drop: nothing under any position is offered the widget.
    if (m_draggingWidget == widget)
        updateDraggingWidget(nullptr, Point(), false);
}

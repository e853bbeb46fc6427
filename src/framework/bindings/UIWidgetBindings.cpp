/*
 * Makes UIWidget usable from Lua: registers the class, a static function that builds a bare
 * widget, and the methods scripts call with a colon on an instance. Most are bound by pointer to
 * member, so arguments and results take their types from the C++ declaration; three go through the
 * small free functions above the registration, which adapt what scripts see. A widget from create
 * gets its parent and style by later calls, whereas g_ui.createWidget takes both at once. Argument
 * order varies between similar methods: insertChild takes the index first, moveChildToIndex the
 * widget first.
 */
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/luabinder/MethodBody.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/ui/UIAnchorLayout.h"
#include "framework/ui/UILayout.h"
#include "framework/ui/UIWidget.h"
#include "framework/bindings/ClassBindings.h"

namespace {

// The rectangle scripts pass has never mattered: the clip always goes back to the whole icon.
void resetIconClip(UIWidget& widget, const Rect&) { widget.resetIconClip(); }

// Scripts set a scale and hear nothing back, whether the widget took it or refused it.
void setScale(UIWidget& widget, const Size& scale, bool checkForce) { widget.applyScale(scale, checkForce); }
// Returns void so that the outcome of applyPreciseScale stays on the C++ side; a member with a
// result, bound directly, hands that result to the script, as the getters do. The flag passes
// through untouched. Since the whole and the float scale have separate bodies and separate names,
// a script chooses between them by method name, not by the type of the argument.
void setPreciseScale(UIWidget& widget, const TSize<float>& scale, bool checkForce) { widget.applyPreciseScale(scale, checkForce); }

} // namespace

// Every method calls the widget's member of its own name, but rotate, which sets the angle as
// setRotation does rather than adding to it, resetIconClip, and the two scale setters, which
// apply the scale as the style's scale keys do.
void registerUIWidgetClass()
{
    // The class is registered before its methods, so each call below adds to a class the Lua side
    // already knows, with LuaObject as its base. create is static and is called with a dot, as
    // UIWidget.create(). The others need a colon: w:getX() passes w as the receiver, while
    // w.getX() passes none.
    g_lua.exposeClass<UIWidget, LuaObject>();
    // UIWidget.create() -> a widget with the constructor's defaults, no parent, no style
    g_lua.exposeClassStatic<UIWidget>("create", [] { return UIWidgetPtr(new UIWidget); });

    // widget:f(UIWidget)
    g_lua.exposeClassMethod<UIWidget>("addChild", &UIWidget::addChild);
    // The quoted name is what scripts call, and the compiler cannot check it against the member
    // beside it. A misspelt member fails to build, but a misspelt string builds and leaves scripts
    // calling a name that was never registered. Renaming a member in C++ therefore changes nothing
    // for scripts as long as the string stays.
    g_lua.exposeClassMethod<UIWidget>("removeChild", &UIWidget::removeChild);
    // The signature note at the head of a group covers the lines down to the next blank one. Put a
    // new method in a group only when its arguments and result match that note, otherwise start a
    // group of its own.
    g_lua.exposeClassMethod<UIWidget>("lowerChild", &UIWidget::lowerChild);
    g_lua.exposeClassMethod<UIWidget>("raiseChild", &UIWidget::raiseChild);
    g_lua.exposeClassMethod<UIWidget>("lockChild", &UIWidget::lockChild);
    g_lua.exposeClassMethod<UIWidget>("unlockChild", &UIWidget::unlockChild);
    // Shares the signature of addChild but turns the roles round: here the receiver is the child
    // and the argument is the parent. To put b under a, a script writes a:addChild(b) or
    // b:setParent(a).
    g_lua.exposeClassMethod<UIWidget>("setParent", &UIWidget::setParent);

    // widget:f(int, UIWidget)
    g_lua.exposeClassMethod<UIWidget>("insertChild", &UIWidget::insertChild);

    // widget:f(UIWidget, int)
    g_lua.exposeClassMethod<UIWidget>("moveChildToIndex", &UIWidget::moveChildToIndex);

    // widget:f(Fw::AnchorEdge, string, Fw::AnchorEdge)
    g_lua.exposeClassMethod<UIWidget>("addAnchor", &UIWidget::addAnchor);

    // widget:f(Fw::AnchorEdge)
    g_lua.exposeClassMethod<UIWidget>("removeAnchor", &UIWidget::removeAnchor);

    // widget:f(string)
    g_lua.exposeClassMethod<UIWidget>("fill", &UIWidget::fill);
    // The signature notes are for readers only. The binding takes the real types from the member's
    // declaration, so changing a parameter in UIWidget changes what scripts must pass without any
    // edit here, and the note has to be updated by hand.
    g_lua.exposeClassMethod<UIWidget>("centerIn", &UIWidget::centerIn);
    g_lua.exposeClassMethod<UIWidget>("setId", &UIWidget::setId);

    // widget:f()
    g_lua.exposeClassMethod<UIWidget>("breakAnchors", &UIWidget::breakAnchors);
    // Takes no argument because the receiver is the widget being acted on. The forms with Child in
    // their names, such as lockChild and raiseChild, are called on another widget and get the
    // target passed in, so child:raise() corresponds to parent:raiseChild(child).
    g_lua.exposeClassMethod<UIWidget>("lock", &UIWidget::lock);
    g_lua.exposeClassMethod<UIWidget>("unlock", &UIWidget::unlock);
    g_lua.exposeClassMethod<UIWidget>("lower", &UIWidget::lower);
    g_lua.exposeClassMethod<UIWidget>("raise", &UIWidget::raise);
    // Lua does not clear variables when a method is called on them, so a script that keeps the
    // widget in a variable still holds it after destroy. isDestroyed, bound further down, lets
    // such a script ask before using the widget again.
    g_lua.exposeClassMethod<UIWidget>("destroy", &UIWidget::destroy);
    g_lua.exposeClassMethod<UIWidget>("destroyChildren", &UIWidget::destroyChildren);

    // widget:f(UILayout)
    g_lua.exposeClassMethod<UIWidget>("setLayout", &UIWidget::setLayout);

    // widget:f(UIWidget) -> bool
    g_lua.exposeClassMethod<UIWidget>("isChildLocked", &UIWidget::isChildLocked);
    g_lua.exposeClassMethod<UIWidget>("hasChild", &UIWidget::hasChild);

    // widget:f(UIWidget) -> int
    g_lua.exposeClassMethod<UIWidget>("getChildIndex", &UIWidget::getChildIndex);

    // widget:f() -> UIAnchorLayout
    g_lua.exposeClassMethod<UIWidget>("getAnchoredLayout", &UIWidget::getAnchoredLayout);

    // widget:f() -> UIWidget
    g_lua.exposeClassMethod<UIWidget>("getRootParent", &UIWidget::getRootParent);
    // A widget made with UIWidget.create starts without a parent, so scripts should test the
    // result before calling a method on it. A chain such as w:getParent():getId() assumes that the
    // widget has already been attached.
    g_lua.exposeClassMethod<UIWidget>("getParent", &UIWidget::getParent);
    g_lua.exposeClassMethod<UIWidget>("getFirstChild", &UIWidget::getFirstChild);
    g_lua.exposeClassMethod<UIWidget>("getLastChild", &UIWidget::getLastChild);

    // widget:f(UIWidget) -> UIWidget
    g_lua.exposeClassMethod<UIWidget>("getChildAfter", &UIWidget::getChildAfter);
    g_lua.exposeClassMethod<UIWidget>("getChildBefore", &UIWidget::getChildBefore);

    // widget:f(string) -> UIWidget
    g_lua.exposeClassMethod<UIWidget>("getChildById", &UIWidget::getChildById);
    g_lua.exposeClassMethod<UIWidget>("recursiveGetChildById", &UIWidget::recursiveGetChildById);
    // This and the two lookups above take one string and give back one widget, so a script can
    // swap one for another without changing its arguments. What differs is the member that runs,
    // and with it where the search goes.
    g_lua.exposeClassMethod<UIWidget>("backwardsGetWidgetById", &UIWidget::backwardsGetWidgetById);

    // widget:f(Point) -> UIWidget
    g_lua.exposeClassMethod<UIWidget>("getChildByPos", &UIWidget::getChildByPos);

    // widget:f(int) -> UIWidget
    g_lua.exposeClassMethod<UIWidget>("getChildByIndex", &UIWidget::getChildByIndex);

    // widget:f(Point, bool) -> UIWidget
    g_lua.exposeClassMethod<UIWidget>("recursiveGetChildByPos", &UIWidget::recursiveGetChildByPos);

    // widget:f() -> list of UIWidget
    g_lua.exposeClassMethod<UIWidget>("recursiveGetChildren", &UIWidget::recursiveGetChildren);
    g_lua.exposeClassMethod<UIWidget>("getChildren", &UIWidget::getChildren);

    // widget:f(Point) -> list of UIWidget
    g_lua.exposeClassMethod<UIWidget>("recursiveGetChildrenByPos", &UIWidget::recursiveGetChildrenByPos);
    // Both point searches in this group return a list, while recursiveGetChildByPos returns a
    // single widget and takes a bool after the point. Moving a script from one form to the other
    // means changing the argument list as well as the handling of the result.
    g_lua.exposeClassMethod<UIWidget>("recursiveGetChildrenByMarginPos", &UIWidget::recursiveGetChildrenByMarginPos);

    // widget:f() -> bool
    g_lua.exposeClassMethod<UIWidget>("isDestroyed", &UIWidget::isDestroyed);
    g_lua.exposeClassMethod<UIWidget>("hasChildren", &UIWidget::hasChildren);

    // widget:f() -> string
    g_lua.exposeClassMethod<UIWidget>("getId", &UIWidget::getId);

    // widget:f() -> UILayout
    g_lua.exposeClassMethod<UIWidget>("getLayout", &UIWidget::getLayout);

    // widget:f() -> int
    g_lua.exposeClassMethod<UIWidget>("getChildCount", &UIWidget::getChildCount);
    g_lua.exposeClassMethod<UIWidget>("getZIndex", &UIWidget::getZIndex);

    // widget:f(int)
    g_lua.exposeClassMethod<UIWidget>("setZIndex", &UIWidget::setZIndex);

    // widget:f()
    g_lua.exposeClassMethod<UIWidget>("updateParentLayout", &UIWidget::updateParentLayout);
    g_lua.exposeClassMethod<UIWidget>("updateLayout", &UIWidget::updateLayout);
    g_lua.exposeClassMethod<UIWidget>("bindRectToParent", &UIWidget::bindRectToParent);

    // widget:f(Rect) -> bool
    g_lua.exposeClassMethod<UIWidget>("setRect", &UIWidget::setRect);

    // widget:f(bool)
    g_lua.exposeClassMethod<UIWidget>("setFixedSize", &UIWidget::setFixedSize);
    g_lua.exposeClassMethod<UIWidget>("setClipping", &UIWidget::setClipping);

    // widget:f(Point)
    g_lua.exposeClassMethod<UIWidget>("setVirtualOffset", &UIWidget::setVirtualOffset);
    g_lua.exposeClassMethod<UIWidget>("setOffset", &UIWidget::setOffset);
    // The three Point setters give nothing back. setRect, a few lines up, does return a bool, so a
    // script that wants an answer to its geometry change has to pass a whole rectangle.
    g_lua.exposeClassMethod<UIWidget>("setPosition", &UIWidget::setPosition);

    // widget:f() -> Rect
    g_lua.exposeClassMethod<UIWidget>("getMarginRect", &UIWidget::getMarginRect);
    g_lua.exposeClassMethod<UIWidget>("getPaddingRect", &UIWidget::getPaddingRect);
    g_lua.exposeClassMethod<UIWidget>("getChildrenRect", &UIWidget::getChildrenRect);
    g_lua.exposeClassMethod<UIWidget>("getRect", &UIWidget::getRect);

    // widget:f(int, int, bool)
    g_lua.exposeClassMethod<UIWidget>("resize", &UIWidget::resize);

    // widget:f(int, int)
    g_lua.exposeClassMethod<UIWidget>("move", &UIWidget::move);

    // widget:f() -> bool
    g_lua.exposeClassMethod<UIWidget>("isFixedSize", &UIWidget::isFixedSize);
    g_lua.exposeClassMethod<UIWidget>("isClipping", &UIWidget::isClipping);

    // widget:f(Point) -> bool
    g_lua.exposeClassMethod<UIWidget>("containsMarginPoint", &UIWidget::containsMarginPoint);
    g_lua.exposeClassMethod<UIWidget>("containsPaddingPoint", &UIWidget::containsPaddingPoint);
    g_lua.exposeClassMethod<UIWidget>("containsPoint", &UIWidget::containsPoint);

    // widget:f() -> int
    g_lua.exposeClassMethod<UIWidget>("getX", &UIWidget::getX);
    g_lua.exposeClassMethod<UIWidget>("getY", &UIWidget::getY);
    g_lua.exposeClassMethod<UIWidget>("getWidth", &UIWidget::getWidth);
    g_lua.exposeClassMethod<UIWidget>("getHeight", &UIWidget::getHeight);
    // The word order differs between reader and writer: the values read by getOrigWidth and
    // getOrigHeight are written by setWidthOrig and setHeightOrig. Scripts that build a setter's
    // name from the getter's by swapping the prefix would miss it.
    g_lua.exposeClassMethod<UIWidget>("getOrigWidth", &UIWidget::getOrigWidth);
    g_lua.exposeClassMethod<UIWidget>("getOrigHeight", &UIWidget::getOrigHeight);
    g_lua.exposeClassMethod<UIWidget>("getMarginTop", &UIWidget::getMarginTop);
    g_lua.exposeClassMethod<UIWidget>("getMarginRight", &UIWidget::getMarginRight);
    g_lua.exposeClassMethod<UIWidget>("getMarginBottom", &UIWidget::getMarginBottom);
    g_lua.exposeClassMethod<UIWidget>("getMarginLeft", &UIWidget::getMarginLeft);
    g_lua.exposeClassMethod<UIWidget>("getPaddingTop", &UIWidget::getPaddingTop);
    g_lua.exposeClassMethod<UIWidget>("getPaddingRight", &UIWidget::getPaddingRight);
    g_lua.exposeClassMethod<UIWidget>("getPaddingBottom", &UIWidget::getPaddingBottom);
    g_lua.exposeClassMethod<UIWidget>("getPaddingLeft", &UIWidget::getPaddingLeft);

    // widget:f() -> Point
    g_lua.exposeClassMethod<UIWidget>("getVirtualOffset", &UIWidget::getVirtualOffset);
    g_lua.exposeClassMethod<UIWidget>("getOffset", &UIWidget::getOffset);
    g_lua.exposeClassMethod<UIWidget>("getPosition", &UIWidget::getPosition);

    // widget:f(int)
    g_lua.exposeClassMethod<UIWidget>("setX", &UIWidget::setX);
    g_lua.exposeClassMethod<UIWidget>("setY", &UIWidget::setY);
    g_lua.exposeClassMethod<UIWidget>("setWidth", &UIWidget::setWidth);
    g_lua.exposeClassMethod<UIWidget>("setHeight", &UIWidget::setHeight);
    g_lua.exposeClassMethod<UIWidget>("setWidthOrig", &UIWidget::setWidthOrig);
    g_lua.exposeClassMethod<UIWidget>("setHeightOrig", &UIWidget::setHeightOrig);
    // Taking the address by name alone works because the name stands for one function. A second
    // overload of setMargin in UIWidget, say one with four sides, would leave this expression
    // ambiguous until a cast picks the signature wanted. The same goes for the other members bound
    // by pointer here.
    g_lua.exposeClassMethod<UIWidget>("setMargin", &UIWidget::setMargin);
    // The combined forms, horizontal, vertical and plain, are for writing. The getters above work
    // side by side, so after setMarginHorizontal a script reads the values through getMarginLeft
    // and getMarginRight. Padding follows the same pattern.
    g_lua.exposeClassMethod<UIWidget>("setMarginHorizontal", &UIWidget::setMarginHorizontal);
    g_lua.exposeClassMethod<UIWidget>("setMarginVertical", &UIWidget::setMarginVertical);
    g_lua.exposeClassMethod<UIWidget>("setMarginTop", &UIWidget::setMarginTop);
    g_lua.exposeClassMethod<UIWidget>("setMarginRight", &UIWidget::setMarginRight);
    g_lua.exposeClassMethod<UIWidget>("setMarginBottom", &UIWidget::setMarginBottom);
    g_lua.exposeClassMethod<UIWidget>("setMarginLeft", &UIWidget::setMarginLeft);
    g_lua.exposeClassMethod<UIWidget>("setPadding", &UIWidget::setPadding);
    g_lua.exposeClassMethod<UIWidget>("setPaddingHorizontal", &UIWidget::setPaddingHorizontal);
    g_lua.exposeClassMethod<UIWidget>("setPaddingVertical", &UIWidget::setPaddingVertical);
    g_lua.exposeClassMethod<UIWidget>("setPaddingTop", &UIWidget::setPaddingTop);
    g_lua.exposeClassMethod<UIWidget>("setPaddingRight", &UIWidget::setPaddingRight);
    g_lua.exposeClassMethod<UIWidget>("setPaddingBottom", &UIWidget::setPaddingBottom);
    g_lua.exposeClassMethod<UIWidget>("setPaddingLeft", &UIWidget::setPaddingLeft);

    // widget:f(Size, bool)
    g_lua.exposeClassMethod<UIWidget>("setSize", &UIWidget::setSize);

    // widget:f() -> Size
    g_lua.exposeClassMethod<UIWidget>("getSize", &UIWidget::getSize);

    // widget:f(float)
    g_lua.exposeClassMethod<UIWidget>("rotate", &UIWidget::setRotation);
    g_lua.exposeClassMethod<UIWidget>("setOpacity", &UIWidget::setOpacity);
    // Holds the same member pointer as rotate above, so the two script names reach one function.
    // Calling rotate(30) twice therefore leaves the angle at 30, just as setRotation(30) does, and
    // not at 60. To turn a widget further, a script adds to getRotation() itself and passes the
    // sum.
    g_lua.exposeClassMethod<UIWidget>("setRotation", &UIWidget::setRotation);

    // widget:f() -> float
    g_lua.exposeClassMethod<UIWidget>("getOpacity", &UIWidget::getOpacity);
    g_lua.exposeClassMethod<UIWidget>("getRotation", &UIWidget::getRotation);

    // widget:f(UIWidget, Fw::FocusReason)
    g_lua.exposeClassMethod<UIWidget>("focusChild", &UIWidget::focusChild);

    // widget:f(Fw::FocusReason, bool)
    g_lua.exposeClassMethod<UIWidget>("focusNextChild", &UIWidget::focusNextChild);
    // Takes the reason first and the bool second, like focusNextChild. focusChild also ends with a
    // reason but begins with the widget to focus, so the reason sits in a different place in the
    // two signatures.
    g_lua.exposeClassMethod<UIWidget>("focusPreviousChild", &UIWidget::focusPreviousChild);

    // widget:f()
    g_lua.exposeClassMethod<UIWidget>("focus", &UIWidget::focus);
    // A widget takes and gives up the mouse or keyboard through its own methods, but the question
    // whether a grab is in force is put to the manager, with g_ui.isMouseGrabbed() and
    // g_ui.isKeyboardGrabbed().
    g_lua.exposeClassMethod<UIWidget>("grabMouse", &UIWidget::grabMouse);
    g_lua.exposeClassMethod<UIWidget>("ungrabMouse", &UIWidget::ungrabMouse);
    g_lua.exposeClassMethod<UIWidget>("grabKeyboard", &UIWidget::grabKeyboard);
    g_lua.exposeClassMethod<UIWidget>("ungrabKeyboard", &UIWidget::ungrabKeyboard);
    g_lua.exposeClassMethod<UIWidget>("hide", &UIWidget::hide);
    g_lua.exposeClassMethod<UIWidget>("show", &UIWidget::show);
    g_lua.exposeClassMethod<UIWidget>("disable", &UIWidget::disable);
    g_lua.exposeClassMethod<UIWidget>("enable", &UIWidget::enable);

    // widget:f(uint8)
    g_lua.exposeClassMethod<UIWidget>("removeKeyAutoRepeatDelay", &UIWidget::removeKeyAutoRepeatDelay);

    // widget:f(bool)
    g_lua.exposeClassMethod<UIWidget>("setEnabled", &UIWidget::setEnabled);
    // The bool forms suit a state that a script has just worked out: w:setVisible(count > 0)
    // passes true for a count of 3 and false for 0, with no branch between show and hide.
    // setEnabled stands in the same relation to enable and disable.
    g_lua.exposeClassMethod<UIWidget>("setVisible", &UIWidget::setVisible);
    g_lua.exposeClassMethod<UIWidget>("setOn", &UIWidget::setOn);
    // State written by these setters is read back under a name starting with is: setChecked goes
    // with isChecked, setOn with isOn and setDraggable with isDraggable. Keep to that pattern when
    // adding a flag, since scripts rely on the names alone.
    g_lua.exposeClassMethod<UIWidget>("setChecked", &UIWidget::setChecked);
    g_lua.exposeClassMethod<UIWidget>("setFocusable", &UIWidget::setFocusable);
    g_lua.exposeClassMethod<UIWidget>("setLootable", &UIWidget::setLootable);
    g_lua.exposeClassMethod<UIWidget>("setPhantom", &UIWidget::setPhantom);
    g_lua.exposeClassMethod<UIWidget>("setDraggable", &UIWidget::setDraggable);

    // widget:f(Fw::FocusReason)
    g_lua.exposeClassMethod<UIWidget>("setLastFocusReason", &UIWidget::setLastFocusReason);

    // widget:f(Fw::AutoFocusPolicy)
    g_lua.exposeClassMethod<UIWidget>("setAutoFocusPolicy", &UIWidget::setAutoFocusPolicy);

    // widget:f(int)
    g_lua.exposeClassMethod<UIWidget>("setAutoRepeatDelay", &UIWidget::setAutoRepeatDelay);

    // widget:f(uint8, int)
    g_lua.exposeClassMethod<UIWidget>("setKeyAutoRepeatDelay", &UIWidget::setKeyAutoRepeatDelay);

    // widget:f() -> bool
    g_lua.exposeClassMethod<UIWidget>("isVisible", &UIWidget::isVisible);
    g_lua.exposeClassMethod<UIWidget>("isActive", &UIWidget::isActive);
    g_lua.exposeClassMethod<UIWidget>("isEnabled", &UIWidget::isEnabled);
    g_lua.exposeClassMethod<UIWidget>("isDisabled", &UIWidget::isDisabled);
    g_lua.exposeClassMethod<UIWidget>("isFocused", &UIWidget::isFocused);
    g_lua.exposeClassMethod<UIWidget>("isHovered", &UIWidget::isHovered);
    // Answers for this one widget. To find out which widget is pressed without asking each in
    // turn, scripts call g_ui.getPressedWidget(), and g_ui.getDraggingWidget() stands beside
    // isDragging in the same way.
    g_lua.exposeClassMethod<UIWidget>("isPressed", &UIWidget::isPressed);
    g_lua.exposeClassMethod<UIWidget>("isFirst", &UIWidget::isFirst);
    g_lua.exposeClassMethod<UIWidget>("isMiddle", &UIWidget::isMiddle);
    g_lua.exposeClassMethod<UIWidget>("isLast", &UIWidget::isLast);
    g_lua.exposeClassMethod<UIWidget>("isAlternate", &UIWidget::isAlternate);
    g_lua.exposeClassMethod<UIWidget>("isChecked", &UIWidget::isChecked);
    g_lua.exposeClassMethod<UIWidget>("isOn", &UIWidget::isOn);
    g_lua.exposeClassMethod<UIWidget>("isDragging", &UIWidget::isDragging);
    g_lua.exposeClassMethod<UIWidget>("isHidden", &UIWidget::isHidden);
    // A separate member from isEnabled and not a second name for it, unlike rotate and
    // setRotation. The same is true of isExplicitlyVisible and isVisible, so a script should not
    // treat the answers within either pair as interchangeable.
    g_lua.exposeClassMethod<UIWidget>("isExplicitlyEnabled", &UIWidget::isExplicitlyEnabled);
    g_lua.exposeClassMethod<UIWidget>("isExplicitlyVisible", &UIWidget::isExplicitlyVisible);
    g_lua.exposeClassMethod<UIWidget>("isFocusable", &UIWidget::isFocusable);
    g_lua.exposeClassMethod<UIWidget>("isPhantom", &UIWidget::isPhantom);
    g_lua.exposeClassMethod<UIWidget>("isDraggable", &UIWidget::isDraggable);

    // widget:f() -> UIWidget
    g_lua.exposeClassMethod<UIWidget>("getFocusedChild", &UIWidget::getFocusedChild);

    // widget:f() -> Fw::FocusReason
    g_lua.exposeClassMethod<UIWidget>("getLastFocusReason", &UIWidget::getLastFocusReason);

    // widget:f() -> Fw::AutoFocusPolicy
    g_lua.exposeClassMethod<UIWidget>("getAutoFocusPolicy", &UIWidget::getAutoFocusPolicy);

    // widget:f() -> int
    g_lua.exposeClassMethod<UIWidget>("getAutoRepeatDelay", &UIWidget::getAutoRepeatDelay);

    // widget:f() -> Point
    g_lua.exposeClassMethod<UIWidget>("getLastClickPosition", &UIWidget::getLastClickPosition);

    // widget:f(KSMLNode)
    g_lua.exposeClassMethod<UIWidget>("mergeStyle", &UIWidget::mergeStyle);
    g_lua.exposeClassMethod<UIWidget>("applyStyle", &UIWidget::applyStyle);
    // Takes a node, while setStyle below takes a string. The readers do not line up with the
    // setters by name: getStyle returns a node, so its result fits setStyleFromNode and not
    // setStyle, and the string counterpart is getStyleName.
    g_lua.exposeClassMethod<UIWidget>("setStyleFromNode", &UIWidget::setStyleFromNode);

    // widget:f(string)
    g_lua.exposeClassMethod<UIWidget>("setStyle", &UIWidget::setStyle);

    // widget:f() -> KSMLNode
    g_lua.exposeClassMethod<UIWidget>("getStyle", &UIWidget::getStyle);

    // widget:f() -> string
    g_lua.exposeClassMethod<UIWidget>("getStyleName", &UIWidget::getStyleName);

    // widget:f(Color)
    g_lua.exposeClassMethod<UIWidget>("setColor", &UIWidget::setColor);
    g_lua.exposeClassMethod<UIWidget>("setBackgroundColor", &UIWidget::setBackgroundColor);
    g_lua.exposeClassMethod<UIWidget>("setIconColor", &UIWidget::setIconColor);
    g_lua.exposeClassMethod<UIWidget>("setBorderColor", &UIWidget::setBorderColor);
    // The side comes last in the setters but in the middle in the getters: setBorderColorTop is
    // read with getBorderTopColor. The border widths differ in the same way, setBorderWidthTop
    // against getBorderTopWidth.
    g_lua.exposeClassMethod<UIWidget>("setBorderColorTop", &UIWidget::setBorderColorTop);
    g_lua.exposeClassMethod<UIWidget>("setBorderColorRight", &UIWidget::setBorderColorRight);
    g_lua.exposeClassMethod<UIWidget>("setBorderColorBottom", &UIWidget::setBorderColorBottom);
    g_lua.exposeClassMethod<UIWidget>("setBorderColorLeft", &UIWidget::setBorderColorLeft);

    // widget:f(int)
    g_lua.exposeClassMethod<UIWidget>("setBackgroundOffsetX", &UIWidget::setBackgroundOffsetX);
    g_lua.exposeClassMethod<UIWidget>("setBackgroundOffsetY", &UIWidget::setBackgroundOffsetY);
    g_lua.exposeClassMethod<UIWidget>("setBackgroundWidth", &UIWidget::setBackgroundWidth);
    g_lua.exposeClassMethod<UIWidget>("setBackgroundHeight", &UIWidget::setBackgroundHeight);
    g_lua.exposeClassMethod<UIWidget>("setIconOffsetX", &UIWidget::setIconOffsetX);
    g_lua.exposeClassMethod<UIWidget>("setIconOffsetY", &UIWidget::setIconOffsetY);
    g_lua.exposeClassMethod<UIWidget>("setIconWidth", &UIWidget::setIconWidth);
    g_lua.exposeClassMethod<UIWidget>("setIconHeight", &UIWidget::setIconHeight);
    g_lua.exposeClassMethod<UIWidget>("setBorderWidth", &UIWidget::setBorderWidth);
    g_lua.exposeClassMethod<UIWidget>("setBorderWidthTop", &UIWidget::setBorderWidthTop);
    g_lua.exposeClassMethod<UIWidget>("setBorderWidthRight", &UIWidget::setBorderWidthRight);
    g_lua.exposeClassMethod<UIWidget>("setBorderWidthBottom", &UIWidget::setBorderWidthBottom);
    g_lua.exposeClassMethod<UIWidget>("setBorderWidthLeft", &UIWidget::setBorderWidthLeft);

    // widget:f(Point)
    g_lua.exposeClassMethod<UIWidget>("setBackgroundOffset", &UIWidget::setBackgroundOffset);
    // Takes both coordinates as one Point, where setIconOffsetX and setIconOffsetY above take one
    // int each. The size setters that follow are split likewise, a Size here against separate
    // width and height there.
    g_lua.exposeClassMethod<UIWidget>("setIconOffset", &UIWidget::setIconOffset);

    // widget:f(Size)
    g_lua.exposeClassMethod<UIWidget>("setBackgroundSize", &UIWidget::setBackgroundSize);
    g_lua.exposeClassMethod<UIWidget>("setIconSize", &UIWidget::setIconSize);

    // widget:f(Rect)
    g_lua.exposeClassMethod<UIWidget>("setBackgroundRect", &UIWidget::setBackgroundRect);
    g_lua.exposeClassMethod<UIWidget>("setIconRect", &UIWidget::setIconRect);
    g_lua.exposeClassMethod<UIWidget>("setIconClip", &UIWidget::setIconClip);
    // Bound through the free function, whose first parameter is the widget and whose remaining
    // ones are the script's arguments. That is why this name belongs in the Rect group although
    // the member it calls takes nothing. Binding UIWidget::resetIconClip directly would drop the
    // Rect from the signature scripts already call with.
    luabinder::exposeMethodBody<UIWidget>("resetIconClip", &resetIconClip);

    // widget:f(string)
    g_lua.exposeClassMethod<UIWidget>("setIcon", &UIWidget::setIcon);

    // widget:f(Fw::AlignmentFlag)
    g_lua.exposeClassMethod<UIWidget>("setIconAlign", &UIWidget::setIconAlign);

    // widget:f() -> Color
    g_lua.exposeClassMethod<UIWidget>("getColor", &UIWidget::getColor);
    g_lua.exposeClassMethod<UIWidget>("getBackgroundColor", &UIWidget::getBackgroundColor);
    g_lua.exposeClassMethod<UIWidget>("getIconColor", &UIWidget::getIconColor);
    // Scripts use these exact strings, so putting the words in the setters' order would break
    // every caller of the old names. A matching spelling can only be added as a further binding to
    // the same member.
    g_lua.exposeClassMethod<UIWidget>("getBorderTopColor", &UIWidget::getBorderTopColor);
    g_lua.exposeClassMethod<UIWidget>("getBorderRightColor", &UIWidget::getBorderRightColor);
    g_lua.exposeClassMethod<UIWidget>("getBorderBottomColor", &UIWidget::getBorderBottomColor);
    g_lua.exposeClassMethod<UIWidget>("getBorderLeftColor", &UIWidget::getBorderLeftColor);

    // widget:f() -> int
    g_lua.exposeClassMethod<UIWidget>("getBackgroundOffsetX", &UIWidget::getBackgroundOffsetX);
    g_lua.exposeClassMethod<UIWidget>("getBackgroundOffsetY", &UIWidget::getBackgroundOffsetY);
    g_lua.exposeClassMethod<UIWidget>("getBackgroundWidth", &UIWidget::getBackgroundWidth);
    g_lua.exposeClassMethod<UIWidget>("getBackgroundHeight", &UIWidget::getBackgroundHeight);
    g_lua.exposeClassMethod<UIWidget>("getIconOffsetX", &UIWidget::getIconOffsetX);
    g_lua.exposeClassMethod<UIWidget>("getIconOffsetY", &UIWidget::getIconOffsetY);
    g_lua.exposeClassMethod<UIWidget>("getIconWidth", &UIWidget::getIconWidth);
    g_lua.exposeClassMethod<UIWidget>("getIconHeight", &UIWidget::getIconHeight);
    g_lua.exposeClassMethod<UIWidget>("getBorderTopWidth", &UIWidget::getBorderTopWidth);
    g_lua.exposeClassMethod<UIWidget>("getBorderRightWidth", &UIWidget::getBorderRightWidth);
    g_lua.exposeClassMethod<UIWidget>("getBorderBottomWidth", &UIWidget::getBorderBottomWidth);
    g_lua.exposeClassMethod<UIWidget>("getBorderLeftWidth", &UIWidget::getBorderLeftWidth);

    // widget:f() -> Point
    g_lua.exposeClassMethod<UIWidget>("getBackgroundOffset", &UIWidget::getBackgroundOffset);
    g_lua.exposeClassMethod<UIWidget>("getIconOffset", &UIWidget::getIconOffset);

    // widget:f() -> Size
    g_lua.exposeClassMethod<UIWidget>("getBackgroundSize", &UIWidget::getBackgroundSize);
    g_lua.exposeClassMethod<UIWidget>("getIconSize", &UIWidget::getIconSize);

    // widget:f() -> Rect
    g_lua.exposeClassMethod<UIWidget>("getBackgroundRect", &UIWidget::getBackgroundRect);
    g_lua.exposeClassMethod<UIWidget>("getIconRect", &UIWidget::getIconRect);
    g_lua.exposeClassMethod<UIWidget>("getIconClip", &UIWidget::getIconClip);

    // widget:f() -> Fw::AlignmentFlag
    g_lua.exposeClassMethod<UIWidget>("getIconAlign", &UIWidget::getIconAlign);

    // widget:f(string)
    g_lua.exposeClassMethod<UIWidget>("setImageSource", &UIWidget::setImageSource);

    // widget:f(Rect)
    g_lua.exposeClassMethod<UIWidget>("setImageClip", &UIWidget::setImageClip);
    g_lua.exposeClassMethod<UIWidget>("setImageRect", &UIWidget::setImageRect);

    // widget:f(int)
    g_lua.exposeClassMethod<UIWidget>("setImageOffsetX", &UIWidget::setImageOffsetX);
    g_lua.exposeClassMethod<UIWidget>("setImageOffsetY", &UIWidget::setImageOffsetY);
    g_lua.exposeClassMethod<UIWidget>("setImageWidth", &UIWidget::setImageWidth);
    g_lua.exposeClassMethod<UIWidget>("setImageHeight", &UIWidget::setImageHeight);
    g_lua.exposeClassMethod<UIWidget>("setImageBorderTop", &UIWidget::setImageBorderTop);
    g_lua.exposeClassMethod<UIWidget>("setImageBorderRight", &UIWidget::setImageBorderRight);
    g_lua.exposeClassMethod<UIWidget>("setImageBorderBottom", &UIWidget::setImageBorderBottom);
    g_lua.exposeClassMethod<UIWidget>("setImageBorderLeft", &UIWidget::setImageBorderLeft);
    // One int with no side in the name, next to four setters for single sides. Reading is by side
    // only, through getImageBorderTop and its three neighbours, whose names, unlike those of the
    // widget's own border, keep the same word order as the setters.
    g_lua.exposeClassMethod<UIWidget>("setImageBorder", &UIWidget::setImageBorder);

    // widget:f(Point)
    g_lua.exposeClassMethod<UIWidget>("setImageOffset", &UIWidget::setImageOffset);

    // widget:f(Size)
    g_lua.exposeClassMethod<UIWidget>("setImageSize", &UIWidget::setImageSize);

    // widget:f(Color)
    g_lua.exposeClassMethod<UIWidget>("setImageColor", &UIWidget::setImageColor);

    // widget:f(float)
    g_lua.exposeClassMethod<UIWidget>("setImageOpacity", &UIWidget::setImageOpacity);

    // widget:f(bool)
    g_lua.exposeClassMethod<UIWidget>("setImageFixedRatio", &UIWidget::setImageFixedRatio);
    g_lua.exposeClassMethod<UIWidget>("setImageRepeated", &UIWidget::setImageRepeated);
    g_lua.exposeClassMethod<UIWidget>("setImageSmooth", &UIWidget::setImageSmooth);
    g_lua.exposeClassMethod<UIWidget>("setImageAutoResize", &UIWidget::setImageAutoResize);

    // widget:f() -> Rect
    g_lua.exposeClassMethod<UIWidget>("getImageClip", &UIWidget::getImageClip);
    g_lua.exposeClassMethod<UIWidget>("getImageRect", &UIWidget::getImageRect);

    // widget:f() -> int
    g_lua.exposeClassMethod<UIWidget>("getImageOffsetX", &UIWidget::getImageOffsetX);
    g_lua.exposeClassMethod<UIWidget>("getImageOffsetY", &UIWidget::getImageOffsetY);
    g_lua.exposeClassMethod<UIWidget>("getImageWidth", &UIWidget::getImageWidth);
    g_lua.exposeClassMethod<UIWidget>("getImageHeight", &UIWidget::getImageHeight);
    g_lua.exposeClassMethod<UIWidget>("getImageBorderTop", &UIWidget::getImageBorderTop);
    g_lua.exposeClassMethod<UIWidget>("getImageBorderRight", &UIWidget::getImageBorderRight);
    g_lua.exposeClassMethod<UIWidget>("getImageBorderBottom", &UIWidget::getImageBorderBottom);
    g_lua.exposeClassMethod<UIWidget>("getImageBorderLeft", &UIWidget::getImageBorderLeft);
    // The two texture dimensions can be read here but not set, in contrast to getImageWidth and
    // getImageHeight, which have setters. A script that wants another drawn size changes the image
    // width or height and leaves the texture alone.
    g_lua.exposeClassMethod<UIWidget>("getImageTextureWidth", &UIWidget::getImageTextureWidth);
    g_lua.exposeClassMethod<UIWidget>("getImageTextureHeight", &UIWidget::getImageTextureHeight);

    // widget:f() -> Point
    g_lua.exposeClassMethod<UIWidget>("getImageOffset", &UIWidget::getImageOffset);

    // widget:f() -> Size
    g_lua.exposeClassMethod<UIWidget>("getImageSize", &UIWidget::getImageSize);

    // widget:f() -> Color
    g_lua.exposeClassMethod<UIWidget>("getImageColor", &UIWidget::getImageColor);

    // widget:f() -> float
    g_lua.exposeClassMethod<UIWidget>("getImageOpacity", &UIWidget::getImageOpacity);

    // widget:f() -> bool
    g_lua.exposeClassMethod<UIWidget>("isImageFixedRatio", &UIWidget::isImageFixedRatio);
    g_lua.exposeClassMethod<UIWidget>("isImageSmooth", &UIWidget::isImageSmooth);
    g_lua.exposeClassMethod<UIWidget>("isImageAutoResize", &UIWidget::isImageAutoResize);

    // widget:f() -> string
    g_lua.exposeClassMethod<UIWidget>("getImageSource", &UIWidget::getImageSource);

    // widget:f()
    g_lua.exposeClassMethod<UIWidget>("resizeToText", &UIWidget::resizeToText);
    g_lua.exposeClassMethod<UIWidget>("clearText", &UIWidget::clearText);

    // widget:f(string, bool, bool)
    g_lua.exposeClassMethod<UIWidget>("setText", &UIWidget::setText);
    // widget:f(string, int): a line at the end, the oldest past the count dropped
    g_lua.exposeClassMethod<UIWidget>("appendTextLine", &UIWidget::appendTextLine);

    // widget:f(Fw::AlignmentFlag)
    g_lua.exposeClassMethod<UIWidget>("setTextAlign", &UIWidget::setTextAlign);

    // widget:f(Point)
    g_lua.exposeClassMethod<UIWidget>("setTextOffset", &UIWidget::setTextOffset);

    // widget:f(bool)
    g_lua.exposeClassMethod<UIWidget>("setTextWrap", &UIWidget::setTextWrap);
    g_lua.exposeClassMethod<UIWidget>("setTextAutoResize", &UIWidget::setTextAutoResize);
    // The three auto resize switches are bound as separate members with one bool each. Nothing
    // here ties them together, so the way they combine, and whether the order of the calls
    // matters, is settled inside UIWidget.
    g_lua.exposeClassMethod<UIWidget>("setTextVerticalAutoResize", &UIWidget::setTextVerticalAutoResize);
    g_lua.exposeClassMethod<UIWidget>("setTextHorizontalAutoResize", &UIWidget::setTextHorizontalAutoResize);

    // widget:f(string)
    g_lua.exposeClassMethod<UIWidget>("setFont", &UIWidget::setFont);
    // Takes the string alone. The int size has a setter of its own, setTtfFontSize, bound further
    // down, so a script that changes both makes two calls.
    g_lua.exposeClassMethod<UIWidget>("setTtfFont", &UIWidget::setTtfFont);

    // widget:f() -> string
    g_lua.exposeClassMethod<UIWidget>("getText", &UIWidget::getText);
    g_lua.exposeClassMethod<UIWidget>("getDrawText", &UIWidget::getDrawText);
    g_lua.exposeClassMethod<UIWidget>("getFont", &UIWidget::getFont);

    // widget:f() -> Fw::AlignmentFlag
    g_lua.exposeClassMethod<UIWidget>("getTextAlign", &UIWidget::getTextAlign);

    // widget:f() -> Point
    g_lua.exposeClassMethod<UIWidget>("getTextOffset", &UIWidget::getTextOffset);

    // widget:f() -> bool
    g_lua.exposeClassMethod<UIWidget>("getTextWrap", &UIWidget::getTextWrap);

    // widget:f() -> Size
    g_lua.exposeClassMethod<UIWidget>("getTextSize", &UIWidget::getTextSize);

    // widget:f(int)
    g_lua.exposeClassMethod<UIWidget>("setTtfFontSize", &UIWidget::setTtfFontSize);

    // widget:f() -> Size
    g_lua.exposeClassMethod<UIWidget>("getScale", &UIWidget::getScale);

    // widget:f() -> TSize<float>
    g_lua.exposeClassMethod<UIWidget>("getPreciseScale", &UIWidget::getPreciseScale);
    // Despite the singular name this comes back as a TSize<float>, with a value for each of two
    // axes, such as 1.5 by 1.25. A script must pick an axis before doing arithmetic with it.
    // getPreciseScale returns the same type and is the one whose name pairs with setPreciseScale.
    g_lua.exposeClassMethod<UIWidget>("getScaleFactor", &UIWidget::getScaleFactor);

    // widget:f(bool)
    g_lua.exposeClassMethod<UIWidget>("setForceScale", &UIWidget::setForceScale);

    // widget:f(Size, bool)
    luabinder::exposeMethodBody<UIWidget>("setScale", &setScale);

    // widget:f(TSize<float>, bool)
    luabinder::exposeMethodBody<UIWidget>("setPreciseScale", &setPreciseScale);

    // widget:f()
    g_lua.exposeClassMethod<UIWidget>("tryUpdateScaling", &UIWidget::tryUpdateScaling);
}

/*
 * Exposes the layout classes, the text edit and the particles widget to Lua as classes whose
 * objects scripts create and hold, unlike a table that stands for one global object. Each class is
 * registered together with its C++ base, and its methods follow as member pointers, called with a
 * colon on an object. Within the layouts the order runs from base to derived. Objects made by a
 * create function are returned in shared pointers, so no raw pointer is left for anyone to delete.
 */
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/ui/UIAnchorLayout.h"
#include "framework/ui/UIBoxLayout.h"
#include "framework/ui/UIGridLayout.h"
#include "framework/ui/UIHorizontalLayout.h"
#include "framework/ui/UILayout.h"
#include "framework/ui/UIParticles.h"
#include "framework/ui/UITextEdit.h"
#include "framework/ui/UIVerticalLayout.h"
#include "framework/ui/UIWidget.h"
#include "framework/bindings/ClassBindings.h"

namespace {

// Layout.create(parent): nil, or an object of another class, makes a layout of no widget.
template <class Layout> void exposeLayoutCreate()
{
    // One template serves the four concrete layouts, each of which needs a constructor that takes
    // a UIWidgetPtr. The lambda constructs the layout and makes no call on the parent itself. The
    // new object goes straight into a shared pointer of its own class, not of UILayout, so the
    // binder knows the exact type it returns.
    g_lua.exposeClassStatic<Layout>(
        "create", [](const UIWidgetPtr& parent) { return stdext::shared_object_ptr<Layout>(new Layout(parent)); });
}

} // namespace

// UILayout and UIBoxLayout get no create function: scripts make the vertical, horizontal, grid and
// anchor kinds, and use the two bases for the methods those have in common.
void registerUILayoutClasses()
{
    // Registered before the classes that name it as their base. A layout class added here belongs
    // below its own base in the same way.
    g_lua.exposeClass<UILayout, LuaObject>();
    g_lua.exposeClassMethod<UILayout>("update", &UILayout::update);
    // Bound beside update as a separate request, so a script chooses between the two for each
    // call.
    g_lua.exposeClassMethod<UILayout>("updateLater", &UILayout::updateLater);
    // layout:applyStyle(node), layout:addWidget(widget), layout:removeWidget(widget): the
    // layout's own kind decides
    g_lua.exposeClassMethod<UILayout>("applyStyle", &UILayout::applyStyle);
    g_lua.exposeClassMethod<UILayout>("addWidget", &UILayout::addWidget);
    // The widget passed here and to addWidget is an argument, while the object before the colon is
    // the layout.
    g_lua.exposeClassMethod<UILayout>("removeWidget", &UILayout::removeWidget);
    // Counted: each disableUpdates needs its enableUpdates before the layout updates again.
    g_lua.exposeClassMethod<UILayout>("disableUpdates", &UILayout::disableUpdates);
    // After two calls of disableUpdates, one enableUpdates leaves a count of one and the layout
    // still held back; the second releases it. A script that returns early between the two calls
    // leaves the layout disabled.
    g_lua.exposeClassMethod<UILayout>("enableUpdates", &UILayout::enableUpdates);
    // layout:setParent(widget); layout:getParentWidget() -> UIWidget or nil
    g_lua.exposeClassMethod<UILayout>("setParent", &UILayout::setParent);
    // The result can be nil, as a layout may be created without a parent, so test it before use.
    g_lua.exposeClassMethod<UILayout>("getParentWidget", &UILayout::getParentWidget);
    g_lua.exposeClassMethod<UILayout>("isUpdateDisabled", &UILayout::isUpdateDisabled);
    g_lua.exposeClassMethod<UILayout>("isUpdating", &UILayout::isUpdating);
    // These tests let a script that holds some layout find out its kind before it calls a method
    // bound for one kind only, such as setCellSize on a grid.
    g_lua.exposeClassMethod<UILayout>("isUIAnchorLayout", &UILayout::isUIAnchorLayout);
    g_lua.exposeClassMethod<UILayout>("isUIBoxLayout", &UILayout::isUIBoxLayout);
    g_lua.exposeClassMethod<UILayout>("isUIHorizontalLayout", &UILayout::isUIHorizontalLayout);
    g_lua.exposeClassMethod<UILayout>("isUIVerticalLayout", &UILayout::isUIVerticalLayout);
    g_lua.exposeClassMethod<UILayout>("isUIGridLayout", &UILayout::isUIGridLayout);

    // The middle class of the hierarchy: what is bound here serves both the vertical and the
    // horizontal layout.
    g_lua.exposeClass<UIBoxLayout, UILayout>();
    // Each setter stores its value, then updates the layout.
    g_lua.exposeClassMethod<UIBoxLayout>("setSpacing", &UIBoxLayout::setSpacing);
    // As every setter updates the layout, a script that changes several values can put the calls
    // between disableUpdates and enableUpdates to avoid an update after each one.
    g_lua.exposeClassMethod<UIBoxLayout>("setFitChildren", &UIBoxLayout::setFitChildren);
    g_lua.exposeClassMethod<UIBoxLayout>("setLayoutReversed", &UIBoxLayout::setLayoutReversed);
    g_lua.exposeClassMethod<UIBoxLayout>("isLayoutReversed", &UIBoxLayout::isLayoutReversed);

    // Inherits the box setters above, so what follows is the part that concerns the vertical
    // direction.
    g_lua.exposeClass<UIVerticalLayout, UIBoxLayout>();
    // UIVerticalLayout.create(parent) -> layout
    exposeLayoutCreate<UIVerticalLayout>();
    g_lua.exposeClassMethod<UIVerticalLayout>("setAlignBottom", &UIVerticalLayout::setAlignBottom);
    g_lua.exposeClassMethod<UIVerticalLayout>("isAlignBottom", &UIVerticalLayout::isAlignBottom);

    g_lua.exposeClass<UIHorizontalLayout, UIBoxLayout>();
    // UIHorizontalLayout.create(parent) -> layout
    exposeLayoutCreate<UIHorizontalLayout>();
    g_lua.exposeClassMethod<UIHorizontalLayout>("setAlignRight", &UIHorizontalLayout::setAlignRight);

    // Derives from UILayout directly, so the box methods such as setSpacing are not available on a
    // grid; its spacing is set through setCellSpacing.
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
    // The same name is bound on UILayout above, so a grid has this test registered for its own
    // class and for its base. The other four kind tests are registered on UILayout alone.
    g_lua.exposeClassMethod<UIGridLayout>("isUIGridLayout", &UIGridLayout::isUIGridLayout);

    g_lua.exposeClass<UIAnchorLayout, UILayout>();
    // UIAnchorLayout.create(parent) -> layout with no anchors
    exposeLayoutCreate<UIAnchorLayout>();
    // anchors:removeAnchors(widget), anchors:centerIn(widget, targetId), anchors:fill(widget, targetId)
    g_lua.exposeClassMethod<UIAnchorLayout>("removeAnchors", &UIAnchorLayout::removeAnchors);
    // The widget to be placed is passed as an object, but its target as an id.
    g_lua.exposeClassMethod<UIAnchorLayout>("centerIn", &UIAnchorLayout::centerIn);
    g_lua.exposeClassMethod<UIAnchorLayout>("fill", &UIAnchorLayout::fill);
}

// The bindings are grouped by signature, and a comment of the form edit:f(...) holds for all lines
// down to the next such comment. A new method belongs in the group that matches its parameters and
// result, or the comment above it becomes false.
void registerUITextEditClass()
{
    // UIWidget is named as the base, so an edit is also a widget to scripts and can go wherever a
    // widget is expected.
    g_lua.exposeClass<UITextEdit, UIWidget>();
    // UITextEdit.create() -> an edit with the constructor's defaults, no parent
    g_lua.exposeClassStatic<UITextEdit>("create", [] { return UITextEditPtr(new UITextEdit); });
    // Every method calls the edit's member of its own name; moveCursorVertically has always been
    // bound and does nothing, as the edit moves its cursor along the text only.
    // edit:f(int)
    g_lua.exposeClassMethod<UITextEdit>("setCursorPos", &UITextEdit::setCursorPos);
    // edit:f(int, int)
    g_lua.exposeClassMethod<UITextEdit>("setSelection", &UITextEdit::setSelection);
    // edit:f(bool)
    g_lua.exposeClassMethod<UITextEdit>("setCursorVisible", &UITextEdit::setCursorVisible);
    g_lua.exposeClassMethod<UITextEdit>("setChangeCursorImage", &UITextEdit::setChangeCursorImage);
    g_lua.exposeClassMethod<UITextEdit>("setTextHidden", &UITextEdit::setTextHidden);
    g_lua.exposeClassMethod<UITextEdit>("setShiftNavigation", &UITextEdit::setShiftNavigation);
    g_lua.exposeClassMethod<UITextEdit>("setMultiline", &UITextEdit::setMultiline);
    g_lua.exposeClassMethod<UITextEdit>("setEditable", &UITextEdit::setEditable);
    g_lua.exposeClassMethod<UITextEdit>("setSelectable", &UITextEdit::setSelectable);
    // From here to del the bool is an argument to a single action, not a setting that the edit
    // keeps, as it is for the setters above.
    g_lua.exposeClassMethod<UITextEdit>("moveCursorHorizontally", &UITextEdit::moveCursorHorizontally);
    // Without this entry, a script that still calls it would stop with an error for calling nil,
    // where now the call has no effect.
    g_lua.exposeClassMethod<UITextEdit>("moveCursorVertically", &UITextEdit::moveCursorVertically);
    g_lua.exposeClassMethod<UITextEdit>("removeCharacter", &UITextEdit::removeCharacter);
    g_lua.exposeClassMethod<UITextEdit>("del", &UITextEdit::del);
    // edit:f(string)
    g_lua.exposeClassMethod<UITextEdit>("setValidCharacters", &UITextEdit::setValidCharacters);
    g_lua.exposeClassMethod<UITextEdit>("appendText", &UITextEdit::appendText);
    // The script supplies the text itself; g_window.getClipboardText is the binding that reads the
    // clipboard.
    g_lua.exposeClassMethod<UITextEdit>("paste", &UITextEdit::paste);
    // edit:f(Color)
    g_lua.exposeClassMethod<UITextEdit>("setSelectionColor", &UITextEdit::setSelectionColor);
    g_lua.exposeClassMethod<UITextEdit>("setSelectionBackgroundColor", &UITextEdit::setSelectionBackgroundColor);
    // edit:f(uint32)
    g_lua.exposeClassMethod<UITextEdit>("setMaxLength", &UITextEdit::setMaxLength);
    // edit:f(Point)
    g_lua.exposeClassMethod<UITextEdit>("setTextVirtualOffset", &UITextEdit::setTextVirtualOffset);
    // edit:f() -> Point
    g_lua.exposeClassMethod<UITextEdit>("getTextVirtualOffset", &UITextEdit::getTextVirtualOffset);
    // edit:f() -> Size
    g_lua.exposeClassMethod<UITextEdit>("getTextVirtualSize", &UITextEdit::getTextVirtualSize);
    g_lua.exposeClassMethod<UITextEdit>("getTextTotalSize", &UITextEdit::getTextTotalSize);
    // edit:f()
    g_lua.exposeClassMethod<UITextEdit>("wrapText", &UITextEdit::wrapText);
    g_lua.exposeClassMethod<UITextEdit>("blinkCursor", &UITextEdit::blinkCursor);
    g_lua.exposeClassMethod<UITextEdit>("selectAll", &UITextEdit::selectAll);
    g_lua.exposeClassMethod<UITextEdit>("clearSelection", &UITextEdit::clearSelection);
    // edit:f() -> string
    g_lua.exposeClassMethod<UITextEdit>("copy", &UITextEdit::copy);
    // Like copy, it hands the text back to the script, which can then pass it on, for instance to
    // g_window.setClipboardText.
    g_lua.exposeClassMethod<UITextEdit>("cut", &UITextEdit::cut);
    g_lua.exposeClassMethod<UITextEdit>("getDisplayedText", &UITextEdit::getDisplayedText);
    g_lua.exposeClassMethod<UITextEdit>("getSelection", &UITextEdit::getSelection);
    // edit:f(Point) -> int
    g_lua.exposeClassMethod<UITextEdit>("getTextPos", &UITextEdit::getTextPos);
    // edit:f() -> int
    g_lua.exposeClassMethod<UITextEdit>("getCursorPos", &UITextEdit::getCursorPos);
    // A script should ask hasSelection first, as these two return plain numbers either way.
    g_lua.exposeClassMethod<UITextEdit>("getSelectionStart", &UITextEdit::getSelectionStart);
    g_lua.exposeClassMethod<UITextEdit>("getSelectionEnd", &UITextEdit::getSelectionEnd);
    // edit:f() -> uint32
    g_lua.exposeClassMethod<UITextEdit>("getMaxLength", &UITextEdit::getMaxLength);
    // edit:f() -> Color
    g_lua.exposeClassMethod<UITextEdit>("getSelectionColor", &UITextEdit::getSelectionColor);
    g_lua.exposeClassMethod<UITextEdit>("getSelectionBackgroundColor", &UITextEdit::getSelectionBackgroundColor);
    // edit:f() -> bool
    g_lua.exposeClassMethod<UITextEdit>("hasSelection", &UITextEdit::hasSelection);
    g_lua.exposeClassMethod<UITextEdit>("isEditable", &UITextEdit::isEditable);
    g_lua.exposeClassMethod<UITextEdit>("isSelectable", &UITextEdit::isSelectable);
    g_lua.exposeClassMethod<UITextEdit>("isCursorVisible", &UITextEdit::isCursorVisible);
    // Reads the switch set by setChangeCursorImage; the two names differ by more than their
    // prefix.
    g_lua.exposeClassMethod<UITextEdit>("isChangingCursorImage", &UITextEdit::isChangingCursorImage);
    g_lua.exposeClassMethod<UITextEdit>("isTextHidden", &UITextEdit::isTextHidden);
    g_lua.exposeClassMethod<UITextEdit>("isShiftNavigation", &UITextEdit::isShiftNavigation);
    g_lua.exposeClassMethod<UITextEdit>("isMultiline", &UITextEdit::isMultiline);
}

// An effect is chosen by its name as text, not by passing a ParticleEffectType object.
void registerUIParticlesClass()
{
    // Like the text edit, it is registered as a UIWidget, and create gives it no parent, so the
    // script has to place it in the widget tree itself.
    g_lua.exposeClass<UIParticles, UIWidget>();
    // UIParticles.create() -> a particles widget, no parent
    g_lua.exposeClassStatic<UIParticles>("create", [] { return UIParticlesPtr(new UIParticles); });
    // particles:addEffect(effectName)
    g_lua.exposeClassMethod<UIParticles>("addEffect", &UIParticles::addEffect);
}

/*
 * Compares the Lua class tables with a written list of what each should hold. The list gives a
 * class its base and its own function names, and it drives two tests: one matches the names stored
 * directly in a class table, the other follows the metatables from class to base and expects the
 * same chain. Two further tests look at the result from a script's side, calling up inherited
 * functions and asking objects for their class name. Lua code is run through the fixture, and its
 * answers come back as C++ values.
 */
#include "framework/bindings/ClassBindings.h"

#include "framework/bindings/ClassBindingsTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using ClassBindingsTest = embr::test::ClassBindingsFixture;

// One expected class. An entry describes a single table and not what can be reached from it, so a
// change to a binding touches only the entry of the class it is registered on.
struct ClassTable {
    const char* name;
    // Names another entry or LuaObject, which has no entry and so ends a chain. The bases must not
    // form a circle, because the chain test follows them until none is left.
    const char* base;
    // Only what the class stores itself. An inherited name is left out, but one that a class
    // registers again is listed again, as "create" is for both UIWidget and UITextEdit. The list
    // may be empty, as for the sound sources, whose functions all come from further up.
    std::vector<std::string> functions;
};

// Every class of the script API with its base and the Lua names stored in its own table, in
// the order of registration.
const ClassTable kClasses[] = {
    { "Config", "LuaObject",
        { "save", "setValue", "setList", "getValue", "getList", "exists", "remove", "setNode", "getNode", "mergeNode", "getFileName" } },
    { "Module", "LuaObject",
        { "load", "unload", "reload", "canReload", "canUnload", "isLoaded", "isReloadble", "isSandboxed", "getDescription", "getName",
            "getAuthor", "getWebsite", "getVersion", "getSandbox", "isAutoLoad", "getAutoLoadPriority" } },
    { "Event", "LuaObject", { "cancel", "execute", "isCanceled", "isExecuted" } },
    { "ScheduledEvent", "Event", { "nextCycle", "ticks", "remainingTicks", "delay", "cyclesExecuted", "maxCycles" } },
    { "UIWidget", "LuaObject",
        { "create", "addChild", "removeChild", "lowerChild", "raiseChild", "lockChild", "unlockChild", "setParent", "insertChild",
            "moveChildToIndex", "addAnchor", "removeAnchor", "fill", "centerIn", "setId", "breakAnchors", "lock", "unlock", "lower",
            "raise", "destroy", "destroyChildren", "setLayout", "isChildLocked", "hasChild", "getChildIndex", "getAnchoredLayout",
            "getRootParent", "getParent", "getFirstChild", "getLastChild", "getChildAfter", "getChildBefore", "getChildById",
            "recursiveGetChildById", "backwardsGetWidgetById", "getChildByPos", "getChildByIndex", "recursiveGetChildByPos",
            "recursiveGetChildren", "getChildren", "recursiveGetChildrenByPos", "recursiveGetChildrenByMarginPos", "isDestroyed",
            "hasChildren", "getId", "getLayout", "getChildCount", "getZIndex", "setZIndex", "updateParentLayout", "updateLayout",
            "bindRectToParent", "setRect", "setFixedSize", "setClipping", "setVirtualOffset", "setOffset", "setPosition", "getMarginRect",
            "getPaddingRect", "getChildrenRect", "getRect", "resize", "move", "isFixedSize", "isClipping", "containsMarginPoint",
            "containsPaddingPoint", "containsPoint", "getX", "getY", "getWidth", "getHeight", "getOrigWidth", "getOrigHeight",
            "getMarginTop", "getMarginRight", "getMarginBottom", "getMarginLeft", "getPaddingTop", "getPaddingRight", "getPaddingBottom",
            "getPaddingLeft", "getVirtualOffset", "getOffset", "getPosition", "setX", "setY", "setWidth", "setHeight", "setWidthOrig",
            "setHeightOrig", "setMargin", "setMarginHorizontal", "setMarginVertical", "setMarginTop", "setMarginRight", "setMarginBottom",
            "setMarginLeft", "setPadding", "setPaddingHorizontal", "setPaddingVertical", "setPaddingTop", "setPaddingRight",
            "setPaddingBottom", "setPaddingLeft", "setSize", "getSize", "rotate", "setOpacity", "setRotation", "getOpacity", "getRotation",
            "focusChild", "focusNextChild", "focusPreviousChild", "focus", "grabMouse", "ungrabMouse", "grabKeyboard", "ungrabKeyboard",
            "hide", "show", "disable", "enable", "removeKeyAutoRepeatDelay", "setEnabled", "setVisible", "setOn", "setChecked",
            "setFocusable", "setLootable", "setPhantom", "setDraggable", "setLastFocusReason", "setAutoFocusPolicy", "setAutoRepeatDelay",
            "setKeyAutoRepeatDelay", "isVisible", "isActive", "isEnabled", "isDisabled", "isFocused", "isHovered", "isPressed", "isFirst",
            "isMiddle", "isLast", "isAlternate", "isChecked", "isOn", "isDragging", "isHidden", "isExplicitlyEnabled",
            "isExplicitlyVisible", "isFocusable", "isPhantom", "isDraggable", "getFocusedChild", "getLastFocusReason", "getAutoFocusPolicy",
            "getAutoRepeatDelay", "getLastClickPosition", "mergeStyle", "applyStyle", "setStyleFromNode", "setStyle", "getStyle",
            "getStyleName", "setColor", "setBackgroundColor", "setIconColor", "setBorderColor", "setBorderColorTop", "setBorderColorRight",
            "setBorderColorBottom", "setBorderColorLeft", "setBackgroundOffsetX", "setBackgroundOffsetY", "setBackgroundWidth",
            "setBackgroundHeight", "setIconOffsetX", "setIconOffsetY", "setIconWidth", "setIconHeight", "setBorderWidth",
            "setBorderWidthTop", "setBorderWidthRight", "setBorderWidthBottom", "setBorderWidthLeft", "setBackgroundOffset",
            "setIconOffset", "setBackgroundSize", "setIconSize", "setBackgroundRect", "setIconRect", "setIconClip", "resetIconClip",
            "setIcon", "setIconAlign", "getColor", "getBackgroundColor", "getIconColor", "getBorderTopColor", "getBorderRightColor",
            "getBorderBottomColor", "getBorderLeftColor", "getBackgroundOffsetX", "getBackgroundOffsetY", "getBackgroundWidth",
            "getBackgroundHeight", "getIconOffsetX", "getIconOffsetY", "getIconWidth", "getIconHeight", "getBorderTopWidth",
            "getBorderRightWidth", "getBorderBottomWidth", "getBorderLeftWidth", "getBackgroundOffset", "getIconOffset",
            "getBackgroundSize", "getIconSize", "getBackgroundRect", "getIconRect", "getIconClip", "getIconAlign", "setImageSource",
            "setImageClip", "setImageRect", "setImageOffsetX", "setImageOffsetY", "setImageWidth", "setImageHeight", "setImageBorderTop",
            "setImageBorderRight", "setImageBorderBottom", "setImageBorderLeft", "setImageBorder", "setImageOffset", "setImageSize",
            "setImageColor", "setImageOpacity", "setImageFixedRatio", "setImageRepeated", "setImageSmooth", "setImageAutoResize",
            "getImageClip", "getImageRect", "getImageOffsetX", "getImageOffsetY", "getImageWidth", "getImageHeight", "getImageBorderTop",
            "getImageBorderRight", "getImageBorderBottom", "getImageBorderLeft", "getImageTextureWidth", "getImageTextureHeight",
            "getImageOffset", "getImageSize", "getImageColor", "getImageOpacity", "isImageFixedRatio", "isImageSmooth", "isImageAutoResize",
            "getImageSource", "resizeToText", "clearText", "setText", "appendTextLine", "setTextAlign", "setTextOffset", "setTextWrap",
            "setTextAutoResize", "setTextVerticalAutoResize", "setTextHorizontalAutoResize", "setFont", "setTtfFont", "getText",
            "getDrawText", "getFont", "getTextAlign", "getTextOffset", "getTextWrap", "getTextSize", "setTtfFontSize", "getScale",
            "getPreciseScale", "getScaleFactor", "setForceScale", "setScale", "setPreciseScale", "tryUpdateScaling" } },
    { "UILayout", "LuaObject",
        { "update", "updateLater", "applyStyle", "addWidget", "removeWidget", "disableUpdates", "enableUpdates", "setParent",
            "getParentWidget", "isUpdateDisabled", "isUpdating", "isUIAnchorLayout", "isUIBoxLayout", "isUIHorizontalLayout",
            "isUIVerticalLayout", "isUIGridLayout" } },
    { "UIBoxLayout", "UILayout", { "setSpacing", "setFitChildren", "setLayoutReversed", "isLayoutReversed" } },
    { "UIVerticalLayout", "UIBoxLayout", { "create", "setAlignBottom", "isAlignBottom" } },
    { "UIHorizontalLayout", "UIBoxLayout", { "create", "setAlignRight" } },
    { "UIGridLayout", "UILayout",
        { "create", "setCellSize", "setCellWidth", "setCellHeight", "setCellSpacing", "setFlow", "setNumColumns", "setNumLines",
            "getNumColumns", "getNumLines", "getCellSize", "getCellSpacing", "isUIGridLayout" } },
    { "UIAnchorLayout", "UILayout", { "create", "removeAnchors", "centerIn", "fill" } },
    { "UITextEdit", "UIWidget",
        { "create", "setCursorPos", "setSelection", "setCursorVisible", "setChangeCursorImage", "setTextHidden", "setShiftNavigation",
            "setMultiline", "setEditable", "setSelectable", "moveCursorHorizontally", "moveCursorVertically", "removeCharacter", "del",
            "setValidCharacters", "appendText", "paste", "setSelectionColor", "setSelectionBackgroundColor", "setMaxLength",
            "setTextVirtualOffset", "getTextVirtualOffset", "getTextVirtualSize", "getTextTotalSize", "wrapText", "blinkCursor",
            "selectAll", "clearSelection", "copy", "cut", "getDisplayedText", "getSelection", "getTextPos", "getCursorPos",
            "getSelectionStart", "getSelectionEnd", "getMaxLength", "getSelectionColor", "getSelectionBackgroundColor", "hasSelection",
            "isEditable", "isSelectable", "isCursorVisible", "isChangingCursorImage", "isTextHidden", "isShiftNavigation",
            "isMultiline" } },
    { "ShaderProgram", "LuaObject", {} },
    { "PainterShaderProgram", "LuaObject", { "addMultiTexture" } },
    { "ParticleEffectType", "LuaObject", { "create", "getName", "getDescription" } },
    { "UIParticles", "UIWidget", { "create", "addEffect" } },
    { "Server", "LuaObject", { "create", "close", "isOpen", "acceptNext" } },
    { "Connection", "LuaObject", { "getIp" } },
    { "Protocol", "LuaObject",
        { "create", "connect", "disconnect", "isConnected", "isConnecting", "getConnection", "setConnection", "send", "recv", "setXteaKey",
            "getXteaKey", "generateXteaKey", "enableXteaEncryption", "enableChecksum" } },
    { "ProtocolHttp", "LuaObject", { "create", "connect", "disconnect", "send", "recv" } },
    { "InputMessage", "LuaObject",
        { "create", "setBuffer", "getBuffer", "setReadPos", "skipBytes", "getU8", "getByte", "getU16", "getU32", "getU64", "getI8",
            "getI16", "getI32", "getI64", "getDouble", "getString", "peekU8", "peekU16", "peekU32", "peekU64", "peekI8", "peekI16",
            "peekI32", "peekI64", "decryptRsa", "getReadSize", "getUnreadSize", "getMessageSize", "eof" } },
    { "OutputMessage", "LuaObject",
        { "create", "getBuffer", "reset", "addU8", "addU16", "addU32", "addU64", "addString", "addPaddingBytes", "encryptRsa",
            "getMessageSize", "setMessageSize", "getWritePos", "setWritePos" } },
    { "SoundSource", "LuaObject", {} },
    { "CombinedSoundSource", "SoundSource", {} },
    { "StreamSoundSource", "SoundSource", {} },
    { "SoundChannel", "LuaObject",
        { "play", "stop", "enqueue", "enable", "disable", "setGain", "getGain", "setEnabled", "isEnabled", "getId" } },
};

// The match goes both ways: a function missing from Lua fails, and so does one that was bound
// without being added to the list. Whoever adds, renames or removes a binding has to change the
// entry with it.
TEST_F(ClassBindingsTest, EveryClassHoldsExactlyTheFunctionsOfItsTable)
{
    for (const ClassTable& klass : kClasses) {
        // Puts the class name into each failure inside this round. Without it a failure would show
        // two sets of names but not whose they are.
        SCOPED_TRACE(klass.name);
        // A set makes the comparison independent of order, which is needed because Lua walks a
        // table in no fixed order.
        std::set<std::string> expected;
        // The second part of the result is false when the name was there already. A set would
        // swallow a doubled name silently, so the slip in the list is reported here.
        for (const std::string& function : klass.functions)
            EXPECT_TRUE(expected.insert(function).second) << function << " listed twice";
        EXPECT_EQ(ownFunctions(klass.name), expected);
    }
}

// The chain is worked out twice, once in Lua from the live metatables and once in C++ from the
// list, and the two texts are compared. For UIVerticalLayout both should read "UIBoxLayout
// UILayout LuaObject".
TEST_F(ClassBindingsTest, AClassFallsBackToItsBaseUpToLuaObject)
{
    // Each step goes to the table in which Lua would look next, the __index of the metatable, and
    // stops at a table without one. Tables don't know their names, so the globals are searched for
    // the one holding that same table. Names with an underscore are skipped, which keeps out the
    // companions such as those ending in _mt and _G itself.
    run("function chainOf(class)\n"
        "  local names = {}\n"
        "  local t = class\n"
        "  while getmetatable(t) do\n"
        "    t = getmetatable(t).__index\n"
        "    for name, value in pairs(_G) do if value == t and not name:find('_') then names[#names + 1] = name end end\n"
        "  end\n"
        "  return table.concat(names, ' ')\n"
        "end");
    for (const ClassTable& klass : kClasses) {
        SCOPED_TRACE(klass.name);
        std::string expected;
        // The loop has no step of its own: the body moves on to the next base and ends the loop by
        // making it empty. For ScheduledEvent it takes "Event", then "LuaObject", then stops.
        for (std::string base = klass.base; !base.empty();) {
            // The space goes in front of each name but the first, matching what table.concat
            // writes on the Lua side.
            expected += (expected.empty() ? "" : " ") + base;
            // Stays null when no entry has the name. That is the normal end at LuaObject, and a
            // misspelt base ends there too, but its wrong name is then in the expected text and
            // the comparison fails.
            const ClassTable* next = nullptr;
            for (const ClassTable& k : kClasses) {
                // The left side is a std::string, so this compares the text and not two addresses.
                if (base == k.name)
                    next = &k;
            }
            base = next ? next->base : "";
        }
        // The class name goes in without quotes, so Lua passes the table itself. If no such class
        // is registered the argument is nil, the walk yields an empty text, and the test fails
        // because an expected chain has at least one name.
        EXPECT_EQ(eval<std::string>(std::string("chainOf(") + klass.name + ")"), expected);
    }
}

TEST_F(ClassBindingsTest, InheritedFunctionsAreFoundThroughTheChain)
{
    // None of these functions is in the named class's own table, so finding one proves that the
    // lookup climbs. "cancel" is one step above ScheduledEvent, "updateLater" two above
    // UIVerticalLayout. The last two classes reach past the sound source and the shader program to
    // what LuaObject offers.
    const std::pair<const char*, const char*> cases[] = {
        { "ScheduledEvent", "cancel" },
        { "ScheduledEvent", "getClassName" },
        { "UIParticles", "getWidth" },
        { "UIVerticalLayout", "setSpacing" },
        { "UIVerticalLayout", "updateLater" },
        { "UIGridLayout", "getParentWidget" },
        { "StreamSoundSource", "getUseCount" },
        { "PainterShaderProgram", "getFieldsTable" },
    };
    for (const auto& [klass, function] : cases) {
        SCOPED_TRACE(std::string(klass) + "." + function);
        // The function is looked up but not called, so no object is needed. A name that isn't
        // found gives nil, whose type is "nil", and the comparison is false.
        EXPECT_TRUE(eval<bool>(std::string("type(") + klass + "." + function + ") == 'function'"));
    }
    // Nothing of ShaderProgram's is in the painter program's chain.
    EXPECT_TRUE(eval<bool>("rawequal(getmetatable(PainterShaderProgram).__index, LuaObject)"));
}

// The name has to be that of the most derived class and not of a base, whether the object was made
// by a script or by C++. Both ways are tried because a script gets the second kind of object
// without ever calling a create function.
TEST_F(ClassBindingsTest, ObjectsAnswerTheirNativeClassName)
{
    // The layouts are created with nil for their argument, so they need no widget to belong to.
    const char* made[] = { "UIWidget.create()", "UIVerticalLayout.create(nil)", "UIHorizontalLayout.create(nil)",
        "UIGridLayout.create(nil)", "UIAnchorLayout.create(nil)", "UITextEdit.create()", "ParticleEffectType.create()",
        "UIParticles.create()", "Protocol.create()", "ProtocolHttp.create()", "InputMessage.create()", "OutputMessage.create()" };
    for (const char* expression : made) {
        SCOPED_TRACE(expression);
        // The part before the first dot is the class, so "UIGridLayout.create(nil)" gives
        // "UIGridLayout". The expected name thus can't drift from the expression that makes the
        // object.
        const std::string klass = std::string(expression).substr(0, std::string(expression).find('.'));
        // The method call is added to the text of the expression, so the object is made and asked
        // within one piece of Lua and nothing is left in a global.
        EXPECT_EQ(eval<std::string>(std::string(expression) + ":getClassName()"), klass);
    }
    // These objects come from C++ and are handed to Lua one at a time under the same global name,
    // each replacing the one before.
    for (const LuaObjectPtr& object : nativeObjects()) {
        SCOPED_TRACE(object->getClassName());
        // Pushing puts the object on the Lua stack, and setting the global takes it from there, so
        // the two calls belong together and in this order.
        g_lua.pushLuaObject(object);
        g_lua.setGlobal("object");
        // Asked through Lua, the answer depends on the metatable the object was given when it was
        // pushed. Comparing it with the C++ answer shows that both sides agree on the class.
        const std::string klass = eval<std::string>("object:getClassName()");
        EXPECT_EQ(klass, object->getClassName());
        // Its Lua metatable is the one of the class of that name.
        EXPECT_TRUE(eval<bool>("rawequal(getmetatable(object), " + klass + "_mt)"));
    }
    // The global would otherwise keep the last object referenced in the Lua state after the test
    // has finished with it.
    run("object = nil");
}

} // namespace

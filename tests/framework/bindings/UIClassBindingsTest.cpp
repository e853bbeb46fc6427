/*
 * Drives the bound widget and layout classes from Lua and checks what scripts see of them:
 * construction, the widget tree, geometry, text, layouts and styles. A test usually runs a piece
 * of script that leaves its objects in Lua globals, and then evaluates expressions on them, so
 * state passes from step to step through those globals. Tables with fields such as x, y, width and
 * height carry rectangles, points and sizes in both directions. Tests that make widgets for their
 * checks end by destroying them and clearing the globals, since a global would otherwise go on
 * holding its object.
 */
#include "framework/ksml/KSMLTestSupport.h"
#include "framework/bindings/ClassBindingsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using UIClassBindingsTest = embr::test::ClassBindingsFixture;

// create is called with a dot and takes no arguments, so the number, the text and the table are
// ignored instead of being taken for a parent.
TEST_F(UIClassBindingsTest, ANewWidgetDropsExtraArgumentsAndHasNoParent)
{
    run("w = UIWidget.create(1, 'two', {})");
    EXPECT_EQ(eval<std::string>("w:getClassName()"), "UIWidget");
    EXPECT_TRUE(eval<bool>("w:getParent() == nil"));
    // Only the first six letters are compared, because the rest of a generated id differs from
    // widget to widget.
    EXPECT_EQ(eval<std::string>("w:getId():sub(1, 6)"), "widget");
    // Each widget gets an id of its own.
    EXPECT_TRUE(eval<bool>("UIWidget.create():getId() ~= w:getId()"));
    EXPECT_EQ(eval<std::string>("type(w:getChildren())"), "table");
    // A widget without children gives an empty table, not nil, so scripts can loop over the result
    // unchecked.
    EXPECT_EQ(eval<int>("#w:getChildren()"), 0);
    run("w:destroy() w = nil");
}

// Positions among children count from 1, as in Lua: a is appended, then b is inserted at 1, which
// moves a to 2.
TEST_F(UIClassBindingsTest, WidgetsBuildATreeFromScripts)
{
    run("root = UIWidget.create() root:setId('root')\n"
        "a = UIWidget.create() a:setId('a') root:addChild(a)\n"
        "b = UIWidget.create() b:setId('b') root:insertChild(1, b)");
    EXPECT_EQ(eval<int>("root:getChildCount()"), 2);
    // Comparing with == works because the same widget comes back to the script as an equal value.
    EXPECT_TRUE(eval<bool>("root:getChildById('a') == a"));
    EXPECT_TRUE(eval<bool>("root:getFirstChild() == b"));
    EXPECT_EQ(eval<int>("root:getChildIndex(a)"), 2);
    EXPECT_TRUE(eval<bool>("a:getParent() == root and root:hasChild(a)"));
    // The function is called on the spot, because eval takes a single expression and the loop
    // needs statements.
    EXPECT_EQ(eval<std::string>("(function() local ids = {} for _, c in ipairs(root:getChildren()) do ids[#ids + 1] = c:getId() "
                                "end return table.concat(ids, ' ') end)()"),
        "b a");
    run("root:removeChild(a)");
    // Removing only unlinks the child: a can still be used and no longer has a parent.
    EXPECT_TRUE(eval<bool>("a:getParent() == nil"));
    // a has left the tree, so it is destroyed on its own beside root.
    run("root:destroy() a:destroy() root = nil a = nil b = nil");
}

// Two turns by 90 leave 90, where adding would give 180. rotate and setRotation write the same
// angle.
TEST_F(UIClassBindingsTest, RotateSetsTheAngleRatherThanAddingToIt)
{
    run("w = UIWidget.create() w:rotate(90) w:rotate(90)");
    EXPECT_FLOAT_EQ(eval<float>("w:getRotation()"), 90.0f);
    run("w:setRotation(45)");
    EXPECT_FLOAT_EQ(eval<float>("w:getRotation()"), 45.0f);
    run("w:destroy() w = nil");
}

TEST_F(UIClassBindingsTest, ScriptsSetTheScaleAndHearNothingBack)
{
    run("w = UIWidget.create()");
    // select('#') counts the values returned. 0 means none at all, as a returned nil would count
    // as 1.
    EXPECT_EQ(eval<int>("select('#', w:setScale({width = 150, height = 120}, false))"), 0);
    EXPECT_EQ(eval<std::string>("w:getScale().width .. ' ' .. w:getScale().height"), "150 120");
    // Kept to two decimals, cut rather than rounded.
    run("w:setPreciseScale({width = 83.456, height = 50}, false)");
    // 83.456 is cut to 83.45. Rounding would give 83.46, which is 0.01 away and far outside the
    // tolerance of 1e-4, there for the inexact fraction.
    EXPECT_NEAR(eval<double>("w:getPreciseScale().width"), 83.45, 1e-4);
    // Both setters write one scale, so the height given to the precise one is seen by the plain
    // getter.
    EXPECT_EQ(eval<int>("w:getScale().height"), 50);
    run("w:destroy() w = nil");
}

// Each property is set in one form and read in another, which shows that rectangle, offset, size
// and single values are views of the same data.
TEST_F(UIClassBindingsTest, GeometryGoesThroughTheValueTables)
{
    run("w = UIWidget.create() w:setRect({x = 10, y = 20, width = 30, height = 40})");
    EXPECT_EQ(eval<std::string>("(function() local r = w:getRect() return r.x .. ' ' .. r.y .. ' ' .. r.width .. ' ' .. r.height end)()"),
        "10 20 30 40");
    run("w:setWidth(12)");
    EXPECT_EQ(eval<int>("w:getWidth()"), 12);
    // Setting the width alone leaves the height of 40 from the rectangle.
    EXPECT_EQ(eval<int>("w:getSize().height"), 40);
    run("w:setBackgroundOffsetY(5)");
    // The offset is the rectangle's corner: setting y to 5 shows in the rectangle, while x stays
    // 0.
    EXPECT_EQ(eval<int>("w:getBackgroundRect().y"), 5);
    EXPECT_EQ(eval<int>("w:getBackgroundRect().x"), 0);
    EXPECT_EQ(eval<int>("w:getBackgroundOffsetY()"), 5);
    EXPECT_EQ(eval<int>("w:getBackgroundOffsetX()"), 0);
    // The order matters for the icon: its rectangle sets the corner to 1, 1 and the later offset
    // replaces that with 4, 7, leaving the size of 16 by 12 alone.
    run("w:setBackgroundRect({x = 2, y = 3, width = 8, height = 6}) w:setIconRect({x = 1, y = 1, width = 16, height = 12})"
        " w:setIconOffset({x = 4, y = 7})");
    EXPECT_EQ(eval<std::string>("(function() local o, s = w:getBackgroundOffset(), w:getBackgroundSize() return o.x .. ' ' .. o.y .. ' '"
                                " .. s.width .. ' ' .. s.height .. ' ' .. w:getBackgroundWidth() .. ' ' .. w:getBackgroundHeight() end)()"),
        "2 3 8 6 8 6");
    EXPECT_EQ(eval<std::string>("(function() local s = w:getIconSize() return w:getIconOffsetX() .. ' ' .. w:getIconOffsetY() .. ' '"
                                " .. s.width .. ' ' .. s.height .. ' ' .. w:getIconWidth() .. ' ' .. w:getIconHeight() end)()"),
        "4 7 16 12 16 12");
    run("w:destroy() w = nil");
}

// The handler is a method defined on the one widget, and the text it last received is kept in
// heard.
TEST_F(UIClassBindingsTest, AWidgetTextIsSetAndReadFromScripts)
{
    // The two flags left out read as false: the change is announced and braces are kept.
    run("w = UIWidget.create() heard = nil function w:onTextChange(text) heard = text end w:setText('{Hail}')");
    EXPECT_EQ(eval<std::string>("w:getText()"), "{Hail}");
    EXPECT_EQ(eval<std::string>("heard"), "{Hail}");
    // heard is cleared first, so that nil afterwards proves the handler was not called. The text
    // changes all the same.
    run("heard = nil w:setText('quiet', true)");
    EXPECT_EQ(eval<std::string>("w:getText()"), "quiet");
    EXPECT_TRUE(eval<bool>("heard == nil"));
    run("w:clearText()");
    EXPECT_EQ(eval<std::string>("w:getText()"), "");
    run("w:destroy() w = nil heard = nil");
}

// Resets the same clip twice, once with a rectangle and once with nil. Equal results mean that the
// argument plays no part.
TEST_F(UIClassBindingsTest, ResettingTheIconClipIgnoresTheRectangleGiven)
{
    run("w = UIWidget.create() w:setIconClip({x = 1, y = 2, width = 3, height = 4})");
    run("w:resetIconClip({x = 5, y = 6, width = 7, height = 8}) first = w:getIconClip()");
    // The clip is set again first, so the second reset starts from the same state as the first.
    run("w:setIconClip({x = 1, y = 2, width = 3, height = 4}) w:resetIconClip(nil) second = w:getIconClip()");
    EXPECT_TRUE(eval<bool>("first.x == second.x and first.y == second.y and first.width == second.width and first.height == "
                           "second.height"));
    // Also rules out that the given rectangle was simply stored.
    EXPECT_FALSE(eval<bool>("first.x == 5 and first.width == 7"));
    run("w:destroy() w = nil first = nil second = nil");
}

// A layout can be made without a parent. What counts as none is nil or an object that is no
// widget, while a value that is no object is an error.
TEST_F(UIClassBindingsTest, ALayoutIsMadeForTheParentItIsGiven)
{
    const char* layouts[] = { "UIVerticalLayout", "UIHorizontalLayout", "UIGridLayout", "UIAnchorLayout" };
    run("w = UIWidget.create()");
    // Each name is copied into a std::string so that + can join it to the rest of the expression.
    for (const std::string layout : layouts) {
        SCOPED_TRACE(layout);
        EXPECT_TRUE(eval<bool>(layout + ".create(nil):getParentWidget() == nil"));
        EXPECT_TRUE(eval<bool>(layout + ".create(w):getParentWidget() == w"));
        // An object of another class is no widget: no parent either.
        EXPECT_TRUE(eval<bool>(layout + ".create(InputMessage.create()):getParentWidget() == nil"));
        // Unlike an object of the wrong class, a number cannot be cast to an object pointer, so
        // the call itself fails.
        EXPECT_NE(failure(layout + ".create(7)").find("attempt to cast a 'number' lua value"), std::string::npos);
    }
    run("w:destroy() w = nil");
}

// Scripts tell layouts apart by these questions. The vertical and horizontal kinds also answer as
// box layouts, the grid and anchor kinds do not.
TEST_F(UIClassBindingsTest, EachLayoutAnswersItsOwnKind)
{
    // A layout class with the answer expected to each of the five questions.
    struct Case {
        const char* layout;
        bool anchor, box, horizontal, vertical, grid;
    };
    const Case cases[] = {
        { "UIVerticalLayout", false, true, false, true, false },
        { "UIHorizontalLayout", false, true, true, false, false },
        { "UIGridLayout", false, false, false, false, true },
        { "UIAnchorLayout", true, false, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        // Each round overwrites the global l, so the layout before it becomes garbage.
        run(std::string("l = ") + c.layout + ".create(nil)");
        EXPECT_EQ(eval<bool>("l:isUIAnchorLayout()"), c.anchor);
        EXPECT_EQ(eval<bool>("l:isUIBoxLayout()"), c.box);
        EXPECT_EQ(eval<bool>("l:isUIHorizontalLayout()"), c.horizontal);
        EXPECT_EQ(eval<bool>("l:isUIVerticalLayout()"), c.vertical);
        EXPECT_EQ(eval<bool>("l:isUIGridLayout()"), c.grid);
    }
    run("l = nil");
}

// Disabling is counted: after two disables one enable leaves a count of 1, and the second brings
// it to 0 and turns updates on again.
TEST_F(UIClassBindingsTest, UpdatesStayDisabledUntilEveryDisableIsUndone)
{
    // An enable with nothing to undo is harmless and leaves updates on.
    run("l = UIVerticalLayout.create(nil) l:enableUpdates()");
    EXPECT_FALSE(eval<bool>("l:isUpdateDisabled()"));
    run("l:disableUpdates() l:disableUpdates() l:enableUpdates()");
    EXPECT_TRUE(eval<bool>("l:isUpdateDisabled()"));
    run("l:enableUpdates()");
    EXPECT_FALSE(eval<bool>("l:isUpdateDisabled()"));
    // A surplus enable does not bank credit for a later disable.
    run("l:enableUpdates() l:disableUpdates()");
    // Had the surplus enable taken the count to -1, this disable would only have brought it back
    // to 0 and updates would still be on.
    EXPECT_TRUE(eval<bool>("l:isUpdateDisabled()"));
    EXPECT_FALSE(eval<bool>("l:isUpdating()"));
    run("l = nil");
}

// Reads the values scripts may rely on without setting them, then changes some to show that the
// setters take effect.
TEST_F(UIClassBindingsTest, NewLayoutsStartFromTheirDefaults)
{
    run("grid = UIGridLayout.create(nil) vertical = UIVerticalLayout.create(nil)");
    EXPECT_EQ(eval<std::string>("grid:getCellSize().width .. 'x' .. grid:getCellSize().height"), "16x16");
    EXPECT_EQ(eval<int>("grid:getCellSpacing()"), 0);
    EXPECT_EQ(eval<int>("grid:getNumColumns()"), 1);
    // One column but no lines: the grid has not laid out a child yet.
    EXPECT_EQ(eval<int>("grid:getNumLines()"), 0);
    EXPECT_FALSE(eval<bool>("vertical:isAlignBottom()"));
    EXPECT_FALSE(eval<bool>("vertical:isLayoutReversed()"));

    run("grid:setCellSize({width = 20, height = 10}, true) grid:setNumColumns(3) vertical:setLayoutReversed(true) "
        "vertical:setAlignBottom(true)");
    EXPECT_EQ(eval<int>("grid:getCellSize().width"), 20);
    EXPECT_EQ(eval<int>("grid:getNumColumns()"), 3);
    EXPECT_TRUE(eval<bool>("vertical:isLayoutReversed() and vertical:isAlignBottom()"));
    run("grid = nil vertical = nil");
}

// Checks that a layout set on a widget really moves its children, from setting it up to the
// resulting positions.
TEST_F(UIClassBindingsTest, ABoxLayoutPlacesTheChildrenOfItsWidget)
{
    // The layout is made for the box and also set on it, and both are done before the children are
    // added. The update at the end places them before their positions are read.
    run("box = UIWidget.create() box:setRect({x = 0, y = 0, width = 100, height = 100})\n"
        "layout = UIVerticalLayout.create(box) box:setLayout(layout) layout:setSpacing(4)\n"
        "a = UIWidget.create() a:setHeight(10) box:addChild(a)\n"
        "b = UIWidget.create() b:setHeight(10) box:addChild(b)\n"
        "layout:update()");
    EXPECT_TRUE(eval<bool>("box:getLayout() == layout"));
    // The first child's height of 10 plus the spacing of 4. Taking the difference keeps the check
    // free of where the first child starts.
    EXPECT_EQ(eval<int>("b:getY() - a:getY()"), 14);
    run("box:destroy() box = nil layout = nil a = nil b = nil");
}

TEST_F(UIClassBindingsTest, ANewTextEditStartsFromItsDefaults)
{
    run("edit = UITextEdit.create(1, 2)");
    EXPECT_EQ(eval<std::string>("edit:getClassName()"), "UITextEdit");
    EXPECT_TRUE(eval<bool>("edit:getParent() == nil"));
    // One loop for the switches that start on and one for those that start off; SCOPED_TRACE names
    // the switch that differs.
    for (const char* on : { "isEditable", "isSelectable", "isCursorVisible", "isChangingCursorImage" }) {
        SCOPED_TRACE(on);
        EXPECT_TRUE(eval<bool>(std::string("edit:") + on + "()"));
    }
    for (const char* off : { "isMultiline", "isTextHidden", "isShiftNavigation", "hasSelection" }) {
        SCOPED_TRACE(off);
        EXPECT_FALSE(eval<bool>(std::string("edit:") + off + "()"));
    }
    EXPECT_EQ(eval<int>("edit:getMaxLength()"), 0);
    // Top left, where a plain widget starts centred.
    EXPECT_EQ(eval<int>("edit:getTextAlign()"), 5);
    // The same question to a plain widget, so the edit's 5 is shown to be its own default and not
    // the one it inherits.
    EXPECT_EQ(eval<int>("UIWidget.create():getTextAlign()"), 48);
    EXPECT_EQ(eval<int>("edit:getCursorPos()"), 0);
    EXPECT_EQ(eval<int>("edit:getSelectionStart() + edit:getSelectionEnd()"), 0);
    EXPECT_EQ(eval<std::string>("(function() local c = edit:getSelectionBackgroundColor() return c.r .. ' ' .. "
                                "c.g .. ' ' .. c.b .. ' ' .. c.a end)()"),
        "0 0 0 255");
    // A new edit answers -1 here and not 0, so a script should not take the value for a real
    // width.
    EXPECT_EQ(eval<int>("edit:getTextVirtualSize().width"), -1);
    run("edit:destroy() edit = nil");
}

// Widgets made from a style must start like those made by a script's create, as setting defaults
// only on the script's path would leave these without them.
TEST_F(UIClassBindingsTest, WidgetsMadeFromMarkupTakeTheDefaultsOfTheirCreate)
{
    // Each top node of the markup defines one style, with the widget class it builds on after the
    // <.
    for (const KSMLNodePtr& node : embr::test::parseKsml("Field < UITextEdit\n  id: field\nSparks < UIParticles\n")->children())
        g_ui.importStyleFromKSML(node);
    const UIWidgetPtr field = g_ui.createWidget("Field", g_ui.getRootWidget());
    // The lines below use the pointer, so a failed creation has to end the test here.
    ASSERT_TRUE(field);
    // The widget was made in C++, so it is handed to Lua as a global for the script checks.
    g_lua.pushLuaObject(field);
    g_lua.setGlobal("field");
    EXPECT_EQ(eval<std::string>("field:getClassName()"), "UITextEdit");
    EXPECT_EQ(eval<std::string>("field:getId()"), "field");
    EXPECT_EQ(eval<int>("field:getTextAlign()"), 5);
    EXPECT_TRUE(eval<bool>("field:isEditable() and field:isCursorVisible() and not field:isMultiline()"));
    const UIWidgetPtr sparks = g_ui.createWidget("Sparks", g_ui.getRootWidget());
    ASSERT_TRUE(sparks);
    EXPECT_EQ(sparks->getClassName(), "UIParticles");
    // The script's reference goes first, then both widgets are destroyed so that they do not stay
    // under the shared root widget.
    run("field = nil");
    field->destroy();
    sparks->destroy();
}

// Edits one text step by step, so each expected value depends on the steps before it.
TEST_F(UIClassBindingsTest, ATextEditIsEditedFromScripts)
{
    run("edit = UITextEdit.create() edit:appendText('hello world')");
    EXPECT_EQ(eval<std::string>("edit:getText()"), "hello world");
    // Appending leaves the cursor behind the text: 5 + 1 + 6 = 11 characters.
    EXPECT_EQ(eval<int>("edit:getCursorPos()"), 11);
    run("edit:setSelection(0, 5)");
    // The end of the selection is not included: 0 to 5 covers the characters at 0 to 4.
    EXPECT_EQ(eval<std::string>("edit:getSelection()"), "hello");
    // cut both returns the selected text and removes it, which leaves " world" with its leading
    // blank.
    EXPECT_EQ(eval<std::string>("edit:cut()"), "hello");
    EXPECT_EQ(eval<std::string>("edit:getText()"), " world");
    // Moving the cursor up or down is bound and changes nothing: the edit moves along the text only.
    run("edit:setCursorPos(3) edit:moveCursorVertically(true) edit:moveCursorVertically(false)");
    EXPECT_EQ(eval<int>("edit:getCursorPos()"), 3);
    run("edit:setTextHidden(true)");
    // One star for each of the six characters left, the blank included. Only the displayed text is
    // masked.
    EXPECT_EQ(eval<std::string>("edit:getDisplayedText()"), "******");
    // The widget's own methods through the class chain.
    run("edit:setWidth(80)");
    EXPECT_EQ(eval<int>("edit:getWidth()"), 80);
    run("edit:destroy() edit = nil");
}

// Shows that the particles class has its own name and still answers to the methods of UIWidget,
// such as setWidth.
TEST_F(UIClassBindingsTest, AParticlesWidgetIsAWidget)
{
    run("p = UIParticles.create()");
    EXPECT_EQ(eval<std::string>("p:getClassName()"), "UIParticles");
    EXPECT_TRUE(eval<bool>("p:getParent() == nil"));
    run("p:setWidth(7)");
    EXPECT_EQ(eval<int>("p:getWidth()"), 7);
    run("p:destroy() p = nil");
}

} // namespace

// The text edit's rules without a display: edits, the selection, the key table, the mouse, focus
// and style keys, on a bitmap font measured from a sheet made in the test (glyphs 5 x 12, the
// space 3 wide, no spacing), so that every glyph position is known.
#include "framework/ui/UITextEdit.h"

#include "framework/core/Clock.h"
#include "framework/core/InputEvent.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PngEncoder.h"
#include "framework/ui/UIFontFixture.h"
#include "framework/ui/UIManagerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace embr::test {
namespace {

    // Each test starts with one edit, known to Lua as "edit", 100 x 14 at (10, 20) under a 1000 x
    // 1000 root, focused and without text. The helpers press, type and mouse send events through
    // g_ui, so focus and script fields take part. Tests that need to know whether a key was
    // consumed call onKeyPress on the edit and read its result instead. setState and state write
    // and read text, cursor and selection together, so a case can be compared as one string.
    class UITextEditTest : public UIManagerFixture {
    protected:
        // The steps depend on each other: the sheet must be on disk before the font is measured,
        // the font must exist before makeEdit hands it out, and the edit must be in the tree
        // before it can take the focus.
        void SetUp() override
        {
            // A fatal assertion only leaves the function it stands in. This wrapper also stops
            // this SetUp, so nothing below runs on a half-built base fixture.
            ASSERT_NO_FATAL_FAILURE(UIManagerFixture::SetUp());
            // The name is asked of a throwaway instance, so it is the one the class itself
            // reports. The declaration comes ahead of expose, which pushes an edit to Lua.
            g_lua.declareClass(UITextEditPtr(new UITextEdit)->getClassName(), "UIWidget");
            // The sheet is read from the data directory for the glyph widths.
            const UITestFont& testFont = uiTestFonts()[1];
            const ImagePtr sheet = testFont.sheet().image();
            std::ostringstream png;
            ASSERT_TRUE(savePng(
                png, static_cast<uint32_t>(sheet->getWidth()), static_cast<uint32_t>(sheet->getHeight()), sheet->getPixels().data()));
            // The content is PNG data although the name ends in .efx. The file has to be there
            // before measuredUITestFont runs on the next line.
            writeFile("/fonts/" + testFont.name + ".efx", png.str());
            font = measuredUITestFont(testFont);
            root = g_ui.getRootWidget();
            root->setRect(Rect(0, 0, 1000, 1000));
            edit = makeEdit("edit", Rect(10, 20, 100, 14));
            expose(edit);
            // Key and text events go down the chain of focused children, so without this press and
            // type would not reach the edit.
            root->focusChild(edit, Fw::ActiveFocusReason);
            // Building and focusing the edit can leave events queued. They are run here and what
            // they noted is then dropped, so that a test's notes hold only what the test caused.
            g_dispatcher.poll();
            clearNotes();
        }

        // A null parent means the root. The edit goes through adopt, so the fixture keeps a
        // reference and destroys it if the test leaves it alive. It has font and rectangle on
        // return, but no text.
        UITextEditPtr makeEdit(const std::string& id, const Rect& rect, const UIWidgetPtr& parent = nullptr)
        {
            UITextEditPtr w = adopt(UITextEditPtr(new UITextEdit), id, parent ? parent : root);
            w->setBitmapFont(font);
            w->setRect(rect);
            return w;
        }

        // The edit's text with its cursor and selection: "ab|c" or "a[b|c]".
        std::string state() const
        {
            std::string text = edit->getText();
            std::string shown;
            // The loop runs one past the last character, because the cursor and the end of a
            // selection may stand behind it. For "abcdef" with cursor 4 and selection 1 to 4 it
            // gives "a[bcd|]ef": the cursor is written inside the bracket it touches.
            for (int i = 0; i <= static_cast<int>(text.size()); ++i) {
                const bool cursor = i == edit->getCursorPos();
                const bool closing = edit->hasSelection() && i == edit->getSelectionEnd();
                const bool opening = edit->hasSelection() && i == edit->getSelectionStart();
                if (closing)
                    shown += cursor ? "|]" : "]";
                // The tests for !closing keep the cursor from being written twice when the closing
                // branch has already put it before the bracket.
                if (opening)
                    shown += cursor && !closing ? "[|" : "[";
                else if (cursor && !closing)
                    shown += '|';
                if (i < static_cast<int>(text.size()))
                    shown += text[static_cast<size_t>(i)];
            }
            return shown;
        }

        // The selection is set last, so whatever setText and setCursorPos do to it is overwritten.
        // The defaults 0, 0 give an empty selection, which is why table-driven tests can call this
        // for each case without carrying over the one before.
        void setState(const std::string& text, int cursor, int selectionStart = 0, int selectionEnd = 0)
        {
            edit->setText(text);
            edit->setCursorPos(cursor);
            edit->setSelection(selectionStart, selectionEnd);
        }

        // A key press through g_ui to the focused chain.
        static void press(int key, int modifiers = Fw::KeyboardNoModifier)
        {
            InputEvent event(Fw::KeyPressInputEvent);
            // The key is narrowed to a byte here, so only values up to 255 arrive unchanged.
            event.keyCode = static_cast<uint8_t>(key);
            event.keyboardModifiers = modifiers;
            g_ui.inputEvent(event);
        }

        // Sends the text event alone, with no key press before it, so the key table plays no part
        // in what a test sees.
        static void type(const std::string& text)
        {
            InputEvent event(Fw::KeyTextInputEvent);
            event.keyText = text;
            g_ui.inputEvent(event);
        }

        // A move places the pointer at pos through PointerMover before its event goes out. A press
        // or release only carries pos in the event and leaves the pointer where the last move put
        // it. Moves name no button even during a drag, so the edit has to know from the earlier
        // press that one is held. The moved argument is the distance since the last position, such
        // as (15, 0) from x 17 to x 32.
        static void mouse(int type, const Point& pos, const Point& moved = Point())
        {
            if (type == Fw::MouseMoveInputEvent)
                PointerMover::moveTo(pos);
            InputEvent event(static_cast<Fw::InputEventType>(type));
            event.mousePos = pos;
            event.mouseButton = type == Fw::MouseMoveInputEvent ? Fw::MouseNoButton : Fw::MouseLeftButton;
            event.mouseMoved = moved;
            g_ui.inputEvent(event);
        }

        // Builds the node in memory, so a test needs no style file. The children keep the order of
        // the entries, and the values stay text until applyStyle converts them.
        static KSMLNodePtr style(const std::vector<std::pair<std::string, std::string>>& entries)
        {
            KSMLNodePtr node = KSMLNode::create("TextEdit");
            for (const auto& [tag, value] : entries) {
                KSMLNodePtr child = KSMLNode::create(tag);
                child->setValue(value);
                node->addChild(child);
            }
            return node;
        }

        // Shared by the edits of makeEdit and by the plain label whose text size is compared with
        // the edit's, so equal characters must measure equally.
        BitmapFontPtr font;
        UIWidgetPtr root;
        UITextEditPtr edit;
    };

    TEST_F(UITextEditTest, ANewEditHasItsDefaults)
    {
        const UITextEditPtr fresh(new UITextEdit);
        EXPECT_EQ(fresh->getTextAlign(), Fw::AlignTopLeft);
        EXPECT_EQ(fresh->getCursorPos(), 0);
        EXPECT_EQ(fresh->getTextVirtualOffset(), Point());
        // Both sizes stay at -1 until a layout has measured something, which tells "not laid out"
        // from an area of size zero.
        EXPECT_EQ(fresh->getTextVirtualSize(), Size(-1, -1));
        EXPECT_EQ(fresh->getTextTotalSize(), Size(-1, -1));
        EXPECT_FALSE(fresh->isTextHidden());
        EXPECT_FALSE(fresh->isShiftNavigation());
        EXPECT_FALSE(fresh->isMultiline());
        EXPECT_TRUE(fresh->isCursorInRange());
        EXPECT_TRUE(fresh->isCursorVisible());
        EXPECT_TRUE(fresh->isEditable());
        EXPECT_TRUE(fresh->isChangingCursorImage());
        EXPECT_EQ(fresh->getValidCharacters(), "");
        // Zero means no limit: tests that leave it alone type and paste freely.
        EXPECT_EQ(fresh->getMaxLength(), 0u);
        EXPECT_TRUE(fresh->isAutoScroll());
        EXPECT_TRUE(fresh->isSelectable());
        EXPECT_FALSE(fresh->hasSelection());
        EXPECT_EQ(fresh->getSelectionColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));
        EXPECT_EQ(fresh->getSelectionBackgroundColor(), Color(0.0f, 0.0f, 0.0f, 1.0f));
        // This edit was not made through adopt, so the fixture does not know it. It must be
        // destroyed here, since a widget and its layout hold each other until then.
        fresh->destroy();
    }

    TEST_F(UITextEditTest, AppendedTextFollowsTheLineRules)
    {
        struct Case {
            bool multiline;
            std::string appended;
            std::string result;
        };
        // A tab becomes four spaces, a carriage return is dropped, and a line feed becomes a space
        // unless the edit is multiline. So "a\r\nb" first loses its \r and then ends as "a b" or
        // "a\nb", never with two separators.
        const Case cases[] = {
            { false, "a\tb", "a    b" },
            { false, "x\ny", "x y" },
            { true, "x\ny", "x\ny" },
            { false, "a\r\nb", "a b" },
            { true, "a\r\nb", "a\nb" },
            { false, "\r", "" },
            { false, "caf\xe9", "" }, // a byte of 128 or above refuses the whole text
            { false, "", "" },
        };
        for (const Case& c : cases) {
            setState("", 0);
            edit->setMultiline(c.multiline);
            edit->appendText(c.appended);
            EXPECT_EQ(edit->getText(), c.result) << "'" << c.appended << "' multiline " << c.multiline;
            // The cursor moves by the length of the converted text, not of the argument: "a\tb"
            // has three characters but leaves the cursor at 6.
            EXPECT_EQ(edit->getCursorPos(), static_cast<int>(c.result.size()));
        }
    }

    TEST_F(UITextEditTest, TheMaximumLengthCountsTheSelectionAsGone)
    {
        setState("abcd", 4);
        edit->setMaxLength(5);
        edit->paste("ef");
        EXPECT_EQ(state(), "abcd|") << "6 > 5";
        // The limit is inclusive: 4 + 1 = 5 is still accepted.
        type("e");
        EXPECT_EQ(state(), "abcde|");

        // Two of five characters are selected and would be replaced. "xyz" gives 5 - 2 + 3 = 6,
        // over the limit, and is refused whole instead of being cut to fit. "xy" gives 5 - 2 + 2 =
        // 5 and goes in. The check must come before the selection is deleted, or a refused paste
        // would lose "el".
        setState("hello", 3, 1, 3);
        edit->paste("xyz");
        EXPECT_EQ(state(), "h[el|]lo") << "a refused paste leaves text, cursor and selection";
        edit->paste("xy");
        EXPECT_EQ(state(), "hxy|lo");
    }

    TEST_F(UITextEditTest, AScriptsMinusOneIsTheLargestLimitNotARefusal)
    {
        // Converted to unsigned, -1 is 4294967295. Read as a signed number it would be below every
        // length and refuse all typing, so the length check has to stay unsigned and must not wrap
        // at this value.
        edit->setMaxLength(static_cast<uint32_t>(-1));
        EXPECT_EQ(edit->getMaxLength(), 4294967295u);
        type("a");
        EXPECT_EQ(edit->getText(), "a");
        edit->applyStyle(style({ { "max-length", "-1" } }));
        EXPECT_EQ(edit->getMaxLength(), 4294967295u);
        type("b");
        EXPECT_EQ(edit->getText(), "ab");
    }

    TEST_F(UITextEditTest, ValidCharactersAndHighBytesRefuseTheWholeText)
    {
        setState("ab", 2, 0, 1);
        edit->setValidCharacters("abc");
        // One bad character is enough: "abd" fails for its d although a and b are allowed. The
        // selected "a" must survive each refusal, as the same state is expected in every round.
        for (const char* refused : { "abd", "a\x80", "z" }) {
            edit->paste(refused);
            EXPECT_EQ(state(), "[a]b|") << refused;
        }
        // The paste replaces the selected "a" and leaves the cursor behind the new text, at 2,
        // although it stood at the end of "ab" before.
        edit->paste("cc");
        EXPECT_EQ(state(), "cc|b");
        edit->setValidCharacters("");
        // The rule for high bytes does not depend on the list: with the list cleared, 0xe9 is
        // still refused.
        type("\xe9");
        EXPECT_EQ(edit->getText(), "ccb");
    }

    TEST_F(UITextEditTest, SetSelectionReadsMinusOneBeforeOrderingAndClamps)
    {
        struct Case {
            int start, end;
            int selectionStart, selectionEnd;
        };
        // An end of -1 means the end of the text, so (3, -1) is 3 to 6. If the ends were put in
        // order first, -1 would become the start and the result would be 0 to 3. A start of -1 has
        // no such meaning and is clamped to 0. (9, 2) is clamped to 6 and then turned round to 2
        // to 6.
        const Case cases[] = {
            { 3, -1, 3, 6 },
            { 5, 2, 2, 5 },
            { 9, 2, 2, 6 }, // a start past the text is clamped to its length
            { 10, 20, 6, 6 },
            { -1, 3, 0, 3 },
            { 0, -1, 0, 6 },
        };
        edit->setText("abcdef");
        for (const Case& c : cases) {
            // Puts back an empty selection, so a call that did nothing could not pass on the range
            // of the case before.
            edit->setSelection(0, 0);
            edit->setSelection(c.start, c.end);
            EXPECT_EQ(edit->getSelectionStart(), c.selectionStart) << c.start << ", " << c.end;
            EXPECT_EQ(edit->getSelectionEnd(), c.selectionEnd) << c.start << ", " << c.end;
        }
    }

    TEST_F(UITextEditTest, DeleteAndBackspace)
    {
        struct Case {
            std::string text;
            int cursor, selectionStart, selectionEnd;
            int key;
            std::string result;
            bool consumed;
        };
        // With text present the key is consumed even when there is nothing to remove on that side;
        // with an empty text it is passed on. A selection outranks the direction: both keys remove
        // 1 to 3 of "abcde" and leave the cursor at 1.
        const Case cases[] = {
            { "abc", 3, 0, 0, Fw::KeyDelete, "abc|", true }, // nothing to the right of the end
            { "abc", 3, 0, 0, Fw::KeyBackspace, "ab|", true },
            { "abc", 1, 0, 0, Fw::KeyDelete, "a|c", true },
            { "abc", 1, 0, 0, Fw::KeyBackspace, "|bc", true },
            { "abc", 0, 0, 0, Fw::KeyBackspace, "|abc", true },
            { "abcde", 3, 1, 3, Fw::KeyDelete, "a|de", true },
            { "abcde", 3, 1, 3, Fw::KeyBackspace, "a|de", true },
            { "", 0, 0, 0, Fw::KeyDelete, "|", false },
        };
        for (const Case& c : cases) {
            setState(c.text, c.cursor, c.selectionStart, c.selectionEnd);
            EXPECT_EQ(edit->onKeyPress(c.key, Fw::KeyboardNoModifier, 0), c.consumed) << c.text << " " << c.key;
            EXPECT_EQ(state(), c.result) << c.text << " " << c.key;
        }
        setState("abc", 3);
        edit->setEditable(false);
        // An edit that is not editable hands the key back unconsumed, so another handler may still
        // use it.
        EXPECT_FALSE(edit->onKeyPress(Fw::KeyBackspace, Fw::KeyboardNoModifier, 0));
        EXPECT_EQ(edit->getText(), "abc");
    }

    TEST_F(UITextEditTest, TheKeyTableComparesModifiersExactly)
    {
        struct Case {
            std::string text;
            int cursor, selectionStart, selectionEnd;
            int key, modifiers;
            std::string result;
            bool consumed;
        };
        // Modifiers are bit flags. The table compares the whole value, so kCtrl | kShift equals
        // neither kCtrl nor kShift, and a shortcut with an extra modifier falls through
        // unconsumed.
        constexpr int kNone = Fw::KeyboardNoModifier;
        constexpr int kCtrl = Fw::KeyboardCtrlModifier;
        constexpr int kShift = Fw::KeyboardShiftModifier;
        // Consumed and moved are separate answers. Home and End are consumed only when they move
        // the cursor. Ctrl with an arrow moves it but reports false. From 13, Ctrl+Left stops at
        // the space at 7; "one" has no space, so the cursor goes to the start. Shift+End from 2
        // selects 2 to 6 with the cursor at the far end.
        const Case cases[] = {
            { "abc", 3, 0, 0, Fw::KeyRight, kNone, "|abc", true }, // wraps to the start
            { "abc", 0, 0, 0, Fw::KeyLeft, kNone, "abc|", true }, // and to the end
            { "abc", 1, 0, 2, Fw::KeyRight, kNone, "ab|c", true },
            { "abc", 2, 0, 0, Fw::KeyHome, kNone, "|abc", true },
            { "abc", 0, 0, 0, Fw::KeyHome, kNone, "|abc", false },
            { "abc", 1, 0, 0, Fw::KeyEnd, kNone, "abc|", true },
            { "abc", 3, 0, 0, Fw::KeyEnd, kNone, "abc|", false },
            { "abcdef", 2, 0, 0, Fw::KeyEnd, kShift, "ab[cdef|]", true },
            { "abcdef", 4, 0, 0, Fw::KeyHome, kShift, "[|abcd]ef", true },
            { "one two three", 13, 0, 0, Fw::KeyLeft, kCtrl, "one two| three", false },
            { "one two three", 0, 0, 0, Fw::KeyRight, kCtrl, "one| two three", false },
            { "one", 2, 0, 0, Fw::KeyLeft, kCtrl, "|one", false },
            { "one", 0, 0, 0, Fw::KeyLeft, kCtrl, "|one", false },
            { "abc", 0, 0, 0, Fw::KeyA, kCtrl, "[|abc]", true },
            { "", 0, 0, 0, Fw::KeyA, kCtrl, "|", false },
            { "abc", 0, 0, 0, Fw::KeyA, kCtrl | kShift, "|abc", false },
            { "abc", 1, 0, 0, Fw::KeyV, kCtrl | kShift, "a|bc", false }, // Ctrl+Shift+V does nothing
            { "abc", 1, 0, 0, Fw::KeyRight, kCtrl | kShift, "a|bc", false },
            { "abc", 1, 0, 0, Fw::KeyUp, kNone, "a|bc", false }, // single-line
            { "abc", 1, 0, 0, Fw::KeyEnter, kNone, "a|bc", false },
            { "abc", 1, 0, 0, Fw::KeyC, kCtrl, "a|bc", false }, // nothing selected
            { "abc", 1, 0, 0, Fw::KeyX, kCtrl, "a|bc", false },
        };
        for (const Case& c : cases) {
            setState(c.text, c.cursor, c.selectionStart, c.selectionEnd);
            EXPECT_EQ(edit->onKeyPress(c.key, c.modifiers, 0), c.consumed) << c.text << " key " << c.key << " mod " << c.modifiers;
            EXPECT_EQ(state(), c.result) << c.text << " key " << c.key << " mod " << c.modifiers;
        }
    }

    TEST_F(UITextEditTest, AScriptThatTakesTheKeyOrThePressComesFirst)
    {
        // The script returns true only for key 3, which is Backspace in the expected notes, so
        // Left is noted and still reaches the edit. The mouse handler takes every press.
        run("edit.onKeyPress = function(self, key, mods, ticks) note('key ' .. key .. ' ' .. mods) return key == 3 end\n"
            "edit.onMousePress = function(self, p, b) note('press') return true end");
        setState("abc", 3);
        press(Fw::KeyBackspace);
        EXPECT_EQ(state(), "abc|") << "taken by the script";
        press(Fw::KeyLeft);
        EXPECT_EQ(state(), "ab|c");
        mouse(Fw::MouseMoveInputEvent, Point(12, 25));
        mouse(Fw::MousePressInputEvent, Point(12, 25));
        mouse(Fw::MouseReleaseInputEvent, Point(12, 25));
        // The point lies on the first glyph, x 10 to 14. Had the press reached the edit, the
        // cursor would stand at 0.
        EXPECT_EQ(state(), "ab|c");
        EXPECT_EQ(notes(), "key 3 0,key 16 0,press");
    }

    TEST_F(UITextEditTest, WrapTextBreaksTheTextAtTheAreaWidth)
    {
        // 100 wide: "aaaa bbbb cccc dddd" is 4 x 5 x 4 + 3 x 3 = 89 wide; one more word does not fit.
        edit->setText("aaaa bbbb cccc dddd eeee");
        // A further space and word would need 89 + 3 + 20 = 112. The line break takes the place of
        // that space, and it is the stored text that changes, not just its drawing.
        edit->wrapText();
        EXPECT_EQ(edit->getText(), "aaaa bbbb cccc dddd\neeee");
    }

    TEST_F(UITextEditTest, TheSelectionOfMarkedUpTextIsItsPlainText)
    {
        edit->setText("say {#ff0000, hi} now");
        // Positions count the markup too: the opening brace is at 4 and the closing one at 16, so
        // 4 to 17 covers the whole segment. getSelection then returns it without braces and
        // colour.
        edit->setSelection(4, 17);
        EXPECT_EQ(edit->getSelection(), "hi");
        edit->setSelection(0, 3);
        EXPECT_EQ(edit->getSelection(), "say");
    }

    TEST_F(UITextEditTest, ShiftArrowsExtendTheSelectionFromWhereItBegan)
    {
        // The first Shift+arrow fixes the reference at 2. The cursor goes to 4, back to 3, to 2
        // where nothing is selected, and to 1. Only a remembered reference gives "[|b]" there; the
        // selection's own ends no longer tell where it began.
        setState("abcdef", 2);
        EXPECT_TRUE(edit->onKeyPress(Fw::KeyRight, Fw::KeyboardShiftModifier, 0));
        EXPECT_TRUE(edit->onKeyPress(Fw::KeyRight, Fw::KeyboardShiftModifier, 0));
        EXPECT_EQ(state(), "ab[cd|]ef");
        EXPECT_TRUE(edit->onKeyPress(Fw::KeyLeft, Fw::KeyboardShiftModifier, 0));
        EXPECT_EQ(state(), "ab[c|]def");
        EXPECT_TRUE(edit->onKeyPress(Fw::KeyLeft, Fw::KeyboardShiftModifier, 0));
        EXPECT_TRUE(edit->onKeyPress(Fw::KeyLeft, Fw::KeyboardShiftModifier, 0));
        EXPECT_EQ(state(), "a[|b]cdef") << "past the reference the selection turns";

        edit->setShiftNavigation(true);
        EXPECT_TRUE(edit->onKeyPress(Fw::KeyRight, Fw::KeyboardShiftModifier, 0));
        EXPECT_EQ(state(), "ab|cdef") << "with shift navigation it moves without selecting";
        // In this mode plain arrows and Tab are returned unconsumed, which leaves them to whoever
        // handles navigation.
        EXPECT_FALSE(edit->onKeyPress(Fw::KeyRight, Fw::KeyboardNoModifier, 0));
        EXPECT_FALSE(edit->onKeyPress(Fw::KeyTab, Fw::KeyboardNoModifier, 0));
    }

    TEST_F(UITextEditTest, UpAndDownInAMultilineEditAreTakenAndMoveNothing)
    {
        edit->setMultiline(true);
        setState("ab\ncd", 5);
        EXPECT_TRUE(edit->onKeyPress(Fw::KeyUp, Fw::KeyboardNoModifier, 0));
        EXPECT_TRUE(edit->onKeyPress(Fw::KeyDown, Fw::KeyboardNoModifier, 0));
        edit->moveCursorVertically(true);
        EXPECT_EQ(edit->getCursorPos(), 5);
        EXPECT_TRUE(edit->onKeyPress(Fw::KeyEnter, Fw::KeyboardNoModifier, 0));
        EXPECT_EQ(state(), "ab\ncd\n|");
        // The text is already six characters long, so a seventh is refused, yet Enter still counts
        // as consumed.
        edit->setMaxLength(6);
        EXPECT_TRUE(edit->onKeyPress(Fw::KeyEnter, Fw::KeyboardNoModifier, 0));
        EXPECT_EQ(edit->getText(), "ab\ncd\n") << "the line break counts against the limit";
    }

    TEST_F(UITextEditTest, TypedTextGoesInWhereTheCursorIsAndThenToTheScript)
    {
        run("edit.onKeyText = function(self, t) note('text ' .. t .. ' ' .. self:getId()) end");
        setState("ac", 1);
        type("b");
        EXPECT_EQ(state(), "ab|c");
        EXPECT_EQ(notes(), "text b edit");
        clearNotes();
        edit->setEditable(false);
        // Called directly to see the result: refused text is reported as unconsumed as well as
        // left out.
        EXPECT_FALSE(edit->onKeyText("x"));
        EXPECT_EQ(notes(), "") << "no script call when not editable";
        EXPECT_EQ(edit->getText(), "abc");
    }

    TEST_F(UITextEditTest, HiddenTextShowsStarsAndNeverLeavesTheWidget)
    {
        setState("abc", 3);
        edit->setTextHidden(true);
        EXPECT_EQ(edit->getDisplayedText(), "***");
        edit->selectAll();
        EXPECT_EQ(edit->copy(), "");
        // Since nothing is copied out, cut must not remove anything either, or the text would be
        // lost. Ctrl+X is consumed all the same and leaves text and selection as they were.
        EXPECT_EQ(edit->cut(), "");
        EXPECT_TRUE(edit->onKeyPress(Fw::KeyX, Fw::KeyboardCtrlModifier, 0));
        EXPECT_EQ(edit->getText(), "abc");
        EXPECT_TRUE(edit->hasSelection());
        EXPECT_EQ(edit->getSelection(), "abc") << "scripts may still read it";
    }

    // What the edit shows is its drawn text, so the text measures answer for it as they do for a
    // plain widget showing the same characters.
    TEST_F(UITextEditTest, TheDrawnTextIsWhatTheEditShows)
    {
        struct Case {
            std::string text;
            bool hidden;
            std::string shown;
        };
        const Case cases[] = {
            { "abc", false, "abc" },
            { "a b", false, "a b" },
            { "abc", true, "***" },
            { "", false, "" },
        };
        const UIWidgetPtr label = widget("label", root);
        label->setBitmapFont(font);
        for (const Case& c : cases) {
            // Both the flag and the text are set for every case, so the visible case after the
            // hidden one also shows that the stars go away again.
            edit->setTextHidden(c.hidden);
            edit->setText(c.text);
            label->setText(c.shown);
            EXPECT_EQ(edit->getDrawText(), c.shown) << c.text << " hidden " << c.hidden;
            EXPECT_EQ(edit->getTextSize(), label->getTextSize()) << c.text << " hidden " << c.hidden;
        }
        edit->setTextHidden(false);
        edit->setText("abc");
        // Three glyphs of 5 make 15, one line is 12 high. resizeToText below must arrive at the
        // same figures.
        EXPECT_EQ(edit->getTextSize(), Size(15, 12));
        edit->resizeToText();
        EXPECT_EQ(edit->getSize(), Size(15, 12));
        // Text that has no rectangle to lay out in is still what the edit would show.
        const UITextEditPtr bare = adopt(UITextEditPtr(new UITextEdit), "bare", root);
        bare->setBitmapFont(font);
        bare->setTextHidden(true);
        bare->setText("secret");
        EXPECT_EQ(bare->getDrawText(), "******");
    }

    TEST_F(UITextEditTest, CutRemovesWhatItCopied)
    {
        setState("abcde", 3, 1, 3);
        EXPECT_EQ(edit->cut(), "bc");
        EXPECT_EQ(state(), "a|de");
        EXPECT_EQ(edit->copy(), "");
    }

    TEST_F(UITextEditTest, FindNextSpaceNeverLooksAtPositionZero)
    {
        struct Case {
            std::string text;
            int cursor;
            bool left;
            int found;
        };
        // The search starts beside the cursor, not on it: from 7, itself a space, left finds 3 and
        // right finds nothing. A space at 0 is reported as -1, like no space at all.
        const Case cases[] = {
            { "one two three", 13, true, 7 },
            { "one two three", 7, true, 3 },
            { "one two three", 3, true, -1 },
            { " ab", 2, true, -1 },
            { "one two three", 0, false, 3 },
            { "one two three", 7, false, -1 },
            { "ab ", 0, false, 2 },
        };
        for (const Case& c : cases) {
            setState(c.text, c.cursor);
            EXPECT_EQ(edit->findNextSpace(c.left), c.found) << c.text << " " << c.cursor;
        }
    }

    TEST_F(UITextEditTest, GlyphsAreLaidOutFromTheTopLeftOfTheTextArea)
    {
        edit->setPadding(2);
        edit->setText("ab c");
        const std::vector<Rect>& glyphs = edit->getGlyphsCoords();
        // Fatal on purpose: the lines below index the vector. It asks for at least four entries
        // and leaves room for more.
        ASSERT_GE(glyphs.size(), 4u);
        // Cut at the bottom of the text area, 10 high.
        EXPECT_EQ(glyphs[0], Rect(12, 22, 5, 10));
        EXPECT_EQ(glyphs[1], Rect(17, 22, 5, 10));
        // 12 + 5 + 5 + 3 = 25: padding moves the start from 10 to 12, then come two glyphs and the
        // space.
        EXPECT_EQ(glyphs[3], Rect(25, 22, 5, 10)) << "after a space of 3";
        // Padding leaves 100 - 4 by 14 - 4 for the text. The total size takes the larger of area
        // and text in each direction: the text is only 18 wide, so 96 stays, but 12 high, so 12
        // replaces 10.
        EXPECT_EQ(edit->getTextVirtualSize(), Size(96, 10));
        EXPECT_EQ(edit->getTextTotalSize(), Size(96, 12)) << "the text is taller than the area";
    }

    TEST_F(UITextEditTest, GetTextPosFindsTheCharacterUnderAPoint)
    {
        edit->setText("abc");
        struct Case {
            Point point;
            int pos;
        };
        // Glyphs at x 10, 15, 20 (5 wide), y 20 to 31; each widened one pixel to the left.
        const Case cases[] = {
            { Point(12, 25), 0 }, { Point(14, 25), 0 }, // the first glyph is looked at first
            { Point(15, 25), 1 }, { Point(17, 25), 1 }, { Point(22, 25), 2 }, { Point(60, 25), 3 }, // right of the last glyph
            { Point(5, 25), 0 }, { Point(15, 10), 0 }, // above
            { Point(15, 40), 3 }, // below
        };
        for (const Case& c : cases)
            EXPECT_EQ(edit->getTextPos(c.point), c.pos) << c.point.x << ", " << c.point.y;
        edit->setText("");
        // Without glyphs there is no position to give, and -1 keeps that apart from position 0.
        EXPECT_EQ(edit->getTextPos(Point(15, 25)), -1);
    }

    TEST_F(UITextEditTest, TypingPastTheRightEdgeScrollsAndReportsTheArea)
    {
        // Four glyphs wide.
        const UITextEditPtr narrow = makeEdit("narrow", Rect(10, 40, 20, 12));
        expose(narrow);
        run("narrow.onTextAreaUpdate = function(self, offset, size, total)\n"
            "  note(offset.x .. ':' .. offset.y .. ' ' .. size.width .. 'x' .. size.height .. ' ' .. total.width .. 'x' .. total.height)\n"
            "end");
        narrow->setText("abcd");
        // -1 puts the cursor at the end, so the append below goes behind "d". The four glyphs fill
        // the 20 pixels exactly and nothing scrolls yet.
        narrow->setCursorPos(-1);
        EXPECT_EQ(narrow->getTextVirtualOffset(), Point());
        clearNotes();
        narrow->appendText("efgh");
        // The glyph before the cursor ends at 39; the first glyph at or right of 39 - 20 is the
        // fifth, at 20.
        EXPECT_EQ(narrow->getTextVirtualOffset(), Point(20, 0));
        EXPECT_EQ(notes(), "20:0 20x12 40x12");
        const std::vector<Rect>& glyphs = narrow->getGlyphsCoords();
        // Unscrolled, the last glyph would start at 10 + 35 = 45; less the offset of 20 it is at
        // 25 and ends on the area's last pixel. The fourth would start at 5, left of the area, and
        // gets no valid rectangle.
        EXPECT_EQ(glyphs[7], Rect(25, 40, 5, 12));
        EXPECT_EQ(glyphs[4], Rect(10, 40, 5, 12));
        EXPECT_FALSE(glyphs[3].isValid()) << "scrolled out";
        EXPECT_TRUE(narrow->isCursorInRange());

        clearNotes();
        narrow->setCursorPos(0);
        EXPECT_EQ(narrow->getTextVirtualOffset(), Point());
        EXPECT_EQ(notes(), "0:0 20x12 40x12");
    }

    TEST_F(UITextEditTest, TabAndShiftTabMoveTheParentsFocusRotating)
    {
        const UIWidgetPtr form = widget("form", root);
        form->setRect(Rect(0, 100, 300, 100));
        const UITextEditPtr a = makeEdit("a", Rect(0, 100, 50, 14), form);
        const UITextEditPtr b = makeEdit("b", Rect(0, 120, 50, 14), form);
        const UITextEditPtr c = makeEdit("c", Rect(0, 140, 50, 14), form);
        for (const UITextEditPtr& w : { a, b, c }) {
            expose(w);
            w->setText("xyz");
            w->setCursorPos(1);
        }
        // Only a gained focus is noted, so each Tab leaves one entry. The cursor was set to 1
        // beforehand so that a jump to the end, 3, can be seen.
        run("for _, w in ipairs({ a, b, c }) do\n"
            "  w.onFocusChange = function(self, focused, reason) if focused then note(self:getId() .. ' ' .. reason) end end\n"
            "end");
        root->focusChild(form, Fw::ActiveFocusReason);
        form->focusChild(b, Fw::MouseFocusReason);
        EXPECT_EQ(b->getCursorPos(), 1) << "a mouse focus keeps the cursor";
        clearNotes();

        press(Fw::KeyTab);
        EXPECT_EQ(form->getFocusedChild(), c);
        EXPECT_EQ(c->getCursorPos(), 3) << "a Tab focus puts the cursor at the end";
        press(Fw::KeyTab);
        EXPECT_EQ(form->getFocusedChild(), a) << "rotating";
        press(Fw::KeyTab, Fw::KeyboardShiftModifier);
        EXPECT_EQ(form->getFocusedChild(), c);
        EXPECT_EQ(notes(), "c 1,a 1,c 1");
    }

    TEST_F(UITextEditTest, LosingTheFocusClearsTheSelection)
    {
        const UITextEditPtr other = makeEdit("other", Rect(10, 60, 100, 14));
        setState("abc", 1, 0, 2);
        root->focusChild(other, Fw::MouseFocusReason);
        EXPECT_FALSE(edit->hasSelection());
    }

    TEST_F(UITextEditTest, APressSetsTheCursorADragSelectsADoubleClickSelectsAll)
    {
        ManualClock& clock = m_clock;
        edit->setText("abcdef");
        mouse(Fw::MouseMoveInputEvent, Point(17, 25));
        // x 17 is on the second glyph, 15 to 19, so the cursor goes to 1, which also anchors the
        // drag. x 32 is on the fifth, 30 to 34, and gives 4: the selection is 1 to 4.
        mouse(Fw::MousePressInputEvent, Point(17, 25));
        EXPECT_EQ(state(), "a|bcdef");
        mouse(Fw::MouseMoveInputEvent, Point(32, 25), Point(15, 0));
        EXPECT_EQ(state(), "a[bcd|]ef");
        mouse(Fw::MouseReleaseInputEvent, Point(32, 25));
        mouse(Fw::MouseMoveInputEvent, Point(40, 25), Point(8, 0));
        EXPECT_EQ(state(), "a[bcd|]ef") << "a move without the button selects nothing";

        // More than 200 ms after the first press, so the next one is not taken as its double
        // click.
        clock.advance(300);
        mouse(Fw::MousePressInputEvent, Point(22, 25));
        mouse(Fw::MouseReleaseInputEvent, Point(22, 25));
        EXPECT_EQ(state(), "ab|cdef");
        clock.advance(200);
        mouse(Fw::MousePressInputEvent, Point(22, 25));
        EXPECT_TRUE(edit->hasSelection());
        EXPECT_EQ(edit->getSelectionStart(), 0);
        EXPECT_EQ(edit->getSelectionEnd(), 6) << "within 200 ms: a double click";
        mouse(Fw::MouseReleaseInputEvent, Point(22, 25));

        // The first wait parts this press from the double click before it; the second is the
        // interval under test.
        clock.advance(201);
        mouse(Fw::MousePressInputEvent, Point(22, 25));
        mouse(Fw::MouseReleaseInputEvent, Point(22, 25));
        clock.advance(201);
        mouse(Fw::MousePressInputEvent, Point(22, 25));
        EXPECT_EQ(state(), "ab|cdef") << "201 ms apart: two presses";
        mouse(Fw::MouseReleaseInputEvent, Point(22, 25));
    }

    TEST_F(UITextEditTest, StyleKeys)
    {
        // The text is listed ahead of the selection. A selection is clamped to the text's length,
        // so "1 3" needs the five letters in place.
        edit->applyStyle(style({ { "text", "hello" }, { "multiline", "true" }, { "max-length", "9" }, { "editable", "false" },
            { "selectable", "true" }, { "selection-color", "#ff0000" }, { "selection-background-color", "#0000ff" }, { "selection", "1 3" },
            { "cursor-visible", "false" }, { "change-cursor-image", "false" }, { "auto-scroll", "false" }, { "shift-navigation", "true" },
            { "text-hidden", "true" } }));
        EXPECT_EQ(edit->getText(), "hello");
        EXPECT_EQ(edit->getCursorPos(), 5) << "the style's text puts the cursor at the end";
        EXPECT_TRUE(edit->isMultiline());
        EXPECT_EQ(edit->getMaxLength(), 9u);
        EXPECT_FALSE(edit->isEditable());
        EXPECT_EQ(edit->getSelectionColor(), Color(1.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_EQ(edit->getSelectionBackgroundColor(), Color(0.0f, 0.0f, 1.0f, 1.0f));
        EXPECT_EQ(edit->getSelectionStart(), 1);
        EXPECT_EQ(edit->getSelectionEnd(), 3);
        EXPECT_FALSE(edit->isCursorVisible());
        EXPECT_FALSE(edit->isChangingCursorImage());
        EXPECT_FALSE(edit->isAutoScroll());
        EXPECT_TRUE(edit->isShiftNavigation());
        EXPECT_TRUE(edit->isTextHidden());
        EXPECT_EQ(edit->getDisplayedText(), "*****");

        LogCapture log;
        // A value that cannot be converted ends as a log message; applyStyle returns normally.
        edit->applyStyle(style({ { "multiline", "yes" } }));
        EXPECT_TRUE(log.contains("failed to cast node value 'yes' to type 'bool'")) << log.text();
    }

    TEST_F(UITextEditTest, LayoutsAndTheBlinkAskTheApplicationToRedraw)
    {
        int repaints = 0;
        g_ui.setRepaintHandler([&repaints] { ++repaints; });
        edit->blinkCursor();
        EXPECT_EQ(repaints, 1);
        type("a");
        // Typing may ask more than once, for the layout and for the cursor, so only a lower bound
        // is checked.
        EXPECT_GE(repaints, 2);
        const int before = repaints;
        // Setting the offset it already has still asks for exactly one redraw.
        edit->setTextVirtualOffset(Point());
        EXPECT_EQ(repaints, before + 1);
        // The handler holds a reference to the local counter, so it must be gone before this
        // function returns and teardown goes on. The blink after it shows that having no handler
        // is allowed.
        g_ui.setRepaintHandler(nullptr);
        edit->blinkCursor();
    }

    TEST_F(UITextEditTest, AnEditWithoutARectangleOrFontPlacesNothing)
    {
        const UITextEditPtr bare = adopt(UITextEditPtr(new UITextEdit), "bare", root);
        // Text and cursor are set before there is a font or a rectangle, so both calls must cope
        // without a layout. The glyph entries exist, but none is valid.
        bare->setText("abc");
        bare->setCursorPos(0);
        bare->setBitmapFont(font);
        ASSERT_GE(bare->getGlyphsCoords().size(), 3u);
        for (const Rect& glyph : bare->getGlyphsCoords())
            EXPECT_FALSE(glyph.isValid());
        EXPECT_EQ(bare->getTextPos(Point(1, 1)), -1);
        // The geometry change that lays it out comes a dispatcher pass later.
        bare->setRect(Rect(0, 200, 50, 14));
        g_dispatcher.poll();
        EXPECT_EQ(bare->getGlyphsCoords()[1], Rect(5, 200, 5, 12));
    }

    TEST_F(UITextEditTest, TheCursorSitsAfterTheGlyphBeforeIt)
    {
        edit->setText("ab");
        edit->setCursorPos(2);
        // The second glyph covers x 15 to 19, and the cursor stands on its last pixel column. At
        // position 0 there is no glyph before it, so it takes the left edge of the text area.
        EXPECT_EQ(edit->getCursorRect(), Rect(19, 20, 1, 12));
        edit->setCursorPos(0);
        EXPECT_EQ(edit->getCursorRect(), Rect(10, 20, 1, 12));
        edit->setText("");
        edit->setPadding(3);
        edit->setTextAlign(Fw::AlignRight);
        EXPECT_EQ(edit->getCursorRect(), Rect(10 + 3 + 99, 20, 1, 12));
        edit->setTextAlign(Fw::AlignBottomCenter);
        EXPECT_EQ(edit->getCursorRect(), Rect(10 + 3 + 50, 33 - 12 + 1, 1, 12));
    }

} // namespace
} // namespace embr::test

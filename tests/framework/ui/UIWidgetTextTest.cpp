// The widget text without a display: setText and its callback, upper-casing, the style keys,
// wrapping, auto-resize and the layers of plain text, on bitmap fonts measured from sheets the
// tests make.
#include "framework/stdext/text.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/ksml/KSMLTestSupport.h"
#include "framework/graphics/FontManager.h"
#include "framework/ui/UITextEdit.h"
#include "framework/ui/UITextFixture.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

namespace embr::test {
namespace {

    class UIWidgetText : public UITextFixture {
    protected:
        // Applies the entries, one per line, as a style of the widget.
        static void apply(const UIWidgetPtr& target, const std::string& entries)
        {
            // The entries become children of a node S by the two spaces put before each line, and
            // childAt(0) is that node: "a: 1\nb: 2" is parsed as "S\n  a: 1\n  b: 2\n".
            std::string document = "S\n";
            std::istringstream lines(entries);
            for (std::string line; std::getline(lines, line);)
                document += "  " + line + "\n";
            target->applyStyle(parseKsml(document)->childAt(0));
        }

        // Layers are built at the first draw after a change; with a measured font there is no
        // texture, so the draw stops right after building them and touches no painter.
        const std::vector<UIWidget::TextLayer>& layers()
        {
            // The draw has to come before the read, because the setters alone build no layers. The
            // result is a reference, so call this again after each change instead of keeping an
            // earlier one.
            w->drawText(w->getRect());
            return w->getTextLayers();
        }
    };

    TEST_F(UIWidgetText, UpperCaseRaisesLatin1LettersButNotTheSignsOrTheUnpairedLetters)
    {
        // Unsigned bytes keep 0xE9 at 233 in the comparison and in the failure message, where a
        // signed char would make it negative.
        struct Case {
            unsigned char in;
            unsigned char out;
        };
        // A capital lies 0x20 below its small letter: 0xE9 becomes 0xC9. The same step taken
        // blindly would turn the division sign 0xF7 into the multiplication sign 0xD7 and y
        // diaeresis 0xFF into sharp s 0xDF, so those rows expect the byte back unchanged.
        const Case cases[] = {
            { 'a', 'A' },
            { 'z', 'Z' },
            { 'A', 'A' },
            { '1', '1' },
            { 0xE0, 0xC0 },
            { 0xE9, 0xC9 },
            { 0xFE, 0xDE },
            // Sharp s and y diaeresis have no upper case in Latin-1; the division sign is no letter.
            { 0xDF, 0xDF },
            { 0xF7, 0xF7 },
            { 0xFF, 0xFF },
            { 0xD7, 0xD7 },
        };
        // The key stays in force after this one call, so the setText calls in the loop all go
        // through it.
        apply(w, "text-only-upper-case: true");
        for (const Case& c : cases) {
            w->setText(std::string(1, static_cast<char>(c.in)));
            // Checked with ASSERT because the next line indexes the first byte.
            ASSERT_EQ(w->getText().size(), 1u);
            EXPECT_EQ(static_cast<unsigned char>(w->getText()[0]), c.out) << "byte " << int(c.in);
        }
    }

    TEST_F(UIWidgetText, UpperCaseKeyRewritesTheCurrentText)
    {
        // The text is stored before the key is set, so the capitals can only come from applying
        // the key. The space after each hex escape also ends it; a hex digit there would be read
        // as part of the escape.
        w->setText("caf\xE9 \xF7 ok");
        apply(w, "text-only-upper-case: true");
        EXPECT_EQ(w->getText(), "CAF\xC9 \xF7 OK");
    }

    TEST_F(UIWidgetText, TextChangeFiresOnceWithTheOldTextAndNotWhenAskedNotTo)
    {
        expose(w);
        run("w.onTextChange = function(self, text, old) note(text .. '<' .. old) end");
        // From the empty text, "one" notes "one<". Setting it again changes nothing, and "two" is
        // stored silently because of its second argument. That it was stored shows in the last
        // note, where "three" reports "two" as the old text.
        w->setText("one");
        w->setText("one");
        w->setText("two", true);
        w->setText("three");
        EXPECT_EQ(notes(), "one<,three<two");
        EXPECT_EQ(w->getText(), "three");
    }

    TEST_F(UIWidgetText, BracesAreMarkupOnlyWhereAStyleOrTheCallerAsks)
    {
        w->setText("{#ff0000, red}");
        EXPECT_EQ(w->getText(), "{#ff0000, red}") << "plain setText leaves outside text alone";
        EXPECT_TRUE(w->getTextSegments().empty());

        // The third argument asks for markup in this one call. The next plain setText shows that
        // the request does not stick and that the old segments are dropped.
        w->setText("{#ff0000, red}", false, true);
        EXPECT_EQ(w->getText(), "red");
        ASSERT_EQ(w->getTextSegments().size(), 1u);

        w->setText("{#00ff00, plain again}");
        EXPECT_TRUE(w->getTextSegments().empty());

        // From here on w parses braces in a plain setText as well, with no argument from the
        // caller.
        apply(w, "always-colorize: true");
        w->setText("{#00ff00, green}");
        EXPECT_EQ(w->getText(), "green");
        EXPECT_EQ(w->getTextSegments().size(), 1u);

        // This needs a new widget: w now has always-colorize on, which would parse the braces
        // whether or not the text key does.
        UIWidgetPtr styled = widget("styled");
        apply(styled, "text: {#0000ff, from a style}");
        EXPECT_EQ(styled->getText(), "from a style") << "the text key parses markup";
    }

    TEST_F(UIWidgetText, ABadSizeInAStyleIsTextAndDoesNotEndTheStyle)
    {
        LogCapture log;
        // The bad size stands first and a good entry second, so a style that stopped at the first
        // would leave the offset unset. The group loses its braces, but everything between them,
        // comma included, stays as text.
        apply(w, "text: {size=abc, x}\ntext-offset: 3 4");
        EXPECT_EQ(w->getText(), "size=abc, x");
        EXPECT_EQ(w->getTextOffset(), Point(3, 4)) << "the entries after it still apply";
        EXPECT_EQ(log.text(), "");
    }

    TEST_F(UIWidgetText, AWidgetWithoutASizeTakesItsTextSizeWithPaddingAndOffset)
    {
        // A new widget with no rectangle, since the automatic size applies only to sides that have
        // no valid size yet.
        UIWidgetPtr label = widget("label");
        label->setBitmapFont(fonts[0]);
        EXPECT_EQ(label->getSize(), Size(0, 16)) << "an empty text is no width, one line high";
        label->setPadding(2);
        label->setPaddingLeft(5);
        label->setText("abcd");
        // The width is 5 left, 2 right and 28 of text, 35 in all. The height had already become 16
        // with the empty text, so it counts as set and takes no vertical padding.
        EXPECT_EQ(label->getSize(), Size(5 + 2 + 4 * 7, 16)) << "only the side without a valid size follows the text";
        EXPECT_EQ(label->getTextSize(), Size(28, 16));

        label->setText("ab");
        EXPECT_EQ(label->getWidth(), 35) << "a sized widget keeps its size without auto-resize";
        label->setTextOffset(Point(3, 1));
        label->setTextAutoResize(true);
        // Auto-resize sets both sides, shrinking as well as growing: 5 + 2 padding, 3 offset and
        // 14 text give 24 wide; 2 + 2 padding, 1 offset and 16 text give 21 high.
        EXPECT_EQ(label->getSize(), Size(5 + 2 + 3 + 14, 2 + 2 + 1 + 16));
        // resizeToText takes the bare text size and leaves out padding and offset, so 24 x 21
        // becomes 14 x 16.
        label->resizeToText();
        EXPECT_EQ(label->getSize(), Size(14, 16));
    }

    TEST_F(UIWidgetText, WrappingFitsTheTextAreaAndKeepsTheWidthUnderAutoResize)
    {
        w->setRect(Rect(0, 0, 40, 10));
        w->setTextOffset(Point(5, 0));
        w->setTextWrap(true);
        w->setTextAutoResize(true);
        // 35 pixels of text area hold five glyphs a line.
        w->setText("aaa bbb ccc");
        // Two words need 46 pixels and only 35 are free, so each word gets its own line, and the
        // break takes the place of the space.
        EXPECT_EQ(w->getDrawText(), "aaa\nbbb\nccc");
        EXPECT_EQ(w->getWidth(), 40) << "with wrapping, horizontal auto-resize leaves the width";
        EXPECT_EQ(w->getHeight(), 3 * 16);

        // Turning wrapping off lays the text out again at once and gives the width back to
        // auto-resize: 5 offset, nine glyphs and two spaces make 76.
        w->setTextWrap(false);
        EXPECT_EQ(w->getDrawText(), "aaa bbb ccc");
        EXPECT_EQ(w->getWidth(), 5 + 3 * 21 + 2 * 4);
    }

    TEST_F(UIWidgetText, AWrappedTextFollowsTheWidgetWidth)
    {
        w->setTextWrap(true);
        w->setText("aaa bbb ccc");
        EXPECT_EQ(w->getDrawText(), "aaa bbb ccc");
        // At 30 pixels one word of 21 fits but two of 46 do not. The poll runs the queued events
        // before the draw text is read, so the test does not depend on setWidth wrapping again by
        // itself.
        w->setWidth(30);
        g_dispatcher.poll();
        EXPECT_EQ(w->getDrawText(), "aaa\nbbb\nccc");
    }

    TEST_F(UIWidgetText, AppendedLinesKeepTheNewestAndLayOutAsTheWholeTextWould)
    {
        struct Case {
            bool wrap;
            int maxLines;
        };
        // 100 pixels hold three of the long line's words: it wraps into two.
        const std::vector<std::string> lines = { "first", "aaaa bbbb cccc dddd eeee", "two\nparts", "", "aaaa bbbb cccc dddd", "last one" };
        // A limit of 0 keeps all lines. The small limits also cover an appended text that brings
        // more lines than may stay: "two\nparts" under a limit of 1 leaves only "parts".
        const Case cases[] = { { true, 0 }, { true, 3 }, { true, 2 }, { true, 1 }, { false, 3 }, { false, 0 } };
        for (const Case& c : cases) {
            const std::string what = std::string(c.wrap ? "wrapped" : "unwrapped") + ", at most " + std::to_string(c.maxLines);
            // One widget gets the lines one at a time, the other the joined text afresh after each
            // step. The second serves as the reference for what the appending must produce.
            UIWidgetPtr log = widget("log");
            UIWidgetPtr whole = widget("whole");
            for (const UIWidgetPtr& target : { log, whole }) {
                target->setRect(Rect(0, 0, 100, 40));
                target->setBitmapFont(fonts[0]);
                target->setTextWrap(c.wrap);
            }
            std::vector<std::string> kept;
            for (const std::string& line : lines) {
                log->appendTextLine(line, c.maxLines);
                for (const std::string& part : stdext::split(line, "\n"))
                    kept.push_back(part);
                // The limit counts lines of the text, neither calls nor wrapped rows. With at most
                // 3, appending "two\nparts" makes four lines and drops "first", while the long
                // line counts once though it wraps into two.
                while (c.maxLines > 0 && kept.size() > static_cast<size_t>(c.maxLines))
                    kept.erase(kept.begin());
                std::string joined;
                for (size_t i = 0; i < kept.size(); ++i)
                    joined += (i ? "\n" : "") + kept[i];
                whole->setText(joined);
                // ASSERT stops at the first difference, since later steps append to the same text
                // and would only repeat the failure.
                ASSERT_EQ(log->getText(), joined) << what << " after '" << line << "'";
                ASSERT_EQ(log->getDrawText(), whole->getDrawText()) << what << " after '" << line << "'";
            }
            // Laid out anew at a new width, the appended text is the same as the whole one.
            log->setWidth(60);
            // Two four-letter words take 28 + 4 + 28 = 60 pixels, exactly the new width, so the
            // edge of the wrapping is compared too.
            whole->setWidth(60);
            g_dispatcher.poll();
            EXPECT_EQ(log->getDrawText(), whole->getDrawText()) << what;
        }
    }

    TEST_F(UIWidgetText, AWidgetThatLaysItsTextOutItselfTakesTheAppendedTextWhole)
    {
        struct Case {
            const char* what;
            std::function<UIWidgetPtr()> make;
        };
        const Case cases[] = {
            { "text edit",
                [&] {
                    // The class is declared to Lua as derived from UIWidget before a widget of it
                    // is adopted. The temporary text edit exists only to supply the class name.
                    g_lua.declareClass(UITextEditPtr(new UITextEdit)->getClassName(), "UIWidget");
                    return adopt(UIWidgetPtr(new UITextEdit), "edit", nullptr);
                } },
            { "auto-resized",
                [&] {
                    UIWidgetPtr label = widget("label");
                    label->setTextAutoResize(true);
                    return label;
                } },
        };
        for (const Case& c : cases) {
            UIWidgetPtr target = c.make();
            target->setBitmapFont(fonts[0]);
            target->appendTextLine("one", 2);
            target->appendTextLine("two", 2);
            target->appendTextLine("three", 2);
            // The third line pushes "one" out under the limit of 2, the same result as on a plain
            // widget.
            EXPECT_EQ(target->getText(), "two\nthree") << c.what;
        }
        UIWidgetPtr label = widget("sized");
        label->setBitmapFont(fonts[0]);
        label->setTextAutoResize(true);
        label->appendTextLine("abcd");
        label->appendTextLine("ab");
        EXPECT_EQ(label->getDrawText(), "abcd\nab");
        // The width comes from the widest line, "abcd", not from the last one appended, and the
        // height from both lines.
        EXPECT_EQ(label->getSize(), Size(4 * 7, 2 * 16)) << "auto-resize follows the appended lines";
    }

    TEST_F(UIWidgetText, FontsByNameFallBackAndReportTheirChange)
    {
        expose(w);
        run("w.onFontChange = function(self, font) note(font) end");
        LogCapture log;
        // The default font steps in, but the callback reports the name that was asked for, not
        // that of the fallback.
        w->setFont("no-such-font");
        EXPECT_TRUE(log.contains("ERROR: Bitmap Font 'no-such-font' not found")) << log.text();
        EXPECT_EQ(w->getBitmapFont(), g_fonts.getDefaultFont());
        EXPECT_EQ(notes(), "no-such-font");

        // Cleared so that the next check cannot be met by the message about the bitmap font.
        log.clear();
        w->setTtfFont("no-such-ttf");
        EXPECT_TRUE(log.contains("ERROR: True Type Font 'no-such-ttf' not found")) << log.text();
        EXPECT_FALSE(w->isDrawingTtf()) << "an unknown TrueType font leaves the bitmap font";
        EXPECT_EQ(notes(), "no-such-font");

        w->setBitmapFont(fonts[1]);
        EXPECT_EQ(w->getFont(), "ui-12");
        EXPECT_EQ(notes(), "no-such-font") << "setting the font itself raises no callback";
    }

    TEST_F(UIWidgetText, StyleKeysSetTheTextFields)
    {
        apply(w,
            "text-align: topLeft\n"
            "text-offset: 2 3\n"
            "text-outline: 2\n"
            "text-outline-color: #00ff00\n"
            "text-shadow: 4 5\n"
            "text-shadow-color: nonsense\n"
            "ttf-font-size: 20\n"
            "text: hello");
        EXPECT_EQ(w->getTextAlign(), Fw::AlignTopLeft);
        EXPECT_EQ(w->getTextOffset(), Point(2, 3));
        EXPECT_EQ(w->getTextOutlineWidth(), 2);
        EXPECT_EQ(w->getTextOutlineColor(), Color(0, 255, 0));
        EXPECT_EQ(w->getTextShadowOffset(), Point(4, 5));
        EXPECT_EQ(w->getTextShadowColor(), Color(255, 255, 255)) << "what is not a colour reads as opaque white";
        EXPECT_EQ(w->getTtfFontSize(), 20);
        EXPECT_EQ(w->getText(), "hello");

        // A single number sets x and resets y to 0; the 5 from the earlier style is not kept.
        apply(w, "text-shadow: 7");
        EXPECT_EQ(w->getTextShadowOffset(), Point(7, 0));
    }

    TEST_F(UIWidgetText, PlainTextLayersAreShadowOutlineRingThenText)
    {
        w->setText("ab");
        w->setColor(Color(255, 255, 0));
        ASSERT_EQ(layers().size(), 1u);
        EXPECT_EQ(layers()[0].color, Color(255, 255, 0));
        EXPECT_EQ(layers()[0].coords.getVertexCount(), 2 * 6) << "two glyphs of two triangles";

        // Only the offset and the width are set here. The two colours keep their transparent
        // defaults, which is what brings in the substitutes expected below.
        w->setTextShadowOffset(Point(1, 0));
        w->setTextOutlineWidth(1);
        const auto& ring = layers();
        ASSERT_EQ(ring.size(), 1u + 8u + 1u);
        EXPECT_EQ(ring[0].color, Color(0, 0, 0, 128)) << "a transparent shadow colour is half-transparent black";
        for (size_t i = 1; i <= 8; ++i)
            EXPECT_EQ(ring[i].color, Color(0, 0, 0, 255)) << "a transparent outline colour is opaque black";
        EXPECT_EQ(ring[9].color, Color(255, 255, 0));

        w->setTextShadowOffset(Point());
        w->setTextOutlineWidth(2);
        // The ring at distance n has 8n positions, the square of side 2n + 1 without the one
        // inside it: 25 - 9 = 16 for width 2 and 49 - 25 = 24 for width 3. The text adds one
        // layer.
        EXPECT_EQ(layers().size(), 16u + 1u) << "width 2 draws only the ring at distance 2";
        w->setTextOutlineWidth(3);
        EXPECT_EQ(layers().size(), 24u + 1u);
    }

    TEST_F(UIWidgetText, OutlineLayersStepColumnByColumn)
    {
        // A one-glyph text: each layer's first vertex is the glyph's top-left moved by its offset.
        w->setRect(Rect(0, 0, 7, 16));
        // The rectangle is exactly one glyph in size and starts at the origin, so the text layer's
        // first vertex is (0, 0) and each outline layer's is its bare offset.
        w->setText("a");
        w->setTextOutlineWidth(1);
        // The x offset runs in the outer loop and y in the inner one. The centre is missing from
        // the ring and comes last, as the text itself.
        const Point offsets[] = { { -1, -1 }, { -1, 0 }, { -1, 1 }, { 0, -1 }, { 0, 1 }, { 1, -1 }, { 1, 0 }, { 1, 1 }, { 0, 0 } };
        const auto& ring = layers();
        // ASSERT keeps the loop from reading past the end of offsets if there are more layers than
        // expected.
        ASSERT_EQ(ring.size(), std::size(offsets));
        for (size_t i = 0; i < ring.size(); ++i) {
            const float* v = ring[i].coords.getVertexArray();
            EXPECT_EQ(Point(static_cast<int>(v[0]), static_cast<int>(v[1])), offsets[i]) << "layer " << i;
        }
    }

    TEST_F(UIWidgetText, TheSameTextWithoutItsMarkupDrawsPlainAgain)
    {
        w->setText("{#ff0000, hi}", false, true);
        ASSERT_EQ(layers().size(), 1u);
        EXPECT_EQ(layers()[0].color, Color(255, 0, 0));
        // The text is "hi" both times, so a setText that compared only the text would see no
        // change and keep the segments with their red layer.
        w->setText("hi");
        EXPECT_TRUE(w->getTextSegments().empty());
        ASSERT_EQ(layers().size(), 1u);
        EXPECT_EQ(layers()[0].color, Color(255, 255, 255)) << "the red layer was built for the segments that are gone";
    }

    TEST_F(UIWidgetText, NothingIsBuiltForAnEmptyTextOrAnInvisibleColour)
    {
        w->setText("");
        EXPECT_TRUE(layers().empty());
        w->setText("ab");
        // The text is still "ab" here, so the empty list is due to the zero alpha alone.
        w->setColor(Color(255, 255, 255, 0));
        EXPECT_TRUE(layers().empty());
    }

} // namespace
} // namespace embr::test

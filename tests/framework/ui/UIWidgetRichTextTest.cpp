// Brace markup without a display: the groups and their attributes, the mouse-button glyphs, and
// the wrapped layout with its merged segments, separators and hyphenated words, on bitmap fonts
// measured from sheets the tests make.
#include "framework/graphics/FontManager.h"
#include "framework/ui/UITextFixture.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace embr::test {
namespace {

    using Segment = UIWidget::TextSegment;

    std::string rgba8(const Color& c)
    {
        char text[16];
        // Eight hex digits and the terminating zero fit well within the buffer.
        std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", c.r8(), c.g8(), c.b8(), c.a8());
        return text;
    }

    // A segment in one line: text|colour|font|ttf|size|outline width,colour|shadow x,y,colour.
    std::string describe(const Segment& s)
    {
        // Every attribute is written out, so a case also fails when markup changes something it
        // should have left at its default.
        return s.text + "|" + rgba8(s.color) + "|" + s.font + "|" + (s.ttf ? "ttf" : "bmp") + "|" + std::to_string(s.size) + "|"
            + std::to_string(s.outlineWidth) + "," + rgba8(s.outlineColor) + "|" + std::to_string(s.shadowOffset.x) + ","
            + std::to_string(s.shadowOffset.y) + "," + rgba8(s.shadowColor);
    }

    std::string describe(const std::vector<Segment>& segments)
    {
        std::string text;
        for (const Segment& s : segments)
            text += (text.empty() ? "" : " / ") + describe(s);
        return text;
    }

    // The widget is 50 pixels wide: seven glyphs of the 16-pixel font.
    class UIWidgetRichText : public UITextFixture {
    protected:
        // The base fixture makes w, so the width can only be set after its SetUp. Seven glyphs of
        // 7 pixels are 49, which leaves one pixel over.
        void SetUp() override
        {
            UITextFixture::SetUp();
            w->setWidth(50);
        }

        // The rich lines of a wrapped layout, each segment's text with "|" between segments.
        std::string lines() const
        {
            std::string text;
            // The separators show where segments begin and end, which getDrawText alone would not.
            // A line break stays in the text of the segment it ends.
            for (const Segment& s : w->getRichTextLines())
                text += (text.empty() ? "" : "|") + s.text;
            return text;
        }
    };

    // A group is read as parts between commas. Leading parts that are valid attributes are taken
    // off, and the first that is not starts the text, which keeps its later commas: in "#ff0000,
    // Hello, world" only the colour goes. An unknown key, an unreadable number or an empty part
    // therefore ends up in the text.
    TEST_F(UIWidgetRichText, GroupsMakeSegmentsWithTheirAttributes)
    {
        struct Case {
            const char* markup;
            // A group without attributes gives white text, no font name, a bitmap font, size 0, an
            // opaque black outline of width 0 and a half-transparent black shadow at 0,0.
            const char* segments;
        };
        // A single shadow number serves both directions, so 2 gives 2,2. Sizes may end in px, but
        // 100000 is refused and stays text. A colour value that cannot be read is still taken off
        // and leaves white. A mouse-button name among the text parts, in either case and with
        // spaces around it, replaces the whole text by one glyph in a font of its own, even over a
        // font the group names.
        const Case cases[] = {
            { "{#ff0000, Hello, world}", "Hello, world|ff0000ff||bmp|0|0,000000ff|0,0,00000080" },
            { "{foo=bar, Hi}", "foo=bar, Hi|ffffffff||bmp|0|0,000000ff|0,0,00000080" },
            { "{text-shadow=2, x}", "x|ffffffff||bmp|0|0,000000ff|2,2,00000080" },
            { "{text-shadow=1 -3 #00ff00, x}", "x|ffffffff||bmp|0|0,000000ff|1,-3,00ff00ff" },
            { "{text-shadow=1 z, x}", "text-shadow=1 z, x|ffffffff||bmp|0|0,000000ff|0,0,00000080" },
            { "{text-outline=2, o}", "o|ffffffff||bmp|0|2,000000ff|0,0,00000080" },
            { "{text-outline=1 #0000ff, o}", "o|ffffffff||bmp|0|1,0000ffff|0,0,00000080" },
            // The comma ends the attribute: the colour after it is the segment's own.
            { "{text-outline=1,#0000ff, o}", "o|0000ffff||bmp|0|1,000000ff|0,0,00000080" },
            { "{text-outline=wide, o}", "text-outline=wide, o|ffffffff||bmp|0|0,000000ff|0,0,00000080" },
            { "{TEXT-OUTLINE-COLOR = #00ff00 , o}", "o|ffffffff||bmp|0|0,00ff00ff|0,0,00000080" },
            { "{text-shadow-color=red, s}", "s|ffffffff||bmp|0|0,000000ff|0,0,ff0000ff" },
            { "{size=14, s}", "s|ffffffff||bmp|14|0,000000ff|0,0,00000080" },
            { "{size= 14px, s}", "s|ffffffff||bmp|14|0,000000ff|0,0,00000080" },
            { "{size=abc, x}", "size=abc, x|ffffffff||bmp|0|0,000000ff|0,0,00000080" },
            { "{size=99999999999, x}", "size=99999999999, x|ffffffff||bmp|0|0,000000ff|0,0,00000080" },
            { "{size=100000, x}", "size=100000, x|ffffffff||bmp|0|0,000000ff|0,0,00000080" },
            { "{font=ui-12, f}", "f|ffffffff|ui-12|bmp|0|0,000000ff|0,0,00000080" },
            { "{font-ttf=sans, color=#00ff0080, t}", "t|00ff0080|sans|ttf|0|0,000000ff|0,0,00000080" },
            { "{color=nonsense, c}", "c|ffffffff||bmp|0|0,000000ff|0,0,00000080" },
            { "{#ff0000, , after empty}", ", after empty|ff0000ff||bmp|0|0,000000ff|0,0,00000080" },
            { "{}", "|ffffffff||bmp|0|0,000000ff|0,0,00000080" },
            { "{lmb}", "\xCA|ffffffff|rajdhani-16px|bmp|0|0,000000ff|0,0,00000080" },
            { "{#00ff00, Press, LMB, later}", "\xCA|00ff00ff|rajdhani-16px|bmp|0|0,000000ff|0,0,00000080" },
            { "{font-ttf=sans, RightMouseButton}", "\xCB|ffffffff|rajdhani-16px|bmp|0|0,000000ff|0,0,00000080" },
            { "{ rmb }", "\xCB|ffffffff|rajdhani-16px|bmp|0|0,000000ff|0,0,00000080" },
            { "{a{b}", "a{b|ffffffff||bmp|0|0,000000ff|0,0,00000080" },
        };
        for (const Case& c : cases)
            EXPECT_EQ(describe(w->setColoredText(c.markup)), c.segments) << c.markup;
    }

    TEST_F(UIWidgetRichText, TextAroundGroupsIsPlainInTheWidgetColour)
    {
        // Blue tells text outside groups, which takes the widget's colour, from groups. The size
        // tells them apart too: -1 outside, 0 in a group that sets none.
        w->setColor(Color(0, 0, 255));
        EXPECT_EQ(describe(w->setColoredText("a{#00ff00,b}c")),
            "a|0000ffff||bmp|-1|0,000000ff|0,0,00000080 / b|00ff00ff||bmp|0|0,000000ff|0,0,00000080 / "
            "c|0000ffff||bmp|-1|0,000000ff|0,0,00000080");
        // Text without a complete group gives an empty list, not a single plain segment. A closing
        // brace before the opening one does not make a group.
        EXPECT_EQ(w->setColoredText("no groups").size(), 0u);
        EXPECT_EQ(w->setColoredText("{unclosed").size(), 0u);
        EXPECT_EQ(w->setColoredText("}{").size(), 0u);
        const std::vector<Segment> tail = w->setColoredText("{b}x{");
        // The next line reads the second segment, so the count has to be right first.
        ASSERT_EQ(tail.size(), 2u);
        EXPECT_EQ(tail[1].text, "x{") << "an opening brace without a closing one is text";
    }

    TEST_F(UIWidgetRichText, TheWidgetTextIsTheSegmentTexts)
    {
        w->setText("say {#ff0000, hi}, {lmb}!", false, true);
        EXPECT_EQ(w->getText(), "say hi, \xCA!");
        // The five are "say ", "hi", ", ", the glyph and "!": text between groups makes segments
        // as well.
        EXPECT_EQ(w->getTextSegments().size(), 5u);
    }

    TEST_F(UIWidgetRichText, WrappedWordsBreakAtTheTextAreaAndSeparatorsCollapse)
    {
        w->setTextWrap(true);
        // 50 pixels hold seven 7-pixel glyphs; a space is 4.
        w->setText("{#ff0000, aaa  \t bbb ccc}", false, true);
        // aaa bbb is 46 wide and the space after it still fits; a run of separators is one space.
        EXPECT_EQ(w->getDrawText(), "aaa bbb \nccc");
        EXPECT_EQ(lines(), "aaa bbb \n|ccc") << "a segment ended by a line break takes no more text";

        // Seven letters are 49 pixels and a space would make 53, over the 50 available.
        w->setText("{#ff0000, aaaaaaa    bbb}", false, true);
        EXPECT_EQ(w->getDrawText(), "aaaaaaa\nbbb") << "a space that no longer fits breaks the line and is dropped";

        // Line breaks written in the text are kept as breaks and are not collapsed like spaces and
        // tabs.
        w->setText("{#ff0000, a\nb\n}", false, true);
        EXPECT_EQ(w->getDrawText(), "a\nb") << "the last line break is taken off";
        EXPECT_EQ(lines(), "a\n|b");
    }

    TEST_F(UIWidgetRichText, EqualStylesMergeAndAChangeStartsASegment)
    {
        w->setTextWrap(true);
        // Merging goes by style and not by group, so two groups with equal attributes end up in
        // one segment as long as they share a line.
        w->setText("{#ff0000, ab}{#ff0000, cd}", false, true);
        EXPECT_EQ(lines(), "abcd");
        w->setText("{#ff0000, ab}{#00ff00, cd}", false, true);
        EXPECT_EQ(lines(), "ab|cd");
        // The two words are 28 pixels each and 56 together. The end of a group also ends a word,
        // so the line breaks between them although no space stands there, and no hyphen is added.
        w->setText("{#ff0000, aaaa}{#ff0000, bbbb}", false, true);
        EXPECT_EQ(lines(), "aaaa\n|bbbb") << "a segment ended by a line break takes no more text";
    }

    TEST_F(UIWidgetRichText, AWordWiderThanTheLineIsHyphenatedIntoPiecesThatFit)
    {
        w->setTextWrap(true);
        // 17 glyphs, 119 pixels: six glyphs and the hyphen are 49, the rest 35.
        w->setText("{#ff0000, abcdefghijklmnopq}", false, true);
        EXPECT_EQ(w->getDrawText(), "abcdef-\nghijkl-\nmnopq");

        // "xy " takes 18 pixels and leaves 32, room for three letters and a hyphen. The long word
        // still starts on a line of its own.
        w->setText("{#ff0000, xy abcdefghijklmnopq}", false, true);
        EXPECT_EQ(w->getDrawText(), "xy \nabcdef-\nghijkl-\nmnopq") << "a line holding text is broken before the word";

        // Seven glyphs fit whole, not with a hyphen after the sixth: the last piece needs none.
        w->setText("{#ff0000, abcdefghijklm}", false, true);
        EXPECT_EQ(w->getDrawText(), "abcdef-\nghijklm");
    }

    TEST_F(UIWidgetRichText, AGlyphWiderThanTheLineStandsAloneOnItsLine)
    {
        // One glyph is 7 pixels, so not even one fits. Each is put out regardless, without a
        // hyphen, since the layout could not advance otherwise.
        w->setWidth(6);
        w->setTextWrap(true);
        w->setText("{#ff0000, abc}", false, true);
        EXPECT_EQ(w->getDrawText(), "a\nb\nc");
    }

    // The hyphenation against the per-character rule it speeds up, on glyphs of seven different
    // widths and every line width up to beyond the word.
    TEST_F(UIWidgetRichText, HyphenationAgreesWithMeasuringAfterEveryCharacter)
    {
        GlyphSheet sheet;
        sheet.cell = Size(8, 10);
        sheet.glyphHeight = 10;
        data->writePng("/fonts/mixed.efx", sheet.image());
        BitmapFontPtr mixed(new BitmapFont("mixed"));
        mixed->loadGlyphMetrics(fontNode(bitmapDescription("mixed", "mixed", sheet), "/fonts/mixed.ezx"), sheet.size());
        w->setBitmapFont(mixed);
        // Measures with the font the widget uses, so the reference and the layout work from the
        // same glyph widths.
        auto width = [&](const std::string& text) {
            Size box;
            mixed->computeGlyphPositions(text, Fw::AlignTopLeft, &box);
            return box.width();
        };
        // The plain rule: add one character at a time and, as soon as the piece with its hyphen is
        // too wide, end the line before that character and carry it over to the next piece.
        auto reference = [&](const std::string& word, int maxWidth) {
            std::string out;
            std::string piece;
            for (size_t i = 0; i < word.size(); ++i) {
                piece += word[i];
                // No hyphen follows the last character, so it is measured without one and may fill
                // the line completely.
                const bool last = i + 1 == word.size();
                if (width(last ? piece : piece + "-") <= maxWidth)
                    continue;
                // A single character that is too wide cannot be shortened. It gets its own line
                // without a hyphen, and the piece starts empty again.
                if (piece.size() == 1) {
                    out += piece + "\n";
                    piece.clear();
                } else {
                    const char back = piece.back();
                    piece.pop_back();
                    out += piece + "-\n";
                    // The carried character is not measured on its own here; the next turn
                    // measures it together with its follower, or the loop ends and it becomes the
                    // last piece.
                    piece.assign(1, back);
                }
            }
            out += piece;
            // This happens when the last character was too wide by itself. The layout takes off a
            // final line break too.
            if (!out.empty() && out.back() == '\n')
                out.pop_back();
            return out;
        };
        // The words cover many glyph widths, runs of equal glyphs, hyphens that belong to the word
        // and the shortest word that can be split.
        const std::string words[] = { "abcdefghijklmnopqrstuvwxyz0123456789", "mmmmiiiimmmm", "a-b-c-d-e-f-g-h", "Wq" };
        w->setTextWrap(true);
        for (const std::string& word : words) {
            // The limit goes two pixels past the word, so the change from hyphenated to whole is
            // covered as well.
            for (int maxWidth = 1; maxWidth <= width(word) + 2; ++maxWidth) {
                w->setWidth(maxWidth);
                w->setText("{#ff0000, " + word + "}", false, true);
                // A word that fits is never split, which the reference alone would not ensure: it
                // allows for a hyphen at every character but the last, and with a last glyph
                // narrower than the hyphen it could split a word that fits whole.
                if (width(word) <= maxWidth)
                    EXPECT_EQ(w->getDrawText(), word) << word << " at " << maxWidth;
                else
                    EXPECT_EQ(w->getDrawText(), reference(word, maxWidth)) << word << " at " << maxWidth;
            }
        }
    }

    TEST_F(UIWidgetRichText, WrappedAndUnwrappedSizesForAutoResize)
    {
        w->setTextVerticalAutoResize(true);
        w->setTextWrap(true);
        // 28 + 4 + 28 = 60 pixels do not fit in 50, which makes the second line.
        w->setText("{#ff0000, aaaa bbbb}", false, true);
        EXPECT_EQ(w->getHeight(), 2 * (16 + 2) + 2) << "two lines of the 16-pixel font";

        w->setText("{font=ui-12, aa}", false, true);
        EXPECT_EQ(w->getHeight(), 16 + 2 + 2) << "ui-12 is not loaded: the segment keeps the widget's font";

        UIWidgetPtr label = widget("label");
        label->setBitmapFont(fonts[1]);
        label->setTextAutoResize(true);
        // Five glyphs of 5 pixels in two segments give the 25.
        label->setText("{#ff0000, ab}{#00ff00, cde}", false, true);
        EXPECT_EQ(label->getSize(), Size(5 * 5, 12)) << "unwrapped: the widths summed, the tallest line";
    }

    TEST_F(UIWidgetRichText, FontNamesAreLookedUpQuietlyAmongTheLoadedFonts)
    {
        LogCapture log;
        w->setTextWrap(true);
        // A path is just a name that no loaded font has: nothing is read from it.
        w->setText("{font=/fonts/ui-8, aaaa}{font-ttf=/fonts/ui-8.ezx, bbbbb}", false, true);
        // The break comes from the widths, 28 + 35 = 63 pixels, which shows that the widget's own
        // font measured both segments.
        EXPECT_EQ(w->getDrawText(), "aaaa\nbbbbb") << "both keep the widget's 7-pixel glyphs";
        // The font manager is still empty, so neither name caused a font to be loaded.
        EXPECT_EQ(g_fonts.getFonts().size(), 0u);
        EXPECT_EQ(log.text(), "");
    }

    TEST_F(UIWidgetRichText, ANarrowOrEmptyTextAreaShowsTheTextUnwrapped)
    {
        // The offset is as large as the widget is wide, which leaves no width to wrap in.
        w->setTextOffset(Point(50, 0));
        w->setTextWrap(true);
        w->setText("{#ff0000, aaa bbb}", false, true);
        EXPECT_EQ(w->getDrawText(), "aaa bbb");
        EXPECT_TRUE(w->getRichTextLines().empty());
    }

    TEST_F(UIWidgetRichText, SegmentLayersFollowEachSegmentsStyle)
    {
        w->setText("{#ff0000, ab}{text-shadow=2, c}{text-outline=1, d}", false, true);
        // The layers are made by drawing, so this has to come before they are read.
        w->drawText(w->getRect());
        const auto& layers = w->getTextLayers();
        // One layer for "ab", the shadow and then the glyph for "c", and nine for "d", the first
        // of them in the outline colour. The order is that of painting, so a shadow lies under its
        // glyph.
        ASSERT_EQ(layers.size(), 1u + 2u + 9u);
        EXPECT_EQ(layers[0].color, Color(255, 0, 0));
        EXPECT_EQ(layers[1].color, Color(0, 0, 0, 128));
        EXPECT_EQ(layers[2].color, Color(255, 255, 255));
        EXPECT_EQ(layers[3].color, Color(0, 0, 0, 255));
        EXPECT_EQ(layers[0].coords.getVertexCount(), 2 * 6);
        // The shadow of "c" lies two pixels right and down of its glyph.
        const float* shadow = layers[1].coords.getVertexArray();
        const float* glyph = layers[2].coords.getVertexArray();
        EXPECT_EQ(shadow[0] - glyph[0], 2.0f);
        EXPECT_EQ(shadow[1] - glyph[1], 2.0f);
        // Unwrapped, each segment is aligned in the whole area on its own and then moved right by
        // the widths before it: "ab" centred at 18, "c" centred at 21 and moved by 14.
        EXPECT_EQ(layers[0].coords.getVertexArray()[0], 18.0f);
        // In whole pixels the centred positions are (50 - 14) / 2 = 18 and (50 - 7) / 2 = 21. The
        // 14 added is the width of "ab".
        EXPECT_EQ(glyph[0], 21.0f + 14.0f);
    }

} // namespace
} // namespace embr::test

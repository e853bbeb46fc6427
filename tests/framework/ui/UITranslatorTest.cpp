/*
 * Checks how words from styles become numbers for alignments, anchor edges and widget states,
 * through tables of inputs and expected values. The three translators differ in how they treat
 * white space and in what they return for an unknown word, so each has its own table.
 */
#include "framework/ui/UITranslator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WordCase {
    const char* text;
    int expected;
};

TEST(UITranslator, AlignmentWordsIgnoreCaseAndSpacesOnly)
{
    // A lone edge has a value of its own rather than its share of a corner: "left" is 33, while
    // the corners with left are 5 and 9.
    const WordCase cases[] = {
        { "Top Left", 5 },
        { "TOPLEFT", 5 },
        { "tOp   lEfT", 5 },
        { "top-left", 0 },
        { "top\tleft", 0 },
        { "topright", 6 },
        { "bottomleft", 9 },
        { "bottom right", 10 },
        { "left", 33 },
        { "right", 34 },
        { "top", 20 },
        { "bottom", 24 },
        { " center ", 48 },
        { "centre", 0 },
        { "", 0 },
    };
    for (const WordCase& c : cases)
        EXPECT_EQ(Fw::translateAlignment(c.text), c.expected) << '"' << c.text << '"';
}

TEST(UITranslator, AnchorEdgeWords)
{
    // Unknown words give 0, the same as "none", so a caller cannot tell them apart.
    const WordCase cases[] = {
        { "top", 1 },
        { "Bottom", 2 },
        { "left", 3 },
        { "RIGHT", 4 },
        { "vertical center", 5 },
        { "HorizontalCenter", 6 },
        { "horizontal centre", 0 },
        { "vertical\tcenter", 0 },
        { "none", 0 },
    };
    for (const WordCase& c : cases)
        EXPECT_EQ(Fw::translateAnchorEdge(c.text), c.expected) << '"' << c.text << '"';
}

TEST(UITranslator, StateNamesAreTrimmedButKeepInnerSpaces)
{
    // Here an unknown name gives -1, and tabs and line breaks at the ends are trimmed.
    const WordCase cases[] = {
        { "active", 1 },
        { "focus", 2 },
        { " hover ", 4 },
        { "\thover\n", 4 },
        { "pressed", 8 },
        { "disabled", 16 },
        { "checked", 32 },
        { "on", 64 },
        { "first", 128 },
        { "middle", 256 },
        { "last", 512 },
        { "alternate", 1024 },
        { "dragging", 2048 },
        { "HIDDEN", 4096 },
        { "hov er", -1 },
        { "hovered", -1 },
        { "", -1 },
    };
    for (const WordCase& c : cases)
        EXPECT_EQ(Fw::translateState(c.text), c.expected) << '"' << c.text << '"';
}

// Were the first byte skipped, the results would be 64 and 20.
TEST(UITranslator, BytesAboveAsciiAreLeftAlone)
{
    // A Latin-1 capital must not fold into a word of the tables.
    EXPECT_EQ(Fw::translateState("\xC9on"), -1);
    EXPECT_EQ(Fw::translateAlignment("\xC1top"), 0);
}

} // namespace

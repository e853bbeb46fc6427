/*
 * Feeds short KSML texts to KSMLDocument::parse and compares the nodes it builds, or the exact
 * text of its exception, with expected values. Texts mostly go through parseKsml, which names the
 * source test.ksml, so messages and node->source() can be checked down to the line number. Tables
 * of cases drive the error, line and block tests, and their checks print the failing row. No state
 * passes between tests.
 */
#include "framework/ksml/KSMLParser.h"

#include "framework/ksml/KSMLTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using embr::test::ksmlParseError;
using embr::test::parseKsml;

namespace {

// Takes the direct children only, in order. A node without children gives an empty vector, which
// is what the {} rows of LineForms compare with.
std::vector<std::string> childValues(const KSMLNodePtr& node)
{
    std::vector<std::string> out;
    for (int i = 0; i < node->size(); ++i)
        out.push_back(node->childAt(i)->rawValue());
    return out;
}

} // namespace

TEST(KSMLParserTest, SyntaxErrorsNameTheLine)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        { "a\n    b", "KSML error in 'test.ksml' at line 2: invalid indentation depth, are you indenting correctly?" },
        { "a\n\tb", "KSML error in 'test.ksml' at line 2: indentation with tabs are not allowed" },
        { "a\n  \tb", "KSML error in 'test.ksml' at line 2: indentation with tabs are not allowed" },
        { "a\n b", "KSML error in 'test.ksml' at line 2: must indent every 2 spaces" },
        { "a\n\n   \nb", "KSML error in 'test.ksml' at line 3: must indent every 2 spaces" },
        { "a\n\t// comment", "KSML error in 'test.ksml' at line 2: indentation with tabs are not allowed" },
        // An indented first node has no parent to go to, also after blank and comment lines.
        { "  a: 1", "KSML error in 'test.ksml' at line 1: invalid indentation depth, are you indenting correctly?" },
        { "// c\n\n  a: 1", "KSML error in 'test.ksml' at line 3: invalid indentation depth, are you indenting correctly?" },
        { "a\n  b\n    c\n d", "KSML error in 'test.ksml' at line 4: must indent every 2 spaces" },
        { "k: [a\\q]", "KSML error in 'test.ksml' at line 1: malformed inline list: unknown escape sequence" },
        { "x\nk: [a\\]", "KSML error in 'test.ksml' at line 2: malformed inline list: cannot end with escape" },
        { "t: |\n x", "KSML error in 'test.ksml' at line 2: must indent every 2 spaces" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ksmlParseError(c.text), c.message) << c.text;

    EXPECT_EQ(ksmlParseError("a\n b", ""), "KSML error: must indent every 2 spaces");
}

TEST(KSMLParserTest, UnreadableStreamIsAnError)
{
    std::istringstream in("a: 1");
    // The text itself is valid, so only the failbit can cause the error.
    in.setstate(std::ios::failbit);
    try {
        KSMLDocument::parse(in, "broken.ksml");
        FAIL() << "no exception";
    } catch (const KSMLException& e) {
        EXPECT_STREQ(e.what(), "KSML error in 'broken.ksml': cannot read from input stream");
    }
}

TEST(KSMLParserTest, LineForms)
{
    const struct {
        const char* line;
        const char* tag;
        const char* value;
        // In these rows a node is unique exactly when its line has a colon, even as a list item:
        // "- a: b" is unique with an empty tag, while "- [1, 2]" and a bare "key" are not.
        bool unique;
        bool null;
        // The raw value is empty for "key:", "key: ~" and the inline lists alike, so null and
        // items tell them apart. A trailing comma adds an empty item, and a quoted or escaped
        // comma does not split.
        std::vector<std::string> items;
    } cases[] = {
        { "- a: b", "", "a: b", true, false, {} },
        { "-", "", "", false, false, {} },
        { "key", "key", "", false, false, {} },
        { "key:", "key", "", true, false, {} },
        { "key: a:b", "key", "a:b", true, false, {} },
        { "key  :   spaced out  ", "key", "spaced out", true, false, {} },
        { "key: \"quoted \\\" kept\"", "key", "\"quoted \\\" kept\"", true, false, {} },
        { "key: ~", "key", "", true, true, {} },
        { "key: [a, b]", "key", "", true, false, { "a", "b" } },
        { "key: []", "key", "", true, false, {} },
        { "key: [a,]", "key", "", true, false, { "a", "" } },
        { "key: [x, \"a,b\"]", "key", "", true, false, { "x", "a,b" } },
        { "key: [a\\, b]", "key", "", true, false, { "a, b" } },
        { "- [1, 2]", "", "", false, false, { "1", "2" } },
        { "key: value\r", "key", "value", true, false, {} },
        { "a < b", "a < b", "", false, false, {} },
    };
    for (const auto& c : cases) {
        // The line sits at depth 1 so that it is parsed like any nested line.
        KSMLDocumentPtr doc = parseKsml(std::string("root\n  ") + c.line);
        ASSERT_EQ(doc->size(), 1) << c.line;
        KSMLNodePtr root = doc->childAt(0);
        ASSERT_EQ(root->size(), 1) << c.line;
        KSMLNodePtr node = root->childAt(0);
        EXPECT_EQ(node->tag(), c.tag) << c.line;
        EXPECT_EQ(node->rawValue(), c.value) << c.line;
        EXPECT_EQ(node->isUnique(), c.unique) << c.line;
        EXPECT_EQ(node->isNull(), c.null) << c.line;
        EXPECT_EQ(childValues(node), c.items) << c.line;
        for (int i = 0; i < node->size(); ++i)
            EXPECT_EQ(node->childAt(i)->tag(), "") << c.line;
        EXPECT_EQ(node->source(), "test.ksml:2") << c.line;
    }
}

TEST(KSMLParserTest, IndentationBuildsTheTree)
{
    KSMLDocumentPtr doc = parseKsml("// header comment\n"
                                    "a: 1\n"
                                    "  b: 2\n"
                                    "    c: 3\n"
                                    "\n"
                                    "  \n"
                                    "      // deep comment\n"
                                    "d: 4\n"
                                    "  e: 5\n"
                                    "    f: 6\n"
                                    "  g: 7\n");
    EXPECT_EQ(doc->tag(), "");
    EXPECT_EQ(doc->source(), "test.ksml");
    ASSERT_EQ(doc->size(), 2);
    KSMLNodePtr a = doc->childByTag("a");
    EXPECT_EQ(a->source(), "test.ksml:2");
    EXPECT_EQ(a->childByTag("b")->childByTag("c")->value<int>(), 3);
    KSMLNodePtr d = doc->childByTag("d");
    EXPECT_EQ(d->source(), "test.ksml:8");
    EXPECT_EQ(d->size(), 2);
    EXPECT_EQ(d->childByTag("e")->childByTag("f")->value<int>(), 6);
    EXPECT_EQ(d->childByTag("g")->value<int>(), 7);
}

TEST(KSMLParserTest, LaterUniqueKeysReplaceEarlierOnes)
{
    KSMLDocumentPtr doc = parseKsml("size: 1 1\n"
                                    "color: red\n"
                                    "size: 2 2\n"
                                    "- x\n"
                                    "- x\n");
    // The second size takes the first one's place instead of going to the end, so color stays at
    // index 1. Both equal dash items are kept, which makes 1 + 1 + 2 nodes.
    ASSERT_EQ(doc->size(), 4);
    EXPECT_EQ(doc->childAt(0)->rawValue(), "2 2");
    EXPECT_EQ(doc->childAt(0)->source(), "test.ksml:3");
    EXPECT_EQ(doc->childAt(1)->rawValue(), "red");
}

TEST(KSMLParserTest, BlockValues)
{
    const struct {
        const char* indicator;
        const char* value;
    } cases[] = {
        { "|", "one\ntwo\n" },
        { "|-", "one\ntwo" },
        { "|+", "one\ntwo\n\n" },
    };
    for (const auto& c : cases) {
        KSMLDocumentPtr doc = parseKsml(std::string("node\n"
                                                    "  text: ")
            + c.indicator
            + "\n"
              "    one\n"
              "    two\n"
              "\n"
              "  other: 1\n");
        KSMLNodePtr node = doc->childAt(0);
        ASSERT_EQ(node->size(), 2) << c.indicator;
        EXPECT_EQ(node->childByTag("text")->rawValue(), c.value) << c.indicator;
        EXPECT_EQ(node->childByTag("other")->source(), "test.ksml:6") << c.indicator;
    }
}

TEST(KSMLParserTest, BlockLinesKeepWhatIsBeyondTheirIndentation)
{
    // Only the block's own two spaces are removed. The odd indentation, the tab and the carriage
    // return that ordinary lines refuse or trim are plain text here.
    EXPECT_EQ(parseKsml("t: |\n  a\n    b\n   c\r\n  \td\n")->childAt(0)->rawValue(), "a\n  b\n c\r\n\td\n");
    // A block at the end of the text, and one with nothing in it.
    EXPECT_EQ(parseKsml("t: |+\n  x\n")->childAt(0)->rawValue(), "x\n");
    // Even without a final newline in the text, the last block line gets one.
    EXPECT_EQ(parseKsml("t: |+\n  x")->childAt(0)->rawValue(), "x\n");
    EXPECT_EQ(parseKsml("t: |\nu: 1")->childAt(0)->rawValue(), "");
    // A block's text is read like any value afterwards: quoted text is unescaped on access.
    EXPECT_EQ(parseKsml("t: |-\n  \"a\\tb\"")->childAt(0)->value<std::string>(), "a\tb");
    // A block of a list item.
    KSMLDocumentPtr doc = parseKsml("- |-\n  a\n  b\n- c");
    EXPECT_EQ(childValues(doc), (std::vector<std::string> { "a\nb", "c" }));
}

TEST(KSMLParserTest, DeepNestingParsesEmitsAndReleases)
{
    // Each level needs two more spaces, so depth grows only with the square root of the input.
    constexpr int depth = 1000;
    // Line i starts with 2 * i spaces, so 1000 levels take 999000 spaces of indentation.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += std::string(static_cast<size_t>(i) * 2, ' ') + "n: " + std::to_string(i) + "\n";
    KSMLDocumentPtr doc = parseKsml(text);
    KSMLNodePtr node = doc;
    int levels = 0;
    while (node->size() > 0) {
        node = node->childAt(0);
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(node->value<int>(), depth - 1);
    // The text already has the emitter's layout, so it must come back unchanged. Releasing the
    // nested nodes happens when the test ends and has no check of its own: only a crash would show
    // a failure there.
    EXPECT_EQ(doc->emit(), text);
}

/*
 * Pins the text written for nodes and documents, and checks that it parses back to the same
 * values. The first tests build trees by hand and compare the output exactly, from single heads to
 * blocks and quoted values. The later ones send emitted text through parseKsml again, value by
 * value and then as a whole document, so the quoting and block rules must stay in step with the
 * parser.
 */
#include "framework/ksml/KSMLEmitter.h"

#include "framework/ksml/KSMLTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using embr::test::parseKsml;
using embr::test::valueNode;

TEST(KSMLEmitterTest, NodeHeads)
{
    // Without a value the unique flag decides whether a colon follows the tag; with a value the
    // colon is written either way.
    EXPECT_EQ(KSMLNode::create("tag")->emit(), "tag");
    EXPECT_EQ(KSMLNode::create("tag", true)->emit(), "tag:");
    EXPECT_EQ(valueNode("tag", "v", false)->emit(), "tag: v");
    KSMLNodePtr nullItem = KSMLNode::create();
    nullItem->setNull(true);
    EXPECT_EQ(nullItem->emit(), "- ~");
    KSMLNodePtr nullTag = KSMLNode::create("gone");
    nullTag->setNull(true);
    EXPECT_EQ(nullTag->emit(), "gone: ~");
    EXPECT_EQ(valueNode("", "item")->emit(), "- item");
    // A quoted value is written as the text it stands for.
    EXPECT_EQ(valueNode("k", "\"x y\"")->emit(), "k: x y");
    // The second argument is a depth, not a column: 2 levels of two spaces each put four in front.
    EXPECT_EQ(KSMLEmitter::emitNode(valueNode("k", "v"), 2), "    k: v");
}

TEST(KSMLEmitterTest, Documents)
{
    // An empty document still writes one line break.
    EXPECT_EQ(KSMLDocument::create()->emit(), "\n");

    KSMLDocumentPtr doc = KSMLDocument::create();
    KSMLNodePtr a = valueNode("a", "1");
    a->addChild(valueNode("b", "2"));
    doc->addChild(a);
    EXPECT_EQ(doc->emit(), "a: 1\n  b: 2\n");

    doc->addChild(valueNode("c", "3"));
    doc->childAt(1)->addValueItem("x");
    // A node may carry a value and children together, so "c: 3" keeps its value and the item goes
    // one level below it.
    EXPECT_EQ(doc->emit(), "a: 1\n  b: 2\nc: 3\n  - x\n");
}

// Raw values and the line written for them: multi-line texts become blocks, and exactly the
// values that would read back as something else are quoted.
TEST(KSMLEmitterTest, ValueForms)
{
    // The block header records how many line breaks end the text: none gives |-, one gives |, more
    // give |+. So "one\ntwo\n\n" gets |+ and a last line holding just the indentation. The text's
    // own leading spaces follow the two added ones, which is why " a" is written with three.
    const struct {
        const char* raw;
        const char* written;
    } cases[] = {
        { "one\ntwo", "k: |-\n  one\n  two" },
        { "one\ntwo\n", "k: |\n  one\n  two" },
        { "one\ntwo\n\n", "k: |+\n  one\n  two\n  " },
        { "\n", "k: |\n  " },
        { " a\n\tb ", "k: |-\n   a\n  \tb " },
        { "~", R"(k: "~")" },
        { "[a, b]", R"(k: "[a, b]")" },
        { "[]", R"(k: "[]")" },
        { "|", R"(k: "|")" },
        { "|-", R"(k: "|-")" },
        { "|+", R"(k: "|+")" },
        { " lead", R"(k: " lead")" },
        { "trail ", R"(k: "trail ")" },
        { "cr\r", "k: \"cr\r\"" },
        { "tab\t", R"(k: "tab\t")" },
        // Text that itself begins and ends with a quote would be unescaped when read back.
        { R"("\"q\"")", R"(k: "\"q\"")" },
        { R"("\"")", R"(k: "\"")" },
        { R"("\"a\\b\"")", R"(k: "\"a\\b\"")" },
        // Only those: a backslash or inner quote on its own reads back unchanged.
        { R"("C:\\new")", R"(k: C:\new)" },
        { "say \"hi\" now", R"(k: say "hi" now)" },
        { "[open", "k: [open" },
        { "~x", "k: ~x" },
        { "a: b", "k: a: b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueNode("k", c.raw)->emit(), c.written) << c.raw;
}

TEST(KSMLEmitterTest, EverySavedValueReadsBackTheSame)
{
    const char* raws[] = {
        "~",
        "[a, b]",
        "[]",
        "|",
        "|-",
        "|+",
        " lead",
        "trail ",
        "\tboth\t",
        "cr\r",
        "\"q\"",
        "\"",
        R"("C:\\new")",
        R"("\"quoted\"")",
        R"("a\tb")",
        "C:\\new",
        "say \"hi\"",
        "- dash",
        "// slashes",
        "a: b",
        "plain words",
        "one\ntwo",
        "one\ntwo\n",
        "one\n\n\n",
        "\n",
        "\n\nx",
        " a\n b ",
        "[a\nb]",
        "\"a\nb\"",
        "a\r\nb",
        "x\n  ",
        "~\n",
        "|\n",
    };
    for (const char* raw : raws) {
        KSMLDocumentPtr doc = KSMLDocument::create();
        KSMLNodePtr node = valueNode("key", raw);
        doc->addChild(node);
        doc->addChild(valueNode("", raw));
        // A multi-line value on a node with children cannot be a block.
        KSMLNodePtr parent = valueNode("parent", raw);
        parent->addChild(valueNode("child", "1"));
        doc->addChild(parent);
        // Raw text and meaning differ for quoted values, so the comparison uses the unquoted text:
        // a raw "q" with its quotes must read back as a bare q.
        const std::string text = node->value<std::string>();

        const std::string written = doc->emit();
        KSMLDocumentPtr back = parseKsml(written);
        // A value that spilled into further lines would change this count. Stopping here also
        // keeps childAt below from raising on a missing index.
        ASSERT_EQ(back->size(), 3) << written;
        for (int i = 0; i < 3; ++i) {
            KSMLNodePtr read = back->childAt(i);
            // An unquoted ~ would come back as a null node.
            EXPECT_FALSE(read->isNull()) << written;
            EXPECT_EQ(read->value<std::string>(), text) << written;
        }
        // An unquoted [a, b] would come back as two children.
        EXPECT_EQ(back->childAt(0)->size(), 0) << written;
        EXPECT_EQ(back->childAt(1)->size(), 0) << written;
        ASSERT_EQ(back->childAt(2)->size(), 1) << written;
        EXPECT_EQ(back->childAt(2)->childAt(0)->tag(), "child") << written;
    }
}

TEST(KSMLEmitterTest, ParsedDocumentsRoundTrip)
{
    const std::string text = "Button < UIWidget\n"
                             "  font: verdana-11px\n"
                             "  size: 106 23\n"
                             "  $hover !disabled:\n"
                             "    image-source: /images/ui/button_hover\n"
                             "  anchors: [left, right]\n"
                             "  gone: ~\n"
                             "  text: |\n"
                             "    first line\n"
                             "      second line\n"
                             "  - item\n"
                             "Label < UIWidget\n"
                             "  color: \"#ffffff\"\n";
    // The first pass may change the layout: the inline list becomes "- " lines and the quotes
    // around #ffffff go. Stability is therefore asked of the second pass, which must repeat the
    // first exactly.
    const std::string once = parseKsml(text)->emit();
    EXPECT_EQ(parseKsml(once)->emit(), once);
    EXPECT_EQ(once,
        "Button < UIWidget\n"
        "  font: verdana-11px\n"
        "  size: 106 23\n"
        "  $hover !disabled:\n"
        "    image-source: /images/ui/button_hover\n"
        "  anchors:\n"
        "    - left\n"
        "    - right\n"
        "  gone: ~\n"
        "  text: |\n"
        "    first line\n"
        "      second line\n"
        "  - item\n"
        "Label < UIWidget\n"
        "  color: #ffffff\n");
}

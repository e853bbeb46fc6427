#include "framework/ksml/KSMLDocument.h"

#include "support/DataDirFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Documents on disk are read through the deciphering layer, so the fixtures are written through
// its enciphering side, into a temporary directory that is both write directory and search path.
class KSMLDocumentFileTest : public embr::test::DataDirFixture {
protected:
    void writeDocument(const std::string& name, const std::string& text) { write(name, text); }
};

} // namespace

TEST_F(KSMLDocumentFileTest, ParsesAnEncipheredFileWithItsPathAsSource)
{
    const std::string text = "Window < UIWidget\n  size: 10 20\n  - item\n";
    // Type 0 for any name, type 1 for the "edpx" and "espx" extensions.
    for (const std::string name : { "/style.ekx", "/data.edpx" }) {
        writeDocument(name, text);
        ASSERT_NE(m_dir.read(name.substr(1)), text) << "the file on disk is enciphered";
        KSMLDocumentPtr doc = KSMLDocument::parse(name);
        EXPECT_EQ(doc->source(), name);
        EXPECT_EQ(doc->tag(), "");
        KSMLNodePtr window = doc->childByTag("Window < UIWidget");
        EXPECT_EQ(window->source(), name + ":1");
        EXPECT_EQ(window->childByTag("size")->source(), name + ":2");
        EXPECT_EQ(doc->emit(), text);
    }
}

TEST_F(KSMLDocumentFileTest, RelativeNamesFollowTheRunningScript)
{
    ASSERT_TRUE(g_resources.makeDir("/ui"));
    writeDocument("/ui/main.ekx", "a: 1\n");
    g_resources.setCurrentSourceDirQuery([] { return std::string("ui"); });
    KSMLDocumentPtr doc = KSMLDocument::parse("main.ekx");
    EXPECT_EQ(doc->source(), "/ui/main.ekx");
    EXPECT_EQ(doc->childByTag("a")->source(), "/ui/main.ekx:1");
}

TEST_F(KSMLDocumentFileTest, EmptyFileGivesAnEmptyDocument)
{
    m_dir.write("empty.ekx", "");
    KSMLDocumentPtr doc = KSMLDocument::parse("/empty.ekx");
    EXPECT_EQ(doc->size(), 0);
    EXPECT_EQ(doc->source(), "/empty.ekx");
}

TEST_F(KSMLDocumentFileTest, ErrorsNameTheFile)
{
    writeDocument("/bad.ekx", "a\n   b\n");
    try {
        KSMLDocument::parse("/bad.ekx");
        FAIL() << "no exception";
    } catch (const KSMLException& e) {
        EXPECT_STREQ(e.what(), "KSML error in '/bad.ekx' at line 2: must indent every 2 spaces");
    }

    // The resource manager's own failure reaches the caller as it is, not as a KSML error.
    try {
        KSMLDocument::parse("/missing.ekx");
        FAIL() << "no exception";
    } catch (const KSMLException& e) {
        FAIL() << e.what();
    } catch (const stdext::exception& e) {
        EXPECT_NE(std::string(e.what()).find("/missing.ekx"), std::string::npos) << e.what();
    }
}

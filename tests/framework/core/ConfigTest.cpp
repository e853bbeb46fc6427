// Settings documents bound to enciphered files of the write directory.
#include "framework/core/Config.h"

#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLException.h"

#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/LuaVfsFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

// Tests look at a saved file in two ways: text() goes through the resource layer and gives the
// deciphered text, while m_dir.read() gives the bytes as they lie on disk.
class ConfigTest : public LuaVfsFixture {
protected:
    // The deciphered text of a file.
    std::string text(const std::string& file) { return g_resources.readDecodedFileContents(file); }

    // Each call makes a new Config, so loading a name again shows what the file holds and not what
    // an earlier object remembers. A failed load is reported without stopping the test, and the
    // config is returned all the same.
    ConfigPtr loaded(const std::string& file)
    {
        ConfigPtr config(new Config);
        EXPECT_TRUE(config->load(file));
        return config;
    }

    // Builds an untagged node with one tagged child per pair, in the order given, since that order
    // shows up in the saved text. An empty list gives a node without children.
    static KSMLNodePtr node(std::initializer_list<std::pair<const char*, const char*>> children)
    {
        KSMLNodePtr n = KSMLNode::create();
        for (const auto& [tag, value] : children) {
            KSMLNodePtr child = KSMLNode::create(tag, true);
            child->setValue(value);
            n->addChild(child);
        }
        return n;
    }
};

TEST_F(ConfigTest, SavesEncipheredKsml)
{
    ConfigPtr config = loaded("/settings.ekx");
    config->setValue("volume", "80");
    config->setList("servers", { "a", "b" });
    ASSERT_TRUE(config->save());
    EXPECT_EQ(text("/settings.ekx"), "volume: 80\nservers:\n  - a\n  - b\n");
    // text() deciphers, so it cannot show that the file is enciphered; the raw bytes must not
    // contain the plain key.
    EXPECT_EQ(m_dir.read("settings.ekx").find("volume"), std::string::npos);
}

TEST_F(ConfigTest, SettingsSurviveASaveAndALoad)
{
    {
        // This config ends with the block, so the values checked afterwards can only come from the
        // file.
        ConfigPtr config = loaded("/keep.ekx");
        config->setValue("name", "Sir Robin");
        // The outer quotes are taken as quoting and dropped, while the blanks inside them and the
        // escaped inner quotes belong to the value.
        config->setValue("quoted", "\"  padded, \\\"quoted\\\"  \"");
        config->setValue("tilde", "~");
        // A comma or square brackets inside an item must not split it or turn it into a nested
        // list.
        config->setList("list", { "one", "two, three", "[x]" });
        config->setNode("window", node({ { "width", "800" }, { "height", "600" } }));
        ASSERT_TRUE(config->save());
    }
    ConfigPtr config = loaded("/keep.ekx");
    EXPECT_EQ(config->getValue("name"), "Sir Robin");
    EXPECT_EQ(config->getValue("quoted"), "  padded, \"quoted\"  ");
    EXPECT_EQ(config->getValue("tilde"), "~");
    EXPECT_EQ(config->getList("list"), (std::vector<std::string> { "one", "two, three", "[x]" }));
    const KSMLNodePtr window = config->getNode("window");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->valueAt<int>("width"), 800);
    EXPECT_EQ(window->valueAt<int>("height"), 600);
    EXPECT_EQ(config->getFileName(), "/keep.ekx");
}

TEST_F(ConfigTest, AQuotedValueIsSavedWithoutItsQuotes)
{
    ConfigPtr config = loaded("/q.ekx");
    // The quotes go when the value is set, not when it is saved: getValue gives the bare word
    // before any save.
    config->setValue("greeting", "\"hello\"");
    EXPECT_EQ(config->getValue("greeting"), "hello");
    ASSERT_TRUE(config->save());
    EXPECT_EQ(text("/q.ekx"), "greeting: hello\n");
    EXPECT_EQ(loaded("/q.ekx")->getValue("greeting"), "hello");
}

TEST_F(ConfigTest, SetValueKeepsThePlaceWhileSetListAndSetNodeMoveTheKeyToTheEnd)
{
    ConfigPtr config = loaded("/order.ekx");
    config->setValue("a", "1");
    config->setValue("b", "2");
    config->setValue("c", "3");
    // Setting a key again changes its value where it stands, so a stays ahead of b and c.
    config->setValue("a", "10");
    ASSERT_TRUE(config->save());
    EXPECT_EQ(text("/order.ekx"), "a: 10\nb: 2\nc: 3\n");

    // Here the old entry leaves its place and the new one goes to the end: a moves behind c, then
    // b behind a.
    config->setList("a", { "x" });
    config->setNode("b", node({ { "k", "v" } }));
    ASSERT_TRUE(config->save());
    EXPECT_EQ(text("/order.ekx"), "c: 3\na:\n  - x\nb:\n  k: v\n");
}

TEST_F(ConfigTest, ValuesListsAndNodesReadAsTheirOwnKind)
{
    ConfigPtr config = loaded("/kinds.ekx");
    config->setValue("text", "plain");
    config->setList("list", { "a", "b" });
    config->setList("empty", {});
    EXPECT_FALSE(config->exists("empty"));
    // A value is not read as a list of one item, nor a list as a value. The wrong kind gives the
    // same empty answer as an absent key, so only exists() tells the two apart.
    EXPECT_TRUE(config->getList("text").empty());
    EXPECT_EQ(config->getValue("list"), "");
    EXPECT_EQ(config->getValue("absent"), "");
    EXPECT_TRUE(config->getList("absent").empty());
    EXPECT_FALSE(config->getNode("absent"));

    // An empty list removes the key it replaces.
    config->setList("list", {});
    EXPECT_FALSE(config->exists("list"));
    config->remove("text");
    EXPECT_FALSE(config->exists("text"));
    // Removing a key that is already gone does nothing and does not throw.
    config->remove("text");
    ASSERT_TRUE(config->save());
    // A document without keys is saved as a single line break, not as an empty text.
    EXPECT_EQ(text("/kinds.ekx"), "\n");
}

TEST_F(ConfigTest, GetNodeGivesTheNodeItselfAndMergeNodeMergesChildren)
{
    ConfigPtr config = loaded("/nodes.ekx");
    config->setNode("style", node({ { "b", "3" }, { "c", "4" } }));
    // b exists and takes the new value 2 in its place, c is not in the merged node and stays, and
    // a is new and goes last.
    config->mergeNode("style", node({ { "a", "1" }, { "b", "2" } }));
    ASSERT_TRUE(config->save());
    EXPECT_EQ(text("/nodes.ekx"), "style:\n  b: 2\n  c: 4\n  a: 1\n");

    // Unlike a merge, this drops the children the new node lacks.
    config->setNode("style", node({ { "only", "x" } }));
    ASSERT_TRUE(config->save());
    EXPECT_EQ(text("/nodes.ekx"), "style:\n  only: x\n");

    config->getNode("style")->setChildValue("only", "changed");
    EXPECT_EQ(config->getNode("style")->valueAt<std::string>("only"), "changed");
}

TEST_F(ConfigTest, AnEmptyKeyNamesNoSetting)
{
    // The list item has no key of its own, so a lookup by an empty key could wrongly match it.
    // Neither line may change.
    write("/list.ekx", "- item\nkey: value\n");
    ConfigPtr config = loaded("/list.ekx");
    config->setValue("", "x");
    config->remove("");
    config->setList("", { "y" });
    config->setNode("", node({ { "z", "1" } }));
    EXPECT_FALSE(config->exists(""));
    EXPECT_EQ(config->getValue(""), "");
    ASSERT_TRUE(config->save());
    EXPECT_EQ(text("/list.ekx"), "- item\nkey: value\n");
}

TEST_F(ConfigTest, LoadingAMissingFileCreatesItEmpty)
{
    ConfigPtr config = loaded("/fresh.ekx");
    EXPECT_TRUE(m_dir.exists("fresh.ekx"));
    // The new file has no bytes at all; an enciphered empty text would already take a block of
    // padding. Loading accepts such a file as an empty document.
    EXPECT_EQ(m_dir.read("fresh.ekx"), "");
    EXPECT_FALSE(config->exists("anything"));
}

TEST_F(ConfigTest, ADamagedFileRaisesAndKeepsThePreviousDocument)
{
    write("/good.ekx", "kept: yes\n");
    write("/bad.ekx", "a: 1\n\tb: 2\n");
    ConfigPtr config = loaded("/good.ekx");
    EXPECT_THROW(config->load("/bad.ekx"), KSMLException);
    // After the throw, name and document belong to different files: the name is already the new
    // one, while the settings still come from /good.ekx.
    EXPECT_EQ(config->getFileName(), "/bad.ekx") << "bound before the load fails";
    EXPECT_EQ(config->getValue("kept"), "yes");

    // Bytes that do not decipher.
    g_resources.writeFileContents("/garbage.ekx", "not enciphered at all");
    EXPECT_THROW(config->load("/garbage.ekx"), stdext::exception);
    EXPECT_EQ(config->getValue("kept"), "yes");
}

TEST_F(ConfigTest, AFailedSaveLeavesTheOldFileWhole)
{
    ConfigPtr config = loaded("/safe.ekx");
    config->setValue("version", "1");
    ASSERT_TRUE(config->save());

    // The replacement cannot be written whole (the disk is full after a few bytes): the old file
    // stays as it was.
    config->setValue("version", std::string(4096, '2'));
    LogCapture log;
    {
        // The limit lasts only for this block, so the later save works again. The 4096 digits are
        // far beyond 64 bytes, which makes the write break off partway.
        FileSizeLimit diskFullAfter(64);
        EXPECT_FALSE(config->save());
    }
    EXPECT_EQ(text("/safe.ekx"), "version: 1\n");
    config->setValue("version", "2");
    EXPECT_TRUE(config->save());
    EXPECT_EQ(text("/safe.ekx"), "version: 2\n");
}

TEST_F(ConfigTest, AnUnloadedConfigReadsEmptyAndRefusesChanges)
{
    ConfigPtr config = loaded("/gone.ekx");
    config->setValue("k", "v");
    EXPECT_TRUE(config->unload());
    EXPECT_FALSE(config->isLoaded());
    EXPECT_EQ(config->getFileName(), "");
    EXPECT_FALSE(config->unload());
    // From here on reads give empty answers and save() gives false, but the calls that would
    // change the document throw.
    EXPECT_EQ(config->getValue("k"), "");
    EXPECT_FALSE(config->exists("k"));
    EXPECT_TRUE(config->getList("k").empty());
    EXPECT_FALSE(config->getNode("k"));
    EXPECT_FALSE(config->save());
    EXPECT_THROW(config->setValue("k", "v"), stdext::exception);
    EXPECT_THROW(config->setList("k", { "v" }), stdext::exception);
    EXPECT_THROW(config->setNode("k", node({})), stdext::exception);
    EXPECT_THROW(config->mergeNode("k", node({})), stdext::exception);
    EXPECT_THROW(config->remove("k"), stdext::exception);
}

TEST_F(ConfigTest, AnUnboundConfigDoesNotSave)
{
    // Without a load there is a document to change but no file name to save it under. That differs
    // from an unloaded config, where setValue throws.
    ConfigPtr config(new Config);
    config->setValue("k", "v");
    EXPECT_FALSE(config->save());
    EXPECT_EQ(config->getValue("k"), "v");
}

} // namespace

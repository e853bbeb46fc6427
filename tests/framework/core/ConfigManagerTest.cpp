// The settings manager: the player's settings file, damaged files, further documents opened by
// name, and the teardown that writes the settings back.
#include "framework/core/ConfigManager.h"

#include "framework/ksml/KSMLException.h"

#include "support/LogCapture.h"
#include "support/LuaVfsFixture.h"
#include "support/NoPermissionOverride.h"
#include "support/StderrCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace embr::test;

namespace {

constexpr const char* kCorrupted = "Your config seems to be corrupted.\nYour saved settings were NOT loaded.";

// Brings the settings manager up over the fixture's file system and records each notice it would
// show.
class ConfigManagerTest : public LuaVfsFixture {
protected:
    void SetUp() override
    {
        LuaVfsFixture::SetUp();
        // Title and text are joined with a bar, so one string comparison covers both. The callback
        // writes into this fixture object.
        g_configs.setMessageBox([this](const std::string& title, const std::string& text) { m_boxes.push_back(title + "|" + text); });
        g_configs.init();
    }

    // Files are stored enciphered, so the tests compare the deciphered text.
    std::string text(const std::string& file) { return g_resources.readDecodedFileContents(file); }

    std::vector<std::string> m_boxes;
};

TEST_F(ConfigManagerTest, SettingsSurviveAShutDownAndTheNextStart)
{
    ConfigPtr settings = g_configs.loadSettings("/config.ekx");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings, g_configs.getSettings());
    EXPECT_EQ(settings->getFileName(), "/config.ekx");
    settings->setValue("volume", "80");
    settings->setList("servers", { "a", "b" });
    g_configs.terminate();
    // After terminate the manager lets go of the document. The test's own pointer stays valid, but
    // the document behind it is no longer bound to a file.
    EXPECT_FALSE(g_configs.getSettings());
    EXPECT_FALSE(settings->isLoaded()) << "unbound at teardown";
    // No save was called, so this text was written by terminate.
    EXPECT_EQ(text("/config.ekx"), "volume: 80\nservers:\n  - a\n  - b\n");

    g_configs.init();
    settings = g_configs.loadSettings("/config.ekx");
    EXPECT_EQ(settings->getValue("volume"), "80");
    EXPECT_EQ(settings->getList("servers"), (std::vector<std::string> { "a", "b" }));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ConfigManagerTest, SettingsCanBeReadBeforeAnyFileIsLoaded)
{
    // init alone already provides an empty document. A missing key reads as an empty string, and
    // values can be set, but save reports failure until a file is loaded.
    ConfigPtr settings = g_configs.getSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->getValue("anything"), "");
    settings->setValue("early", "yes");
    EXPECT_FALSE(settings->save()) << "not bound to a file yet";
}

TEST_F(ConfigManagerTest, ADamagedSettingsFileGivesDefaultsAndIsReplacedAtShutDown)
{
    const std::pair<const char*, std::optional<std::string>> damages[] = {
        { "malformed markup", "volume: 80\n   odd: indent\n" },
        { "bytes that do not decipher", std::nullopt },
    };
    for (const auto& [what, content] : damages) {
        // In the first round this repeats the init from SetUp; in the second it follows the
        // terminate that ended the round before.
        g_configs.init();
        m_boxes.clear();
        // An absent content selects the other branch, which stores bytes that were never
        // enciphered.
        if (content)
            write("/config.ekx", *content);
        else
            ASSERT_TRUE(g_resources.writeFileContents("/config.ekx", "plain bytes, not a cipher text"));

        ConfigPtr settings = g_configs.loadSettings("/config.ekx");
        ASSERT_TRUE(settings) << what;
        EXPECT_EQ(m_boxes, std::vector<std::string> { std::string("Error|") + kCorrupted }) << what;
        EXPECT_EQ(settings->getFileName(), "/config.ekx") << what;
        // In the first case the volume line is well formed and comes before the bad one, yet it
        // must not survive: a damaged file contributes nothing.
        EXPECT_FALSE(settings->exists("volume")) << what;

        settings->setValue("fresh", "1");
        g_configs.terminate();
        // The new text replaces the damaged content completely instead of being added to it.
        EXPECT_EQ(text("/config.ekx"), "fresh: 1\n") << what;
    }
}

TEST_F(ConfigManagerTest, WithoutANoticeInstalledADamagedSettingsFileIsLogged)
{
    // An empty function takes away the notice that SetUp installed, which leaves the log as the
    // place for the message.
    g_configs.setMessageBox({});
    write("/config.ekx", "\tbroken\n");
    LogCapture log;
    EXPECT_TRUE(g_configs.loadSettings("/config.ekx"));
    EXPECT_TRUE(log.contains(std::string("ERROR: ") + kCorrupted)) << log.text();
}

TEST_F(ConfigManagerTest, ASettingsFileThatCannotBeMadeIsNoDamage)
{
    // The folder is read-only: the settings cannot be created there, nor read from a file that
    // is not there.
    const std::string dir = m_dir.path();
    ::chmod(dir.c_str(), 0555);
    LogCapture log;
    ConfigPtr settings;
    {
        // File modes do not hold back a superuser, so the load runs within this scope. Otherwise
        // the file could be created in spite of mode 0555.
        NoPermissionOverride asAnyUser;
        settings = g_configs.loadSettings("/config.ekx");
    }
    ::chmod(dir.c_str(), 0755);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(m_boxes.empty());
    // The whole log is compared, so a second message or an error about corruption would fail here
    // too.
    EXPECT_EQ(log.text(), "WARNING: The settings will not be saved: failed to create file '/config.ekx': permission denied\n");
    settings->setValue("volume", "80");
    EXPECT_EQ(settings->getValue("volume"), "80") << "the game runs on with its own settings";

    // No write directory at all.
    g_configs.terminate();
    // Restarting the resources leaves them without a write directory. The settings manager is
    // taken down before that and started again after it.
    g_resources.terminate();
    g_resources.init(nullptr);
    g_configs.init();
    // Clearing leaves only the second load's message for the exact comparison below.
    log.clear();
    EXPECT_TRUE(g_configs.loadSettings("/config.ekx"));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(log.text(), "WARNING: The settings will not be saved: failed to create file '/config.ekx': write directory is not set\n");
}

TEST_F(ConfigManagerTest, ADamagedFileInAReadOnlyFolderIsStillReported)
{
    // The file must be written before the folder is closed. Unlike a missing file, this one can be
    // read, so its damage is found and the notice appears.
    write("/config.ekx", "\tbroken\n");
    ::chmod(m_dir.path().c_str(), 0555);
    {
        NoPermissionOverride asAnyUser;
        g_configs.loadSettings("/config.ekx");
    }
    ::chmod(m_dir.path().c_str(), 0755);
    EXPECT_EQ(m_boxes, std::vector<std::string> { std::string("Error|") + kCorrupted });
}

TEST_F(ConfigManagerTest, AnEmptyFileNameIsRefused)
{
    LogCapture log;
    // Both calls answer with a null pointer and one log line each, and neither throws.
    EXPECT_FALSE(g_configs.loadSettings(""));
    EXPECT_FALSE(g_configs.load(""));
    EXPECT_EQ(log.lines(),
        (std::vector<std::string> {
            "ERROR: Must provide a configuration file to load.", "ERROR: Must provide a configuration file to load." }));
}

TEST_F(ConfigManagerTest, OpenConfigsAreFoundByTheirFileName)
{
    g_configs.loadSettings("/config.ekx");
    EXPECT_FALSE(g_configs.get("/config.ekx")) << "the settings are not among the open configs";
    EXPECT_FALSE(g_configs.get("/other.ekx"));

    ConfigPtr other = g_configs.load("/other.ekx");
    ASSERT_TRUE(other);
    // Loading an open file again returns the same document, so changes made through either pointer
    // are shared.
    EXPECT_EQ(g_configs.load("/other.ekx"), other);
    EXPECT_EQ(g_configs.get("/other.ekx"), other);

    // The settings file can also be opened as an ordinary config. That gives a second, separate
    // document for the same file, and get finds this one, not the settings.
    ConfigPtr alsoSettings = g_configs.load("/config.ekx");
    ASSERT_TRUE(alsoSettings);
    EXPECT_NE(alsoSettings, g_configs.getSettings());
    EXPECT_EQ(g_configs.get("/config.ekx"), alsoSettings);
}

TEST_F(ConfigManagerTest, ADamagedConfigReachesTheCallerAndIsNotKept)
{
    write("/damaged.ekx", "a\n    b\n");
    // Unlike loadSettings, load passes the parse error on to its caller and shows no notice. A
    // document that failed to load must not be registered, or a later get would return it.
    EXPECT_THROW(g_configs.load("/damaged.ekx"), KSMLException);
    EXPECT_FALSE(g_configs.get("/damaged.ekx"));
    // create reads a file that already exists, so it meets the same damage instead of overwriting
    // it.
    EXPECT_THROW(g_configs.create("/damaged.ekx"), KSMLException);
    EXPECT_FALSE(g_configs.get("/damaged.ekx"));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ConfigManagerTest, CreateWritesTheFileAtOnce)
{
    ConfigPtr created = g_configs.create("/made.ekx");
    ASSERT_TRUE(created);
    // The file is there although save was never called.
    EXPECT_TRUE(m_dir.exists("made.ekx"));
    EXPECT_EQ(g_configs.get("/made.ekx"), created);
    // A second create returns the open document and does not start a new one.
    EXPECT_EQ(g_configs.create("/made.ekx"), created);
}

TEST_F(ConfigManagerTest, UnloadDropsTheDocument)
{
    ConfigPtr other = g_configs.load("/other.ekx");
    other->setValue("k", "v");
    EXPECT_FALSE(g_configs.unload("/unknown.ekx"));
    EXPECT_TRUE(g_configs.unload("/other.ekx"));
    EXPECT_FALSE(g_configs.get("/other.ekx"));
    // The caller still holds the pointer, but the document has been emptied and unbound, so the
    // value set above is gone. A second unload finds nothing and returns false.
    EXPECT_FALSE(other->isLoaded());
    EXPECT_EQ(other->getValue("k"), "");
    EXPECT_FALSE(g_configs.unload("/other.ekx"));
}

TEST_F(ConfigManagerTest, TeardownSavesOnlyTheSettings)
{
    g_configs.loadSettings("/config.ekx");
    g_configs.getSettings()->setValue("saved", "yes");
    ConfigPtr other = g_configs.load("/other.ekx");
    other->setValue("saved", "no");
    g_configs.terminate();
    EXPECT_EQ(text("/config.ekx"), "saved: yes\n");
    // The value set in the other document was never saved by hand, and terminate drops it without
    // writing.
    EXPECT_EQ(text("/other.ekx"), "");
    EXPECT_FALSE(other->isLoaded());
    EXPECT_FALSE(g_configs.get("/other.ekx"));
}

} // namespace

/*
 * Exercises the resource manager against real temporary folders. Reads go through an ordered list
 * of search paths, where the first match wins, and writes go to one write directory that is itself
 * searched last. The tests therefore mount folders or set the write directory first, then act
 * through g_resources and compare the outcome with the real disk. The later ones cover saving: a
 * file is replaced as a whole through a temporary file, even when the disk limit is hit, when two
 * processes save at once or when a writer was killed.
 */
#include "framework/core/ResourceManager.h"

#include "framework/stdext/format.h"
#include "framework/core/FileStream.h"
#include "framework/platform/Platform.h"

#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/NoPermissionOverride.h"
#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace embr::test;
namespace fs = std::filesystem;

namespace {

// Paths given to m_dir are relative to the test's own folder and name real files, while those
// given to g_resources are virtual and mean something only once a search path or write directory
// is set.
class ResourceManagerTest : public VfsFixture {
protected:
    std::string root() const { return m_dir.path(); }

    // The names in a real directory, sorted.
    static std::vector<std::string> namesIn(const std::string& dir)
    {
        // A directory iterator gives no fixed order, so the names are sorted to make them
        // comparable with a literal list.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A zip made the way a packager would: the zip command, or python's zipfile without it.
    void makeZip(const std::string& zipPath, const std::string& sourceDir)
    {
        // The command runs inside the source folder so that entries are stored relative to it, for
        // example inside.txt and not content/inside.txt. The paths are put in single quotes, so
        // they must not contain one.
        int rc = run("cd '" + sourceDir + "' && zip -q -r '" + zipPath + "' . 2>/dev/null");
        if (rc != 0)
            rc = run("python3 -c \"import os,sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                     "for d,_,fs in os.walk(sys.argv[2]):\n for f in fs:\n  p=os.path.join(d,f); "
                     "z.write(p,os.path.relpath(p,sys.argv[2]))\nz.close()\" '"
                + zipPath + "' '" + sourceDir + "'");
        ASSERT_EQ(rc, 0) << "could not make " << zipPath;
    }
};

TEST_F(ResourceManagerTest, ResolvesPathsAgainstTheRunningScript)
{
    struct Case {
        std::string sourceDir;
        std::string path;
        std::string expected;
    };
    // Double slashes are replaced in a single pass: '/a//b' becomes '/a/b', but '/a///b' still
    // holds a pair afterwards. A relative path is put behind the folder of the running script, an
    // absolute one ignores it, and an empty path gives the root.
    const Case cases[] = {
        { "", "/a//b", "/a/b" },
        { "", "/a///b", "/a//b" },
        { "", "icons/a.png", "/icons/a.png" },
        { "modules/game_x", "icons/a.png", "/modules/game_x/icons/a.png" },
        { "modules/game_x", "/abs/a.png", "/abs/a.png" },
        { "", "", "/" },
    };
    for (const Case& c : cases) {
        g_resources.setCurrentSourceDirQuery([&] { return c.sourceDir; });
        EXPECT_EQ(g_resources.resolvePath(c.path), c.expected) << c.sourceDir << " + " << c.path;
    }
}

TEST_F(ResourceManagerTest, GuessesExtensionsBySuffixAlone)
{
    // The comparison is case-sensitive, so 'cursors.EKX' does not count as having the extension
    // and gets a second one. The dot belongs to the suffix too, which is why 'aemx' is no emx
    // file.
    EXPECT_EQ(g_resources.guessFilePath("cursors", "ekx"), "cursors.ekx");
    EXPECT_EQ(g_resources.guessFilePath("cursors.ekx", "ekx"), "cursors.ekx");
    EXPECT_EQ(g_resources.guessFilePath("cursors.EKX", "ekx"), "cursors.EKX.ekx");
    EXPECT_TRUE(g_resources.isFileType("a.b.emx", "emx"));
    EXPECT_FALSE(g_resources.isFileType("aemx", "emx"));
    EXPECT_FALSE(g_resources.isFileType("a.EMX", "emx"));
}

TEST_F(ResourceManagerTest, TellsFilesFromDirectories)
{
    m_dir.write("dir/file.txt", "x");
    ASSERT_TRUE(g_resources.addSearchPath(root(), true));
    EXPECT_TRUE(g_resources.fileExists("/dir/file.txt"));
    EXPECT_FALSE(g_resources.fileExists("/dir"));
    // A missing name is neither a file nor a directory, so a false answer from one check does not
    // imply a true one from the other.
    EXPECT_FALSE(g_resources.fileExists("/missing"));
    EXPECT_TRUE(g_resources.directoryExists("/dir"));
    EXPECT_FALSE(g_resources.directoryExists("/dir/file.txt"));
    EXPECT_FALSE(g_resources.directoryExists("/missing"));
}

TEST_F(ResourceManagerTest, SearchOrderFollowsThePushFrontFlag)
{
    m_dir.write("one/same.txt", "one");
    m_dir.write("two/same.txt", "two");
    // With false the path goes to the end of the list, so one stays ahead of two; with true it
    // goes to the front.
    ASSERT_TRUE(g_resources.addSearchPath(m_dir.file("one"), false));
    ASSERT_TRUE(g_resources.addSearchPath(m_dir.file("two"), false));
    EXPECT_EQ(g_resources.readFileContents("/same.txt"), "one");
    // The path has to be removed first, because adding one that is already mounted would not move
    // it.
    ASSERT_TRUE(g_resources.removeSearchPath(m_dir.file("two")));
    ASSERT_TRUE(g_resources.addSearchPath(m_dir.file("two"), true));
    EXPECT_EQ(g_resources.readFileContents("/same.txt"), "two");
    EXPECT_EQ(g_resources.getSearchPaths(), (std::deque<std::string> { m_dir.file("two"), m_dir.file("one") }));

    // A second mount of the same path changes nothing, in PhysicsFS and in the list.
    ASSERT_TRUE(g_resources.addSearchPath(m_dir.file("one"), true));
    EXPECT_EQ(g_resources.getSearchPaths().size(), 2u);
    EXPECT_EQ(g_resources.readFileContents("/same.txt"), "two");
}

TEST_F(ResourceManagerTest, RetriesARelativeSearchPathInsideEarlierOnes)
{
    m_dir.write("game/mods/mod.txt", "mod");
    // The retry joins the earlier search path and the relative name as they are, so the slash at
    // the end is needed to get 'game/mods/'.
    const std::string game = m_dir.file("game") + "/";
    ASSERT_TRUE(g_resources.addSearchPath(game, true));
    ASSERT_TRUE(g_resources.addSearchPath("mods/", true));
    // The flag to push to the front also holds for the retried name.
    EXPECT_EQ(g_resources.getSearchPaths().front(), game + "mods/");
    EXPECT_EQ(g_resources.readFileContents("/mod.txt"), "mod");

    // Only the retried name is mounted.
    EXPECT_FALSE(g_resources.removeSearchPath("mods/"));
    EXPECT_EQ(g_resources.getSearchPaths().size(), 2u);
    EXPECT_FALSE(g_resources.addSearchPath("nowhere/", true));
    EXPECT_EQ(g_resources.getSearchPaths().size(), 2u);
}

TEST_F(ResourceManagerTest, WriteDirectoryIsCreatedAndSearchedLast)
{
    m_dir.write("data/a.txt", "a");
    ASSERT_TRUE(g_resources.addSearchPath(m_dir.file("data"), true));
    const std::string first = m_dir.file("first");
    const std::string second = m_dir.file("second");

    ASSERT_TRUE(g_resources.setWriteDir(first));
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_EQ(g_resources.getWriteDir(), first);
    EXPECT_EQ(g_resources.getSearchPaths().back(), first);

    // Changing the write directory takes the former one out of the search paths, so its files are
    // no longer found.
    ASSERT_TRUE(g_resources.setWriteDir(second));
    EXPECT_EQ(g_resources.getSearchPaths(), (std::deque<std::string> { m_dir.file("data"), second }));

    // One level only, unless asked to create the parents as well.
    const std::string deep = m_dir.file("x/y/z");
    LogCapture log;
    // Three levels are missing here, and without the second argument only the last one would be
    // made.
    EXPECT_FALSE(g_resources.setWriteDir(deep));
    EXPECT_TRUE(log.contains("ERROR: Unable to set write directory '" + deep + "': "));
    EXPECT_EQ(g_resources.getWriteDir(), second);
    // The refused change left the old write directory in force.
    EXPECT_TRUE(g_resources.writeFileContents("/after.txt", "still here"));
    EXPECT_TRUE(fs::exists(second + "/after.txt"));
    EXPECT_TRUE(g_resources.setWriteDir(deep, true));
    EXPECT_TRUE(fs::is_directory(deep));
}

TEST_F(ResourceManagerTest, WriteDirectoryOverARegularFileFails)
{
    m_dir.write("occupied", "file");
    LogCapture log;
    EXPECT_FALSE(g_resources.setWriteDir(m_dir.file("occupied")));
    EXPECT_TRUE(log.contains("Unable to set write directory '" + m_dir.file("occupied") + "'"));
    // A failed attempt leaves the file in the way untouched, and no write directory is set.
    EXPECT_EQ(m_dir.read("occupied"), "file");
    EXPECT_TRUE(g_resources.getWriteDir().empty());
}

TEST_F(ResourceManagerTest, ListsRealDirectoriesAndMountsThemBehindTheGame)
{
    m_dir.write("game/a.txt", "game");
    m_dir.write("d/a.txt", "listed");
    m_dir.write("d/sub/b.txt", "b");
    const std::string d = m_dir.file("d");
    ASSERT_TRUE(g_resources.addSearchPath(m_dir.file("game"), true));

    // The second argument chooses bare names over full paths, the third descends into subfolders.
    // When descending, a folder is replaced by its contents, so 'sub' is absent from this list but
    // present in the flat one below.
    std::vector<std::string> files = g_resources.getDirectoryFiles(d, false, true);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string> { d + "/a.txt", d + "/sub/b.txt" }));
    EXPECT_EQ(g_resources.getSearchPaths().front(), m_dir.file("game"));
    // The three are the game, d and d/sub: each folder that was walked is mounted as well, which
    // is why /b.txt can be read without its folder.
    EXPECT_EQ(g_resources.getSearchPaths().size(), 3u);
    // Listed folders are readable, yet the game's own files win.
    EXPECT_EQ(g_resources.readFileContents("/a.txt"), "game");
    EXPECT_EQ(g_resources.readFileContents("/b.txt"), "b");

    files = g_resources.getDirectoryFiles(d, true, false);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string> { "a.txt", "sub" }));

    // A missing folder and a path to a regular file both give an empty list and no exception.
    EXPECT_TRUE(g_resources.getDirectoryFiles(m_dir.file("missing"), false, true).empty());
    EXPECT_TRUE(g_resources.getDirectoryFiles(d + "/a.txt", false, true).empty());
}

TEST_F(ResourceManagerTest, ListingFollowsNoLinkLoop)
{
    m_dir.write("d/a.txt", "a");
    // The link points back at the folder that holds it, so a walk that followed it would find
    // a.txt and loop again at each level. The link is listed by name and not entered.
    fs::create_directory_symlink(m_dir.file("d"), m_dir.file("d/loop"));
    std::vector<std::string> files = g_resources.getDirectoryFiles(m_dir.file("d"), true, true);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string> { "a.txt", "loop" }));
}

TEST_F(ResourceManagerTest, ListsVirtualDirectories)
{
    m_dir.write("a/one.txt", "1");
    m_dir.write("b/two.txt", "2");
    m_dir.write("b/sub/three.txt", "3");
    ASSERT_TRUE(g_resources.addSearchPath(m_dir.file("a"), false));
    ASSERT_TRUE(g_resources.addSearchPath(m_dir.file("b"), false));
    // A virtual folder is the union of all search paths, so names from a and b appear together.
    // Only the top level is listed, so three.txt is absent.
    std::list<std::string> names = g_resources.listDirectoryFiles("/");
    names.sort();
    EXPECT_EQ(names, (std::list<std::string> { "one.txt", "sub", "two.txt" }));
    EXPECT_TRUE(g_resources.listDirectoryFiles("/missing").empty());
}

TEST_F(ResourceManagerTest, ReportsWhereFilesLie)
{
    m_dir.write("data/x.png", "png");
    ASSERT_TRUE(g_resources.addSearchPath(root(), true));
    EXPECT_EQ(g_resources.getRealDir("/data/x.png"), root());
    // The real folder and the virtual path are joined with a slash although the latter already
    // starts with one, which gives the double slash. The system treats it as a single one.
    EXPECT_EQ(g_resources.getRealPath("/data/x.png"), root() + "//data/x.png");
    EXPECT_EQ(g_resources.getRealDir("/none"), "");
    EXPECT_EQ(g_resources.getFileTime("/data/x.png"), g_platform.getFileModificationTime(m_dir.file("data/x.png")));
    EXPECT_GT(g_resources.getFileTime("/data/x.png"), 0);
}

TEST_F(ResourceManagerTest, ReadErrorsNameTheResolvedPath)
{
    ASSERT_TRUE(g_resources.addSearchPath(root(), true));
    // Both ways of reading have the same signature, so pointers to the members let one body check
    // that they fail alike.
    for (auto read : { &ResourceManager::readFileContents, &ResourceManager::readDecodedFileContents }) {
        try {
            (g_resources.*read)("/x");
            FAIL() << "no exception";
        } catch (const stdext::exception& e) {
            // rfind with position 0 can match only at the start, so a result of 0 means the
            // message begins with this text. The size check after it makes sure that a reason
            // follows.
            EXPECT_EQ(std::string(e.what()).rfind("unable to open file '/x': ", 0), 0u) << e.what();
            EXPECT_GT(std::string(e.what()).size(), std::string("unable to open file '/x': ").size());
        }
    }
    EXPECT_THROW(g_resources.openFile("/x"), stdext::exception);
    // No write directory yet.
    try {
        g_resources.createFile("/new.bin");
        FAIL() << "no exception";
    } catch (const stdext::exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("failed to create file '/new.bin': ", 0), 0u) << e.what();
    }
}

TEST_F(ResourceManagerTest, PackagesMountFromTheirOwnFolder)
{
    m_dir.write("content/inside.txt", "from the package");
    m_dir.write("content/more/deep.txt", "deep");
    // This file has the right extension but is no archive, while readme.txt has the wrong one. The
    // first must be reported and must not keep p1.zip from being mounted; the second must be
    // passed over in silence.
    m_dir.write("data/packages/broken.zip", "this is no archive");
    m_dir.write("data/packages/readme.txt", "not a package");
    makeZip(m_dir.file("data/packages/p1.zip"), m_dir.file("content"));
    const std::string data = m_dir.file("data");
    ASSERT_TRUE(g_resources.addSearchPath(data, true));

    LogCapture log;
    g_resources.searchAndAddPackages("/packages", ".zip");
    EXPECT_EQ(g_resources.readFileContents("/inside.txt"), "from the package");
    EXPECT_EQ(g_resources.readFileContents("/more/deep.txt"), "deep");
    std::deque<std::string> paths = g_resources.getSearchPaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), data + "/packages/p1.zip"), paths.end());
    // The reason is the package's own, not that of a retry inside another search path.
    EXPECT_TRUE(log.contains("ERROR: Unable to read package '" + data + "/packages/broken.zip': unsupported")) << log.text();
    EXPECT_FALSE(log.contains("readme.txt"));
}

TEST_F(ResourceManagerTest, WritesReplaceFilesWhole)
{
    ASSERT_TRUE(g_resources.setWriteDir(root()));
    ASSERT_TRUE(g_resources.writeFileContents("/config.ekx", "first version, long"));
    // The second text is shorter than the first. A write over the old bytes would leave the tail
    // of the longer one behind.
    ASSERT_TRUE(g_resources.writeFileContents("/config.ekx", "second"));
    EXPECT_EQ(m_dir.read("config.ekx"), "second");
    EXPECT_EQ(g_resources.readFileContents("/config.ekx"), "second");
    // A path without a leading slash lands in the write directory too, and empty content still
    // makes a file of zero bytes.
    ASSERT_TRUE(g_resources.writeFileContents("empty.bin", ""));
    EXPECT_EQ(m_dir.read("empty.bin"), "");
    // Nothing but the written files is left behind.
    EXPECT_EQ(namesIn(root()), (std::vector<std::string> { "config.ekx", "empty.bin" }));

    LogCapture log;
    // Missing parent folders are not created by a write; the call returns false and logs the
    // reason.
    EXPECT_FALSE(g_resources.writeFileContents("/no/such/dir/file", "x"));
    EXPECT_TRUE(log.contains("ERROR: "));
}

TEST_F(ResourceManagerTest, AShortWriteKeepsTheOldFile)
{
    ASSERT_TRUE(g_resources.setWriteDir(root()));
    ASSERT_TRUE(g_resources.writeFileContents("/config.ekx", "the settings that must survive"));

    LogCapture log;
    bool written = false;
    {
        // The limit of 1024 bytes is far below the 65536 to be written, so the write breaks off
        // partway. The inner block lifts the limit before the checks run.
        FileSizeLimit diskFullAfter(1024);
        written = g_resources.writeFileContents("/config.ekx", std::string(64 * 1024, 'x'));
    }

    EXPECT_FALSE(written);
    EXPECT_TRUE(log.contains("ERROR: Unable to write file '/config.ekx': File too large")) << log.text();
    // The new content goes to a temporary file first, so the old file is not touched until the
    // whole text has been written.
    EXPECT_EQ(m_dir.read("config.ekx"), "the settings that must survive");
    EXPECT_EQ(namesIn(root()), (std::vector<std::string> { "config.ekx" })) << "the temporary file is gone";
}

TEST_F(ResourceManagerTest, WritePathsFollowTheVirtualFileSystemsRules)
{
    ASSERT_TRUE(g_resources.setWriteDir(root()));
    ASSERT_TRUE(g_resources.makeDir("sub"));
    struct Case {
        const char* name;
        const char* lands; // empty: refused
    };
    // Repeated slashes are folded and a missing leading slash is accepted. A '.' or '..' part, a
    // colon or a backslash makes the path invalid, and '/' names no file at all.
    const Case cases[] = {
        { "/plain.txt", "plain.txt" },
        { "relative.txt", "relative.txt" },
        { "//sub///doubled.txt", "sub/doubled.txt" },
        { "/sub/../escape.txt", "" },
        { "/./here.txt", "" },
        { "/c:drive.txt", "" },
        { "/back\\slash.txt", "" },
        { "/", "" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        // The content is the name itself, so reading it back shows which write ended up in that
        // place.
        const bool written = g_resources.writeFileContents(c.name, c.name);
        if (*c.lands) {
            EXPECT_TRUE(written) << c.name;
            EXPECT_EQ(m_dir.read(c.lands), c.name);
        } else {
            EXPECT_FALSE(written) << c.name;
            EXPECT_TRUE(log.contains("ERROR: ")) << c.name;
        }
    }
    EXPECT_FALSE(fs::exists(fs::path(root()).parent_path() / "escape.txt"));

    // Without a write directory nothing is written, in PhysicsFS's words.
    g_resources.terminate();
    g_resources.init(nullptr);
    LogCapture log;
    EXPECT_FALSE(g_resources.writeFileContents("/x.txt", "x"));
    EXPECT_EQ(log.text(), "ERROR: write directory is not set\n");
}

// A version of the file as one writer saves it: its header says who, which save and how long,
// and every byte after it follows from those, so a reader can tell a whole version from a torn
// or mixed one.
std::string version(char writer, int save)
{
    // The header takes nine characters: the writer, a space, six digits and a space.
    std::string text = stdext::format("%c %06d ", writer, save);
    // Sizes run from 16384 to 32767 and differ between neighbouring saves: save 1 gives 16384 +
    // 7919 = 24303 bytes, save 2 gives 32222. A mix of two versions would therefore often have the
    // wrong length as well.
    const size_t size = 16 * 1024 + static_cast<size_t>(save * 7919 % (16 * 1024));
    // The letter depends on writer, save and position. For writer A, save 1 and i = 9 the sum is
    // 65 + 1 + 9 = 75, and 75 % 26 = 23 gives 'x'. The next save shifts the whole text by one
    // letter.
    for (size_t i = text.size(); i < size; ++i)
        text += static_cast<char>('a' + (writer + save + i) % 26);
    return text;
}

bool isWholeVersion(const std::string& text)
{
    // An empty text, as from a file that could not be opened, fails at the writer and leaves save
    // at -1, so it counts as damaged.
    char writer = 0;
    int save = -1;
    std::istringstream header(text.substr(0, 9));
    header >> writer >> save;
    // The expected text is built again from the header alone and compared in full, so no list of
    // past saves is needed. The sign is tested first, as version() is meant for saves from 0 up.
    return save >= 0 && text == version(writer, save);
}

TEST_F(ResourceManagerTest, TwoProgramsSavingOneFileLeaveItWholeAtEveryMoment)
{
    ASSERT_TRUE(g_resources.setWriteDir(root()));
    // The file must exist before the writers start, or the first reads would find nothing and
    // count as damage.
    ASSERT_TRUE(g_resources.writeFileContents("/config.ekx", version('0', 0)));

    constexpr int kSaves = 400;
    pid_t writers[2] = {};
    for (int w = 0; w < 2; ++w) {
        // The children inherit the manager with its write directory already set, so both save to
        // the same real file.
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            // Failures go back through the exit status, which keeps only eight bits: 256 failures
            // would read as 0, hence the cap at 100. _exit ends the child without running
            // destructors or the rest of the tests, so the shared folder is left to the parent.
            int failed = 0;
            for (int save = 1; save <= kSaves; ++save)
                failed += g_resources.writeFileContents("/config.ekx", version(static_cast<char>('A' + w), save)) ? 0 : 1;
            ::_exit(std::min(failed, 100));
        }
    }

    // The reader opens the live file again and again while both save.
    int reads = 0, damaged = 0;
    std::string firstDamaged;
    int running = 2;
    int status[2] = { -1, -1 };
    while (running > 0) {
        // The real path is opened directly, as another program would do it. A file replaced during
        // the read does no harm, because the open stream stays with the version it started on.
        std::ifstream in(m_dir.file("config.ekx"), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        ++reads;
        // The counter goes up for each damaged read, but just the first one is kept for the
        // message.
        if (!isWholeVersion(content.str()) && damaged++ == 0)
            firstDamaged = content.str().substr(0, 40);
        for (int w = 0; w < 2; ++w) {
            // WNOHANG makes the call return at once, with 0 while the child still runs, so the
            // reader never pauses. A writer that has been collected is set to 0 and skipped, since
            // its pid must not be waited for again.
            if (writers[w] > 0 && ::waitpid(writers[w], &status[w], WNOHANG) == writers[w]) {
                writers[w] = 0;
                --running;
            }
        }
    }

    for (int w = 0; w < 2; ++w) {
        // This tells a writer that ended by itself from one killed by a signal; only then does the
        // exit status have a meaning.
        ASSERT_TRUE(WIFEXITED(status[w])) << "writer " << w;
        EXPECT_EQ(WEXITSTATUS(status[w]), 0) << "saves of writer " << w << " that failed";
    }
    EXPECT_EQ(damaged, 0) << "of " << reads << " reads; the first began " << firstDamaged;
    const std::string last = m_dir.read("config.ekx");
    EXPECT_TRUE(isWholeVersion(last));
    // Characters 2 to 7 hold the save number. Each writer ends with save 400, and the last
    // replacement of all is the final save of one of them, so the number is known although the
    // writer is not.
    EXPECT_EQ(last.substr(2, 6), stdext::format("%06d", kSaves)) << "the last save of one of them";
    EXPECT_EQ(namesIn(root()), (std::vector<std::string> { "config.ekx" }));
}

TEST_F(ResourceManagerTest, TemporaryFilesOfKilledWritersGoWhenTheWriteDirectoryIsSet)
{
    // A pid that no process has: a child's that was reaped.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    // Signal 0 sends nothing and just asks whether the process exists. Once the child has been
    // reaped its pid is free, which the cases for dead writers depend on.
    ASSERT_NE(::kill(child, 0), 0);
    const std::string dead = std::to_string(child);
    const std::string live = std::to_string(::getpid());

    // The flag old moves the file's time two minutes back, and removed says whether the file
    // should be gone afterwards.
    struct Case {
        std::string name;
        bool old;
        bool removed;
    };
    // A temporary name is a dot, the file's name, the writer's pid, eight hexadecimal digits and
    // the ending, joined by dots. The lookalikes each miss one part: seven digits, a 'z' among
    // them, a pid with a letter, no file name, or no leading dot. A dead writer's file goes even
    // when fresh.
    const Case cases[] = {
        { ".config.ekx." + dead + ".0123abcd.embr-tmp", false, true },
        { "sub/deeper/.minimap.bin." + dead + ".00000000.embr-tmp", false, true },
        // A live writer may still be filling its file, unless it has not touched it for long.
        { ".config.ekx." + live + ".89abcdef.embr-tmp", false, false },
        { ".config.ekx." + live + ".fedcba98.embr-tmp", true, true },
        // Files that only look like ours stay, however old.
        { "config.ekx.tmp~", true, false },
        { ".config.ekx.embr-tmp", true, false },
        { ".config.ekx." + dead + ".0123abc.embr-tmp", true, false },
        { ".config.ekx." + dead + ".0123abcz.embr-tmp", true, false },
        { ".config.ekx.12x4.0123abcd.embr-tmp", true, false },
        { "." + dead + ".0123abcd.embr-tmp", true, false },
        { "config.ekx." + dead + ".0123abcd.embr-tmp", true, false },
        { "config.ekx", true, false },
    };
    const std::string writeDir = m_dir.file("write");
    for (const Case& c : cases) {
        m_dir.write("write/" + c.name, "partial");
        if (c.old)
            fs::last_write_time(writeDir + "/" + c.name, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    }
    // Nor is anything of ours followed through a link.
    m_dir.write("elsewhere/.config.ekx." + dead + ".0123abcd.embr-tmp", "not in the write directory");
    fs::create_directory_symlink(m_dir.file("elsewhere"), writeDir + "/link");

    LogCapture log;
    // Setting the write directory is what triggers the cleanup, so the leftovers must be in place
    // by now.
    ASSERT_TRUE(g_resources.setWriteDir(writeDir));
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(writeDir + "/" + c.name), !c.removed) << c.name;
    EXPECT_TRUE(m_dir.exists("elsewhere/.config.ekx." + dead + ".0123abcd.embr-tmp"));
    // Two files of the dead writer and one old file of the live one make three. The file behind
    // the link would have been the fourth.
    EXPECT_TRUE(log.contains("Removed 3 temporary files left by interrupted saves in '" + writeDir + "'")) << log.text();
}

TEST_F(ResourceManagerTest, AWriteDirectoryThatCannotBeMadeSaysWhy)
{
    m_dir.write("file", "in the way");
    ASSERT_TRUE(fs::create_directory(m_dir.file("read-only")));
    ::chmod(m_dir.file("read-only").c_str(), 0555);
    struct Case {
        std::string dir;
        bool create;
        std::string reason;
    };
    // The first two differ in whether parents are created, and both stop at the folder without
    // write permission. The third has a regular file where a folder is needed, and the last lacks
    // a parent it may not create.
    const Case cases[] = {
        { m_dir.file("read-only/embr"), false, "the folder cannot be created (Permission denied)" },
        { m_dir.file("read-only/a/b/embr"), true, "the folder cannot be created (Permission denied)" },
        { m_dir.file("file/embr"), true, "the folder cannot be created (Not a directory)" },
        { m_dir.file("missing/embr"), false, "the folder cannot be created (No such file or directory)" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        bool set = true;
        {
            // Mode 0555 does not hold back a process run as root, so the call is made under this
            // guard, and the inner block ends it before the checks.
            NoPermissionOverride asAnyUser;
            set = g_resources.setWriteDir(c.dir, c.create);
        }
        EXPECT_FALSE(set) << c.dir;
        // The log is compared as a whole, so one failure must give exactly one line.
        EXPECT_EQ(log.text(), "ERROR: Unable to set write directory '" + c.dir + "': " + c.reason + "\n");
        EXPECT_FALSE(fs::exists(c.dir));
    }
    ::chmod(m_dir.file("read-only").c_str(), 0755);
}

TEST_F(ResourceManagerTest, DeletesAndMakesDirectoriesInTheWriteDirectory)
{
    ASSERT_TRUE(g_resources.setWriteDir(root()));
    // Both levels are made in one call, unlike in setWriteDir(), where parents have to be asked
    // for.
    EXPECT_TRUE(g_resources.makeDir("a/b"));
    EXPECT_TRUE(fs::is_directory(m_dir.file("a/b")));
    ASSERT_TRUE(g_resources.writeFileContents("a/b/f.txt", "f"));
    EXPECT_TRUE(g_resources.fileExists("/a/b/f.txt"));
    EXPECT_TRUE(g_resources.deleteFile("/a/b/f.txt"));
    EXPECT_FALSE(m_dir.exists("a/b/f.txt"));
    // Deleting what is no longer there gives false and no exception.
    EXPECT_FALSE(g_resources.deleteFile("/a/b/f.txt"));
}

TEST_F(ResourceManagerTest, StreamsOpenAndCreateFiles)
{
    ASSERT_TRUE(g_resources.setWriteDir(root()));
    FileStreamPtr out = g_resources.createFile("/stream.bin");
    out->addU32(0x01020304);
    out->addString("hi");
    // The stream is closed before the file is opened again, so that what was written is on disk
    // for the reader.
    out->close();

    FileStreamPtr in = g_resources.openFile("stream.bin");
    // The stream carries the resolved name: 'stream.bin' was asked for and got its leading slash.
    EXPECT_EQ(in->name(), "/stream.bin");
    EXPECT_EQ(in->getU32(), 0x01020304u);
    EXPECT_EQ(in->getString(), "hi");
}

TEST_F(ResourceManagerTest, UserWriteDirectoryIsMadeInTheHomeFolder)
{
    const char* oldHome = std::getenv("HOME");
    // The value is copied at once, because the pointer from getenv may not survive the setenv
    // below.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", root().c_str(), 1);
    // The manager is started again after HOME has changed, so that nothing it took from the old
    // value at start-up remains.
    g_resources.terminate();
    g_resources.init(nullptr);
    const std::string userDir = g_resources.getUserDir();
    const bool made = g_resources.setupUserWriteDir("embr-test");
    // The results are stored first and HOME is put back before they are checked, so the changed
    // value does not reach other tests.
    setenv("HOME", savedHome.c_str(), 1);

    EXPECT_EQ(userDir, root() + "/");
    EXPECT_TRUE(made);
    EXPECT_TRUE(fs::is_directory(m_dir.file("embr-test")));
    // The folder is joined to the user directory, which already ends in a slash, so no second one
    // appears here.
    EXPECT_EQ(g_resources.getWriteDir(), root() + "/embr-test");
}

} // namespace

#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/core/DecodeMachine.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

class FileStream;
using FileStreamPtr = stdext::shared_object_ptr<FileStream>;

// The single gateway between the engine and the disk, over the PhysicsFS virtual file system.
// Virtual paths use "/" and are absolute ("/" is the root of the merged tree of all search
// paths); real paths (write directory, search paths, getDirectoryFiles) are the system's own.
// Invariant: every mount and unmount goes through addSearchPath/removeSearchPath, so
// m_searchPaths lists exactly what is mounted, front first.
class ResourceManager {
public:
    ResourceManager();
    ~ResourceManager();

    // Starts and stops the virtual file system (symbolic links permitted). argv0 may be null.
    void init(const char* argv0);
    void terminate();

    std::string resolvePath(const std::string& path);
    std::string guessFilePath(const std::string& filename, const std::string& type);
    bool isFileType(const std::string& filename, const std::string& type);

    bool addSearchPath(const std::string& path, bool pushFront = false);
    bool removeSearchPath(const std::string& path);
    void searchAndAddPackages(const std::string& packagesDir, const std::string& packageExt);
    // The directory is created when missing (one level; with create, its missing parents too).
    bool setWriteDir(const std::string& writeDir, bool create = false);
    bool setupUserWriteDir(const std::string& appWriteDirName);

    void setWorkDir(const std::string& workDir) { m_workDir = workDir; }
    std::string getWorkDir() { return m_workDir; }
    std::string getWriteDir() { return m_writeDir; }
    std::string getUserDir();
    std::deque<std::string> getSearchPaths() { return m_searchPaths; }

    bool fileExists(const std::string& fileName);
    bool directoryExists(const std::string& directoryName);
    std::string getRealDir(const std::string& path);
    std::string getRealPath(const std::string& path);
    int64_t getFileTime(const std::string& filename);
    std::list<std::string> listDirectoryFiles(const std::string& directoryPath = "");
    std::vector<std::string> getDirectoryFiles(const std::string& path, bool filenameOnly, bool recursive);

    std::string readFileContents(const std::string& fileName);
    // Replaces the file in the write directory atomically: the bytes go to a temporary file of
    // this writer's own in the same directory, which is renamed over the old one only when every
    // byte is on the disk. Programs saving the same file at once never share a temporary file;
    // the last rename wins and a reader always sees one whole version.
    bool writeFileBuffer(const std::string& fileName, const uint8_t* data, uint32_t size);
    bool writeFileContents(const std::string& fileName, const std::string& data);
    bool deleteFile(const std::string& fileName);
    bool makeDir(const std::string& directory);

    FileStreamPtr openFile(const std::string& fileName);
    FileStreamPtr createFile(const std::string& fileName);

    // The enciphered data-file layer: the machine is chosen by the file name's extension alone.
    void addMachine(const std::string& key, const std::string& iv, int32_t type);
    void addMachineFromMsg(const std::string& message);
    std::string readDecodedFileContents(const std::string& fileName);
    FileStreamPtr openDecodedFile(const std::string& fileName);
    bool writeEncodedFileContents(const std::string& fileName, const std::string& data);

    // Relative paths are resolved against the directory of the running script; the Lua engine
    // installs the query that gives it (empty when no script runs).
    void setCurrentSourceDirQuery(std::function<std::string()> query) { m_currentSourceDir = std::move(query); }

private:
    const DecodeMachine& machineFor(const std::string& fileName);
    void addMachineRecord(std::string key, std::string iv, int32_t type);
    void restoreWriteDir();
    // Temporary files of ours that a killed writer left in the write directory.
    void removeStaleTemporaryFiles();
    void listRealDirectory(const std::string& dir, bool filenameOnly, bool recursive, std::vector<std::string>& out);

    std::string m_workDir;
    std::string m_writeDir;
    std::deque<std::string> m_searchPaths;
    std::vector<std::unique_ptr<DecodeMachine>> m_machines;
    std::function<std::string()> m_currentSourceDir;
};

extern ResourceManager g_resources;

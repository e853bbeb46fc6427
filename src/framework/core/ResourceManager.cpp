#include "framework/core/ResourceManager.h"

#include "framework/core/DataFileKeys.h"
#include "framework/core/FileStream.h"
#include "framework/core/Logger.h"
#include "framework/stdext/exception.h"
#include "framework/stdext/file_time.h"
#include "framework/stdext/format.h"

#include <physfs.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

ResourceManager g_resources;

namespace {

std::string physfsError()
{
    const char* text = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
    return text ? text : "";
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The part of the name after its last "."; the whole name when it has none.
std::string extensionOf(const std::string& fileName)
{
    size_t dot = fileName.find_last_of('.');
    return dot == std::string::npos ? fileName : fileName.substr(dot + 1);
}

// PhysicsFS handles are closed on every path out of the whole-file operations.
struct PhysfsFileCloser
{
    void operator()(PHYSFS_File* file) const { PHYSFS_close(file); }
};
using PhysfsFile = std::unique_ptr<PHYSFS_File, PhysfsFileCloser>;

std::string readWholeFile(const std::string& fullPath)
{
    PhysfsFile file(PHYSFS_openRead(fullPath.c_str()));
    if (!file)
        stdext::throw_exception(stdext::format("unable to open file '%s': %s", fullPath, physfsError()));

    std::string buffer;
    PHYSFS_sint64 length = PHYSFS_fileLength(file.get());
    if (length > 0)
        buffer.resize(static_cast<size_t>(length));
    // The length is a hint (a file may change under us, an archive may not know it): read what
    // is there, and no more than is there.
    size_t filled = 0;
    for (;;) {
        if (filled == buffer.size()) {
            if (length >= 0 && filled >= static_cast<size_t>(length) && PHYSFS_eof(file.get()))
                break;
            buffer.resize(buffer.empty() ? 4096 : buffer.size() * 2);
        }
        PHYSFS_sint64 n = PHYSFS_readBytes(file.get(), buffer.data() + filled, buffer.size() - filled);
        if (n < 0)
            stdext::throw_exception(stdext::format("unable to read file '%s': %s", fullPath, physfsError()));
        if (n == 0)
            break;
        filled += static_cast<size_t>(n);
    }
    buffer.resize(filled);
    return buffer;
}

// PhysicsFS opens a write directory that is a regular file as an archive for writing, which
// truncates the file: only real directories are handed to it.
bool setPhysfsWriteDir(const std::string& dir, std::string& error)
{
    struct stat st{};
    if (::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        PHYSFS_setWriteDir(nullptr);
        error = "not a directory";
        return false;
    }
    if (!PHYSFS_setWriteDir(dir.c_str())) {
        error = physfsError();
        return false;
    }
    return true;
}

} // namespace

ResourceManager::ResourceManager() = default;
ResourceManager::~ResourceManager() = default;

void ResourceManager::init(const char* argv0)
{
    if (!PHYSFS_isInit() && !PHYSFS_init(argv0))
        stdext::throw_exception(stdext::format("unable to start the virtual file system: %s", physfsError()));
    PHYSFS_permitSymbolicLinks(1);
}

void ResourceManager::terminate()
{
    if (PHYSFS_isInit())
        PHYSFS_deinit();
    m_searchPaths.clear();
    m_writeDir.clear();
}

std::string ResourceManager::resolvePath(const std::string& path)
{
    std::string fullPath;
    if (!path.empty() && path.front() == '/') {
        fullPath = path;
    } else {
        std::string sourceDir = m_currentSourceDir ? m_currentSourceDir() : std::string();
        fullPath = "/" + sourceDir + "/" + path;
    }
    // One left-to-right pass over non-overlapping "//": "///" keeps one doubled slash.
    std::string result;
    result.reserve(fullPath.size());
    for (size_t i = 0; i < fullPath.size(); ++i) {
        result += fullPath[i];
        if (fullPath[i] == '/' && i + 1 < fullPath.size() && fullPath[i + 1] == '/')
            ++i;
    }
    return result;
}

std::string ResourceManager::guessFilePath(const std::string& filename, const std::string& type)
{
    if (isFileType(filename, type))
        return filename;
    return filename + "." + type;
}

bool ResourceManager::isFileType(const std::string& filename, const std::string& type)
{
    return endsWith(filename, "." + type);
}

bool ResourceManager::addSearchPath(const std::string& path, bool pushFront)
{
    auto remember = [&](const std::string& mounted) {
        // PhysicsFS treats a second mount of the same path as done already; the list must not
        // gain a second entry for it either.
        for (const std::string& existing : m_searchPaths)
            if (existing == mounted)
                return;
        if (pushFront)
            m_searchPaths.push_front(mounted);
        else
            m_searchPaths.push_back(mounted);
    };

    if (PHYSFS_mount(path.c_str(), nullptr, pushFront ? 0 : 1)) {
        remember(path);
        return true;
    }
    // Callers report why the path itself did not mount, not why the last retry did not.
    const PHYSFS_ErrorCode reason = PHYSFS_getLastErrorCode();
    // A relative path may name something inside one of the search paths; the candidate is the
    // plain concatenation, so callers give search paths that end with a separator.
    const std::deque<std::string> searchPaths = m_searchPaths;
    for (const std::string& searchPath : searchPaths) {
        std::string candidate = searchPath + path;
        if (PHYSFS_mount(candidate.c_str(), nullptr, pushFront ? 0 : 1)) {
            remember(candidate);
            return true;
        }
    }
    PHYSFS_setErrorCode(reason);
    return false;
}

bool ResourceManager::removeSearchPath(const std::string& path)
{
    if (!PHYSFS_unmount(path.c_str()))
        return false;
    for (auto it = m_searchPaths.begin(); it != m_searchPaths.end(); ++it) {
        if (*it == path) {
            m_searchPaths.erase(it);
            break;
        }
    }
    return true;
}

void ResourceManager::searchAndAddPackages(const std::string& packagesDir, const std::string& packageExt)
{
    // The packages lie in packagesDir inside the search-path element that holds it.
    const std::string realDir = getRealDir(packagesDir);
    const std::string virtualDir = resolvePath(packagesDir);
    for (const std::string& name : listDirectoryFiles(packagesDir)) {
        if (!endsWith(name, packageExt))
            continue;
        std::string package = realDir + virtualDir + "/" + name;
        if (!addSearchPath(package, true))
            g_logger.error(stdext::format("Unable to read package '%s': %s", package, physfsError()));
    }
}

bool ResourceManager::setWriteDir(const std::string& writeDir, bool create)
{
    struct stat st{};
    if (::stat(writeDir.c_str(), &st) != 0 && errno == ENOENT) {
        if (create) {
            std::error_code ec;
            std::filesystem::create_directories(writeDir, ec);
        } else {
            ::mkdir(writeDir.c_str(), 0755);
        }
    }

    std::string error;
    if (!setPhysfsWriteDir(writeDir, error)) {
        g_logger.error(stdext::format("Unable to set write directory '%s': %s", writeDir, error));
        restoreWriteDir();
        return false;
    }

    if (!m_writeDir.empty())
        removeSearchPath(m_writeDir);
    m_writeDir = writeDir;
    if (!addSearchPath(writeDir, false))
        g_logger.error(stdext::format("Unable to add write '%s' directory to search path", writeDir));
    return true;
}

bool ResourceManager::setupUserWriteDir(const std::string& appWriteDirName)
{
    const std::string userDir = getUserDir();
    const std::string dir = userDir + appWriteDirName;
    std::string error;
    if (!setPhysfsWriteDir(dir, error)) {
        error.clear();
        if (!setPhysfsWriteDir(userDir, error) || !PHYSFS_mkdir(appWriteDirName.c_str())) {
            if (error.empty())
                error = physfsError();
            g_logger.error(stdext::format("Unable to create write directory '%s': %s", dir, error));
            restoreWriteDir();
            return false;
        }
    }
    return setWriteDir(dir);
}

void ResourceManager::restoreWriteDir()
{
    // PhysicsFS lets go of its write directory before it tries a new one; a refused change must
    // leave the old one in force, as m_writeDir still says.
    std::string ignored;
    if (m_writeDir.empty() || !setPhysfsWriteDir(m_writeDir, ignored))
        PHYSFS_setWriteDir(nullptr);
}

std::string ResourceManager::getUserDir()
{
    // Deprecated in favour of per-application folders, but the user's own folder is what scripts
    // and the write-directory rules ask for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const char* dir = PHYSFS_getUserDir();
#pragma GCC diagnostic pop
    return dir ? dir : "";
}

bool ResourceManager::fileExists(const std::string& fileName)
{
    const std::string path = resolvePath(fileName);
    if (!PHYSFS_exists(path.c_str()))
        return false;
    PHYSFS_Stat st{};
    if (!PHYSFS_stat(path.c_str(), &st))
        return true;
    return st.filetype != PHYSFS_FILETYPE_DIRECTORY;
}

bool ResourceManager::directoryExists(const std::string& directoryName)
{
    PHYSFS_Stat st{};
    return PHYSFS_stat(resolvePath(directoryName).c_str(), &st) && st.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

std::string ResourceManager::getRealDir(const std::string& path)
{
    const char* dir = PHYSFS_getRealDir(resolvePath(path).c_str());
    return dir ? dir : "";
}

std::string ResourceManager::getRealPath(const std::string& path) { return getRealDir(path) + "/" + path; }

int64_t ResourceManager::getFileTime(const std::string& filename)
{
    return stdext::file_modification_time(getRealPath(filename));
}

std::list<std::string> ResourceManager::listDirectoryFiles(const std::string& directoryPath)
{
    std::list<std::string> files;
    char** names = PHYSFS_enumerateFiles(resolvePath(directoryPath).c_str());
    if (!names)
        return files;
    for (char** name = names; *name; ++name)
        files.emplace_back(*name);
    PHYSFS_freeList(names);
    return files;
}

std::vector<std::string> ResourceManager::getDirectoryFiles(const std::string& path, bool filenameOnly, bool recursive)
{
    std::vector<std::string> files;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) || ec)
        return files;
    listRealDirectory(path, filenameOnly, recursive, files);
    return files;
}

void ResourceManager::listRealDirectory(const std::string& dir, bool filenameOnly, bool recursive,
                                        std::vector<std::string>& out)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return;
    // Listed folders become readable, but behind everything already searched, so that nothing
    // in them can shadow the game's own files.
    addSearchPath(dir, false);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return;
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        // Symbolic links to folders are listed, not entered: a link loop would never end.
        bool isDirectory = entry.is_directory(ec) && !entry.is_symlink(ec);
        if (recursive && isDirectory) {
            listRealDirectory(dir + "/" + name, filenameOnly, recursive, out);
            continue;
        }
        out.push_back(filenameOnly ? name : dir + "/" + name);
    }
}

std::string ResourceManager::readFileContents(const std::string& fileName)
{
    return readWholeFile(resolvePath(fileName));
}

bool ResourceManager::writeFileBuffer(const std::string& fileName, const uint8_t* data, uint32_t size)
{
    // PhysicsFS cannot rename, so the temporary file is written through it (which keeps its path
    // rules) and moved over the old one through the real write directory.
    const std::string tempName = fileName + ".tmp~";
    PHYSFS_File* file = PHYSFS_openWrite(tempName.c_str());
    if (!file) {
        g_logger.error(physfsError());
        return false;
    }

    auto fail = [&](const std::string& reason) {
        g_logger.error(stdext::format("Unable to write file '%s': %s", fileName, reason));
        PHYSFS_delete(tempName.c_str());
        return false;
    };

    PHYSFS_sint64 written = size ? PHYSFS_writeBytes(file, data, size) : 0;
    if (written != static_cast<PHYSFS_sint64>(size)) {
        std::string reason = physfsError();
        PHYSFS_close(file);
        return fail(reason.empty() ? "short write" : reason);
    }
    if (!PHYSFS_close(file))
        return fail(physfsError());

    const char* writeDir = PHYSFS_getWriteDir();
    if (!writeDir)
        return fail("no write directory");
    std::string realDir = writeDir;
    auto realPathOf = [&](const std::string& name) {
        return realDir + (!name.empty() && name.front() == '/' ? "" : "/") + name;
    };
    const std::string realTemp = realPathOf(tempName);
    const std::string realFile = realPathOf(fileName);

    // The data must be on the disk before the rename makes it the file; otherwise a crash right
    // after the rename could leave an empty file in place of the old one.
    int fd = ::open(realTemp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        std::string reason = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return fail(reason);
    }
    ::close(fd);

    if (std::rename(realTemp.c_str(), realFile.c_str()) != 0)
        return fail(std::strerror(errno));
    return true;
}

bool ResourceManager::writeFileContents(const std::string& fileName, const std::string& data)
{
    if (data.size() > UINT32_MAX) {
        g_logger.error(stdext::format("Unable to write file '%s': %s", fileName, "too big"));
        return false;
    }
    return writeFileBuffer(fileName, reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()));
}

bool ResourceManager::deleteFile(const std::string& fileName)
{
    return PHYSFS_delete(resolvePath(fileName).c_str()) != 0;
}

bool ResourceManager::makeDir(const std::string& directory) { return PHYSFS_mkdir(directory.c_str()) != 0; }

FileStreamPtr ResourceManager::openFile(const std::string& fileName)
{
    const std::string fullPath = resolvePath(fileName);
    PHYSFS_File* file = PHYSFS_openRead(fullPath.c_str());
    if (!file)
        stdext::throw_exception(stdext::format("unable to open file '%s': %s", fullPath, physfsError()));
    return FileStreamPtr(new FileStream(fullPath, file, false));
}

FileStreamPtr ResourceManager::createFile(const std::string& fileName)
{
    PHYSFS_File* file = PHYSFS_openWrite(fileName.c_str());
    if (!file)
        stdext::throw_exception(stdext::format("failed to create file '%s': %s", fileName, physfsError()));
    return FileStreamPtr(new FileStream(fileName, file, true));
}

void ResourceManager::addMachine(const std::string& key, const std::string& iv, int32_t type)
{
    addMachineRecord(key, iv, type);
}

void ResourceManager::addMachineFromMsg(const std::string& message)
{
    const DecodeMachine* sealer = nullptr;
    for (const auto& machine : m_machines) {
        if (machine->getType() == 0) {
            sealer = machine.get();
            break;
        }
    }
    if (!sealer)
        return;

    const std::string plain = decodeHiddenString(sealer->decrypt(message), DataFileKeys::hiddenByte());
    if (plain.size() < DecodeMachine::KeySize + DecodeMachine::IvSize)
        stdext::throw_exception("sealed machine message is too short");
    addMachineRecord(plain.substr(0, DecodeMachine::KeySize),
                     plain.substr(DecodeMachine::KeySize, DecodeMachine::IvSize), 1);
}

void ResourceManager::addMachineRecord(std::string key, std::string iv, int32_t type)
{
    for (const auto& machine : m_machines) {
        if (machine->getType() == type) {
            g_logger.debug("[addMachine]: Machine type already exists.");
            return;
        }
    }
    if (m_machines.size() >= 3)
        g_logger.debug("[addMachine]: Too many machines.");
    m_machines.push_back(std::make_unique<DecodeMachine>(std::move(key), std::move(iv), type));
}

const DecodeMachine& ResourceManager::machineFor(const std::string& fileName)
{
    const std::string ext = extensionOf(fileName);
    const int32_t type = (ext == "espx" || ext == "edpx") ? 1 : 0;
    for (const auto& machine : m_machines)
        if (machine->getType() == type)
            return *machine;
    stdext::throw_exception(stdext::format("unable to get machine by type '%d'", type));
}

std::string ResourceManager::readDecodedFileContents(const std::string& fileName)
{
    std::string content = readWholeFile(resolvePath(fileName));
    if (content.empty())
        return content;
    return machineFor(fileName).decrypt(content);
}

FileStreamPtr ResourceManager::openDecodedFile(const std::string& fileName)
{
    const std::string fullPath = resolvePath(fileName);
    return FileStreamPtr(new FileStream(fullPath, readDecodedFileContents(fileName)));
}

bool ResourceManager::writeEncodedFileContents(const std::string& fileName, const std::string& data)
{
    return writeFileContents(fileName, machineFor(fileName).encrypt(data));
}

#include "framework/core/ResourceManager.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/file_time.h"
#include "framework/stdext/format.h"
#include "framework/core/DataFileKeys.h"
#include "framework/core/FileStream.h"
#include "framework/core/Logger.h"

#include <physfs.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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
struct PhysfsFileCloser {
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
    // The length is a hint (a file may change under us, an archive may not know it): read what
    // is there, and no more than is there. Nor is more than a mebibyte set aside on its word
    // alone: an archive entry may claim gigabytes it does not hold.
    if (length > 0)
        buffer.resize(static_cast<size_t>(std::min<PHYSFS_sint64>(length, PHYSFS_sint64(1) << 20)));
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
    struct stat st { };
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

// A save in progress is ".<name>.<pid>.<8 hex digits>.embr-tmp" beside the file it replaces:
// a name of each writer's own, and one that tells a file of ours, and whose it is, when a kill
// left it behind.
constexpr const char* kTemporarySuffix = ".embr-tmp";
constexpr size_t kTemporaryTagDigits = 8;
// A writer fills, syncs and renames its temporary file in far less time: one untouched this long
// is left over even when its writer's pid now names some other live process.
constexpr auto kStaleTemporaryAge = std::chrono::minutes(1);
// Saves go to a few folders of the write directory; the clean-up walks no deeper than this.
constexpr int kTemporaryCleanupDepth = 8;

std::string temporaryName(const std::string& baseName, pid_t pid, uint32_t tag)
{
    return stdext::format(".%s.%d.%08x%s", baseName, static_cast<int>(pid), static_cast<unsigned>(tag), kTemporarySuffix);
}

// The pid embedded in the name of a temporary file of ours; 0 for every other name.
pid_t temporaryFileWriter(const std::string& name)
{
    const size_t suffixSize = std::strlen(kTemporarySuffix);
    if (name.size() <= 1 + suffixSize || name.front() != '.' || !endsWith(name, kTemporarySuffix))
        return 0;
    // "<name>.<pid>.<tag>" between the leading dot and the suffix.
    const std::string inner = name.substr(1, name.size() - 1 - suffixSize);
    const size_t tagDot = inner.rfind('.');
    if (tagDot == std::string::npos || tagDot == 0 || inner.size() - tagDot - 1 != kTemporaryTagDigits)
        return 0;
    const size_t pidDot = inner.rfind('.', tagDot - 1);
    if (pidDot == std::string::npos || pidDot == 0)
        return 0;
    const std::string tag = inner.substr(tagDot + 1);
    const std::string pid = inner.substr(pidDot + 1, tagDot - pidDot - 1);
    auto all = [](const std::string& text, int (*test)(int)) {
        return std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
    };
    if (pid.empty() || pid.size() > 9 || !all(pid, &isdigit) || !all(tag, &isxdigit))
        return 0;
    return static_cast<pid_t>(std::stol(pid));
}

bool processIsAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The PhysicsFS error a failed open of the system gives, so that callers of the write see the
// texts PhysicsFS itself reports.
PHYSFS_ErrorCode physfsCodeOf(int error)
{
    static constexpr std::pair<int, PHYSFS_ErrorCode> codes[] = {
        { EACCES, PHYSFS_ERR_PERMISSION },
        { EPERM, PHYSFS_ERR_PERMISSION },
        { EROFS, PHYSFS_ERR_READ_ONLY },
        { ENOENT, PHYSFS_ERR_NOT_FOUND },
        { ENOTDIR, PHYSFS_ERR_NOT_FOUND },
        { EISDIR, PHYSFS_ERR_NOT_A_FILE },
        { ENOSPC, PHYSFS_ERR_NO_SPACE },
        { EDQUOT, PHYSFS_ERR_NO_SPACE },
        { EMLINK, PHYSFS_ERR_NO_SPACE },
        { ENAMETOOLONG, PHYSFS_ERR_BAD_FILENAME },
        { ELOOP, PHYSFS_ERR_SYMLINK_LOOP },
        { EIO, PHYSFS_ERR_IO },
        { EBUSY, PHYSFS_ERR_BUSY },
        { ETXTBSY, PHYSFS_ERR_BUSY },
        { ENOMEM, PHYSFS_ERR_OUT_OF_MEMORY },
    };
    for (const auto& [errnoValue, code] : codes)
        if (errnoValue == error)
            return code;
    return PHYSFS_ERR_OS_ERROR;
}

// A write-directory path as PhysicsFS takes one: leading and doubled slashes dropped, and
// refused (empty result) when it holds ":" or "\\", a "." or ".." component, or nothing.
std::string writablePath(const std::string& fileName)
{
    std::string path;
    size_t start = 0;
    while (start <= fileName.size()) {
        size_t end = fileName.find('/', start);
        if (end == std::string::npos)
            end = fileName.size();
        const std::string component = fileName.substr(start, end - start);
        start = end + 1;
        if (component.empty())
            continue;
        if (component == "." || component == ".." || component.find_first_of(":\\") != std::string::npos)
            return {};
        path += (path.empty() ? "" : "/") + component;
    }
    return path;
}

bool writeAll(int fd, const uint8_t* data, size_t size)
{
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        written += static_cast<size_t>(n);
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
        // Drawing code asks for the same absolute names every frame: most need no cleaning.
        if (path.find("//") == std::string::npos)
            return path;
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

bool ResourceManager::isFileType(const std::string& filename, const std::string& type) { return endsWith(filename, "." + type); }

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
    // Of a folder that could not be made PhysicsFS would only say "not found": the reason the
    // player needs (a read-only or foreign parent) is the system's.
    std::string error;
    struct stat st { };
    if (::stat(writeDir.c_str(), &st) != 0) {
        std::error_code ec(errno, std::generic_category());
        if (ec == std::errc::no_such_file_or_directory) {
            ec.clear();
            if (create)
                std::filesystem::create_directories(writeDir, ec);
            else if (::mkdir(writeDir.c_str(), 0755) != 0 && errno != EEXIST)
                ec.assign(errno, std::generic_category());
        }
        if (ec)
            error = "the folder cannot be created (" + ec.message() + ")";
    }

    if (!error.empty() || !setPhysfsWriteDir(writeDir, error)) {
        g_logger.error(stdext::format("Unable to set write directory '%s': %s", writeDir, error));
        restoreWriteDir();
        return false;
    }

    if (!m_writeDir.empty())
        removeSearchPath(m_writeDir);
    m_writeDir = writeDir;
    if (!addSearchPath(writeDir, false))
        g_logger.error(stdext::format("Unable to add write '%s' directory to search path", writeDir));
    removeStaleTemporaryFiles();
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
    PHYSFS_Stat st {};
    if (!PHYSFS_stat(path.c_str(), &st))
        return true;
    return st.filetype != PHYSFS_FILETYPE_DIRECTORY;
}

bool ResourceManager::directoryExists(const std::string& directoryName)
{
    PHYSFS_Stat st {};
    return PHYSFS_stat(resolvePath(directoryName).c_str(), &st) && st.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

std::string ResourceManager::getRealDir(const std::string& path)
{
    const char* dir = PHYSFS_getRealDir(resolvePath(path).c_str());
    return dir ? dir : "";
}

std::string ResourceManager::getRealPath(const std::string& path) { return getRealDir(path) + "/" + path; }

int64_t ResourceManager::getFileTime(const std::string& filename) { return stdext::file_modification_time(getRealPath(filename)); }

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

void ResourceManager::listRealDirectory(const std::string& dir, bool filenameOnly, bool recursive, std::vector<std::string>& out)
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

std::string ResourceManager::readFileContents(const std::string& fileName) { return readWholeFile(resolvePath(fileName)); }

bool ResourceManager::writeFileBuffer(const std::string& fileName, const uint8_t* data, uint32_t size)
{
    // PhysicsFS can neither create a file exclusively nor rename one: the save goes through the
    // real write directory, by PhysicsFS's path rules.
    const char* writeDir = PHYSFS_getWriteDir();
    const std::string path = writablePath(fileName);
    if (!writeDir || path.empty()) {
        PHYSFS_setErrorCode(writeDir ? PHYSFS_ERR_BAD_FILENAME : PHYSFS_ERR_NO_WRITE_DIR);
        g_logger.error(physfsError());
        return false;
    }
    std::string dir = writeDir;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        dir += "/" + path.substr(0, slash);
    const std::string baseName = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string target = dir + "/" + baseName;

    std::string temporary;
    int fd = -1;
    std::random_device random;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temporary = dir + "/" + temporaryName(baseName, ::getpid(), random());
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        PHYSFS_setErrorCode(physfsCodeOf(errno));
        g_logger.error(physfsError());
        return false;
    }

    auto fail = [&](int error) {
        g_logger.error(stdext::format("Unable to write file '%s': %s", fileName, std::strerror(error)));
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    };
    // The data must be on the disk before the rename makes it the file; otherwise a crash right
    // after the rename could leave an empty file in place of the old one.
    if (!writeAll(fd, data, size) || ::fsync(fd) != 0)
        return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(errno);

    // The rename itself lives in the directory: until that is on the disk too, a crash may bring
    // back the old file.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0 || (::fsync(dirFd) != 0 && errno != EINVAL && errno != EROFS))
        g_logger.warning(stdext::format("The new file '%s' may not survive a crash: %s", fileName, std::strerror(errno)));
    if (dirFd >= 0)
        ::close(dirFd);
    return true;
}

void ResourceManager::removeStaleTemporaryFiles()
{
    namespace fs = std::filesystem;
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    fs::recursive_directory_iterator it(m_writeDir, fs::directory_options::skip_permission_denied, ec);
    int removed = 0;
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it.depth() >= kTemporaryCleanupDepth)
            it.disable_recursion_pending();
        std::error_code entryError;
        if (!it->is_regular_file(entryError) || it->is_symlink(entryError))
            continue;
        const pid_t writer = temporaryFileWriter(it->path().filename().string());
        if (writer <= 0)
            continue;
        // Only a file that no writer can still be filling: its writer is gone, or it has not
        // been touched for longer than any save takes.
        const auto modified = it->last_write_time(entryError);
        if (entryError || (processIsAlive(writer) && now - modified < kStaleTemporaryAge))
            continue;
        if (fs::remove(it->path(), entryError))
            ++removed;
    }
    if (removed > 0)
        g_logger.info(stdext::format("Removed %d temporary files left by interrupted saves in '%s'", removed, m_writeDir));
}

bool ResourceManager::writeFileContents(const std::string& fileName, const std::string& data)
{
    if (data.size() > UINT32_MAX) {
        g_logger.error(stdext::format("Unable to write file '%s': %s", fileName, "too big"));
        return false;
    }
    return writeFileBuffer(fileName, reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()));
}

bool ResourceManager::deleteFile(const std::string& fileName) { return PHYSFS_delete(resolvePath(fileName).c_str()) != 0; }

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

void ResourceManager::addMachine(const std::string& key, const std::string& iv, int32_t type) { addMachineRecord(key, iv, type); }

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
    if (plain.size() < DecodeMachine::kKeySize + DecodeMachine::kIvSize)
        stdext::throw_exception("sealed machine message is too short");
    addMachineRecord(plain.substr(0, DecodeMachine::kKeySize), plain.substr(DecodeMachine::kKeySize, DecodeMachine::kIvSize), 1);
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

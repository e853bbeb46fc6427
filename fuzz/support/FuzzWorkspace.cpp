/*
 * Points the process-wide g_resources at a fresh directory for as long as the object lives; a
 * directory or file that cannot be made ends the program through fail().
 */
#include "support/FuzzWorkspace.h"

#include "framework/core/DataFileKeys.h"
#include "framework/core/ResourceManager.h"

#include "support/FuzzLog.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz workspace: %s\n", what.c_str());
    std::abort();
}

} // namespace

FuzzWorkspace::FuzzWorkspace()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/embr-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp needs a writable, null-terminated array, because it replaces the XXXXXX in place;
    // m_dir is then read back from it.
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        fail("cannot make a directory from " + pattern);
    m_dir = buffer.data();

    // Everything the engine reads and refuses here is logged.
    FuzzLog::silence();
    g_resources.init(nullptr);
    if (!g_resources.setWriteDir(m_dir))
        fail("cannot write to " + m_dir);
    DataFileKeys::install();
}

FuzzWorkspace::~FuzzWorkspace()
{
    // The resource manager shuts down before its directory is removed. Passing an error code keeps
    // a failed removal from throwing out of the destructor, which would terminate the program.
    g_resources.terminate();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

void FuzzWorkspace::writeEncoded(const std::string& name, const std::string& plain)
{
    if (!g_resources.writeEncodedFileContents(name, plain))
        fail("cannot write " + name);
}

void FuzzWorkspace::writePlain(const std::string& name, const std::string& bytes)
{
    if (!g_resources.writeFileContents(name, bytes))
        fail("cannot write " + name);
}

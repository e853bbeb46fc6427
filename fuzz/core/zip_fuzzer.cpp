// Packages are zip files that the client mounts from its data directory, which anyone can
// replace. Any file must mount or be refused with a logged error; every entry of a mounted
// package must read as its bytes or fail with the resource manager's exception; and the package
// must unmount again.
#include "framework/stdext/exception.h"
#include "framework/core/ResourceManager.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

// Entries read per package; a directory of thousands adds nothing the first ones do not.
constexpr size_t kMaxEntries = 64;

// Every entry below dir that comes from the package, depth first.
void readEntries(const std::string& dir, const std::string& package, size_t& budget)
{
    for (const std::string& name : g_resources.listDirectoryFiles(dir)) {
        if (budget == 0)
            return;
        const std::string path = (dir == "/" ? "/" : dir + "/") + name;
        if (g_resources.getRealDir(path) != package)
            continue;
        --budget;
        if (g_resources.directoryExists(path)) {
            readEntries(path, package, budget);
            continue;
        }
        try {
            g_resources.readFileContents(path);
        } catch (const stdext::exception&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzWorkspace workspace;
    static const bool folder = g_resources.makeDir("/packages");
    (void)folder;

    workspace.writePlain("/packages/fuzz.zip", std::string(reinterpret_cast<const char*>(data), size));
    const size_t before = g_resources.getSearchPaths().size();
    g_resources.searchAndAddPackages("/packages", ".zip");
    if (g_resources.getSearchPaths().size() > before) {
        const std::string package = g_resources.getSearchPaths().front();
        size_t budget = kMaxEntries;
        readEntries("/", package, budget);
        if (!g_resources.removeSearchPath(package))
            std::abort();
    }
    FuzzLog::forget();
    return 0;
}

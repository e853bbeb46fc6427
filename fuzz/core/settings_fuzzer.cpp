// The settings file lies in the user's folder, where any program can change it. Any file must
// load as settings or fail with an exception that leaves the settings as they were; settings that
// loaded must save and load again with every value and list unchanged.
//
// Input: byte 0 bit 0 set: the rest is the settings text, enciphered as the client saves it;
// clear: the rest is the file as it lies on disk.
#include "framework/core/Config.h"
#include "framework/core/ResourceManager.h"
#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLNode.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFile = "/config.ekx";

// Every key as scripts read it: the value and the list, or that reading it fails.
std::vector<std::string> readAll(Config& config, const std::vector<std::string>& keys)
{
    std::vector<std::string> seen;
    for (const std::string& key : keys) {
        std::string entry = config.exists(key) ? "+" : "-";
        try {
            entry += config.getValue(key);
            for (const std::string& item : config.getList(key))
                entry += "\n" + item;
        } catch (const std::exception& e) {
            entry = std::string("! ") + e.what();
        }
        seen.push_back(entry);
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static FuzzWorkspace workspace;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1)
        workspace.writeEncoded(kFile, body);
    else
        workspace.writePlain(kFile, body);

    ConfigPtr config(new Config);
    config->setValue("before", "kept");
    try {
        config->load(kFile);
    } catch (const std::exception&) {
        // The document before the failed load is still there.
        if (config->getValue("before") != "kept")
            std::abort();
        FuzzLog::forget();
        return 0;
    }

    // The keys are the tags of the top-level nodes, as the file holds them.
    std::vector<std::string> keys { "", "before" };
    std::istringstream text(g_resources.readDecodedFileContents(kFile));
    for (const KSMLNodePtr& node : KSMLDocument::parse(text, kFile)->children())
        keys.push_back(node->tag());

    const std::vector<std::string> loaded = readAll(*config, keys);
    if (!config->save())
        std::abort();
    ConfigPtr again(new Config);
    again->load(kFile);
    if (readAll(*again, keys) != loaded)
        std::abort();
    FuzzLog::forget();
    return 0;
}

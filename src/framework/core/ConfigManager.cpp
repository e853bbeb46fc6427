/*
 * Owns the main settings document and, apart from it, a list of further configs looked up by file
 * name. Loading a listed file again hands out the same object, so its users share their changes.
 * loadSettings catches a failed load and reports it, whereas load lets the exception through to
 * its caller.
 */
#include "framework/core/ConfigManager.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"

#include <algorithm>
#include <exception>

ConfigManager g_configs;

namespace {

constexpr const char* kNoFileName = "Must provide a configuration file to load.";

} // namespace

void ConfigManager::init() { m_settings = ConfigPtr(new Config); }

void ConfigManager::terminate()
{
    if (m_settings) {
        // Only the main settings are saved here. The configs in the list are unloaded as they are,
        // so changes to them last only if their users called save.
        m_settings->save();
        m_settings->unload();
        m_settings = nullptr;
    }
    for (const ConfigPtr& config : m_configs)
        config->unload();
    m_configs.clear();
}

ConfigPtr ConfigManager::loadSettings(const std::string& file)
{
    if (file.empty()) {
        g_logger.error(kNoFileName);
        return nullptr;
    }
    // Needed when init has not run yet, or when terminate has already dropped the settings.
    if (!m_settings)
        init();

    // A settings file that is not there and cannot be made (no write directory, or a read-only
    // one) is no damage: the game runs on default settings, and the player was told why the
    // folder was refused.
    const bool existed = g_resources.fileExists(file);
    bool damaged = false;
    std::string reason;
    try {
        m_settings->load(file);
    } catch (const std::exception& e) {
        damaged = true;
        reason = e.what();
    }
    if (damaged && !existed) {
        g_logger.warning(stdext::format("The settings will not be saved: %s", reason));
    } else if (damaged) {
        const std::string title = "Error";
        const std::string text = "Your config seems to be corrupted.\nYour saved settings were NOT loaded.";
        if (m_messageBox)
            m_messageBox(title, text);
        else
            g_logger.error(text);
    }
    // Returned after a failed load too, so the caller still gets a usable object holding the
    // previous document, which is empty on a first load.
    return m_settings;
}

ConfigPtr ConfigManager::get(const std::string& file)
{
    for (const ConfigPtr& config : m_configs) {
        if (config->getFileName() == file)
            return config;
    }
    return nullptr;
}

ConfigPtr ConfigManager::load(const std::string& file)
{
    if (file.empty()) {
        g_logger.error(kNoFileName);
        return nullptr;
    }
    // Without this lookup, two objects could be bound to one file and the later save would
    // overwrite the other's changes.
    if (ConfigPtr config = get(file))
        return config;

    ConfigPtr config(new Config);
    if (!config->load(file))
        return nullptr;
    // Listed only once loaded: if the load throws, the list stays as it was.
    m_configs.push_back(config);
    return config;
}

ConfigPtr ConfigManager::create(const std::string& file)
{
    if (ConfigPtr config = load(file))
        return config;

    ConfigPtr config(new Config);
    config->load(file);
    config->save();
    m_configs.push_back(config);
    return config;
}

bool ConfigManager::unload(const std::string& file)
{
    const ConfigPtr config = get(file);
    if (!config)
        return false;
    config->unload();
    // Removed by pointer, since unload has just cleared the file name. Whoever still holds the
    // config sees it as unloaded: reads come back empty and changes raise.
    m_configs.remove(config);
    return true;
}

#pragma once

#include "framework/core/Config.h"

#include <functional>
#include <list>
#include <string>

// The player's settings ("/config.ekx", written back at shut-down) and the further documents
// scripts open by file name. Main thread only.
class ConfigManager {
public:
    // Shows the player a notice (title, text) and returns when it was closed.
    using MessageBox = std::function<void(const std::string&, const std::string&)>;

    // A fresh, empty settings document, readable before any settings file is loaded.
    void init();
    // Saves the settings, then unbinds them and every open document (those without saving).
    void terminate();

    ConfigPtr getSettings() { return m_settings; }
    // A damaged settings file is reported to the player, and the game runs on default settings
    // bound to that file, which replace it at shut-down.
    ConfigPtr loadSettings(const std::string& file);

    ConfigPtr get(const std::string& file);
    ConfigPtr load(const std::string& file);
    ConfigPtr create(const std::string& file);
    bool unload(const std::string& file);

    // The notice for a damaged settings file; the application installs the window's message
    // box. Without one the text goes to the log.
    void setMessageBox(MessageBox messageBox) { m_messageBox = std::move(messageBox); }

private:
    ConfigPtr m_settings;
    std::list<ConfigPtr> m_configs;
    MessageBox m_messageBox;
};

extern ConfigManager g_configs;

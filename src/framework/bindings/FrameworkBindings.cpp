#include "framework/bindings/FrameworkBindings.h"

#include "framework/bindings/ClassBindings.h"
#include "framework/core/GraphicalApplication.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/ui/UIWidget.h"

#include <functional>
#include <string>
#include <utility>

void registerFrameworkBindings()
{
    // The singletons exist from the start, so modules can set their handlers (g_app.onRun, ...)
    // before the functions behind them are bound.
    for (const char* singleton : { "g_app", "g_clock", "g_configs", "g_logger", "g_modules", "g_dispatcher", "g_resources", "g_crypt",
             "g_window", "g_mouse", "g_platform", "g_graphics", "g_textures", "g_fonts", "g_particles", "g_proxy", "g_ui", "g_sounds" })
        g_lua.declareSingleton(singleton);

    // The root widget exists from the window's start: its class must be known before.
    registerCoreClasses();
    registerUIAndNetworkClasses();
    registerSoundClasses();

    // g_app.getName() and the other texts of the application's identity
    const std::pair<const char*, std::function<std::string()>> texts[] = {
        { "getName", [] { return g_app.getName(); } },
        { "getCompactName", [] { return g_app.getCompactName(); } },
        { "getVersion", [] { return g_app.getVersion(); } },
        { "getStartupOptions", [] { return g_app.getStartupOptions(); } },
        { "getOs", [] { return g_app.getOs(); } },
    };
    for (const auto& [name, get] : texts) {
        g_lua.setTableFunction("g_app", name, [get = get](LuaInterface* lua) {
            lua->pushStdString(get());
            return 1;
        });
    }
    // g_app.exit()
    g_lua.setTableFunction("g_app", "exit", [](LuaInterface*) {
        g_app.exit();
        return 0;
    });

    // g_logger.log(level, message)
    g_lua.setTableFunction("g_logger", "log", [](LuaInterface* lua) {
        const std::string message = lua->popStdString();
        const int level = lua->popInt();
        g_logger.log(static_cast<Fw::LogLevel>(level), message);
        return 0;
    });
    // g_logger.info(message), g_logger.warning(message), g_logger.error(message)
    const std::pair<const char*, Fw::LogLevel> levels[]
        = { { "info", Fw::LogInfo }, { "warning", Fw::LogWarning }, { "error", Fw::LogError } };
    for (const auto& [name, level] : levels) {
        g_lua.setTableFunction("g_logger", name, [level = level](LuaInterface* lua) {
            g_logger.log(level, lua->popStdString());
            return 0;
        });
    }

    // g_window.setTitle(title)
    g_lua.setTableFunction("g_window", "setTitle", [](LuaInterface* lua) {
        g_window.setTitle(lua->popStdString());
        return 0;
    });
}

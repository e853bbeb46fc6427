/*
 * Fills the script tables of the core services: encryption, time, settings, logging, modules,
 * events and files. The work is one straight list of blocks, and each block declares its table and
 * then stores functions in it by name. A function is bound either as a member pointer with the
 * address of the global object, or as a lambda that calls the global itself. The lambda form lets
 * the script side differ from the C++ signature, by fixing an argument or giving no result back.
 * Objects returned from here, such as Config or Module, get their methods from
 * registerCoreClasses, which runs next.
 */
#include "framework/util/Crypt.h"
#include "framework/core/Clock.h"
#include "framework/core/ConfigManager.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/ModuleManager.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/bindings/BindingAreas.h"

#include <string>

// Called once by registerFrameworkBindings, after the first g_app step. The blocks do not use each
// other, so their order among themselves is free; inside a block the declaration has to stay
// first. A new function belongs in the block of its table, below the declaration. A second
// declaration of the same table would throw away the functions stored so far.
void registerCoreBindings()
{
    // The encrypt and decrypt lambdas fix the second argument to true, so a script passes only the
    // text and cannot choose another mode. Keep the two flags equal, or text written by one could
    // not be read by the other. A member pointer carries no default arguments, which is why a
    // directly bound function such as sha1Encode exposes its full parameter list, upperCase
    // included. The RSA setters take their numbers as text, since such values have far more digits
    // than a Lua number can hold, and their lambdas return nothing to the script.
    g_lua.declareSingleton("g_crypt");
    // g_crypt.genUUID() -> uuid
    g_lua.exposeSingletonMethod("g_crypt", "genUUID", &Crypt::genUUID, &g_crypt);
    // g_crypt.setMachineUUID(uuid) -> bool
    g_lua.exposeSingletonMethod("g_crypt", "setMachineUUID", &Crypt::setMachineUUID, &g_crypt);
    // g_crypt.getMachineUUID() -> uuid
    g_lua.exposeSingletonMethod("g_crypt", "getMachineUUID", &Crypt::getMachineUUID, &g_crypt);
    // g_crypt.encrypt(text) -> text, always under this machine's key
    luabinder::exposeTableFunction("g_crypt", "encrypt", [](const std::string& text) { return g_crypt.encrypt(text, true); });
    // g_crypt.decrypt(text) -> text, always under this machine's key
    luabinder::exposeTableFunction("g_crypt", "decrypt", [](const std::string& text) { return g_crypt.decrypt(text, true); });
    // g_crypt.sha1Encode(text, upperCase) -> hex digest
    g_lua.exposeSingletonMethod("g_crypt", "sha1Encode", &Crypt::sha1Encode, &g_crypt);
    // g_crypt.md5Encode(text, upperCase) -> hex digest
    g_lua.exposeSingletonMethod("g_crypt", "md5Encode", &Crypt::md5Encode, &g_crypt);
    // g_crypt.rsaGenerateKey(bits, e)
    g_lua.exposeSingletonMethod("g_crypt", "rsaGenerateKey", &Crypt::rsaGenerateKey, &g_crypt);
    // g_crypt.rsaSetPublicKey(n, e)
    luabinder::exposeTableFunction(
        "g_crypt", "rsaSetPublicKey", [](const std::string& n, const std::string& e) { g_crypt.rsaSetPublicKey(n, e); });
    // g_crypt.rsaSetPrivateKey(p, q, d)
    luabinder::exposeTableFunction("g_crypt", "rsaSetPrivateKey",
        [](const std::string& p, const std::string& q, const std::string& d) { g_crypt.rsaSetPrivateKey(p, q, d); });
    // g_crypt.rsaCheckKey() -> bool
    g_lua.exposeSingletonMethod("g_crypt", "rsaCheckKey", &Crypt::rsaCheckKey, &g_crypt);
    // g_crypt.rsaGetSize() -> bytes
    g_lua.exposeSingletonMethod("g_crypt", "rsaGetSize", &Crypt::rsaGetSize, &g_crypt);
    // g_crypt.inflateString(base64) -> data
    g_lua.exposeSingletonMethod("g_crypt", "inflateString", &Crypt::inflateString, &g_crypt);
    // g_crypt.deflateString(data, level) -> base64
    g_lua.exposeSingletonMethod("g_crypt", "deflateString", &Crypt::deflateString, &g_crypt);

    // The first three functions differ in unit, so values from two of them cannot be compared
    // directly: 2 seconds are 2000 milliseconds or 2000000 microseconds. For the due time of a
    // scheduled event, millis is the one to compare with, because event:ticks() counts in clock
    // milliseconds.
    g_lua.declareSingleton("g_clock");
    // g_clock.micros() -> microseconds
    g_lua.exposeSingletonMethod("g_clock", "micros", &Clock::micros, &g_clock);
    // g_clock.millis() -> milliseconds
    g_lua.exposeSingletonMethod("g_clock", "millis", &Clock::millis, &g_clock);
    // g_clock.seconds() -> seconds
    g_lua.exposeSingletonMethod("g_clock", "seconds", &Clock::seconds, &g_clock);
    // g_clock.timeSinceEpochMs() -> milliseconds
    g_lua.exposeSingletonMethod("g_clock", "timeSinceEpochMs", &Clock::timeSinceEpochMs, &g_clock);

    // Scripts get their Config objects from this table, as the Config class has no create of its
    // own. The functions that return one can also give nil, so a script has to test the result
    // before calling a method on it. The class is registered only after this block, which is fine:
    // the binding merely stores the function, and no script can call it until the whole
    // registration is done.
    g_lua.declareSingleton("g_configs");
    // g_configs.getSettings() -> Config or nil
    g_lua.exposeSingletonMethod("g_configs", "getSettings", &ConfigManager::getSettings, &g_configs);
    // g_configs.get(file) -> Config or nil
    g_lua.exposeSingletonMethod("g_configs", "get", &ConfigManager::get, &g_configs);
    // g_configs.loadSettings(file) -> Config or nil
    g_lua.exposeSingletonMethod("g_configs", "loadSettings", &ConfigManager::loadSettings, &g_configs);
    // g_configs.load(file) -> Config or nil
    g_lua.exposeSingletonMethod("g_configs", "load", &ConfigManager::load, &g_configs);
    // g_configs.unload(file) -> bool
    g_lua.exposeSingletonMethod("g_configs", "unload", &ConfigManager::unload, &g_configs);
    // g_configs.create(file) -> Config or nil
    g_lua.exposeSingletonMethod("g_configs", "create", &ConfigManager::create, &g_configs);

    // With log the script picks the level itself, while debug, info, warning, error and fatal
    // carry it in their name. A handler given to setOnLog receives level, message and time in that
    // order. Script code after a call to fatal cannot count on being reached. The limit on server
    // logs drops from the old end: with a maximum of 3 and five messages, the last three stay.
    g_lua.declareSingleton("g_logger");
    // g_logger.log(level, message)
    g_lua.exposeSingletonMethod("g_logger", "log", &Logger::log, &g_logger);
    // g_logger.fireOldMessages()
    g_lua.exposeSingletonMethod("g_logger", "fireOldMessages", &Logger::fireOldMessages, &g_logger);
    // g_logger.setLogFile(file)
    g_lua.exposeSingletonMethod("g_logger", "setLogFile", &Logger::setLogFile, &g_logger);
    // g_logger.setOnLog(function(level, message, time))
    g_lua.exposeSingletonMethod("g_logger", "setOnLog", &Logger::setOnLog, &g_logger);
    // g_logger.debug(message)
    g_lua.exposeSingletonMethod("g_logger", "debug", &Logger::debug, &g_logger);
    // g_logger.info(message)
    g_lua.exposeSingletonMethod("g_logger", "info", &Logger::info, &g_logger);
    // g_logger.warning(message)
    g_lua.exposeSingletonMethod("g_logger", "warning", &Logger::warning, &g_logger);
    // g_logger.error(message)
    g_lua.exposeSingletonMethod("g_logger", "error", &Logger::error, &g_logger);
    // g_logger.fatal(message): shown, then the program ends
    g_lua.exposeSingletonMethod("g_logger", "fatal", &Logger::fatal, &g_logger);
    // g_logger.getServerLogs() -> text
    g_lua.exposeSingletonMethod("g_logger", "getServerLogs", &Logger::getServerLogs, &g_logger);
    // g_logger.clearServerLogs()
    g_lua.exposeSingletonMethod("g_logger", "clearServerLogs", &Logger::clearServerLogs, &g_logger);
    // g_logger.setMaxServerLogs(count): the server-log list keeps the newest count messages
    g_lua.exposeSingletonMethod("g_logger", "setMaxServerLogs", &Logger::setMaxServerLogs, &g_logger);
    // g_logger.getMaxServerLogs() -> count
    g_lua.exposeSingletonMethod("g_logger", "getMaxServerLogs", &Logger::getMaxServerLogs, &g_logger);

    // The lambda for ensureModuleLoaded takes the name and returns nothing, so a script that needs
    // the outcome asks getModule for the module and then calls isLoaded on it. Both getModule and
    // discoverModule may give nil, which has to be tested first. The list from getModules follows
    // the load order, so a script that depends on this order can walk it as it is.
    g_lua.declareSingleton("g_modules");
    // g_modules.discoverModules()
    g_lua.exposeSingletonMethod("g_modules", "discoverModules", &ModuleManager::discoverModules, &g_modules);
    // g_modules.autoLoadModules(maxPriority)
    g_lua.exposeSingletonMethod("g_modules", "autoLoadModules", &ModuleManager::autoLoadModules, &g_modules);
    // g_modules.discoverModule(file) -> Module or nil
    g_lua.exposeSingletonMethod("g_modules", "discoverModule", &ModuleManager::discoverModule, &g_modules);
    // g_modules.ensureModuleLoaded(name)
    luabinder::exposeTableFunction("g_modules", "ensureModuleLoaded", [](const std::string& name) { g_modules.ensureModuleLoaded(name); });
    // g_modules.unloadModules()
    g_lua.exposeSingletonMethod("g_modules", "unloadModules", &ModuleManager::unloadModules, &g_modules);
    // g_modules.reloadModules()
    g_lua.exposeSingletonMethod("g_modules", "reloadModules", &ModuleManager::reloadModules, &g_modules);
    // g_modules.getModule(name) -> Module or nil
    g_lua.exposeSingletonMethod("g_modules", "getModule", &ModuleManager::getModule, &g_modules);
    // g_modules.getModules() -> {Module, ...} in load order
    g_lua.exposeSingletonMethod("g_modules", "getModules", &ModuleManager::getModules, &g_modules);

    // The dispatcher keeps the function weakly: the script holds it for as long as it may run.
    g_lua.declareSingleton("g_dispatcher");
    // g_dispatcher.addEvent(function, pushFront) -> Event
    g_lua.exposeSingletonMethod("g_dispatcher", "addEvent", &EventDispatcher::addEvent, &g_dispatcher);
    // g_dispatcher.scheduleEvent(function, delay) -> ScheduledEvent
    g_lua.exposeSingletonMethod("g_dispatcher", "scheduleEvent", &EventDispatcher::scheduleEvent, &g_dispatcher);
    // g_dispatcher.cycleEvent(function, delay) -> ScheduledEvent
    g_lua.exposeSingletonMethod("g_dispatcher", "cycleEvent", &EventDispatcher::cycleEvent, &g_dispatcher);

    // Paths and file contents cross this border as strings, and a Lua string may hold zero bytes,
    // so binary data fits as well as text. Where a function answers with a bool, failure is
    // reported by that value and the script has to look at it. The result of getSearchPaths is in
    // search order and so shows where addSearchPath has put a new entry, at the front or at the
    // end.
    g_lua.declareSingleton("g_resources");
    // g_resources.addSearchPath(path, pushFront) -> bool
    g_lua.exposeSingletonMethod("g_resources", "addSearchPath", &ResourceManager::addSearchPath, &g_resources);
    // g_resources.setupUserWriteDir(name) -> bool
    g_lua.exposeSingletonMethod("g_resources", "setupUserWriteDir", &ResourceManager::setupUserWriteDir, &g_resources);
    // g_resources.setWriteDir(path, create) -> bool
    g_lua.exposeSingletonMethod("g_resources", "setWriteDir", &ResourceManager::setWriteDir, &g_resources);
    // g_resources.searchAndAddPackages(directory, extension)
    g_lua.exposeSingletonMethod("g_resources", "searchAndAddPackages", &ResourceManager::searchAndAddPackages, &g_resources);
    // g_resources.removeSearchPath(path) -> bool
    g_lua.exposeSingletonMethod("g_resources", "removeSearchPath", &ResourceManager::removeSearchPath, &g_resources);
    // g_resources.fileExists(file) -> bool
    g_lua.exposeSingletonMethod("g_resources", "fileExists", &ResourceManager::fileExists, &g_resources);
    // g_resources.directoryExists(directory) -> bool
    g_lua.exposeSingletonMethod("g_resources", "directoryExists", &ResourceManager::directoryExists, &g_resources);
    // g_resources.getRealDir(path) -> directory
    g_lua.exposeSingletonMethod("g_resources", "getRealDir", &ResourceManager::getRealDir, &g_resources);
    // g_resources.getWorkDir() -> directory
    g_lua.exposeSingletonMethod("g_resources", "getWorkDir", &ResourceManager::getWorkDir, &g_resources);
    // g_resources.getUserDir() -> directory
    g_lua.exposeSingletonMethod("g_resources", "getUserDir", &ResourceManager::getUserDir, &g_resources);
    // g_resources.getWriteDir() -> directory
    g_lua.exposeSingletonMethod("g_resources", "getWriteDir", &ResourceManager::getWriteDir, &g_resources);
    // g_resources.getSearchPaths() -> {path, ...} in search order
    g_lua.exposeSingletonMethod("g_resources", "getSearchPaths", &ResourceManager::getSearchPaths, &g_resources);
    // g_resources.getRealPath(path) -> path
    g_lua.exposeSingletonMethod("g_resources", "getRealPath", &ResourceManager::getRealPath, &g_resources);
    // g_resources.listDirectoryFiles(directory) -> {name, ...}
    g_lua.exposeSingletonMethod("g_resources", "listDirectoryFiles", &ResourceManager::listDirectoryFiles, &g_resources);
    // g_resources.getDirectoryFiles(directory, filenameOnly, recursive) -> {file, ...}
    g_lua.exposeSingletonMethod("g_resources", "getDirectoryFiles", &ResourceManager::getDirectoryFiles, &g_resources);
    // g_resources.readFileContents(file) -> data
    g_lua.exposeSingletonMethod("g_resources", "readFileContents", &ResourceManager::readFileContents, &g_resources);
    // g_resources.writeFileContents(file, data) -> bool
    g_lua.exposeSingletonMethod("g_resources", "writeFileContents", &ResourceManager::writeFileContents, &g_resources);
    // g_resources.guessFilePath(name, type) -> file
    g_lua.exposeSingletonMethod("g_resources", "guessFilePath", &ResourceManager::guessFilePath, &g_resources);
    // g_resources.isFileType(file, type) -> bool
    g_lua.exposeSingletonMethod("g_resources", "isFileType", &ResourceManager::isFileType, &g_resources);
    // g_resources.getFileTime(file) -> time
    g_lua.exposeSingletonMethod("g_resources", "getFileTime", &ResourceManager::getFileTime, &g_resources);
    // g_resources.makeDir(directory) -> bool
    g_lua.exposeSingletonMethod("g_resources", "makeDir", &ResourceManager::makeDir, &g_resources);
    // g_resources.deleteFile(file) -> bool
    g_lua.exposeSingletonMethod("g_resources", "deleteFile", &ResourceManager::deleteFile, &g_resources);
    // g_resources.resolvePath(path) -> path
    g_lua.exposeSingletonMethod("g_resources", "resolvePath", &ResourceManager::resolvePath, &g_resources);
    // g_resources.addMachineFromMsg(file)
    g_lua.exposeSingletonMethod("g_resources", "addMachineFromMsg", &ResourceManager::addMachineFromMsg, &g_resources);
}

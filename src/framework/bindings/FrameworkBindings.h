#pragma once

// Registers the framework's script API: the global functions, the singleton tables and the
// classes that Lua modules see. The application runs it once, right after the Lua state opens
// and before any script.
void registerFrameworkBindings();

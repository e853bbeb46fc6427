#pragma once

// Declares what Lua modules see of the engine and the application: the singletons, and the
// functions bound so far. The application runs it right after the Lua state opens.
void registerFrameworkBindings();

#pragma once

// Declares what Lua modules see of the game layer; run once the client layer is up.
void registerClientBindings();

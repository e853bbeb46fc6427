#pragma once

// Makes the game layer visible to Lua modules: the client's singleton tables, its global functions
// and its script classes. Runs once, at start-up, after the framework's script API.
void registerClientLuaApi();

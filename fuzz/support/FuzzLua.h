#pragma once

// A Lua state for the programs whose loaders announce themselves to scripts: opened once before
// the first input, closed at exit as the client closes it. Linking this also tells the leak
// checker about the state's native functions, which live in userdata that LuaJIT maps itself and
// the checker does not scan, so that between inputs they would look lost.
class FuzzLua {
public:
    static void start();
};

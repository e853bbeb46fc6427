#pragma once

#include "framework/core/declarations.h"
#include "framework/luaengine/LuaObject.h"

#include <functional>

// Work queued on the event dispatcher. It runs at most once; the callback is dropped after it
// ran or was cancelled, so whatever it captured is released early.
class Event : public LuaObject {
public:
    using Callback = std::function<void()>;

    explicit Event(Callback callback);
    ~Event() override;

    virtual void execute();
    void cancel();

    bool isCanceled() const { return m_canceled; }
    bool isExecuted() const { return m_executed; }

protected:
    Callback m_callback;
    bool m_canceled = false;
    bool m_executed = false;
};

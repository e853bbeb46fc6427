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
    // The callback runs where it is stored. A drop asked for while it runs (a callback that
    // cancels its own event) waits until the outermost run has returned or thrown, so the
    // function object is not destroyed under its own feet.
    class Running {
    public:
        explicit Running(Event& event)
            : m_event(event)
            , m_outermost(!event.m_running)
        {
            event.m_running = true;
        }
        ~Running()
        {
            if (!m_outermost)
                return;
            m_event.m_running = false;
            if (m_event.m_dropWhenReturned) {
                m_event.m_dropWhenReturned = false;
                m_event.m_callback = nullptr;
            }
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        Event& m_event;
        const bool m_outermost;
    };

    // execute of a plain event; the dispatcher calls it straight for the events of its list.
    void runOnce()
    {
        // Run again from inside its own callback: it is running already, and runs once.
        if (m_running)
            return;
        if (m_canceled || m_executed || !m_callback) {
            m_callback = nullptr;
            return;
        }
        m_running = true;
        // Dropped once it has returned or thrown: it runs once, and a cancel from inside it
        // waited for this.
        struct Done {
            Event& event;
            ~Done()
            {
                event.m_running = false;
                event.m_dropWhenReturned = false;
                event.m_callback = nullptr;
            }
        } done { *this };
        m_callback();
        m_executed = true;
    }

    void dropCallback()
    {
        if (m_running)
            m_dropWhenReturned = true;
        else
            m_callback = nullptr;
    }

    // The flags first: they fill the room the base leaves at its end, and a frame holds
    // thousands of events.
    bool m_canceled = false;
    bool m_executed = false;
    bool m_running = false;
    bool m_dropWhenReturned = false;

    Callback m_callback;

private:
    friend class EventDispatcher;

    // The dispatcher's queues link their events through here; an event sits in one queue at most.
    Event* m_next = nullptr;
};

#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

// The task thread: a first-in first-out queue of blocking work served by one worker. Tasks
// never touch Lua, OpenGL or widgets; results come back through futures or posted events.
class AsyncDispatcher {
public:
    using Task = std::function<void()>;

    AsyncDispatcher() = default;
    ~AsyncDispatcher();
    AsyncDispatcher(const AsyncDispatcher&) = delete;
    AsyncDispatcher& operator=(const AsyncDispatcher&) = delete;

    void init();
    void terminate();

    // A task that throws is logged at the error level; the worker goes on.
    void dispatch(Task task);

    // The result, or what the callable threw, arrives in the future; test it with
    // wait_for(std::chrono::seconds(0)). A task dropped unrun (terminate) leaves a broken
    // promise behind, so no owner waits forever.
    template <class F> std::future<std::invoke_result_t<F>> schedule(F&& callable);

private:
    void enqueue(Task task);
    void dispatcherThread();

    std::list<Task> m_tasks;
    std::list<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_running = false;
    // After terminate nothing runs any more: new tasks are dropped at once instead of waiting
    // for a worker that will not come.
    bool m_terminated = false;
};

template <class F> std::future<std::invoke_result_t<F>> AsyncDispatcher::schedule(F&& callable)
{
    using R = std::invoke_result_t<F>;
    // Held by a shared pointer because the queued task must be copyable.
    auto promise = std::make_shared<std::promise<R>>();
    std::future<R> future = promise->get_future();
    enqueue([promise, callable = std::forward<F>(callable)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                callable();
                promise->set_value();
            } else {
                promise->set_value(callable());
            }
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}

extern AsyncDispatcher g_asyncDispatcher;

/*
 * Runs queued callables one after another on a worker thread that init starts and terminate joins.
 * One mutex guards the queue and both state flags, and the worker sleeps on the condition variable
 * until a task or a stop arrives. Tasks run with the mutex released, so a running task may queue
 * others.
 */
#include "framework/core/AsyncDispatcher.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"

AsyncDispatcher g_asyncDispatcher;

AsyncDispatcher::~AsyncDispatcher() { terminate(); }

void AsyncDispatcher::init()
{
    std::lock_guard lock(m_mutex);
    if (m_running)
        return;
    m_running = true;
    m_terminated = false;
    try {
        m_threads.emplace_back(&AsyncDispatcher::dispatcherThread, this);
    } catch (...) {
        // With the flag put back, a later init can try again to start the thread.
        m_running = false;
        throw;
    }
}

void AsyncDispatcher::terminate()
{
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_terminated = true;
    }
    m_condition.notify_all();
    // The join waits for the task at hand to finish, however long it takes.
    for (auto& thread : m_threads)
        thread.join();
    m_threads.clear();

    // Destroyed outside the lock: a dropped task's promise breaks here.
    std::list<Task> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_tasks);
    }
}

void AsyncDispatcher::dispatch(Task task) { enqueue(std::move(task)); }

void AsyncDispatcher::enqueue(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_terminated)
            return;
        m_tasks.push_back(std::move(task));
    }
    m_condition.notify_all();
}

void AsyncDispatcher::dispatcherThread()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_condition.wait(lock, [this] { return !m_tasks.empty() || !m_running; });
        // Tasks still queued are left for terminate to drop.
        if (!m_running)
            return;

        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            g_logger.error(stdext::format("async task failed: %s", e.what()));
        } catch (...) {
            g_logger.error("async task failed with an unknown exception");
        }
        // Destroys the callable and its captures while the mutex is still free: a captured object
        // whose destructor queues a task would otherwise deadlock.
        task = nullptr;
        lock.lock();
    }
}

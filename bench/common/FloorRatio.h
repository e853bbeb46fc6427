#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>
#include <type_traits>
#include <utility>

// Our path beside its floor in one benchmark: both run in turns, the order swapped every round,
// so that a machine shared with other work slows both alike. The counters give each one's rate
// and ours over the floor's (1 is as fast as the floor); run with --benchmark_repetitions for
// the median and the spread of the ratio.
//
// Work on one thread is timed by that thread's processor time, which the other programs of a
// busy machine do not stretch; work that waits on other threads or the network needs the wall
// clock.
class FloorRatio {
public:
    enum class Timing { ThreadCpu, Wall };
    using Duration = std::chrono::nanoseconds;

    explicit FloorRatio(std::string name = "ratio", Timing timing = Timing::ThreadCpu)
        : m_name(std::move(name))
        , m_timing(timing)
    {
    }

    // oursRuns: how often ours runs for the floor's once, when the floor is so much slower that
    // one run of ours would be over too soon to time well.
    template <class Ours, class Floor> void run(Ours&& ours, Floor&& floor, int oursRuns = 1)
    {
        auto runOurs = [&] {
            for (int i = 0; i < oursRuns; ++i)
                m_ours += timed(ours);
            m_oursRuns += oursRuns;
        };
        if (m_floorRuns++ % 2 == 0) {
            runOurs();
            m_floor += timed(floor);
        } else {
            m_floor += timed(floor);
            runOurs();
        }
    }

    // Throughput of ours divided by the floor's: the time of one floor run over one of ours.
    double ratio() const
    {
        if (m_ours.count() <= 0 || m_floorRuns == 0)
            return 0.0;
        return (seconds(m_floor) / static_cast<double>(m_floorRuns)) / (seconds(m_ours) / static_cast<double>(m_oursRuns));
    }

    // itemsPerRun: what one call of ours (and of the floor) gets through, for the two rates.
    void report(benchmark::State& state, double itemsPerRun) const
    {
        if (m_ours.count() > 0)
            state.counters[m_name + "_ours_per_s"] = itemsPerRun * static_cast<double>(m_oursRuns) / seconds(m_ours);
        if (m_floor.count() > 0)
            state.counters[m_name + "_floor_per_s"] = itemsPerRun * static_cast<double>(m_floorRuns) / seconds(m_floor);
        state.counters[m_name] = ratio();
    }

    // The time of a piece of work by the given clock, on the calling thread.
    template <class F> static Duration timed(Timing timing, F&& f)
    {
        const Duration start = now(timing);
        f();
        return now(timing) - start;
    }

    static Duration now(Timing timing)
    {
        if (timing == Timing::Wall)
            return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
        timespec spec {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
        return std::chrono::seconds(spec.tv_sec) + Duration(spec.tv_nsec);
    }

private:
    // A callable that returns a duration has measured itself (the part of it that counts ran on
    // another thread, say); any other is timed whole.
    template <class F> Duration timed(F&& f) const
    {
        if constexpr (std::is_same_v<std::invoke_result_t<F&>, Duration>)
            return f();
        else
            return timed(m_timing, f);
    }

    static double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

    std::string m_name;
    Timing m_timing;
    Duration m_ours {};
    Duration m_floor {};
    long m_oursRuns = 0;
    long m_floorRuns = 0;
};

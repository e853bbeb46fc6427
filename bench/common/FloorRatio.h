#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <type_traits>
#include <utility>

// Our path beside its floor in one benchmark: both run in turns, the order swapped every round,
// so that a machine shared with other work slows both alike. The counters give each one's rate
// and ours over the floor's (1 is as fast as the floor); run with --benchmark_repetitions for
// the median and the spread of the ratio.
class FloorRatio {
public:
    using Clock = std::chrono::steady_clock;

    explicit FloorRatio(std::string name = "ratio")
        : m_name(std::move(name))
    {
    }

    template<class Ours, class Floor>
    void run(Ours&& ours, Floor&& floor)
    {
        if (m_rounds++ % 2 == 0) {
            m_ours += timed(ours);
            m_floor += timed(floor);
        } else {
            m_floor += timed(floor);
            m_ours += timed(ours);
        }
    }

    // Throughput of ours divided by the floor's: the same work, so the floor's time over ours.
    double ratio() const { return m_ours.count() > 0 ? seconds(m_floor) / seconds(m_ours) : 0.0; }

    // itemsPerRun: what one call of ours (and of the floor) gets through, for the two rates.
    void report(benchmark::State& state, double itemsPerRun) const
    {
        const double items = itemsPerRun * static_cast<double>(m_rounds);
        if (m_ours.count() > 0)
            state.counters[m_name + "_ours_per_s"] = items / seconds(m_ours);
        if (m_floor.count() > 0)
            state.counters[m_name + "_floor_per_s"] = items / seconds(m_floor);
        state.counters[m_name] = ratio();
    }

    // A callable that returns a duration has measured itself (the part of it that counts ran on
    // another thread, say); any other is timed whole.
    template<class F>
    static Clock::duration timed(F&& f)
    {
        if constexpr (std::is_same_v<std::invoke_result_t<F&>, Clock::duration>) {
            return f();
        } else {
            const auto start = Clock::now();
            f();
            return Clock::now() - start;
        }
    }

private:
    static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

    std::string m_name;
    Clock::duration m_ours {};
    Clock::duration m_floor {};
    long m_rounds = 0;
};

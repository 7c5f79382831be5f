// What the views benchmarks share: one call made 1,000 times from the benchmark's thread (where
// the views forward it to their view thread) against the same calls made on the view thread
// itself, in the same iteration. Counters "marshalled_ns" and "direct_ns" per call and "ratio"
// the first over the second; the time reported is the forwarded calls'.
#pragma once

#include <chrono>

#include <benchmark/benchmark.h>

#include "../blockviews/common.h"

namespace benchsupport {

// `call` makes the views call; `forget` drops what the plug-in recorded meanwhile.
template <class Call, class Forget>
void MeasureViewCalls(benchmark::State& state, blockviews::ViewThread& viewThread, Call&& call, Forget&& forget)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kCalls = 1000;
    Clock::duration forwardedTime{}, directTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(call());
        const auto t1 = Clock::now();
        // The baseline: the same slot on the view thread, where it is a direct call.
        Clock::duration direct{};
        viewThread.Run([&] {
            const auto d0 = Clock::now();
            for (int i = 0; i < kCalls; ++i)
                benchmark::DoNotOptimize(call());
            direct = Clock::now() - d0;
        });
        // The plug-in records each call: the record would only grow.
        forget();
        forwardedTime += t1 - t0;
        directTime += direct;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double calls = static_cast<double>(kCalls) * static_cast<double>(state.iterations());
    const double forwardedNs = std::chrono::duration<double, std::nano>(forwardedTime).count() / calls;
    const double directNs = std::chrono::duration<double, std::nano>(directTime).count() / calls;
    state.counters["marshalled_ns"] = forwardedNs;
    state.counters["direct_ns"] = directNs;
    state.counters["ratio"] = directNs > 0 ? forwardedNs / directNs : 0;
}

}  // namespace benchsupport

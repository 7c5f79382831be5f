// The pacing of a playback run on the real clock: how closely the engine keeps recorded time
// passing at the playback rate against the wall clock.
//
// A continuous run of a page that plays its active log back (the playback-run tests' fixture): one
// item recorded at a fixed period P, no block, so the log plays the item itself under the
// engine's pacing, each step once it is due and an execution timer for the rest of the wait; the
// run ends by itself when the recording is used up. Cases: P = 10 ms and 1 ms, rates R = 1.0 and
// 2.0; each plays 300 steps. The error of a step is the wall time between its start and the
// start of the step before it, against the requested period P / R, as a ratio to that period:
// counters "err_p50", "err_p90", "err_p99" and "err_max", and "interval_p50_ms" for the measured
// interval; "rate_error" is the mean interval against the requested one, minus 1 (how much faster
// or slower than the rate the recorded time passed as a whole). A remaining wait under 1 ms counts as due, so 1 ms at rate 2.0 (0.5 ms requested,
// "below_threshold" 1) is not paced at all: its steps follow as fast as the run turns and its
// error is reported as such; "paced" tells from the measured intervals whether a case was paced
// (1 ms at rate 1.0 is not either: once any time passed since a step, less than 1 ms remains).
// A loaded machine widens the tail (p99, max), the timers then firing late.
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/engineplayback/common.h"
#include "benchsupport.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kSteps = 300;
// A wait shorter than this (seconds) is due at once.
constexpr double kDueWithin = 0.001;

class Fixture : public engineplayback::PlaybackTest {
public:
    void TestBody() override {}
    bool Start()
    {
        SetUp();
        return !::testing::Test::HasFatalFailure() && engine && log;
    }
    void Stop() { TearDown(); }

    // Plays a recording of steps + 1 time stamps, period apart, at the rate; the wall time at
    // which each step after the first started. The run ends by itself when the data are used up.
    std::vector<Clock::time_point> Play(double period, double rate, size_t steps, bool& ended)
    {
        std::mutex lock;
        std::vector<Clock::time_point> starts;
        starts.reserve(steps);
        onStep = [&](const std::string&, const std::string& what) {
            // The regular steps only (mode 1), not the start of the run at the first step.
            if (what.compare(0, 15, "AdvanceData2(1,") != 0)
                return;
            const Clock::time_point now = Clock::now();
            std::lock_guard<std::mutex> guard(lock);
            starts.push_back(now);
        };
        ClearLog();
        Record(u"Played", Every(period, period, period * static_cast<double>(steps + 1)));
        SetRate(0.0, rate);
        StartContinuous();
        ended = Finish(60000);
        if (!ended) {
            engine->LimitRunTime(0);
            Finish();
        }
        onStep = nullptr;
        tqkit::ClearCalls();
        return starts;
    }
};

void Pacing(benchmark::State& state)
{
    const double period = static_cast<double>(state.range(0)) / 1000.0;  // recorded, seconds
    const double rate = static_cast<double>(state.range(1)) / 10.0;
    const double requested = period / rate;
    Fixture fixture;
    if (!fixture.Start()) {
        state.SkipWithError("no playback page");
        fixture.Stop();
        return;
    }
    std::vector<double> errors;
    std::vector<double> intervals;
    double rateError = 0.0;
    for (auto _ : state) {
        bool ended = false;
        const std::vector<Clock::time_point> starts = fixture.Play(period, rate, kSteps, ended);
        if (!ended || starts.size() != kSteps) {
            state.SkipWithError("the run did not play every step or did not end");
            break;
        }
        // How far the recorded time as a whole passed off the rate: the mean interval against the
        // requested one.
        const double span = std::chrono::duration<double>(starts.back() - starts.front()).count();
        rateError = span / (static_cast<double>(starts.size() - 1) * requested) - 1.0;
        for (size_t i = 1; i < starts.size(); ++i) {
            const double interval = std::chrono::duration<double>(starts[i] - starts[i - 1]).count();
            intervals.push_back(interval * 1000.0);
            errors.push_back(std::fabs(interval - requested) / requested);
        }
    }
    fixture.Stop();
    using benchsupport::Percentile;
    // Paced: the steps kept at least half the requested period apart (a remaining wait under 1 ms
    // is due, so a period of 1 ms or less is not paced whatever the rule asks for it).
    const double typical = Percentile(intervals, 0.5) / 1000.0;
    state.counters["paced"] = typical >= requested / 2 ? 1 : 0;
    state.counters["below_threshold"] = requested < kDueWithin ? 1 : 0;
    state.counters["requested_ms"] = requested * 1000.0;
    state.counters["interval_p50_ms"] = Percentile(intervals, 0.5);
    state.counters["err_p50"] = Percentile(errors, 0.5);
    state.counters["err_p90"] = Percentile(errors, 0.9);
    state.counters["err_p99"] = Percentile(errors, 0.99);
    state.counters["err_max"] = Percentile(errors, 1.0);
    state.counters["rate_error"] = rateError;
}
// Period in ms, rate in tenths.
BENCHMARK(Pacing)
    ->ArgsProduct({{10, 1}, {10, 20}})
    ->ArgNames({"period_ms", "rate_x10"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

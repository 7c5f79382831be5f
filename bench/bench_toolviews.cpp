// One call of a tool's views from another thread (sent to the view thread's message window) against
// the same call made on the view thread itself, measured in the same run.
//
// Each iteration makes 1,000 calls of each kind; the time reported is the sent calls'. Counters
// "marshalled_ns" and "direct_ns" per call, and "ratio" the sent over the direct.
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "../blockviews/common.h"
#include "../toolviews/common.h"
#include "kitbench.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCalls = 1000;

// A kit tool's views bound to a view thread that runs a message loop, set up once.
class Fixture : public toolviews::ToolViewsTest {
public:
    void TestBody() override {}
    static Fixture& Get()
    {
        if (!s_Fixture) {
            s_Fixture = new Fixture;
            s_Fixture->SetUp();
            s_Fixture->views = ViewsOf(s_Fixture->MakeTool());
            s_Fixture->viewThread = std::make_unique<blockviews::ViewThread>(
                [] { E(s_Fixture->views.get())->CreatePrimaryView(nullptr, nullptr); });
        }
        return *s_Fixture;
    }
    static void Finish()
    {
        if (!s_Fixture)
            return;
        // The views go on their own thread, with their window.
        s_Fixture->viewThread->Run([] { s_Fixture->views = nullptr; });
        s_Fixture->viewThread.reset();
        s_Fixture->TearDown();
        delete s_Fixture;
        s_Fixture = nullptr;
    }

    CtqComPtr<CvxwEToolViews> views;
    std::unique_ptr<blockviews::ViewThread> viewThread;

private:
    static Fixture* s_Fixture;
};

Fixture* Fixture::s_Fixture = nullptr;

void BM_SentToolViewsCall(benchmark::State& state)
{
    Fixture& fixture = Fixture::Get();
    IvxwEToolViews4* views = static_cast<IvxwEToolViews4*>(fixture.views.get());
    Clock::duration sentTime{}, directTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(views->OnRunState(2));
        const auto t1 = Clock::now();
        // The baseline: the same slot on the view thread, where it is a direct call.
        Clock::duration direct{};
        fixture.viewThread->Run([&] {
            const auto d0 = Clock::now();
            for (int i = 0; i < kCalls; ++i)
                benchmark::DoNotOptimize(views->OnRunState(2));
            direct = Clock::now() - d0;
        });
        // The kit records each call: the record would only grow.
        tqkit::ClearCalls();
        sentTime += t1 - t0;
        directTime += direct;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double calls = static_cast<double>(kCalls) * static_cast<double>(state.iterations());
    const double sentNs = std::chrono::duration<double, std::nano>(sentTime).count() / calls;
    const double directNs = std::chrono::duration<double, std::nano>(directTime).count() / calls;
    state.counters["marshalled_ns"] = sentNs;
    state.counters["direct_ns"] = directNs;
    state.counters["ratio"] = directNs > 0 ? sentNs / directNs : 0;
}
BENCHMARK(BM_SentToolViewsCall)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunKitBenchmarks<Fixture>(argc, argv);
}

// One call of a tool's views from another thread (sent to the view thread's message window) against
// the same call made on the view thread itself, measured in the same run.
//
// Each iteration makes 1,000 calls of each kind; the time reported is the sent calls'. Counters
// "marshalled_ns" and "direct_ns" per call, and "ratio" the sent over the direct.
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "viewsbench.h"
#include "../toolviews/common.h"
#include "kitbench.h"

namespace {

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
    benchsupport::MeasureViewCalls(state, *fixture.viewThread, [&] { return views->OnRunState(2); }, [&] { tqkit::ClearCalls(); });
}
BENCHMARK(BM_SentToolViewsCall)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunKitBenchmarks<Fixture>(argc, argv);
}

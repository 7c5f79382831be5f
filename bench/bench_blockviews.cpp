// One call of a block's views from another thread (posted to the view thread's message window
// and waited for) against the same call made on the view thread itself, measured in the same run.
//
// Each iteration makes 1,000 calls of each kind; the time reported is the marshalled calls'.
// Counters "marshalled_ns" and "direct_ns" per call, and "ratio" the marshalled over the direct.
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "viewsbench.h"
#include "kitbench.h"

namespace {

// Views of the test plug-in bound to a view thread that runs a message loop, set up once.
class Fixture : public blockviews::BlockViewsTest {
public:
    void TestBody() override {}
    static Fixture& Get()
    {
        if (!s_Fixture) {
            s_Fixture = new Fixture;
            s_Fixture->SetUp();
            s_Fixture->viewThread = std::make_unique<blockviews::ViewThread>([] {
                HWND view = nullptr;
                s_Fixture->Views()->CreatePreviewView(nullptr, &view);
            });
        }
        return *s_Fixture;
    }
    static void Finish()
    {
        if (!s_Fixture)
            return;
        s_Fixture->viewThread.reset();
        s_Fixture->TearDown();
        delete s_Fixture;
        s_Fixture = nullptr;
    }

    IvxwEBlockViews* Call() { return Views(); }
    void Forget() { m_Plugin.calls.clear(); }

    std::unique_ptr<blockviews::ViewThread> viewThread;

private:
    static Fixture* s_Fixture;
};

Fixture* Fixture::s_Fixture = nullptr;

void BM_MarshalledViewsCall(benchmark::State& state)
{
    Fixture& fixture = Fixture::Get();
    IvxwEBlockViews* views = fixture.Call();
    benchsupport::MeasureViewCalls(state, *fixture.viewThread, [&] { return views->Reserved14(); }, [&] { fixture.Forget(); });
}
BENCHMARK(BM_MarshalledViewsCall)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunKitBenchmarks<Fixture>(argc, argv);
}

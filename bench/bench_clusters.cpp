// Readiness and one cluster completion over N blocks of one cluster (each block's input is the
// previous block's output), against walking the same block list without the tests. Each
// iteration asks every block whether it is ready and then completes the cluster once (pass 1,
// each output's view question, pass 2); the time reported is that work, "walk_ratio" is that work
// over the plain walk of the list measured in the same run (per block a linear cost keeps it
// flat as N grows), and "growth" is the work over the work with a tenth of the blocks when that
// size ran before in the same process (linear: near 10, quadratic: near 100).
#include <chrono>
#include <map>

#include <benchmark/benchmark.h>

#include <Task/Execution/ExecutionTrace.h>

#include "../tests/blockdata/common.h"
#include "kit/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The block-data tests' task, work area and kit blocks, set up once per size outside a test.
class Fixture : public blockdata::BlockDataTest {
public:
    void TestBody() override {}
    void Start(int n)
    {
        SetUp();
        engine.area = area.get();
        area->SetExecutionEngine(&engine);
        task->GetWorkAreaManager()->SetActiveWorkArea(area.get());
        CvxwEData* previous = nullptr;
        for (int i = 0; i < n; ++i) {
            CvxwEBlock* block = Append();
            block->m_ReClusterIDPending = false;
            CvxwEData* output = Output(block, u"out" + tq::FromUtf8(std::to_string(i)));
            if (previous) {
                block->m_Inputs.emplace_back(previous);
                block->m_InputsInfo.emplace_back();
                previous->AddConsumer(block->GetElementIdentity());
            }
            previous = output;
            blocks.push_back(block);
        }
        for (CvxwEBlock* block : blocks)
            block->UpdateExecuteDependencies();
        engine.RebuildExecutionClusters(area.get());
        engine.activeReasons = 0x2;
        for (CvxwEBlock* block : blocks) {
            block->PreExecute(0x2, nullptr, nullptr);
            block->RestoreExecutionStageDependencies();
        }
    }
    void Stop()
    {
        for (CvxwEBlock* block : blocks)
            block->PostExecute(0x2);
        blocks.clear();
        area->SetExecutionEngine(nullptr);
        TearDown();
    }

    CvxwBlockList::Blocks& List() { return list->AccessList(false); }

    tqkit::ClusterEngine engine;
    std::vector<CvxwEBlock*> blocks;
};

std::map<int, double>& Means()
{
    static std::map<int, double> means;
    return means;
}

void BM_ReadinessAndCompletion(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Fixture fixture;
    fixture.Start(n);
    if (fixture.engine.clusters.size() != 1)
        state.SkipWithError("the blocks are not one cluster");
    double work = 0;
    double walk = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        uint64_t sum = 0;
        for (const auto& block : fixture.List())
            sum += block->m_ExecutionClusterID + (block->m_IsPreExecuted ? 1 : 0);
        benchmark::DoNotOptimize(sum);
        walk += Seconds(Clock::now() - start);

        start = Clock::now();
        int ready = 0;
        for (const auto& block : fixture.List())
            ready += block->IsReadyToExecute() ? 1 : 0;
        fixture.engine.UpdateClusterViewers(0, true);
        const double took = Seconds(Clock::now() - start);
        benchmark::DoNotOptimize(ready);
        work += took;
        fixture.engine.ClearCalls();
        tqkit::ClearCalls();
        state.SetIterationTime(took);
    }
    fixture.Stop();
    state.counters["walk_ratio"] = walk > 0 ? work / walk : 0;
    const double mean = state.iterations() ? work / static_cast<double>(state.iterations()) : 0;
    Means()[n] = mean;
    const auto smaller = Means().find(n / 10);
    if (smaller != Means().end() && smaller->second > 0)
        state.counters["growth"] = mean / smaller->second;
}
BENCHMARK(BM_ReadinessAndCompletion)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

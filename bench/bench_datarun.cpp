// One iteration of 1,000 data of a type with one subclass: every data pre-executed, advanced and
// post-executed through the data element, against calling the same operations on the subclass's
// and the plug-in object's interfaces directly in the same run (the subclass passes each one on,
// so both reach both objects). The time reported is the element's iteration; "direct_ratio" is it
// over the direct calls. The page plays back logged data, so that the advance reaches the plug-in.
#include <chrono>

#include <benchmark/benchmark.h>

#include "../tests/blockdata/common.h"
#include "kit/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

class Fixture : public blockdata::BlockDataTest {
public:
    void TestBody() override {}
    bool Start(int n)
    {
        SetUp();
        engine.area = area.get();
        area->SetExecutionEngine(&engine);
        area->m_ProcessesLoggedData = true;
        task->GetWorkAreaManager()->SetActiveWorkArea(area.get());
        CvxwEBlock* block = Append();
        if (!block)
            return false;
        for (int i = 0; i < n; ++i) {
            CvxwEData* output = Output(block, u"out" + tq::FromUtf8(std::to_string(i)));
            if (!output || output->m_Subclasses.empty() || !output->m_PluginData6)
                return false;
            // One subclass per data.
            output->m_Subclasses.resize(1);
            data.push_back(output);
        }
        return true;
    }
    void Stop()
    {
        data.clear();
        area->SetExecutionEngine(nullptr);
        TearDown();
    }

    tqkit::ClusterEngine engine;
    std::vector<CvxwEData*> data;
};

void BM_DataIteration(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Fixture fixture;
    if (!fixture.Start(n)) {
        state.SkipWithError("the data could not be made");
        fixture.Stop();
        return;
    }
    double element = 0;
    double direct = 0;
    double time = 0;
    for (auto _ : state) {
        time += 1.0;
        auto start = Clock::now();
        for (CvxwEData* d : fixture.data) {
            IvxwData6* sub = d->m_Subclasses.front().data6;
            IvxwData6* plugin = d->m_PluginData6;
            double current = 0.0;
            double next = 0.0;
            double previous = 0.0;
            LONG last = 0;
            if (sub->PreExecute(2) == kvxwDataNotHandled)
                plugin->PreExecute(2);
            if (sub->AdvanceData2(2, 1, time, 0, &current, &next, &previous, &last) == kvxwDataNotHandled)
                plugin->AdvanceData2(2, 1, time, 0, &current, &next, &previous, &last);
            if (sub->PostExecute(2) == kvxwDataNotHandled)
                plugin->PostExecute(2);
            benchmark::DoNotOptimize(current);
        }
        direct += Seconds(Clock::now() - start);

        start = Clock::now();
        for (CvxwEData* d : fixture.data)
            d->PreExecute(2);
        for (CvxwEData* d : fixture.data)
            d->AdvanceData2(2, 1, time, 0, &d->m_CurrentStartTime, &d->m_NextStartTime, &d->m_PrevStartTime,
                            &d->m_IsLastData);
        for (CvxwEData* d : fixture.data)
            d->PostExecute(2);
        const double took = Seconds(Clock::now() - start);
        element += took;
        tqkit::ClearCalls();
        state.SetIterationTime(took);
    }
    fixture.Stop();
    state.counters["direct_ratio"] = direct > 0 ? element / direct : 0;
    state.counters["per_data_ns"] =
        state.iterations() ? 1e9 * element / static_cast<double>(state.iterations()) / n : 0;
}
BENCHMARK(BM_DataIteration)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

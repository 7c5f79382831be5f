// A snapshot of every data of a task of 100 and of 10,000 data (CvxwOfflineDataManager::
// CreateSnapshotGroup: the data collected, each copied into the group with its values, the group
// announced), against copying the same data one by one through a memory stream, written and read
// back (CvxwTask::CopyElementViaStream), in the same run. The time reported is the snapshot's;
// "stream_ratio" is it over the stream copies.
#include <chrono>

#include <benchmark/benchmark.h>

#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>

#include "../tests/blockdata/common.h"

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
        // Outputs spread over blocks of 100, as a task's steps hold them.
        CvxwEBlock* block = nullptr;
        for (int i = 0; i < n; ++i) {
            if (i % 100 == 0 && !(block = Append()))
                return false;
            CvxwEData* output = Output(block, u"out" + tq::FromUtf8(std::to_string(i)));
            if (!output)
                return false;
            data.push_back(output);
        }
        Exit();
        listener.Clear();
        manager = task->GetOfflineDataManager();
        return manager != nullptr;
    }
    CtqComPtr<CvxwEData> CopyViaStream(CvxwEData* d) { return task->CopyElementViaStream(d); }
    void ClearHints() { listener.Clear(); }
    void Stop()
    {
        data.clear();
        if (manager)
            manager->Cleanup();
        TearDown();
    }

    std::vector<CvxwEData*> data;
    CvxwOfflineDataManager* manager = nullptr;
};

void BM_CreateSnapshotGroup(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Fixture fixture;
    if (!fixture.Start(n)) {
        state.SkipWithError("the data could not be made");
        fixture.Stop();
        return;
    }
    double snapshot = 0;
    double stream = 0;
    size_t copied = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        CtqComPtr<IvxwSnapshotDataGroup> group;
        const HRESULT hr = fixture.manager->CreateSnapshotGroup(nullptr, nullptr, 0, &group);
        const double took = Seconds(Clock::now() - start);
        snapshot += took;
        if (FAILED(hr) || !group) {
            state.SkipWithError("the snapshot failed");
            break;
        }
        copied = CvxwOfflineDataGroup::FromUnknown(group)->CopyDataList().size();
        state.SetIterationTime(took);

        std::vector<CtqComPtr<CvxwEData>> copies;
        copies.reserve(fixture.data.size());
        start = Clock::now();
        for (CvxwEData* d : fixture.data)
            copies.push_back(fixture.CopyViaStream(d));
        stream += Seconds(Clock::now() - start);

        state.PauseTiming();
        for (const auto& copy : copies)
            if (copy)
                copy->Cleanup();
        copies.clear();
        group = nullptr;
        fixture.manager->Cleanup();
        fixture.ClearHints();
        state.ResumeTiming();
    }
    fixture.Stop();
    state.counters["stream_ratio"] = stream > 0 ? snapshot / stream : 0;
    state.counters["per_data_us"] =
        state.iterations() ? 1e6 * snapshot / static_cast<double>(state.iterations()) / n : 0;
    state.counters["copied"] = static_cast<double>(copied);
}
BENCHMARK(BM_CreateSnapshotGroup)->Arg(100)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

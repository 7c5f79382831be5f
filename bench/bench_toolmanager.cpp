// A run's pass over the tools (the task's manager's NotifyExecutePass, which also reaches the
// active work area's manager) with 10 and 100 tools of the kit, against the same calls made
// while holding the manager's lock over its live map, measured in the same run.
//
// Each iteration makes 100 passes of each kind. The time reported is the manager's 100 passes;
// counters "manager_ns" and "locked_ns" per pass and "ratio" the manager over the locked walk.
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include <windows.h>

#include <Task/Model/Task.h>
#include <Task/Styles/ETool.h>
#include <Task/Styles/ToolManager.h>

#include "kitbench.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTypes = 10;
constexpr int kPasses = 100;

GUID TypeAt(int i)
{
    return GUID{0x7001B000u + static_cast<uint32_t>(i), 0x7A11, 0x4C0E, {0x80, 0x05, 0, 0, 0, 0, 0, 1}};
}

// The kit's tool types and a task, set up once for the process.
class Fixture : public benchsupport::KitFixture<Fixture> {
public:
    CtqComPtr<CTQComObject<CvxwTask>> task;

    void Install()
    {
        tqkit::Scenario scenario;
        for (int i = 0; i < kTypes; ++i) {
            tqkit::TypeDesc desc;
            desc.tag = "T" + std::to_string(i);
            desc.kind = tqkit::Kind::Tool;
            desc.type = TypeAt(i);
            scenario.Type(desc);
        }
        InstallScenario(u"KitAlpha.vxw", scenario);
        task = tqCreateObject<CvxwTask>();
        task->Release();
    }

protected:
    void Release() override
    {
        task->GetToolManager().RemoveAllTools();
        task = nullptr;
    }
};

void BM_NotifyExecutePass(benchmark::State& state)
{
    Fixture& fixture = Fixture::Get();
    CvxwToolManager& manager = fixture.task->GetToolManager();
    manager.RemoveAllTools();
    const int tools = static_cast<int>(state.range(0));
    for (int i = 0; i < tools; ++i) {
        const GUID type = TypeAt(i % kTypes);
        manager.CreateTool(&type, true, true, false, nullptr);
    }
    if (manager.GetToolCount() != static_cast<size_t>(tools)) {
        state.SkipWithError("the tools were not made");
        return;
    }
    tqkit::ClearCalls();

    Clock::duration managerTime{}, lockedTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kPasses; ++i)
            benchmark::DoNotOptimize(manager.NotifyExecutePass(2));
        const auto t1 = Clock::now();
        // The baseline: the same calls with the lock held across the live map.
        for (int i = 0; i < kPasses; ++i) {
            CtqSingleLock lock(manager.m_Lock);
            for (const auto& entry : manager.m_Tools)
                benchmark::DoNotOptimize(entry.second.Element->NotifyExecutePass(2));
        }
        const auto t2 = Clock::now();
        // The kit's tools record each call: the record would only grow.
        tqkit::ClearCalls();
        managerTime += t1 - t0;
        lockedTime += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double passes = static_cast<double>(kPasses) * static_cast<double>(state.iterations());
    const double managerNs = std::chrono::duration<double, std::nano>(managerTime).count() / passes;
    const double lockedNs = std::chrono::duration<double, std::nano>(lockedTime).count() / passes;
    state.counters["manager_ns"] = managerNs;
    state.counters["locked_ns"] = lockedNs;
    state.counters["ratio"] = lockedNs > 0 ? managerNs / lockedNs : 0;
    manager.RemoveAllTools();
}
BENCHMARK(BM_NotifyExecutePass)->Arg(10)->Arg(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunKitBenchmarks<Fixture>(argc, argv);
}

// The execution engine's cost of running blocks, each figure with a ratio to a baseline measured
// in the same run.
//
// Run: a task of B kit blocks (B = 1, 10, 100) run through the task interface with the run
// configuration (mode 0, N = 200 iterations), the blocks unconnected (each makes its own signal:
// B clusters) or chained (each takes the signal of the block before it: one cluster), against a
// plain loop calling the same plug-in operations of the same blocks through the plug-in's
// IvxwBlock (B pre-executions, B x N executions, B post-executions), which do the same data flow.
// The time reported is the engine's run (the run request to the end of the wait); counters:
// "engine_ns" and "plain_ns" per block per iteration, "overhead_ns" their difference, "ratio"
// engine over plain, "clusters" the execution clusters the blocks formed.
//
// Start: a single run of one block, from DoExecute (under the task lock) to the moment that
// block's execution made its value, against the execution thread pool's hand-off of a trivial
// asynchronous job (Execute to the job's start). Both sides begin with their pool thread idle.
// Counters: p50 and p99 of each in microseconds, "start_p50_ratio" and "start_p99_ratio".
#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <windows.h>
#include <objbase.h>

#include <PluginInterface/vxwSupportInterfaces.h>
#include <PluginInterface/vxwUpdateHintInterfaces.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/ExecutionEngine.h>
#include <Task/Execution/ExecutionThreadPool.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "benchsupport.h"
#include "kitbench.h"
#include "kit/kitvalue.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr GUID kPackage = {0x7B1E0C40, 0x2A6D, 0x4F83, {0x9E, 0x15, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81}};
constexpr GUID kStyle = {0x7B1E0C41, 0x2A6D, 0x4F83, {0x9E, 0x15, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81}};
constexpr GUID kSignal = {0x7B1E0C42, 0x2A6D, 0x4F83, {0x9E, 0x15, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81}};
constexpr GUID kSource = {0x7B1E0C43, 0x2A6D, 0x4F83, {0x9E, 0x15, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81}};
constexpr GUID kLink = {0x7B1E0C44, 0x2A6D, 0x4F83, {0x9E, 0x15, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81}};
constexpr uint32_t kIterations = 200;
constexpr DWORD kRequested = 0x2;

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

using benchsupport::Percentile;

// The kit's scenario: a style, the signal type and two block types, a source (its signal is the
// iteration) and a link (its signal is its input's plus one), installed once for the process.
class Fixture : public benchsupport::KitFixture<Fixture> {
public:
    void Install()
    {
        tqkit::TypeDesc signal;
        signal.tag = "signal";
        signal.kind = tqkit::Kind::DataType;
        signal.type = kSignal;
        signal.name = u"Signal";
        signal.holdsValues = true;
        tqkit::TypeDesc source;
        source.tag = "source";
        source.type = kSource;
        source.name = u"Source";
        source.menuFolders = {u"Bench"};
        source.style = kStyle;
        source.producesType = kSignal;
        tqkit::TypeDesc link = source;
        link.tag = "link";
        link.type = kLink;
        link.name = u"Link";
        link.takesType = kSignal;
        link.offset = 1.0;
        tqkit::Scenario scenario = benchsupport::BenchScenario(kPackage, kStyle);
        scenario.Type(signal).Type(source).Type(link);
        InstallScenario(u"KitAlpha.vxw", scenario);
    }

};

// A task of the bench style with its blocks, each after the one before.
struct BenchTask {
    CtqComPtr<CvxwTask> task;
    IvxwTask* api = nullptr;
    std::vector<CtqComPtr<CvxwEBlock>> blocks;

    explicit BenchTask(const std::vector<GUID>& types)
    {
        task = benchsupport::NewStyledTask(kStyle);
        api = &task->m_TaskInterface;
        IvxwEBlock* previous = nullptr;
        for (const GUID& type : types) {
            // Each insertion may start a run of the changed blocks; the next waits for its end.
            api->WaitForExecutionComplete(INFINITE);
            IvxwEBlock* made = nullptr;
            if (FAILED(api->InsertBlock(&type, 0, previous, FALSE, &made)) || !made)
                break;
            blocks.push_back(CvxwEBlock::FromUnknown(made));
            made->Release();
            previous = static_cast<IvxwEBlock*>(blocks.back().get());
        }
        api->WaitForExecutionComplete(INFINITE);
    }
    ~BenchTask()
    {
        api->WaitForExecutionComplete(INFINITE);
        blocks.clear();
    }
    bool Complete(size_t count) const { return blocks.size() == count; }
    CvxwExecutionEngine* Engine() const
    {
        CvxwWorkAreaManager* manager = task->GetWorkAreaManager();
        const auto area = manager ? manager->GetActiveWorkArea() : nullptr;
        return area ? area->GetExecutionEngine() : nullptr;
    }
    // The values the block's output holds, with a reference; null without.
    static CtqComPtr<IvxwKitValue> Values(CvxwEBlock* block)
    {
        CtqComPtr<IvxwKitValue> values;
        IvxwEData** outputs = nullptr;
        ULONG count = 0;
        block->GetOutputsOfType(&kSignal, 0, &outputs, &count);
        for (ULONG i = 0; i < count; ++i) {
            if (i == 0 && outputs[i])
                outputs[i]->QueryInterface(IID_IvxwKitValue, reinterpret_cast<void**>(&values));
            if (outputs[i])
                outputs[i]->Release();
        }
        CoTaskMemFree(outputs);
        return values;
    }
    size_t Clusters() const
    {
        std::set<ULONG> ids;
        for (const auto& block : blocks) {
            ULONG id = 0;
            block->GetExecutionClusterID(&id);
            ids.insert(id);
        }
        return ids.size();
    }
};

void Run(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    const bool chained = state.range(1) != 0;
    Fixture::Get();
    std::vector<GUID> types(count, chained ? kLink : kSource);
    types[0] = kSource;
    BenchTask bench(types);
    if (!bench.Complete(count)) {
        state.SkipWithError("the blocks could not be inserted");
        return;
    }
    vxwRunConfiguration configuration{sizeof(vxwRunConfiguration), 0, 0, kIterations, 0.0, 0, 0};
    bench.api->SetRunConfiguration(&configuration);
    std::vector<IvxwBlock*> plugins;
    for (const auto& block : bench.blocks)
        plugins.push_back(block->m_PluginBlock);
    const CtqComPtr<IvxwKitValue> last = BenchTask::Values(bench.blocks.back().get());

    double engine = 0;
    double plain = 0;
    for (auto _ : state) {
        tqkit::ClearCalls();
        auto t0 = Clock::now();
        bench.api->ExecuteTask3(FALSE, FALSE, TRUE, 0);
        bench.api->WaitForExecutionComplete(INFINITE);
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        ULONG made = 0;
        if (last)
            last->GetCount(&made);
        if (made != kIterations) {
            ULONG firstIteration = 0, lastIteration = 0;
            last->GetEntry(0, &firstIteration, nullptr, nullptr);
            last->GetEntry(made - 1, &lastIteration, nullptr, nullptr);
            const std::string why = "the run made " + std::to_string(made) + " values for " +
                                    std::to_string(kIterations) + " iterations (counted " +
                                    std::to_string(firstIteration) + " to " + std::to_string(lastIteration) + ")";
            state.SkipWithError(why.c_str());
            break;
        }
        engine += took;

        t0 = Clock::now();
        for (IvxwBlock* plugin : plugins) {
            ULONG iterations = 0;
            ULONG second = 0;
            plugin->PreExecute(kRequested, &iterations, &second);
        }
        for (uint32_t i = 0; i < kIterations; ++i)
            for (IvxwBlock* plugin : plugins)
                plugin->Execute(kRequested, 0, 0);
        for (IvxwBlock* plugin : plugins)
            plugin->PostExecute(kRequested);
        plain += std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(took);
    }
    tqkit::ClearCalls();
    const double runs = static_cast<double>(state.iterations());
    const double per = runs * static_cast<double>(count) * kIterations;
    if (per > 0 && plain > 0) {
        state.counters["engine_ns"] = engine / per * 1e9;
        state.counters["plain_ns"] = plain / per * 1e9;
        state.counters["overhead_ns"] = (engine - plain) / per * 1e9;
        state.counters["ratio"] = engine / plain;
    }
    state.counters["clusters"] = static_cast<double>(bench.Clusters());
}
BENCHMARK(Run)
    ->ArgsProduct({{1, 10, 100}, {0, 1}})
    ->ArgNames({"blocks", "chained"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Outside the measured part: time for the pool thread that ran the last work to be idle again.
void LetPoolSettle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Start(benchmark::State& state)
{
    Fixture::Get();
    BenchTask bench({kSource});
    CvxwExecutionEngine* engine = bench.Engine();
    if (!bench.Complete(1) || !engine) {
        state.SkipWithError("no task with an engine");
        return;
    }
    const CtqComPtr<IvxwKitValue> values = BenchTask::Values(bench.blocks[0].get());
    CvxwExecutionThreadPool* pool = CvxwExecutionThreadPool::GetPool();
    HANDLE completion = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The job stamps its start.
    std::atomic<int64_t> started{0};
    auto* job = new benchsupport::FunctionJob([&started] { started.store(Now()); });
    // Warm up: both have their pool thread.
    pool->Execute(nullptr, nullptr, job, completion);
    WaitForSingleObject(completion, INFINITE);

    std::vector<double> runStart, poolStart;
    for (auto _ : state) {
        tqkit::ClearCalls();
        LetPoolSettle();
        bench.task->LockTask();
        const int64_t t0 = Now();
        engine->DoExecute(kRequested);
        bench.task->DoModifyExit(0, 0, false);
        engine->WaitForExecuteComplete(INFINITE);
        LONGLONG madeAt = 0;
        ULONG made = 0;
        if (values)
            values->GetCount(&made);
        if (made != 1 || FAILED(values->GetEntry(0, nullptr, nullptr, &madeAt))) {
            const std::string why = "the single run executed the block " + std::to_string(made) + " times";
            state.SkipWithError(why.c_str());
            break;
        }
        runStart.push_back(static_cast<double>(madeAt - t0) / 1000.0);

        LetPoolSettle();
        const int64_t t1 = Now();
        pool->Execute(nullptr, nullptr, job, completion);
        WaitForSingleObject(completion, INFINITE);
        poolStart.push_back(static_cast<double>(started.load() - t1) / 1000.0);
    }
    tqkit::ClearCalls();
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    const double r50 = Percentile(runStart, 0.5), r99 = Percentile(runStart, 0.99);
    const double p50 = Percentile(poolStart, 0.5), p99 = Percentile(poolStart, 0.99);
    state.counters["run_start_p50_us"] = r50;
    state.counters["run_start_p99_us"] = r99;
    state.counters["pool_start_p50_us"] = p50;
    state.counters["pool_start_p99_us"] = p99;
    state.counters["start_p50_ratio"] = ratio(r50, p50);
    state.counters["start_p99_ratio"] = ratio(r99, p99);
    job->Release();
    CloseHandle(completion);
}
BENCHMARK(Start)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunKitBenchmarks<Fixture>(argc, argv);
}

// Host commands reach the framework on every idle update of a frame: Execute and UpdateState of a
// class with task-sized tables (55 execute and 41 state entries, one chain, two routers), through
// its IvxCommand as the host calls it, over every key of its tables; against looking the same keys
// up in one std::map in the same iteration. "map_ratio" is the dispatch's time over the map's
// (target: at most 3).
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include <benchmark/benchmark.h>

#include <vxProvider/vxCommand.h>
#include <vxProvider/vxItemUISimple.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kExecuteEntries = 55;
constexpr int kStateEntries = 41;

GUID CommandGuid(int n)
{
    GUID guid = tq::MakeGuid("9C3E0000-41A2-4D7B-9E0F-6A5B4C3D2E1F");
    guid.Data1 += static_cast<uint32_t>(n * 2654435761u);  // spread over the GUID's first bytes
    return guid;
}

// A router that handles nothing (the last resort, never reached for a table key).
class Router : public IvxCommand {
public:
    STDMETHOD(QueryInterface)(REFIID, void** out) override
    {
        *out = this;
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(Execute)(vxwCommandKey) override { return S_FALSE; }
    STDMETHOD(UpdateState)(vxCommandState*) override { return S_FALSE; }
    STDMETHOD(QueryCommand)(vxwCommandKey, uint32_t*) override { return S_FALSE; }
    STDMETHOD(QueryCommandInfo)(vxwCommandKey, uint32_t, uint32_t*) override { return S_FALSE; }
};

class TaskSizedImpl : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public CvxItemUISimple {
public:
    TQ_BEGIN_INTERFACE_MAP(TaskSizedImpl)
        TQ_INTERFACE_ENTRY(IvxCommand2)
        TQ_INTERFACE_ENTRY_CHAIN(CvxItemUISimple)
    TQ_END_INTERFACE_MAP()

    static CvxCommandTables<TaskSizedImpl>& Tables()
    {
        static CvxCommandTables<TaskSizedImpl> tables = [] {
            CvxCommandTables<TaskSizedImpl> built;
            for (int n = 0; n < kExecuteEntries; ++n) {
                if (n % 5 == 0)
                    built.AddRangedExecute(CommandGuid(n), &TaskSizedImpl::Ranged);
                else
                    built.AddExecute(CommandGuid(n), &TaskSizedImpl::Plain);
            }
            VexStateEntry<TaskSizedImpl> entry;
            entry.Plain = &TaskSizedImpl::State;
            for (int n = 0; n < kStateEntries; ++n)
                built.AddState(CommandGuid(n), entry);
            built.AddChain(&TaskSizedImpl::style);
            return built;
        }();
        return tables;
    }

    HRESULT ExecuteHandler(vxwCommandKey key) override { return Tables().DispatchExecute(this, key); }
    HRESULT StateHandler(vxCommandState* state) override { return Tables().DispatchState(this, state); }

    void Plain() { ++handled; }
    void Ranged(uint32_t id) { handled += id; }
    void State(vxCommandState* state) { state->StateFlags ^= VX_STATE_ENABLED; }

    CtqComPtr<IUnknown> style;  // the chain's member: none, as in a task without a style
    uint64_t handled = 0;
};

struct KeyLess {
    bool operator()(const vxwCommandKey& a, const vxwCommandKey& b) const noexcept
    {
        return std::memcmp(&a, &b, sizeof a) < 0;
    }
};

void Dispatch(benchmark::State& state, bool execute)
{
    CTQComObject<TaskSizedImpl>* object = nullptr;
    CTQComObject<TaskSizedImpl>::CreateInstance(&object);
    object->AddRef();
    Router first, second;
    object->AddCommandRouter(&first);
    object->AddCommandRouter(&second);
    IvxCommand* command = static_cast<IvxCommand2*>(object);

    const int count = execute ? kExecuteEntries : kStateEntries;
    std::vector<vxwCommandKey> keys;
    std::map<vxwCommandKey, int, KeyLess> baseline;
    for (int n = 0; n < count; ++n) {
        keys.push_back({CommandGuid(n), 0});
        baseline.emplace(keys.back(), n);
    }

    double ours = 0;
    double theirs = 0;
    vxCommandState record{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const vxwCommandKey& key : keys) {
            if (execute) {
                benchmark::DoNotOptimize(command->Execute(key));
            } else {
                record.Key = key;
                benchmark::DoNotOptimize(command->UpdateState(&record));
            }
        }
        const auto t1 = Clock::now();
        for (const vxwCommandKey& key : keys) {
            const auto found = baseline.find(key);
            benchmark::DoNotOptimize(found->second);
        }
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["map_ratio"] = theirs > 0 ? ours / theirs : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
    object->Release();
}

void Execute(benchmark::State& state)
{
    Dispatch(state, true);
}
void UpdateState(benchmark::State& state)
{
    Dispatch(state, false);
}

}  // namespace

BENCHMARK(Execute);
BENCHMARK(UpdateState);

BENCHMARK_MAIN();

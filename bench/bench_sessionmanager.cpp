// The session manager's lookup of an existing item as the element containers ask for one (no
// context, createNew false, createIfMissing true), against a lookup in a std::multimap of the
// same entries guarded by a std::mutex, measured in the same run.
//
// Sizes: one item; 100 items of 100 types (the one asked for in the middle); 100 items of one
// type (the first is taken). For comparison, one item asked for as a plug-in's container passes
// the request on, with the requesting item as the context. Each iteration makes 1,000 requests
// of each kind, alternating in blocks; both sides hand out a referenced item. The time reported
// is the manager's 1,000 requests; counters "manager_ns" and "map_ns" per request and "ratio"
// the manager over the map, and, of the manager's part, "lock_ns" for its hand-off lock taken and
// given back and "identity_ns" for the logical thread identity each Lock asks for.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <windows.h>

#include <Task/Hosting/ThreadIdentity.h>
#include <Task/Model/Task.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "kitbench.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTypes = 100;
constexpr int kRequests = 1000;

GUID TypeAt(int i)
{
    return GUID{0x5E551900u + static_cast<uint32_t>(i), 0x7A11, 0x4C0E, {0x80, 0x04, 0, 0, 0, 0, 0, 1}};
}

// The kit's session item types, a task and its first work area, set up once for the process.
class Fixture : public benchsupport::KitFixture<Fixture> {
public:
    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    CtqComPtr<CTQComObject<CvxwSessionManager>> manager;

    void Install()
    {
        CtqStreamBase::SetStreamVersion(7, 0, 30);
        tqkit::Scenario scenario;
        for (int i = 0; i < kTypes; ++i) {
            tqkit::TypeDesc desc;
            desc.tag = "S" + std::to_string(i);
            desc.kind = tqkit::Kind::SessionItem;
            desc.type = TypeAt(i);
            scenario.Type(desc);
        }
        InstallScenario(u"KitAlpha.vxw", scenario);
        task = tqCreateObject<CvxwTask>();
        task->Release();
        area = task->GetWorkAreaManager()->GetWorkArea(0);
        manager = area->GetSessionManagerObject();
    }

protected:
    void Release() override
    {
        manager = nullptr;
        area = nullptr;
        task = nullptr;
    }
};

// Fills the manager: one item, 100 of 100 types, 100 of one type, or one item and a second
// item that asks as a plug-in's container does (the requester as the context). The type to ask
// for and the context.
GUID Fill(CvxwSessionManager& manager, int shape, CtqComPtr<IUnknown>& context)
{
    manager.RemoveAllItems(true, true);
    context = nullptr;
    const GUID first = TypeAt(0);
    switch (shape) {
    case 0:
        manager.GetSessionItem(nullptr, false, &first, true, false);
        return first;
    case 1:
        for (int i = 0; i < kTypes; ++i) {
            const GUID type = TypeAt(i);
            manager.GetSessionItem(nullptr, false, &type, true, false);
        }
        return TypeAt(kTypes / 2);
    case 2:
        for (int i = 0; i < kTypes; ++i)
            manager.GetSessionItem(nullptr, true, &first, true, false);
        return first;
    default: {
        manager.GetSessionItem(nullptr, false, &first, true, false);
        const GUID second = TypeAt(1);
        const CtqComPtr<CvxwESessionItem> requester = manager.GetSessionItem(nullptr, false, &second, true, false);
        if (requester)
            context = requester->GetUnknown();
        return first;
    }
    }
}

void BM_GetExistingItem(benchmark::State& state)
{
    Fixture& fixture = Fixture::Get();
    CvxwSessionManager& manager = *fixture.manager;
    CtqComPtr<IUnknown> context;
    const GUID type = Fill(manager, static_cast<int>(state.range(0)), context);

    // The baseline: the same entries in a mutex-guarded multimap.
    std::mutex mutex;
    CvxwSessionManager::ItemMap map;
    for (const auto& entry : manager.m_SessionItems)
        if (IsEqualGUID(entry.first, type) || !context)
            map.emplace(entry.first, entry.second);
    if (map.empty()) {
        state.SkipWithError("no items were made");
        return;
    }

    Clock::duration managerTime{}, mapTime{}, lockTime{}, identityTime{};
    size_t found = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kRequests; ++i) {
            CtqComPtr<CvxwESessionItem> item = manager.GetSessionItem(context.get(), false, &type, true, false);
            found += item ? 1 : 0;
            benchmark::DoNotOptimize(item.get());
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kRequests; ++i) {
            CtqComPtr<CvxwESessionItem> item;
            {
                std::lock_guard<std::mutex> lock(mutex);
                const auto it = map.find(type);
                if (it != map.end())
                    item = it->second;
            }
            found += item ? 1 : 0;
            benchmark::DoNotOptimize(item.get());
        }
        const auto t2 = Clock::now();
        // Where the manager's time goes: its hand-off lock taken and given back, and the logical
        // thread identity that each Lock asks for.
        for (int i = 0; i < kRequests; ++i) {
            manager.m_CreateLock.Lock(INFINITE);
            manager.m_CreateLock.Unlock();
        }
        const auto t3 = Clock::now();
        for (int i = 0; i < kRequests; ++i) {
            uint32_t id = 0;
            vxwGetCurrentThreadID(&id);
            benchmark::DoNotOptimize(id);
        }
        const auto t4 = Clock::now();
        // The kit's items record each MatchesContext: the record would only grow.
        tqkit::ClearCalls();
        managerTime += t1 - t0;
        mapTime += t2 - t1;
        lockTime += t3 - t2;
        identityTime += t4 - t3;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (found != 2 * static_cast<size_t>(kRequests) * static_cast<size_t>(state.iterations()))
        state.SkipWithError("a request gave no item");
    const double requests = static_cast<double>(kRequests) * static_cast<double>(state.iterations());
    const double managerNs = std::chrono::duration<double, std::nano>(managerTime).count() / requests;
    const double mapNs = std::chrono::duration<double, std::nano>(mapTime).count() / requests;
    state.counters["manager_ns"] = managerNs;
    state.counters["map_ns"] = mapNs;
    state.counters["ratio"] = mapNs > 0 ? managerNs / mapNs : 0;
    state.counters["lock_ns"] = std::chrono::duration<double, std::nano>(lockTime).count() / requests;
    state.counters["identity_ns"] = std::chrono::duration<double, std::nano>(identityTime).count() / requests;
    state.counters["items"] = static_cast<double>(map.size());
    map.clear();
    context = nullptr;
    manager.RemoveAllItems(true, true);
}
// 0: one item; 1: 100 items of 100 types; 2: 100 items of one type; 3: one item, asked for with
// the requester as the context (the item is asked MatchesContext each time).
BENCHMARK(BM_GetExistingItem)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunKitBenchmarks<Fixture>(argc, argv);
}

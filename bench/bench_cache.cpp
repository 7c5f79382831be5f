// Start-up of the plug-in manager with N kit modules (three types each), with and without a valid
// plug-in cache. Each iteration makes one start without the cache (every module loaded and
// registered; the cache is written when that manager goes) and one start from the cache it wrote
// (no module loaded); the time reported is the start from the cache, "uncached_ratio" is the start
// without the cache over the start with it, both measured in the same run. "cached_growth" is the
// start from the cache over the one with a tenth of the modules, when that size ran before in the
// same process (1,000 against 100: a start that grows linearly stays near 10).
#include <chrono>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include <Task/Core/Language.h>
#include <Task/Plugins/PluginCache.h>
#include <Task/Plugins/PluginManager.h>
#include <tqstream/tqstream.h>

#include "kit/fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

GUID TypeGuid(int module, int type)
{
    GUID guid = tq::MakeGuid("BE7C0000-0000-4000-8000-000000000000");
    guid.Data1 += static_cast<uint32_t>(module);
    guid.Data2 = static_cast<uint16_t>(type);
    return guid;
}

// The installer's folder value, the language module and the stream version, as a host has them.
void PrepareProcess()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Assistants", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    const tq::wstring path = tqkit::PluginKitTest::FrameworkFolder();
    RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    vxwReloadResourceModule();
    CtqStreamBase::SetStreamVersion(7, 0, 30);
}

// Modules Bench000.vxw ... in the Assistants folder, each registering a block, a tool and a
// style; modules beyond n from an earlier run are removed.
void InstallModules(int n)
{
    using namespace tqkit;
    for (int m = 0; m < 1000; ++m) {
        char name[32];
        std::snprintf(name, sizeof name, "Bench%03d.vxw", m);
        const tq::wstring file = tq::FromUtf8(name);
        if (m >= n) {
            DeleteFileW((PluginKitTest::AssistantsFolder() + u"\\" + file).c_str());
            continue;
        }
        Scenario scenario;
        const Kind kinds[] = {Kind::Block, Kind::Tool, Kind::Style};
        for (int t = 0; t < 3; ++t) {
            TypeDesc desc;
            desc.tag = "t" + std::to_string(t);
            desc.kind = kinds[t];
            desc.type = TypeGuid(m, t);
            desc.name = u"Type";
            desc.smallIcon = 101;
            desc.largeIcon = 102;
            scenario.Type(desc);
        }
        SetScenario(file, scenario);
        if (_waccess((PluginKitTest::AssistantsFolder() + u"\\" + file).c_str(), 0) != 0)
            PluginKitTest::InstallPlugin(u"KitAlpha.vxw", file);
    }
}

// The mean start from the cache of each size that ran in this process.
std::map<int, double>& CachedMeans()
{
    static std::map<int, double> means;
    return means;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_ManagerStart(benchmark::State& state)
{
    PrepareProcess();
    const int n = static_cast<int>(state.range(0));
    InstallModules(n);
    double uncached = 0;
    double cached = 0;
    for (auto _ : state) {
        DeleteFileW(vxwGetCachePath().c_str());
        auto start = Clock::now();
        benchmark::DoNotOptimize(CvxwPluginManager::GetManager(true));
        uncached += Seconds(Clock::now() - start);
        CvxwPluginManager::DestroyManager();
        tqkit::ClearCalls();

        start = Clock::now();
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
        const double took = Seconds(Clock::now() - start);
        cached += took;
        if (!manager || manager->m_ModulesLoaded || manager->m_InfoList.size() != static_cast<size_t>(3 * n))
            state.SkipWithError("the start from the cache did not serve every type without loading");
        CvxwPluginManager::DestroyManager();
        tqkit::ClearCalls();
        state.SetIterationTime(took);
    }
    state.counters["uncached_ms"] = benchmark::Counter(uncached * 1000, benchmark::Counter::kAvgIterations);
    state.counters["cached_ms"] = benchmark::Counter(cached * 1000, benchmark::Counter::kAvgIterations);
    state.counters["uncached_ratio"] = cached > 0 ? uncached / cached : 0;
    const double mean = state.iterations() ? cached / static_cast<double>(state.iterations()) : 0;
    CachedMeans()[n] = mean;
    const auto smaller = CachedMeans().find(n / 10);
    if (n >= 100 && smaller != CachedMeans().end() && smaller->second > 0)
        state.counters["cached_growth"] = mean / smaller->second;
}
BENCHMARK(BM_ManagerStart)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

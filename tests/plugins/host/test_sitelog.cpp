// The explorer site without a recorder keeps its lines in its own log, from any thread; an
// installed recorder gets them instead until it is removed.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Hosts/Include/vxExplorerSite.h>
#include <Hosts/Include/vxServerSite.h>

namespace {

using tqhost::ClearSiteCalls;
using tqhost::CreateHostSite;
using tqhost::HostOptions;
using tqhost::SetSiteRecorder;
using tqhost::SiteCalls;
using tqhost::SiteRecorder;

CtqComPtr<IvxTaskServerSite> NewSite()
{
    HostOptions options;
    options.hasWindow = false;  // a window belongs to one thread; these sites are shared
    CtqComPtr<IUnknown> site = CreateHostSite(options);
    // A raw pointer: the checked forms of the holder live in the framework, not linked here.
    IvxTaskServerSite* task = nullptr;
    EXPECT_EQ(site->QueryInterface(tq::uuidof<IvxTaskServerSite>(), reinterpret_cast<void**>(&task)), S_OK);
    CtqComPtr<IvxTaskServerSite> held(task);
    if (task)
        task->Release();
    return held;
}

TEST(ExplorerSiteLog, KeepsEveryLineFromEveryThread)
{
    ClearSiteCalls();
    constexpr int kThreads = 4;
    constexpr int kCalls = 200;
    CtqComPtr<IvxTaskServerSite> shared = NewSite();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            CtqComPtr<IvxTaskServerSite> own = NewSite();  // sites of the process share the log
            for (int i = 0; i < kCalls; ++i)
                EXPECT_EQ((i % 2 ? own : shared)->DisableModeless(t * 1000 + i), S_OK);
        });
    for (std::thread& thread : threads)
        thread.join();

    const std::vector<std::string> lines = SiteCalls();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kCalls));
    // Each thread's lines arrive whole and in the order it made the calls.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        ASSERT_EQ(line.rfind("DisableModeless(", 0), 0u) << line;
        const int value = std::stoi(line.substr(16));
        const int t = value / 1000;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(value % 1000, next[t]++) << line;
    }

    ClearSiteCalls();
    EXPECT_TRUE(SiteCalls().empty());
    EXPECT_EQ(shared->NotifyTaskChanged(nullptr, 0x900, nullptr, 0, 0), S_OK);
    EXPECT_EQ(tqhost::ChangeFlags(), (std::vector<DWORD>{0x900}));
}

std::vector<std::string> g_seen;
void SeenRecord(const std::string& line) { g_seen.push_back(line); }
std::vector<std::string> SeenLines() { return g_seen; }
void SeenClear() { g_seen.clear(); }

TEST(ExplorerSiteLog, RecorderGetsTheLinesUntilRemoved)
{
    ClearSiteCalls();
    g_seen.clear();
    CtqComPtr<IvxTaskServerSite> site = NewSite();
    EXPECT_EQ(site->DisableModeless(1), S_OK);

    const SiteRecorder incomplete[] = {
        {nullptr, &SeenLines, &SeenClear},
        {&SeenRecord, nullptr, &SeenClear},
        {&SeenRecord, &SeenLines, nullptr},
    };
    for (const SiteRecorder& recorder : incomplete) {
        EXPECT_EQ(SetSiteRecorder(&recorder), E_INVALIDARG);
        EXPECT_EQ(site->DisableModeless(2), S_OK);  // still the own log
    }
    EXPECT_EQ(SiteCalls(), (std::vector<std::string>{"DisableModeless(1)", "DisableModeless(2)", "DisableModeless(2)",
                                                     "DisableModeless(2)"}));

    static const SiteRecorder seen{&SeenRecord, &SeenLines, &SeenClear};
    ASSERT_EQ(SetSiteRecorder(&seen), S_OK);
    EXPECT_EQ(site->DisableModeless(3), S_OK);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"DisableModeless(3)"}));
    EXPECT_EQ(SiteCalls(), g_seen);
    ClearSiteCalls();
    EXPECT_TRUE(g_seen.empty());

    ASSERT_EQ(SetSiteRecorder(nullptr), S_OK);
    EXPECT_EQ(site->DisableModeless(4), S_OK);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(SiteCalls().size(), 5u);  // the own log kept its lines meanwhile
    EXPECT_EQ(SiteCalls().back(), "DisableModeless(4)");
}

}  // namespace

// Plug-ins ask for and change preferences from their own threads: the table is guarded by the
// manager lock, and every change is announced once, outside it.
#include <atomic>
#include <optional>
#include <thread>

#include "kit/fixture.h"
#include "kit/hints.h"

#include <Task/Model/UpdateHint.h>

using namespace tqkit;

namespace {

constexpr GUID kApp = tq::MakeGuid("1C2D3E4F-5A6B-4C7D-8E9F-A0B1C2D3E4F5");
constexpr GUID kGroup = tq::MakeGuid("2D3E4F5A-6B7C-4D8E-9FA0-B1C2D3E4F506");

class PreferenceThreads : public PluginKitTest {};

TEST_F(PreferenceThreads, ThreadsSetAndGetAtOnce)
{
    std::atomic<int> notices{0};
    std::optional<BroadcastTap> tap;
    tap.emplace([&notices](CvxwUpdateHint*) { notices.fetch_add(1); });
    IvxwPluginManager8* lookup = static_cast<IvxwPluginManager8*>(Manager());
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([lookup, t] {
            BSTR own = SysAllocString(t % 2 ? u"odd" : u"even");
            BSTR shared = SysAllocString(u"shared");
            for (int i = 0; i < kRounds; ++i) {
                lookup->SetPreferenceUInt(&kApp, &kGroup, own, static_cast<ULONG>(i));
                lookup->SetPreferenceStringEx(&kApp, &kGroup, shared, own, i % 2);
                ULONG value = 0;
                lookup->GetPreferenceUInt(&kApp, &kGroup, own, 0, &value);
                BSTR text = nullptr;
                lookup->GetPreferenceString(&kApp, &kGroup, shared, nullptr, &text);
                SysFreeString(text);
            }
            SysFreeString(own);
            SysFreeString(shared);
        });
    }
    for (auto& thread : threads)
        thread.join();
    tap.reset();

    ULONG value = 0;
    BSTR name = SysAllocString(u"even");
    EXPECT_EQ(lookup->GetPreferenceUInt(&kApp, &kGroup, name, 0, &value), S_OK);
    EXPECT_EQ(value, static_cast<ULONG>(kRounds - 1));
    SysFreeString(name);
    // Every plain set is announced; of the only-if-absent ones none, as the entry exists by then
    // (the first round of every thread sets without the flag).
    EXPECT_EQ(notices.load(), kThreads * kRounds + kThreads * (kRounds / 2));
}

}  // namespace

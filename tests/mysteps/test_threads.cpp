// My Steps used from several threads at once: steps renamed, regrouped and given new data while
// others list them, read their names and data, build the My Steps menu, and add and delete steps.
// The lists, the index and every step stay whole.
#include <atomic>
#include <thread>

#include "common.h"

using namespace tqkit;
using namespace mysteps;

namespace {

class MyStepsThreads : public PluginKitTest {};

// Four threads work on one manager for 150 rounds each. They count what goes wrong in an atomic,
// and the main thread checks it after all have been joined.
TEST_F(MyStepsThreads, StepsChangedListedAndDeletedAtOnceStayWhole)
{
    InstallBlocks();
    CvxwPluginManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    std::vector<CtqComPtr<IvxwUserDefinedInfo>> steps;
    // Steps 0 and 2 come from block A, 1 and 3 from B. Their data hold 1 to 4, so the reader can
    // take a 0 for a failed read. The vector stays unchanged once the threads run and keeps the
    // steps alive.
    for (uint32_t i = 0; i < 4; ++i)
        steps.push_back(AddStep(i % 2 ? kBlockB : kBlockA, MakeData(i + 1, u"step"), u"Step"));
    constexpr int kRounds = 150;
    std::atomic<int> readErrors{0};

    std::thread changer([&] {
        for (int round = 0; round < kRounds; ++round) {
            IvxwUserDefinedInfo* step = steps[round % steps.size()];
            step->SetName(round % 2 ? u"Odd" : u"Even");
            step->SetGroup(round % 3 ? u"Group" : u"");
            step->SetDescription(round % 2 ? u"one" : u"two");
            // New data repeat the step's first number: round 5 changes step 5 % 4 = 1 and writes 1
            // + 1 = 2.
            if (round % 5 == 0)
                step->SetData(MakeData(static_cast<uint32_t>(round % steps.size()) + 1, u"again"));
        }
    });
    std::thread reader([&] {
        for (int round = 0; round < kRounds; ++round) {
            IvxwUserDefinedInfo** infos = nullptr;
            ULONG count = 0;
            if (manager->GetMyStepInfos(nullptr, 0, &infos, &count) != S_OK) {
                ++readErrors;
                continue;
            }
            for (ULONG i = 0; i < count; ++i) {
                BSTR name = nullptr;
                // The adder may have deleted this step by now; the reference from the array keeps
                // it valid until the Release below.
                infos[i]->GetName(&name);
                SysFreeString(name);
                infos[i]->Release();
            }
            CoTaskMemFree(infos);
            CtqComPtr<ItqStream> data;
            steps[round % steps.size()]->GetData(&data);
            if (ReadData(data) == 0)
                ++readErrors;
        }
    });
    std::thread menus([&] {
        for (int round = 0; round < kRounds; ++round) {
            manager->BuildMyStepsMenu();
            // The entries are read under the manager's lock. Sub-menu, command and separator make
            // three, even without a named step.
            CtqSingleLock lock(manager->m_Lock);
            if (manager->m_MyStepsMenuEntries.size() < 3)
                ++readErrors;
        }
    });
    std::thread adder([&] {
        for (int round = 0; round < kRounds; ++round) {
            CtqComPtr<IvxwUserDefinedInfo> extra;
            // Each round deletes just the step it added, so the four from the start remain.
            if (manager->AddMyStep(kBlockA, nullptr, &extra) != S_OK || manager->DeleteMyStep(extra) != S_OK)
                ++readErrors;
        }
    });
    changer.join();
    reader.join();
    menus.join();
    adder.join();

    EXPECT_EQ(readErrors.load(), 0);
    EXPECT_EQ(manager->m_MySteps.size(), steps.size());
    ExpectWholeIndex(manager);
    EXPECT_TRUE(Problems().empty());
}

}  // namespace

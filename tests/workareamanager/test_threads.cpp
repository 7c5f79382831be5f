// A plug-in thread creates, duplicates, moves and removes pages while the user-interface thread
// lists them, finds one, activates them, delivers hints for all pages and exports them: nothing
// crashes, every read sees a whole list, and the list ends with an active member.
#include <atomic>
#include <thread>

#include <objbase.h>

#include "common.h"

namespace {

using wam::Area;

class ManagerThreadTest : public wam::ManagerTest {};

TEST_F(ManagerThreadTest, APluginThreadEditsTheListWhileTheUserInterfaceThreadReadsIt)
{
    IvxwWorkAreaManager2* api = M();
    std::atomic<bool> done{false};
    std::thread plugin([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (int round = 0; round < 40; ++round) {
            CtqComPtr<IvxwWorkArea> made;
            api->CreateWorkArea(u"P", u"", 0, 0, 0, &made);
            CtqComPtr<IvxwWorkArea> copy;
            if (made)
                api->DuplicateWorkArea(made, &copy);
            if (copy && made)
                api->RearrangeWorkArea(copy, made);
            if (made)
                api->RemoveWorkArea(made);
            if (copy)
                api->RemoveWorkArea(copy);
        }
        done = true;
        CoUninitialize();
    });
    size_t reads = 0;
    while (!done || reads == 0) {
        ULONG count = 0;
        IvxwWorkArea** array = nullptr;
        ASSERT_EQ(api->GetWorkAreas(&array, &count), S_OK);
        EXPECT_GE(count, 1u);
        GUID last = GUID_NULL;
        for (ULONG i = 0; i < count; ++i) {
            if (!array[i])
                continue;
            CtqComPtr<IvxwWorkArea3> page;
            array[i]->QueryInterface(IID_IvxwWorkArea3, reinterpret_cast<void**>(&page));
            if (page)
                page->GetID(&last);
            array[i]->Release();
        }
        CoTaskMemFree(array);
        CtqComPtr<IvxwWorkArea> found;
        api->FindWorkArea(last, &found);
        if (const Area page = M()->GetWorkArea(reads % 2))
            M()->SetActiveWorkArea(page.get());
        const auto hint = vxwCreateUpdateHint();
        hint->m_Changed = true;
        hint->m_ForAllWorkAreas = true;
        M()->DispatchUpdateHint(hint.get());
        // The export, as the task's own does it: inside the task lock.
        ASSERT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, false, true, 0, false));
        tq::wstring xml;
        M()->WriteXml(xml);
        task->DoModifyExit(0, 0, false);
        EXPECT_EQ(xml.rfind(u"<WorkAreas>\n<ActiveWorkArea>", 0), 0u);
        EXPECT_NE(xml.find(u"<WorkArea>\n"), tq::wstring::npos);
        ++reads;
    }
    plugin.join();
    EXPECT_GT(reads, 0u);
    // The list ends with its first page and an active member of it.
    const Area active = M()->GetActiveWorkArea();
    bool listed = false;
    for (size_t i = 0; i < M()->GetWorkAreaCount(); ++i)
        listed = listed || M()->GetWorkArea(i) == active;
    EXPECT_TRUE(listed);
}

}  // namespace

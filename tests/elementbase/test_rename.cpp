// Renames and change hints: the undoable rename under the task lock, the plain assignment, and
// where the change is announced (at once, at the end of the command that holds the lock, or not
// at all while the task loads).
#include <thread>

#include <Task/Hosting/ThreadIdentity.h>

#include "common.h"

using namespace elementbase;

namespace {

BSTR Bstr(const char16_t* text)
{
    return SysAllocString(text);
}

}  // namespace

TEST_F(ElementBaseTest, RenameRecordsOneUndoableActionAndAnnouncesTheElementWhenTheCommandEnds)
{
    struct Case {
        const char16_t* name;
        size_t actions;
        size_t hints;
    };
    for (const Case& c : {Case{u"Step", 0, 0}, Case{u"Renamed", 1, 1}}) {
        SCOPED_TRACE(tq::ToUtf8(c.name));
        TestPlugin& own = NewPlugin();
        auto element = MakeElement(own, u"Step");
        listener.Clear();
        const size_t before = UndoCount();
        BSTR name = Bstr(c.name);
        EXPECT_EQ(element->SetName(name), S_OK);
        SysFreeString(name);
        EXPECT_EQ(element->GetNameText(), c.name);
        EXPECT_EQ(UndoCount(), before + c.actions);
        EXPECT_EQ(HintsNaming(own), c.hints);
        // Left again: the lock has no owner and no element waits in the changed set.
        EXPECT_FALSE(task->InCommand());
        EXPECT_EQ(ChangedElementsRecorded(), 0u);
        if (c.actions) {
            // Undo and redo give the element its names back through the same slot.
            ASSERT_TRUE(Enter());
            task->GetUndoStack()->Undo();
            EXPECT_EQ(element->GetNameText(), u"Step");
            task->GetUndoStack()->Redo();
            EXPECT_EQ(element->GetNameText(), c.name);
            Exit();
            EXPECT_EQ(HintsNaming(own), c.hints + 1);
        }
    }
    for (const tq::wstring& problem : Problems())
        ADD_FAILURE() << tq::ToUtf8(problem);
}

TEST_F(ElementBaseTest, RenameToTheSameNameStillWaitsForTheTaskLock)
{
    auto element = MakeElement(plugin, u"Step");
    std::atomic<bool> holding{false}, release{false}, renamed{false};
    std::thread holder([&] {
        ASSERT_TRUE(Enter());
        holding = true;
        while (!release)
            std::this_thread::yield();
        Exit();
    });
    while (!holding)
        std::this_thread::yield();
    std::thread renamer([&] {
        BSTR name = Bstr(u"Step");
        EXPECT_EQ(element->SetName(name), S_OK);
        SysFreeString(name);
        renamed = true;
    });
    // Long enough for a rename that skipped the lock to have finished.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(renamed) << "the rename must enter the task lock";
    release = true;
    holder.join();
    renamer.join();
    EXPECT_TRUE(renamed);
    EXPECT_EQ(UndoCount(), 0u);
    EXPECT_EQ(HintsNaming(plugin), 0u);
    EXPECT_FALSE(task->InCommand());
}

TEST_F(ElementBaseTest, ARenameOutsideACommandIsDeliveredAtOnceButNotWhileLoading)
{
    auto element = MakeElement(plugin);
    task->m_Loading = true;
    EXPECT_EQ(element->SetNameRaw(u"Loaded"), S_OK);
    EXPECT_EQ(element->GetNameText(), u"Loaded");
    EXPECT_EQ(HintsNaming(plugin), 0u);
    EXPECT_EQ(ChangedElementsRecorded(), 0u);

    task->m_Loading = false;
    EXPECT_EQ(element->SetUserName(u"Later"), S_OK);
    EXPECT_EQ(HintsNaming(plugin), 1u);
    // The element belongs to no work area: the hint concerns its own.
    ASSERT_FALSE(listener.Hints().empty());
    EXPECT_FALSE(listener.Hints().back()->m_ForAllWorkAreas);

    CtqComPtr<IUnknown> area = static_cast<IUnknown*>(&other);
    element->m_WorkArea = area;
    element->SetNameRaw(u"InArea");
    EXPECT_TRUE(listener.Hints().back()->m_ForAllWorkAreas);
    element->m_WorkArea = nullptr;
}

TEST_F(ElementBaseTest, ARenameWhileAnotherThreadHoldsTheLockOnlyRecordsTheElement)
{
    auto element = MakeElement(plugin);
    std::atomic<bool> holding{false}, release{false};
    std::thread holder([&] {
        ASSERT_TRUE(Enter());
        holding = true;
        while (!release)
            std::this_thread::yield();
        Exit();
    });
    while (!holding)
        std::this_thread::yield();
    EXPECT_EQ(element->SetNameRaw(u"Meanwhile"), S_OK);
    EXPECT_EQ(element->SendDataChangedHint(), S_OK);
    EXPECT_EQ(HintsNaming(plugin), 0u);
    EXPECT_EQ(HintsNaming(plugin, true), 0u);
    {
        CtqSingleLock lock(task->m_ChangedElementLock);
        ASSERT_EQ(task->m_ChangedElements.size(), 1u);
        EXPECT_EQ(task->m_ChangedElements.begin()->get(), element->GetElementIdentity());
        ASSERT_EQ(task->m_ChangedDataElements.size(), 1u);
    }
    release = true;
    holder.join();
    // The command reported both when it ended.
    EXPECT_EQ(HintsNaming(plugin), 1u);
    EXPECT_EQ(HintsNaming(plugin, true), 1u);
    EXPECT_EQ(ChangedElementsRecorded(), 0u);
}

TEST_F(ElementBaseTest, DataChangesAndParameterNoticesReachTheTask)
{
    auto element = MakeElement(plugin);
    // Outside a command: at once, in the data set of the hint.
    EXPECT_EQ(element->ProgrammaticParametersChanged(), S_OK);
    EXPECT_EQ(HintsNaming(plugin, true), 1u);
    EXPECT_EQ(HintsNaming(plugin), 0u);

    // The end of a declaration is announced even when nothing changed.
    listener.Clear();
    EXPECT_EQ(element->BeginProgrammaticParameterUpdate(), S_OK);
    EXPECT_EQ(element->EndProgrammaticParameterUpdate(), S_OK);
    size_t notices = 0;
    for (const auto& hint : listener.Hints())
        if (IsEqualGUID(hint->m_CustomNoticeId, tq::MakeGuid("E329C6F4-2755-47E0-B5C7-74BF87867C7B")))
            ++notices;
    EXPECT_EQ(notices, 1u);

    // No parameters yet: none listed, none found.
    IvxwEProgrammaticParameter** list = reinterpret_cast<IvxwEProgrammaticParameter**>(1);
    ULONG count = 7;
    EXPECT_EQ(element->GetListCopy(&list, &count), S_OK);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0u);
    IvxwEProgrammaticParameter* found = reinterpret_cast<IvxwEProgrammaticParameter*>(1);
    EXPECT_EQ(element->LookupProgrammaticParameter(u"p", nullptr, nullptr, TRUE, &found), S_FALSE);
    EXPECT_EQ(found, reinterpret_cast<IvxwEProgrammaticParameter*>(1));
}

TEST_F(ElementBaseTest, AnElementWithoutATaskRenamesWithoutUndo)
{
    auto element = MakeElement(plugin, u"Loose", Chunk::UnlessInline, false);
    BSTR name = Bstr(u"Free");
    EXPECT_EQ(element->SetName(name), S_OK);
    SysFreeString(name);
    EXPECT_EQ(element->GetNameText(), u"Free");
    EXPECT_EQ(UndoCount(), 0u);
    IvxwTask* taskInterface = reinterpret_cast<IvxwTask*>(1);
    EXPECT_EQ(element->GetTaskInterface(&taskInterface), S_OK);
    EXPECT_EQ(taskInterface, nullptr);
}

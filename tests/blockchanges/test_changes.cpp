// A block taken out of its task and put back: its consumers, loops, waiting links and bindings are
// undone and redone, a pre-executed block is post-executed first, and the plug-in hears of it
// through the change notice it has. Reconfiguration, the execution events a block is told of, and
// the block's description.
#include "../blockloops/common.h"

#include <thread>

#include <Task/Elements/EParamData.h>

#include "../elementbase/common.h"

using namespace blockloops;

namespace {

class BlockChangeTest : public LoopTest {
protected:
    // The kit's records of one block.
    static std::vector<std::string> Notices(const char* name, const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const auto& line : Seen({name}))
            if (line.compare(std::string(name).size() + 1, prefix.size(), prefix) == 0)
                out.push_back(line.substr(std::string(name).size() + 1));
        return out;
    }
    static size_t Entries(CvxwEData* data)
    {
        CtqSingleLock lock(data->m_DataLock);
        return data->m_BoundProgrammaticParameters.size();
    }
    CtqComPtr<IvxwEProgrammaticParameter> Bind(CvxwEBlock* block, const char16_t* name, CvxwEData* data)
    {
        CtqComPtr<elementbase::TestParameter> contained = elementbase::NewParameter(name);
        CtqComPtr<IvxwEProgrammaticParameter> parameter = elementbase::Declare(block, contained);
        EXPECT_TRUE(parameter);
        if (!parameter)
            return parameter;
        EXPECT_EQ(parameter->SetBoundData(static_cast<IvxwEData8*>(data)), S_OK);
        block->m_BindableParameters[name] = CvxwEProgrammaticParameter::FromUnknown(parameter);
        bound.push_back({block, parameter});
        return parameter;
    }
    void TearDown() override
    {
        for (auto& [block, parameter] : bound) {
            block->m_BindableParameters.clear();
            parameter->SetBoundData(nullptr);
        }
        bound.clear();
        LoopTest::TearDown();
    }
    std::vector<std::pair<CvxwEBlock*, CtqComPtr<IvxwEProgrammaticParameter>>> bound;
};

}  // namespace

TEST_F(BlockChangeTest, RemovedThenAddedRestoresConsumersLoopsDependentsAndBindings)
{
    CvxwEBlock* outer = Add("Outer", kPre);
    CvxwEBlock* middle = Add("Middle", kPre);
    CvxwEBlock* looped = Add("Looped");
    CvxwEBlock* reader = Add("Reader");
    ASSERT_TRUE(middle->SetLoopController(outer));
    ASSERT_TRUE(looped->SetLoopController(middle));
    CvxwEData* level = Output(outer, u"Level");
    CvxwEData* made = Output(middle, u"Made");
    Declare(middle, {level});
    reader->AddExecuteDependency(middle, 1);
    middle->AddExecuteDependency(outer, 0);
    Bind(middle, u"Gain", level);
    ASSERT_EQ(Entries(level), 1u);
    ASSERT_EQ(level->m_Consumers.count(middle->GetElementIdentity()), 1u);

    tqkit::ClearCalls();
    EXPECT_EQ(middle->NotifyBlockChanged2(1, 0, 0), S_OK);
    EXPECT_TRUE(middle->IsDeleted() == S_OK);
    EXPECT_EQ(level->m_Consumers.count(middle->GetElementIdentity()), 0u);
    EXPECT_TRUE(made->m_IsDeleted);
    // The looped block passes to the removed block's own controller; the removed one leaves it.
    EXPECT_EQ(looped->m_LoopController, outer);
    EXPECT_TRUE(middle->GetLoopedBlocks().empty());
    EXPECT_EQ(outer->GetLoopedBlocks(), (std::set<CvxwEBlock*>{looped}));
    EXPECT_EQ(Entries(level), 0u);
    EXPECT_EQ(outer->m_ExecuteDependents.count(middle), 0u);
    EXPECT_EQ(reader->m_ExecuteDependencies.count(middle), 0u);
    EXPECT_EQ(Notices("Middle", "Notify"), (std::vector<std::string>{"NotifyBlockChanged2(1,0)"}));

    // Put back (as undo does) while its controller still names it: it rejoins Outer's loop and
    // takes back the blocks it loops at that moment.
    middle->AddLoopedBlock(looped);
    tqkit::ClearCalls();
    EXPECT_EQ(middle->NotifyBlockChanged2(0, 2, 0), S_OK);
    EXPECT_FALSE(middle->IsDeleted() == S_OK);
    EXPECT_FALSE(made->m_IsDeleted);
    EXPECT_EQ(level->m_Consumers.count(middle->GetElementIdentity()), 1u);
    EXPECT_EQ(looped->m_LoopController, middle);
    EXPECT_EQ(outer->GetLoopedBlocks(), (std::set<CvxwEBlock*>{middle}));
    EXPECT_EQ(Entries(level), 1u);
    EXPECT_EQ(outer->m_ExecuteDependents.count(middle), 1u);
    EXPECT_TRUE(middle->m_ReClusterIDPending);
    EXPECT_EQ(Notices("Middle", "Notify"), (std::vector<std::string>{"NotifyBlockChanged2(0,2)"}));
    looped->SetLoopController(nullptr);
    middle->SetLoopController(nullptr);
}

TEST_F(BlockChangeTest, ARemovedPreExecutedBlockIsPostExecutedAndLeavesTheEngine)
{
    CvxwEBlock* block = Add("Block");
    Structure({block});
    PreExecuteAll({block});
    ASSERT_TRUE(block->m_IsPreExecuted);
    tqkit::ClearCalls();
    engine.ClearCalls();
    block->NotifyBlockChanged2(1, 0, 0);
    const std::vector<std::string> seen = Notices("Block", "");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().compare(0, 12, "PostExecute("), 0) << seen.front();
    EXPECT_EQ(seen.back(), "NotifyBlockChanged2(1,0)");
    const std::vector<std::string> lines = engine.Calls();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "UnQueueRunnableBlock(Block,1)"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RemoveExecutionTimer(Block)"), lines.end());
    EXPECT_FALSE(block->m_IsExecuting);
}

TEST_F(BlockChangeTest, TheNoticeReachesThePluginByTheInterfaceItHas)
{
    CvxwEBlock* block = Add("Block");
    CvxwEBlock* dependent = Add("Dependent");
    dependent->AddExecuteDependency(block, 0);
    // Kind 2 records the blocks that wait for it as users of invalid data; other kinds only reach
    // the plug-in.
    task->m_InvalidDataUsers.clear();
    tqkit::ClearCalls();
    EXPECT_EQ(block->NotifyBlockChanged2(2, 0, 0), S_OK);
    EXPECT_EQ(task->m_InvalidDataUsers.count(CtqComPtr<IUnknown>(dependent->GetElementIdentity())), 1u);
    EXPECT_EQ(block->NotifyBlockChanged2(7, 5, 0), S_OK);
    EXPECT_EQ(Notices("Block", "Notify"),
              (std::vector<std::string>{"NotifyBlockChanged2(2,0)", "NotifyBlockChanged2(7,5)"}));
    EXPECT_FALSE(block->IsDeleted() == S_OK);

    // The framework's own first notice refuses to be used.
    const size_t reports = Problems().size();
    EXPECT_EQ(block->NotifyBlockChanged(0), E_NOTIMPL);
    EXPECT_EQ(Problems().size(), reports + 1);
}

TEST_F(BlockChangeTest, ReconfigureAsksThePluginOnlyForAChangedBindingInKindThree)
{
    CvxwEBlock* source = Add("Source");
    CvxwEBlock* block = Add("Block");
    CvxwEData* level = Output(source, u"Level");
    ULONG flags = 9;
    EXPECT_EQ(block->Reconfigure(3, nullptr, 0, 0), E_POINTER);
    // No parameter at all, then a bound one whose binding did not change: no plug-in call.
    EXPECT_EQ(block->Reconfigure(3, &flags, 0, 0), S_OK);
    CtqComPtr<IvxwEProgrammaticParameter> gain = Bind(block, u"Gain", level);
    gain->SetBindingChanged(0);
    EXPECT_EQ(block->Reconfigure(3, &flags, 0, 0), S_OK);
    EXPECT_TRUE(Notices("Block", "Reconfigure").empty());
    EXPECT_EQ(flags, 9u);

    gain->SetBindingChanged(1);
    Control(block)->SetFlagWord("ReconfigureFlags", 4);
    EXPECT_EQ(block->Reconfigure(3, &flags, 0, 0), S_OK);
    EXPECT_EQ(flags, 4u);
    // Other kinds always reach it; the engine's apply semantics 2 adds 0x40.
    engine.applySemantics = 2;
    EXPECT_EQ(block->Reconfigure(1, &flags, 0, 0), S_OK);
    EXPECT_EQ(flags, 0x44u);
    EXPECT_EQ(Notices("Block", "Reconfigure"), (std::vector<std::string>{"Reconfigure(3)", "Reconfigure(1)"}));
}

TEST_F(BlockChangeTest, ExecutionEventsSignalTheirStageAndReleaseTheBlocksThatWait)
{
    CvxwEBlock* loop = Add("Loop", kPre);
    CvxwEBlock* inside = Add("Inside");
    CvxwEBlock* after = Add("After");
    ASSERT_TRUE(inside->SetLoopController(loop));
    inside->m_CurrentRunDependencies.insert(loop);
    after->m_CurrentRunDependencies.insert(loop);

    // Kind 4 of a pre-structure controller frees its looped blocks and counts as committed.
    EXPECT_EQ(loop->NotifyExecutionEvent(4, nullptr, 0), S_OK);
    EXPECT_TRUE(loop->m_BlockHasCommittedDevices);
    EXPECT_EQ(inside->m_CurrentRunDependencies.count(loop), 0u);
    EXPECT_EQ(after->m_CurrentRunDependencies.count(loop), 1u);
    EXPECT_EQ(loop->NotifyExecutionEvent(20, nullptr, 0), S_OK);
    EXPECT_TRUE(loop->m_BlockHasInitiatedDevices);
    // Kind 2: executed, and every block of the list stops waiting for it.
    EXPECT_EQ(loop->NotifyExecutionEvent(2, nullptr, 0), S_OK);
    EXPECT_TRUE(loop->m_ExecuteComplete);
    EXPECT_EQ(after->m_CurrentRunDependencies.count(loop), 0u);
    EXPECT_EQ(Notices("Loop", "NotifyExecutionEvent"),
              (std::vector<std::string>{"NotifyExecutionEvent(4)", "NotifyExecutionEvent(20)", "NotifyExecutionEvent(2)"}));
    inside->SetLoopController(nullptr);
}

TEST_F(BlockChangeTest, TheUsersDescriptionReplacesTheDefaultAndIsUndoable)
{
    CvxwEBlock* block = Add("Block");
    const auto shown = [&] {
        BSTR text = nullptr;
        EXPECT_EQ(block->GetDescription(&text), S_OK);
        tq::wstring out = text ? tq::wstring(text) : tq::wstring();
        SysFreeString(text);
        return out;
    };
    EXPECT_EQ(block->SetDescription(nullptr, 1), E_POINTER);
    EXPECT_EQ(block->GetDescription(nullptr), E_POINTER);
    ASSERT_EQ(block->SetDefaultDescription(u"default"), S_OK);
    const size_t actions = task->GetUndoStack()->GetCount();
    EXPECT_EQ(shown(), u"default");
    // A default set by the plug-in makes no action.
    EXPECT_EQ(task->GetUndoStack()->GetCount(), actions);

    ASSERT_EQ(block->SetDescription(u"mine", 1), S_OK);
    EXPECT_EQ(shown(), u"mine");
    EXPECT_EQ(task->GetUndoStack()->GetCount(), actions + 1);
    // The same text again: no action.
    ASSERT_EQ(block->SetDescription(u"mine", 1), S_OK);
    EXPECT_EQ(task->GetUndoStack()->GetCount(), actions + 1);
    // A new default is kept but hidden while the user's text is there.
    ASSERT_EQ(block->SetDefaultDescription(u"newer default"), S_OK);
    EXPECT_EQ(shown(), u"mine");
    task->GetUndoStack()->Undo();
    EXPECT_EQ(shown(), u"newer default");
    task->GetUndoStack()->Redo();
    EXPECT_EQ(shown(), u"mine");

    // Another thread cannot have the task lock this thread holds within 250 ms.
    HRESULT fromOther = S_OK;
    std::thread other([&] { fromOther = block->SetDescription(u"theirs", 1); });
    other.join();
    EXPECT_EQ(fromOther, static_cast<HRESULT>(0x80040101));
    EXPECT_EQ(shown(), u"mine");
}

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <PluginInterface/vxwSupportInterfaces.h>
#include <Task/Model/ActionTransaction.h>

#include "../blockloops/common.h"

using namespace blockloops;

namespace {

constexpr HRESULT kAppliedWithoutReExecute = 0x00040203;
constexpr HRESULT kNothingApplied = 0x00040204;
constexpr HRESULT kInTextState = static_cast<HRESULT>(0x80040117);

// A block modifier that answers the code the test sets and lets the test change the block.
class Modifier : public IvxwBlockModifier {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, tq::uuidof<IvxwBlockModifier>())) {
            *out = static_cast<IvxwBlockModifier*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(ModifyBlock)(IUnknown* element) override
    {
        ++calls;
        if (onModify)
            onModify(CvxwEBlock::FromUnknown(element).get());
        return result;
    }
    STDMETHOD(Placeholder4)(IUnknown** out) override
    {
        *out = nullptr;
        return S_OK;
    }

    HRESULT result = S_OK;
    std::function<void(CvxwEBlock*)> onModify;
    int calls = 0;
    ULONG refs = 1;
};

class ParametersTest : public LoopTest {
protected:
    size_t Entries() { return task->GetUndoStack()->GetCount(); }
    // The engine's changes for the block.
    decltype(engine.changes) ChangesOf(CvxwEBlock* block)
    {
        decltype(engine.changes) out;
        CtqSingleLock guard(engine.lock);
        for (const auto& c : engine.changes)
            if (c.block == block->GetElementIdentity())
                out.push_back(c);
        return out;
    }
    bool UnlockedHintFor(CvxwEBlock* block)
    {
        for (const auto& hint : listener.Hints())
            if (hint->m_BlockUnlocked && hint->m_UnlockedBlock.get() == block->GetElementIdentity())
                return true;
        return false;
    }
    HRESULT Apply(CvxwEBlock* block, Modifier& modifier, bool ignoreTextState = false)
    {
        return task->DoValidateForApply(false, block->GetElementIdentity(), nullptr, &modifier, ignoreTextState);
    }
};

}  // namespace

TEST_F(ParametersTest, TheChangeResultDecidesTheEntryAndTheEngineFlag)
{
    struct Case {
        const char* name;
        HRESULT result;
        size_t entries;
        DWORD flag;
    };
    const Case cases[] = {
        {"applied", S_OK, 1, 0},
        {"applied without re-execution", kAppliedWithoutReExecute, 1, 1},
        {"nothing applied", kNothingApplied, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CvxwEBlock* block = Add(c.name);
        Modifier modifier;
        modifier.result = c.result;
        const size_t before = Entries();
        listener.Clear();
        EXPECT_EQ(Apply(block, modifier), S_OK);
        Exit();
        ASSERT_TRUE(Enter());
        EXPECT_EQ(modifier.calls, 1);
        EXPECT_EQ(Entries(), before + c.entries);
        const auto changes = ChangesOf(block);
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes.back().flag, c.flag);
        EXPECT_TRUE(UnlockedHintFor(block));
        EXPECT_FALSE(task->IsTransactionOpen());
        EXPECT_TRUE(task->m_TransactionLockedBlocks.empty());
        EXPECT_EQ(task->m_ApplyNestingCount, 0u);
        EXPECT_EQ(modifier.refs, 1u);
        // The re-execute flag of the records is the engine's flag inverted on undo and redo.
        if (c.entries) {
            engine.changes.clear();
            task->GetUndoStack()->Undo();
            task->GetUndoStack()->Redo();
            const auto replayed = ChangesOf(block);
            ASSERT_EQ(replayed.size(), 2u);
            EXPECT_EQ(replayed[0].flag, c.flag);
            EXPECT_EQ(replayed[1].flag, c.flag);
        }
    }
}

TEST_F(ParametersTest, UndoGivesBackTheVeryOutputObjectsAndRedoTheNewOnes)
{
    CvxwEBlock* block = Add("A");
    CtqComPtr<CvxwEData> old(Output(block, u"Old"));
    ASSERT_TRUE(old);
    CtqComPtr<CvxwEData> made;
    Modifier modifier;
    modifier.onModify = [&](CvxwEBlock* b) {
        b->RemoveOutputData(old.get());
        made = Output(b, u"New");
    };
    ASSERT_EQ(Apply(block, modifier), S_OK);
    ASSERT_TRUE(made);
    ASSERT_EQ(block->m_Outputs, std::vector<CtqComPtr<CvxwEData>>{made});
    task->GetUndoStack()->Undo();
    EXPECT_EQ(block->m_Outputs, std::vector<CtqComPtr<CvxwEData>>{old});
    task->GetUndoStack()->Redo();
    EXPECT_EQ(block->m_Outputs, std::vector<CtqComPtr<CvxwEData>>{made});
}

TEST_F(ParametersTest, NothingAppliedStillReValidatesTheUsersOfTheRegisteredData)
{
    CvxwEBlock* producer = Add("Producer");
    CvxwEBlock* consumer = Add("Consumer");
    CvxwEData* data = Output(producer, u"D");
    ASSERT_TRUE(data);
    Declare(consumer, {data});
    engine.changes.clear();
    Modifier modifier;
    modifier.result = kNothingApplied;
    ASSERT_EQ(Apply(producer, modifier), S_OK);
    // The consumer went through the change action itself (the framework's modifier), and the
    // producer's change left nothing of its own to undo: undoing the entry replays the consumer.
    EXPECT_FALSE(ChangesOf(consumer).empty());
    engine.changes.clear();
    task->GetUndoStack()->Undo();
    EXPECT_TRUE(ChangesOf(producer).empty());
    EXPECT_FALSE(ChangesOf(consumer).empty());
    EXPECT_TRUE(task->m_InvalidDataUsers.empty());
}

TEST_F(ParametersTest, TheTextStateRefusesUnlessIgnoredAndOpensNoTransaction)
{
    CvxwEBlock* block = Add("A");
    task->m_InTextState = true;
    Modifier modifier;
    const size_t before = Entries();
    engine.changes.clear();
    EXPECT_EQ(Apply(block, modifier), kInTextState);
    EXPECT_EQ(modifier.calls, 0);
    EXPECT_EQ(Entries(), before);
    EXPECT_TRUE(ChangesOf(block).empty());
    EXPECT_EQ(Apply(block, modifier, true), S_OK);
    EXPECT_EQ(modifier.calls, 1);
    EXPECT_EQ(Entries(), before + 1);
    task->m_InTextState = false;
}

TEST_F(ParametersTest, DuringALoadTheSnapshotsAreEmptyAndReplayNoParameters)
{
    CvxwEBlock* block = Add("A");
    Modifier modifier;
    task->m_Loading = true;
    tqkit::ClearCalls();
    ASSERT_EQ(Apply(block, modifier), S_OK);
    task->m_Loading = false;
    EXPECT_EQ(tqkit::Count("element:A", "Serialize(write)"), 0u);
    task->GetUndoStack()->Undo();
    task->GetUndoStack()->Redo();
    EXPECT_EQ(tqkit::Count("element:A", "Serialize(read)"), 0u);

    // Outside a load the block is written twice and read back on undo.
    tqkit::ClearCalls();
    ASSERT_EQ(Apply(block, modifier), S_OK);
    EXPECT_EQ(tqkit::Count("element:A", "Serialize(write)"), 2u);
    task->GetUndoStack()->Undo();
    EXPECT_EQ(tqkit::Count("element:A", "Serialize(read)"), 1u);
}

TEST_F(ParametersTest, AThrowingChangeGivesBackTheExecutionLockTheNestingAndTheTransaction)
{
    CvxwEBlock* block = Add("A");
    Modifier modifier;
    modifier.onModify = [](CvxwEBlock*) { throw std::runtime_error("plug-in"); };
    EXPECT_THROW(Apply(block, modifier), std::runtime_error);
    EXPECT_EQ(task->m_ApplyNestingCount, 0u);
    EXPECT_TRUE(task->m_TransactionLockedBlocks.empty());
    EXPECT_FALSE(task->IsTransactionOpen());
    // The engine can take the block again.
    EXPECT_TRUE(block->TakeExecutionLock(0));
    block->ReleaseExecutionLock();
}

TEST_F(ParametersTest, NoBlockOrADeletedBlockChangesNothing)
{
    Modifier modifier;
    EXPECT_EQ(task->DoValidateForApply(false, nullptr, nullptr, &modifier), S_OK);
    CvxwEBlock* block = Add("A");
    block->SetDeleted(true);
    EXPECT_EQ(Apply(block, modifier), S_OK);
    block->SetDeleted(false);
    EXPECT_EQ(modifier.calls, 0);
    EXPECT_FALSE(task->IsTransactionOpen());
}

TEST_F(ParametersTest, TheInterfaceSlotsRunTheChangeActionInTheirLockFrame)
{
    CvxwEBlock* block = Add("A");
    IvxwTask12* api = task->GetTaskInterface();
    Modifier modifier;
    const size_t before = Entries();
    EXPECT_EQ(api->ValidateForApply3(block->GetElementIdentity(), 0, 0, 0, &modifier), S_OK);
    EXPECT_EQ(modifier.calls, 1);
    EXPECT_EQ(Entries(), before + 1);
    task->m_InTextState = true;
    EXPECT_EQ(api->ValidateForApply3(block->GetElementIdentity(), 0, 0, 1, &modifier), kInTextState);
    task->m_InTextState = false;
    EXPECT_EQ(modifier.calls, 1);

    CtqComPtr<IvxwEBlock> element;
    block->GetElementIdentity()->QueryInterface(tq::uuidof<IvxwEBlock>(), reinterpret_cast<void**>(&element));
    ASSERT_TRUE(element);
    EXPECT_EQ(api->ModifyBlock(element.get(), 0, nullptr), S_OK);
    EXPECT_EQ(Entries(), before + 2);
    EXPECT_EQ(api->ModifyBlock(nullptr, 0, nullptr), E_POINTER);
    EXPECT_FALSE(task->IsTransactionOpen());
    EXPECT_EQ(modifier.refs, 1u);
}

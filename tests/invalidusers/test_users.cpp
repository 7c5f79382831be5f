/*
 * Checks how a task records the users of data that became invalid and re-evaluates them later. The
 * tests build blocks and data with the loop fixture, feed elements into m_InvalidDataUsers
 * directly, through data consumers or through a start set, then look at what stays recorded or
 * which blocks were applied. RecordingModifier stands at the receiving end of
 * UpdateInvalidDataUsers: it logs each call and can record further users from inside it, which
 * drives the repeated passes. Fixture helpers turn the set into sorted names and count report
 * lines, so tests compare plain values.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <PluginInterface/vxwSupportInterfaces.h>
#include <Task/Model/ActionTransaction.h>

#include "../blockloops/common.h"

using namespace blockloops;

namespace {

// A block modifier whose calls are seen: the block's name in order, the apply nesting count while
// it runs, and what the test lets it do to the task.
class RecordingModifier : public IvxwBlockModifier {
public:
    explicit RecordingModifier(CvxwTask* task) : m_Task(task) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, tq::uuidof<IvxwBlockModifier>())) {
            *out = static_cast<IvxwBlockModifier*>(this);
            // The caller gets a reference of its own here. The second-pass test expects m_Refs to
            // be back at 1 after the update, so an unbalanced reference would show there.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    // Nothing is deleted at zero, because the tests create the modifier on the stack. m_Refs
    // starts at 1 for that owner and serves only as a balance check.
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    STDMETHOD(ModifyBlock)(IUnknown* element) override
    {
        const CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(element);
        // An element that yields no block is logged as "?", so an unexpected call still shows up
        // in the comparison.
        calls.push_back(block ? tq::ToUtf8(block->GetNameText()) : "?");
        // Taken before onModify runs, so the entry exists even when the callback throws.
        nesting.push_back(m_Task->m_ApplyNestingCount);
        if (onModify)
            onModify(block);
        // S_FALSE is a success code in COM, so the caller does not see a failed call.
        return S_FALSE;
    }
    STDMETHOD(Placeholder4)(IUnknown** out) override
    {
        *out = nullptr;
        return S_OK;
    }

    std::vector<std::string> calls;
    std::vector<uint32_t> nesting;
    // Optional: when it is empty, the modifier only records. It may throw or add invalid users
    // while the apply is still running.
    std::function<void(CvxwEBlock*)> onModify;
    ULONG m_Refs = 1;

private:
    CvxwTask* m_Task;
};

using Labels = std::vector<std::string>;
using Elements = std::set<CtqComPtr<IUnknown>, vxwComPtrLess>;

class InvalidUsersTest : public LoopTest {
protected:
    void TearDown() override
    {
        // Users left over by a test are dropped before the base fixture tears down. The check
        // covers a fixture that has no task.
        if (task)
            task->m_InvalidDataUsers.clear();
        LoopTest::TearDown();
    }
    // The recorded users by name, in set order.
    Labels Recorded()
    {
        Labels out;
        for (const auto& element : task->m_InvalidDataUsers) {
            const CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(element);
            out.push_back(block ? tq::ToUtf8(block->GetNameText()) : "?");
        }
        // The set is ordered by vxwComPtrLess, not by name. Sorting lets a test expect {"Early",
        // "Later"} whatever order the set has.
        std::sort(out.begin(), out.end());
        return out;
    }
    static Elements Set(std::initializer_list<CvxwEBlock*> blocks)
    {
        Elements out;
        for (CvxwEBlock* block : blocks)
            out.insert(CtqComPtr<IUnknown>(block->GetElementIdentity()));
        return out;
    }
    // Counts report lines that contain the text; a line holding it twice still counts once.
    // Reports add up over a test, so a loop has to compare against an earlier count.
    size_t Count(const char16_t* text)
    {
        size_t n = 0;
        for (const tq::wstring& line : Reports())
            n += line.find(text) != tq::wstring::npos ? 1 : 0;
        return n;
    }
};

}  // namespace

TEST_F(InvalidUsersTest, NothingIsRecordedDuringUndoOrRedoEvenWithoutTheLock)
{
    CvxwEBlock* block = Add("Block");
    Exit();
    locked = false;
    // Set by hand, so the first call meets both conditions at once: undo running and no lock held.
    // Zero reports afterwards show that undo suppresses the lock report too, not just the
    // recording.
    task->m_InUndoRedo = true;
    task->AddInvalidDataUser(block->GetElementIdentity());
    task->m_InUndoRedo = false;
    EXPECT_TRUE(task->m_InvalidDataUsers.empty());
    EXPECT_EQ(Count(u"Task not locked"), 0u);
    // Outside undo the call is reported and carried out all the same.
    task->AddInvalidDataUser(block->GetElementIdentity());
    EXPECT_EQ(Recorded(), (Labels{"Block"}));
    EXPECT_EQ(Count(u"Task not locked"), 1u);
}

TEST_F(InvalidUsersTest, AnElementIsRecordedOnceWhicheverInterfaceNamesIt)
{
    CvxwEBlock* block = Add("Block");
    CtqComPtr<IvxwEBlock> chain;
    // Fetches another interface of the same element. The three calls below pass the identity, this
    // pointer and the identity again, and must leave one entry; the null call adds none.
    ASSERT_EQ(block->GetElementIdentity()->QueryInterface(tq::uuidof<IvxwEBlock>(), reinterpret_cast<void**>(&chain)),
              S_OK);
    task->AddInvalidDataUser(block->GetElementIdentity());
    task->AddInvalidDataUser(chain);
    task->AddInvalidDataUser(block->GetElementIdentity());
    task->AddInvalidDataUser(nullptr);
    EXPECT_EQ(task->m_InvalidDataUsers.size(), 1u);
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
}

TEST_F(InvalidUsersTest, ARefreshWithoutConsumersReEvaluatesNothing)
{
    CvxwEBlock* producer = Add("Producer");
    CvxwEBlock* waiting = Add("Waiting");
    CvxwEBlock* reader = Add("Reader");
    CvxwEData* unused = Output(producer, u"Unused");
    CvxwEData* read = Output(producer, u"Read");
    Declare(reader, {read});
    task->AddInvalidDataUser(waiting->GetElementIdentity());
    // An empty list, or data nobody consumes: the older user stays recorded.
    task->RefreshInvalidDataUsers({}, false, false);
    // The null entry beside the unused data must be passed over without counting as a consumer.
    task->RefreshInvalidDataUsers({CtqComPtr<CvxwEData>(unused), CtqComPtr<CvxwEData>()}, false, false);
    EXPECT_EQ(Recorded(), (Labels{"Waiting"}));
    // A consumer: every recorded user is re-evaluated and the set is empty.
    task->RefreshInvalidDataUsers({CtqComPtr<CvxwEData>(read)}, false, false);
    EXPECT_TRUE(task->m_InvalidDataUsers.empty());
    EXPECT_TRUE(LoopProblems().empty()) << ProblemText();
}

TEST_F(InvalidUsersTest, TheAvailabilityFilterLeavesOutConsumersThatMayStillReadTheData)
{
    CvxwEBlock* early = Add("Early");
    CvxwEBlock* producer = Add("Producer");
    CvxwEBlock* later = Add("Later");
    CvxwEData* data = Output(producer, u"D");
    Declare(later, {data});
    // A block before the producer cannot choose the data any more.
    data->AddConsumer(early->GetElementIdentity());
    struct Case {
        bool filter;
        Labels recorded;
    };
    // Early was added as a consumer by hand and stands before the producer, so it is recorded in
    // both cases. Later stands after the producer and is recorded only with the filter off. The
    // last argument, true, defers re-evaluation, so the set can be inspected.
    for (const Case& c : {Case{true, {"Early"}}, Case{false, {"Early", "Later"}}}) {
        SCOPED_TRACE(c.filter);
        task->m_InvalidDataUsers.clear();
        task->RefreshInvalidDataUsers({CtqComPtr<CvxwEData>(data)}, c.filter, true);
        EXPECT_EQ(Recorded(), c.recorded);
    }
    // Takes back the consumer entry that was added by hand above.
    data->EraseEntryLocked(early->GetElementIdentity());
}

TEST_F(InvalidUsersTest, AUserInvalidatedByAnApplyIsHandledInASecondPassOfTheSameCall)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    RecordingModifier modifier(task);
    modifier.onModify = [&](CvxwEBlock* block) {
        if (block == a)
            task->AddInvalidDataUser(b->GetElementIdentity());
    };
    task->UpdateInvalidDataUsers(Set({a}), false, &modifier);
    EXPECT_EQ(modifier.calls, (Labels{"A", "B"}));
    // Applying A records B while the count is 1. B then also sees 1, not 2, so it runs after A's
    // apply has ended and not nested inside it.
    EXPECT_EQ(modifier.nesting, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(task->m_ApplyNestingCount, 0u);
    EXPECT_TRUE(task->m_InvalidDataUsers.empty());
    EXPECT_EQ(modifier.m_Refs, 1u);
}

TEST_F(InvalidUsersTest, DeferOnlyRecords)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    RecordingModifier modifier(task);
    task->UpdateInvalidDataUsers(Set({a, b}), true, &modifier);
    EXPECT_TRUE(modifier.calls.empty());
    EXPECT_EQ(Recorded(), (Labels{"A", "B"}));
    // An empty start set without defer still works through what the deferred call recorded. Only
    // the number of calls is checked, since the set order is not by name.
    task->UpdateInvalidDataUsers({}, false, &modifier);
    EXPECT_EQ(modifier.calls.size(), 2u);
    EXPECT_TRUE(task->m_InvalidDataUsers.empty());
}

TEST_F(InvalidUsersTest, UsersThatKeepInvalidatingStopAfterTheBoundAndElementsThatAreNoBlocksAreSkipped)
{
    CvxwEBlock* self = Add("Self");
    CvxwEBlock* left = Add("Left");
    CvxwEBlock* right = Add("Right");
    CtqComPtr<CvxwEData> data = Free(u"D");
    struct Case {
        const char* name;
        Elements start;
        std::function<void(CvxwEBlock*)> onModify;
        size_t calls;
    };
    const Case cases[] = {
        {"itself", Set({self}), [&](CvxwEBlock* block) { task->AddInvalidDataUser(block->GetElementIdentity()); },
         CvxwTask::kMaxReevaluationPasses},
        {"each other", Set({left}),
         [&](CvxwEBlock* block) {
             // Left records right and right records left, so each pass applies exactly one block
             // and the number of calls equals the number of passes.
             task->AddInvalidDataUser((block == left ? right : left)->GetElementIdentity());
         },
         CvxwTask::kMaxReevaluationPasses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingModifier modifier(task);
        modifier.onModify = c.onModify;
        Elements start = c.start;
        // A data item recorded beside them is not applied.
        start.insert(CtqComPtr<IUnknown>(data->GetElementIdentity()));
        // Reports from the previous case are still counted, so the check is for one more line than
        // before.
        const size_t before = Count(u"keep invalidating each other");
        task->UpdateInvalidDataUsers(start, false, &modifier);
        EXPECT_EQ(modifier.calls.size(), c.calls);
        EXPECT_EQ(Count(u"keep invalidating each other"), before + 1);
        EXPECT_TRUE(task->m_InvalidDataUsers.empty());
    }
}

TEST_F(InvalidUsersTest, AFailingApplyLowersTheNestingCountAndTransactionMarksAreGivenBack)
{
    CvxwEBlock* a = Add("A");
    RecordingModifier modifier(task);
    modifier.onModify = [](CvxwEBlock*) { throw std::runtime_error("plug-in"); };
    EXPECT_THROW(task->UpdateInvalidDataUsers(Set({a}), false, &modifier), std::runtime_error);
    EXPECT_EQ(task->m_ApplyNestingCount, 0u);

    // Two marks on one block count to 2. The throw unwinds both, which takes the count back down
    // and must remove the entry itself, as the map is expected to be empty.
    const auto failing = [&] {
        CvxwTransactionBlockLock mark(task, a);
        CvxwTransactionBlockLock again(task, a);
        EXPECT_EQ(task->m_TransactionLockedBlocks[a], 2u);
        throw std::runtime_error("stream");
    };
    EXPECT_THROW(failing(), std::runtime_error);
    EXPECT_TRUE(task->m_TransactionLockedBlocks.empty());
}

TEST_F(InvalidUsersTest, ConsumersOfADataAndItsGroupedMembersAreRecordedOnceAlsoAroundACircle)
{
    CvxwEBlock* producer = Add("Producer");
    CvxwEBlock* onGroup = Add("OnGroup");
    CvxwEBlock* onMember = Add("OnMember");
    CvxwEData* group = Output(producer, u"G");
    CvxwEData* member = Output(producer, u"M");
    ASSERT_EQ(member->DoSetDataGroup(group, false, -1), S_OK);
    Declare(onGroup, {group});
    Declare(onMember, {member});
    {
        CtqSingleLock lock(member->m_DataLock);
        // DoSetDataGroup put the member under the group; this entry leads from the member back to
        // the group. Following group, member, group must end, with each consumer recorded once.
        member->m_GroupedData.emplace_back(group);
    }
    task->AddInvalidDataConsumers(group);
    task->AddInvalidDataConsumers(nullptr);
    EXPECT_EQ(Recorded(), (Labels{"OnGroup", "OnMember"}));
    {
        CtqSingleLock lock(member->m_DataLock);
        // Opens the circle again before teardown. The group was appended last, so pop_back removes
        // just that entry.
        member->m_GroupedData.pop_back();
    }
}

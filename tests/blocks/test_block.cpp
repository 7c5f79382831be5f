// The framework block around the kit's plug-in block object: what Init binds and refuses, the
// stage events, the debug name, the rename, the shared last release with a cleanup that takes a
// reference, the plug-in object's single death, the creation job's failures, and the
// transaction's block locks.
#include <thread>

#include "common.h"

using namespace blocks;

namespace {

// Counts the "destroyed" records that the kit logged for the block object with this tag. SetUp
// clears the log as its last step, so a count covers the running test alone.
size_t Destroyed(const char* tag)
{
    return tqkit::Count(std::string("element:") + tag, "destroyed");
}

}  // namespace

TEST_F(BlockTest, InitBindsThePlugInAndItsOptionalVersions)
{
    struct Case {
        const char* what;
        GUID type;
        bool later;
    };
    // The second type refuses the queries for IvxwBlock2 to IvxwBlock5, so `later` says whether
    // all four optional pointers are expected. Its block has to come out of the creation job all
    // the same.
    const Case cases[] = {
        {"every version", kFull, true},
        {"IvxwBlock only", kOnlyBlock, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block block = Make(c.type);
        ASSERT_TRUE(block);
        EXPECT_NE(block->m_PluginBlock, nullptr);
        EXPECT_EQ(block->m_PluginBlock2 != nullptr, c.later);
        EXPECT_EQ(block->m_PluginBlock3 != nullptr, c.later);
        EXPECT_EQ(block->m_PluginBlock4 != nullptr, c.later);
        EXPECT_EQ(block->m_PluginBlock5 != nullptr, c.later);
        EXPECT_FALSE(IsEqualGUID(block->m_BlockID, GUID_NULL));
        EXPECT_TRUE(block->m_BlockContainer);
    }
    // A plug-in that lacks the later versions is a normal one: leaving their pointers null must
    // not be reported.
    EXPECT_TRUE(Problems().empty());
}

TEST_F(BlockTest, EveryBlockHasAnIdOfItsOwn)
{
    Block a = Make(kFull);
    // Both blocks have the same type, so an id derived from the type would be equal and fail here.
    Block b = Make(kFull);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(IsEqualGUID(a->m_BlockID, b->m_BlockID));
}

TEST_F(BlockTest, CreationCallsThePlugInInOrder)
{
    Block block = Make(kFull);
    ASSERT_TRUE(block);
    // The whole list is compared, so a further logged call during creation fails the test just as
    // a swapped order does.
    EXPECT_EQ(tqkit::CallsOf("element:A"), (std::vector<std::string>{"SetContainer", "ForwardPluginBlock"}));
}

TEST_F(BlockTest, TheThreeStageEventsHaveDistinctIdsAndTheirNames)
{
    Block block = Make(kFull);
    ASSERT_TRUE(block);
    const char16_t* names[] = {u"Step - Commit Devices Complete", u"Step - Initiate Devices Complete",
                               u"Step - Execute Complete"};
    std::vector<GUID> ids;
    for (uint32_t stage = 1; stage <= 3; ++stage) {
        SCOPED_TRACE(stage);
        // Stages count from 1 and the array from 0: the event of stage 3 is
        // m_StageCompleteEvents[2].
        const auto& event = block->m_StageCompleteEvents[stage - 1];
        ASSERT_TRUE(event);
        EXPECT_EQ(event->GetNameText(), names[stage - 1]);
        EXPECT_EQ(event->GetStageValue(), stage);
        // The comparison uses the block's IUnknown, since in COM only that pointer identifies an
        // object; other interface pointers of the same block may differ from it.
        EXPECT_EQ(event->GetBlockPointer(), block->GetUnknown());
        EXPECT_FALSE(IsEqualGUID(event->GetIDValue(), GUID_NULL));
        // Each new id is compared with those of the earlier stages, so three stages make 0 + 1 + 2
        // = 3 comparisons.
        for (const GUID& seen : ids)
            EXPECT_FALSE(IsEqualGUID(seen, event->GetIDValue()));
        ids.push_back(event->GetIDValue());
    }
}

TEST_F(BlockTest, TheDebugNameGivesThePositionOrTheDeletedMark)
{
    CvxwEBlock* first = Append();
    CvxwEBlock* second = Append(kSecond);
    EXPECT_EQ(first->GetDebugName(), u"Step A, index: 0");
    EXPECT_EQ(second->GetDebugName(), u"Step S, index: 1");
    // This sets a mark only. The block keeps its entry in the list, which is why clearing the mark
    // further down brings back index 1.
    second->SetDeleted(true);
    // IsDeleted answers with S_OK for yes and S_FALSE for no. Both are success codes, so a caller
    // has to compare the value and cannot use SUCCEEDED.
    EXPECT_EQ(second->IsDeleted(), S_OK);
    // Two blanks after the colon, and no position.
    EXPECT_EQ(second->GetDebugName(), u"Step S, index:  Deleted Block");
    second->SetDeleted(false);
    EXPECT_EQ(second->IsDeleted(), S_FALSE);
    EXPECT_EQ(second->GetDebugName(), u"Step S, index: 1");
}

TEST_F(BlockTest, SetNameTakesNoTaskLockAndMakesNoUndoEntry)
{
    Block block = Make(kFull);
    ASSERT_TRUE(block);
    // The holder's empty modification falls between the two counts as well, so neither it nor the
    // rename may add an undo entry.
    const size_t undo = task->GetUndoStack()->GetCount();
    // Another thread holds the task lock: the rename does not wait for it.
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        ASSERT_TRUE(Enter());
        held = true;
        // The lock is held until the rename has returned. A SetName that waited for the task lock
        // would therefore never let `done` be set, and the test would hang instead of failing an
        // expectation.
        while (!done)
            std::this_thread::yield();
        Exit();
    });
    // Without this wait the rename could run before the holder has the lock, and the test would
    // prove nothing.
    while (!held)
        std::this_thread::yield();
    BSTR name = SysAllocString(u"Renamed \u4e2d");
    EXPECT_EQ(block->SetName(name), S_OK);
    // The string stays the caller's. The name is asked for only after this, so the block must have
    // kept a copy of its own.
    SysFreeString(name);
    done = true;
    holder.join();
    EXPECT_EQ(block->GetNameText(), u"Renamed \u4e2d");
    EXPECT_EQ(task->GetUndoStack()->GetCount(), undo);
    BSTR got = nullptr;
    EXPECT_EQ(block->GetName(&got), S_OK);
    EXPECT_EQ(tqkit::TakeBstr(got), u"Renamed \u4e2d");
}

TEST_F(BlockTest, ThePlugInObjectDiesOnceWithItsBlock)
{
    // Taken before any block exists, so that the last line can show that no kit object is left
    // over.
    const int live = tqkit::LiveObjects("KitAlpha.vxw");
    {
        Block block = Make(kFull);
        ASSERT_TRUE(block);
        CvxwEBlock* listed = Append();
        // `listed` dangles from here on: Append left the list as the only holder.
        list->Erase(listed);  // the last reference goes with the list's entry
        EXPECT_EQ(Destroyed("A"), 1u);
        // This one cleanup belongs to the erased block. The explicit call on the other block makes
        // it two.
        EXPECT_EQ(tqkit::Count("element:A", "Cleanup"), 1u);
        // A cleanup asked for before the last release is not repeated by it.
        EXPECT_EQ(block->Cleanup(), S_OK);
        EXPECT_EQ(tqkit::Count("element:A", "Cleanup"), 2u);
    }
    // The scope's end destroyed the second object, yet the cleanups stay at two: the block
    // remembers that it was cleaned up already.
    EXPECT_EQ(Destroyed("A"), 2u);
    EXPECT_EQ(tqkit::Count("element:A", "Cleanup"), 2u);
    EXPECT_EQ(tqkit::LiveObjects("KitAlpha.vxw"), live);
}

TEST_F(BlockTest, ABlockWhoseCleanupTakesAReferenceSurvivesItsLastRelease)
{
    Block block = Make(kHolding);
    ASSERT_TRUE(block);
    // The raw pointer holds no reference. It stays usable after the next release only because this
    // type's cleanup takes one.
    CvxwEBlock* raw = block.get();
    IUnknown* identity = raw->GetUnknown();
    // The last release runs the cleanup first. The plug-in object takes its reference in there, so
    // the block must notice that it is held again and not go on to its destruction.
    block = nullptr;
    // Cleaned up, still alive and still registered: the plug-in holds it.
    EXPECT_EQ(tqkit::Count("element:H", "Cleanup"), 1u);
    EXPECT_EQ(Destroyed("H"), 0u);
    CtqComPtr<IUnknown> found;
    EXPECT_EQ(vxwIsValidUnknown(identity, &found), S_OK);
    EXPECT_EQ(found.get(), identity);
    // The lookup handed out a reference of its own. It has to go first, or the Release below would
    // not be the last one.
    found = nullptr;
    EXPECT_EQ(raw->GetNameText(), u"Step H");
    // The plug-in lets go of its reference: the block dies, without a second cleanup.
    static_cast<IvxwEBlock10*>(raw)->Release();
    EXPECT_EQ(Destroyed("H"), 1u);
    EXPECT_EQ(tqkit::Count("element:H", "Cleanup"), 1u);
    // Only the address is used here, as the object behind it is gone. S_FALSE shows that the block
    // left the register when it died.
    EXPECT_EQ(vxwIsValidUnknown(identity, nullptr), S_FALSE);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(BlockTest, InitRefusesAPlugInObjectWithoutItsInterfaces)
{
    struct Case {
        const char* what;
        GUID type;
        const char* tag;
    };
    const Case cases[] = {
        {"no IvxwBlock", kNoBlock, "N"},
        {"no IvxwBase", kNoBase, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CvxwEBlockInfo* info = Info(c.type);
        ASSERT_NE(info, nullptr);
        Block block;
        // The block is built by hand, because the creation job turns a failed Init into a null
        // block and its code could not be seen. Attach takes the new object over without adding a
        // reference.
        block.Attach(tqCreateObject<CvxwEBlock>());
        IUnknown* plugin = nullptr;
        ASSERT_EQ(static_cast<IvxwBlockInfo*>(info)->CreateNew(block->GetUnknown(), &plugin, u""), S_OK);
        HRESULT refused = S_OK;
        // Init reports a refusal by throwing the HRESULT. `refused` starts as S_OK, so an Init
        // that does not throw fails the comparison below.
        try {
            block->Init(plugin, info, task, area, u"Refused");
        } catch (HRESULT hr) {
            refused = hr;
        }
        EXPECT_EQ(refused, E_NOINTERFACE);
        EXPECT_EQ(block->m_PluginBlock2, nullptr);
        // The object was handed over: it goes with the block.
        block = nullptr;
        // The test never releases `plugin` itself: even a refused Init has taken the object over,
        // and a release here would be one too many.
        EXPECT_EQ(Destroyed(c.tag), 1u);
    }
}

TEST_F(BlockTest, InitReportsAndRefusesAMissingWorkArea)
{
    CvxwEBlockInfo* info = Info(kFull);
    ASSERT_NE(info, nullptr);
    {
        Block block;
        block.Attach(tqCreateObject<CvxwEBlock>());
        IUnknown* plugin = nullptr;
        ASSERT_EQ(static_cast<IvxwBlockInfo*>(info)->CreateNew(block->GetUnknown(), &plugin, u""), S_OK);
        HRESULT refused = S_OK;
        try {
            // Everything but the work area is valid, so the refusal can only come from the null.
            block->Init(plugin, info, task, nullptr, u"Nowhere");
        } catch (HRESULT hr) {
            refused = hr;
        }
        EXPECT_EQ(refused, E_INVALIDARG);
        EXPECT_TRUE(Reported(u"No WorkArea specified for block"));
        // A refused Init leaves neither a bound plug-in pointer nor an id behind, although the
        // plug-in object itself is already the block's to release.
        EXPECT_EQ(block->m_PluginBlock, nullptr);
        EXPECT_TRUE(IsEqualGUID(block->m_BlockID, GUID_NULL));
    }
    EXPECT_EQ(Destroyed("A"), 1u);
}

TEST_F(BlockTest, TheCreationJobReportsFailuresAndDropsTheBlock)
{
    struct Case {
        const char* what;
        const GUID* type;
        const char* tag;
        size_t destroyed;  // plug-in objects that were made, and died
    };
    // With CreateNew failing there is no object to destroy. In the other two cases the object
    // exists before the failure, so dropping the block has to destroy it.
    const Case cases[] = {
        {"the type makes no object", &kCreateFails, "C", 0},
        {"no IvxwBlock", &kNoBlock, "N", 1},
        {"ForwardPluginBlock fails", &kForwardFails, "F", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the reports need clearing between the cases. Each tag occurs once in the table, so
        // the destroyed counts cannot mix.
        Monitor().Clear();
        Block block = Make(*c.type);
        EXPECT_FALSE(block);
        EXPECT_TRUE(Reported(u"Failure - Failure creating a block."));
        // A thrown HRESULT counts as a failure, which the job reports under a text other than that
        // of a crash.
        EXPECT_FALSE(Reported(u"Crash creating a block."));
        EXPECT_EQ(Destroyed(c.tag), c.destroyed);
    }
    // No type at all is a failure as well.
    Monitor().Clear();
    EXPECT_FALSE(vxwRunCreateBlockJob(nullptr, area));
    EXPECT_TRUE(Reported(u"Failure creating a block."));
}

TEST_F(BlockTest, TransactionLocksAreCountedPerBlockAndHoldTheExecutionLock)
{
    CvxwEBlock* a = Append();
    CvxwEBlock* b = Append(kSecond);
    // Tries the lock from a second thread with no waiting time, so a held lock answers false at
    // once. A lock it did get is given back before the thread ends, which leaves the state as it
    // was.
    const auto takenElsewhere = [](CvxwEBlock* block) {
        bool taken = false;
        std::thread other([&] {
            taken = block->TakeExecutionLock(0);
            if (taken)
                block->ReleaseExecutionLock();
        });
        other.join();
        return taken;
    };
    ASSERT_TRUE(Enter());
    task->TransactionLockBlock(a);
    task->TransactionLockBlock(a);
    task->TransactionLockBlock(b);
    EXPECT_EQ(task->m_TransactionLockedBlocks[a], 2u);
    EXPECT_EQ(task->m_TransactionLockedBlocks[b], 1u);
    EXPECT_FALSE(takenElsewhere(a));
    EXPECT_FALSE(takenElsewhere(b));

    task->TransactionUnlockBlock(b);
    EXPECT_TRUE(takenElsewhere(b));
    task->TransactionUnlockBlock(a);
    // One lock of a is left: still held.
    EXPECT_FALSE(takenElsewhere(a));
    task->TransactionUnlockBlock(a);
    EXPECT_TRUE(takenElsewhere(a));
    // An entry whose count reaches zero is removed, not kept with a zero.
    EXPECT_TRUE(task->m_TransactionLockedBlocks.empty());
    Exit();
    // Checked before the deliberate extra unlock below, which does report.
    EXPECT_TRUE(Problems().empty());

    // An unlock without a lock is reported and changes nothing.
    ASSERT_TRUE(Enter());
    task->TransactionUnlockBlock(a);
    Exit();
    EXPECT_TRUE(Reported(u"Block not transaction locked"));
    EXPECT_TRUE(takenElsewhere(a));
}

TEST_F(BlockTest, TheCleanupMakesTheTaskForgetTheStageEvents)
{
    Block block = Make(kFull);
    ASSERT_TRUE(block);
    // These references keep the events alive past the cleanup, so that the task can still be asked
    // about them once the block has dropped them.
    std::vector<CtqComPtr<IUnknown>> events;
    for (const auto& event : block->m_StageCompleteEvents) {
        ASSERT_TRUE(event);
        events.emplace_back(event->GetUnknown());
        // Registered by hand, so that the task surely knows each event before the cleanup. The
        // E_FAIL below then means that the cleanup removed it.
        task->RegisterObject(event->GetUnknown());
    }
    EXPECT_EQ(block->Cleanup(), S_OK);
    for (const auto& event : block->m_StageCompleteEvents)
        EXPECT_FALSE(event);
    // Forgotten already: a second removal finds nothing.
    for (const auto& event : events)
        EXPECT_EQ(task->UnregisterObject(event), E_FAIL);
    EXPECT_EQ(task->UnregisterObject(nullptr), E_FAIL);
}

// Reconfiguration while running, on the page's own engine with kit blocks: how requests merge into
// one entry per block, which requests count, the fence around the blocks in work, deleted blocks,
// loops, the flags that widen a reconfiguration or ask for another pass, the blocks a plug-in
// hands back, and what the processing does with an empty map and with the run's reasons.
#include "common.h"

using namespace enginereconfigure;

namespace {

// Adds nothing to its base. A test here may leave requests pending, blocks queued or the
// continuous flag set, because the base's TearDown empties the engine's maps, queue and sets
// before the blocks are destroyed.
class Reconfigure : public ReconfigureTest {};

// ---- recording and merging

TEST_F(Reconfigure, ALaterRequestMergesIntoTheEntryByTheKindTable)
{
    // One block is enough, since merging happens within one entry: the entry's kind follows the
    // table below, while its flags are gathered whatever becomes of the kind.
    CvxwEBlock* block = Add("A");
    // Rows: the kind of the entry; columns: the kind of the later request.
    const uint32_t merged[6][6] = {
        {0, 1, 2, 3, 4, 5},  // 0 takes any kind
        {1, 1, 1, 1, 1, 1},  // 1 never changes
        {2, 1, 2, 2, 2, 2},  // 2 becomes 1 only
        {3, 1, 2, 3, 3, 3},  // 3 takes 1 or 2
        {4, 1, 2, 4, 4, 4},  // 4 takes 1 or 2
        {5, 5, 5, 5, 5, 5},  // 5 stays
    };
    for (uint32_t existing = 0; existing < 6; ++existing)
        for (uint32_t later = 0; later < 6; ++later) {
            // The entry of the pair before has to go first, or the request for the existing kind
            // would itself be merged into it and the row would start from the wrong kind.
            ClearPending();
            Request(existing, block, 0x1);
            // The two requests carry different bits, so the expected 0x9 shows that flags are
            // joined and not replaced. With 3 recorded and 2 following, the entry ends as kind 2
            // with 0x1 | 0x8; with 1 recorded and 2 following, the kind stays 1 and the flags are
            // still 0x9.
            Request(later, block, 0x8);
            const auto entry = Entry(block);
            ASSERT_TRUE(entry) << existing << " " << later;
            EXPECT_EQ(entry->kind, merged[existing][later]) << existing << " receiving " << later;
            EXPECT_EQ(entry->flags, 0x9u) << existing << " receiving " << later;
            EXPECT_EQ(PendingCount(), 1u);
        }
}

TEST_F(Reconfigure, FurtherBlocksAccumulateAndOnlyBlocksOfThePageAreTaken)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    CvxwEBlock* c = Add("C");
    CvxwEBlock* d = Add("D");
    const CtqComPtr<CTQComObject<CvxwWorkArea>> other =
        task->GetWorkAreaManager()->CreateWorkArea(u"Other", u"", false);
    ASSERT_TRUE(other);
    // A real block, but created on another work area, so it is turned down for its page and not
    // for its type. The probe item below covers the other case, an object that is no block at all.
    const blocks::Block stranger = vxwRunCreateBlockJob(Info(blocks::kFull), other.get());
    ASSERT_TRUE(stranger);
    enginerun::ProbeItem plain("plain");
    IUnknown* const plainObject = static_cast<IvxwRunNotificationItem*>(&plain);

    // The interfaces of blocks are taken whichever of the block's interfaces they are.
    CtqComPtr<IvxwEBlock> dInterface;
    d->GetElementIdentity()->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&dInterface));
    ASSERT_TRUE(dInterface);
    // Three requests for the same block and one entry. The flags join to 0x1 | 0x20 | 0 = 0x21,
    // and the further blocks join as a set, so B, named in the first two requests, is held once.
    Request(2, a, 0x1, {b->GetElementIdentity(), stranger->GetElementIdentity()});
    Request(2, a, 0x20, {plainObject, c->GetElementIdentity(), b->GetElementIdentity()});
    Request(2, a, 0, {dInterface.get(), nullptr});
    auto entry = Entry(a);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->flags, 0x21u);
    // A null interface stands for a null block; the stranger and the plain object are skipped.
    EXPECT_EQ(BlocksOf(entry->blocks), (std::set<CvxwEBlock*>{b, c, d, nullptr}));

    // A null array with a count is empty.
    {
        CtqSingleLock lock(engine->m_ReconfigureLock);
        // Called directly because the Request helper takes the count from its vector and so cannot
        // pass a null array together with a count of 5.
        engine->AddPendingReconfigure(3, b, 0x4, nullptr, 5);
    }
    entry = Entry(b);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind, 3u);
    EXPECT_TRUE(entry->blocks.empty());
    EXPECT_EQ(PendingCount(), 2u);
    // The streamed message is evaluated only when the expectation fails, so front() is not reached
    // while the list is empty.
    EXPECT_TRUE(Problems().empty()) << tqkit::U8(Problems().front());
}

TEST_F(Reconfigure, RequestsThroughTheTaskInterfaceCountWhileContinuousOrWhenForced)
{
    CvxwEBlock* a = Add("A");
    const CtqComPtr<CTQComObject<CvxwWorkArea>> other =
        task->GetWorkAreaManager()->CreateWorkArea(u"Other", u"", false);
    const blocks::Block stranger = vxwRunCreateBlockJob(Info(blocks::kFull), other.get());
    ASSERT_TRUE(stranger);
    enginerun::ProbeItem plain("plain");
    // Four requested objects of which two give an entry: the page's own block and the null one,
    // which is recorded under a null key. This is where the count of 2 below comes from.
    IUnknown* const requested[] = {a->GetElementIdentity(), nullptr, stranger->GetElementIdentity(),
                                   static_cast<IvxwRunNotificationItem*>(&plain)};
    const struct {
        bool continuous;
        bool force;
        bool recorded;
    } rows[] = {{false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}};
    for (const auto& row : rows) {
        ClearPending();
        // Cleared for every row, so that a signal left by an earlier row cannot pass for one
        // raised by this call. The event is checked as well as the map because a recorded request
        // must also wake the run that is to process it.
        ResetEvent(engine->m_EventQueuedEvent);
        engine->m_Continuous = row.continuous;
        ASSERT_TRUE(Enter());
        // The last argument is the force flag. The rows spell out continuous || force: only the
        // row with neither records nothing and leaves the event unsignalled.
        engine->AddPendingReconfigures(4, 0x8, requested, 4, row.force);
        Leave();
        EXPECT_EQ(Signalled(engine->m_EventQueuedEvent), row.recorded) << row.continuous << row.force;
        if (!row.recorded) {
            EXPECT_EQ(PendingCount(), 0u) << row.continuous << row.force;
            continue;
        }
        // The block and the change without one; the others are no blocks of this page.
        EXPECT_EQ(PendingCount(), 2u) << row.continuous << row.force;
        // The null pointer needs its cast: the list's element type is deduced from its members,
        // and a bare nullptr beside a block pointer would not give one common type.
        for (CvxwEBlock* block : {a, static_cast<CvxwEBlock*>(nullptr)}) {
            const auto entry = Entry(block);
            ASSERT_TRUE(entry) << row.continuous << row.force;
            EXPECT_EQ(entry->kind, 4u);
            EXPECT_EQ(entry->flags, 0x8u);
            EXPECT_TRUE(entry->blocks.empty());
        }
    }

    // A null array with a count records nothing; the run is still woken.
    ClearPending();
    ResetEvent(engine->m_EventQueuedEvent);
    ASSERT_TRUE(Enter());
    engine->AddPendingReconfigures(4, 0x8, nullptr, 3, true);
    Leave();
    EXPECT_EQ(PendingCount(), 0u);
    EXPECT_TRUE(Signalled(engine->m_EventQueuedEvent));

    // The plug-ins' route: the task interface never forces. (Its lock frame's exit tells the engine
    // of the command, which may wake the run on its own: the event says nothing here.)
    CtqComPtr<IvxwEBlock> aInterface;
    a->GetElementIdentity()->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&aInterface));
    IvxwEBlock* viaTask[] = {aInterface.get()};
    for (const bool continuous : {false, true}) {
        ClearPending();
        engine->m_Continuous = continuous;
        // The answer is S_OK whether or not the request counts, so a caller cannot learn from it
        // that the request was dropped. Only the entry shows the difference: absent when not
        // continuous, kind 0 with flags 0x4 when continuous.
        EXPECT_EQ(task->GetTaskInterface()->UpdateBlocksInClusters(0, 1, viaTask, 0x4, 0), S_OK);
        const auto entry = Entry(a);
        ASSERT_EQ(entry.has_value(), continuous);
        if (entry) {
            EXPECT_EQ(entry->kind, 0u);
            EXPECT_EQ(entry->flags, 0x4u);
        }
    }
}

// ---- the fence around the blocks in work

TEST_F(Reconfigure, ARequestForABlockInWorkIsIgnoredUntilTheCallEnds)
{
    // Sequencing 0 opens a cluster and 7 joins the one before, which gives the clusters A with B,
    // L with X, and F alone. The first two are put in work by different means, a cluster flag and
    // a loop restart, and F is the block that must stay open to requests.
    CvxwEBlock* a = Add("A", 0);
    CvxwEBlock* b = Add("B");
    CvxwEBlock* loop = Add("L", 0, kLoopFirst);
    CvxwEBlock* body = Add("X");
    CvxwEBlock* free = Add("F", 0);
    ASSERT_TRUE(Enter());
    // The controller has to be set before Structure, which builds the looped blocks, the run
    // dependencies and the clusters from it.
    ASSERT_TRUE(body->SetLoopController(loop));
    Leave();
    Structure();
    ASSERT_NE(a->m_ExecutionClusterID, free->m_ExecutionClusterID);
    ASSERT_EQ(a->m_ExecutionClusterID, b->m_ExecutionClusterID);
    // The container passes a request on only while a continuous run is in progress.
    Run(0x102, true, true);
    ActingItem& item = AddActingItem("session");
    ASSERT_TRUE(item.control);

    const struct {
        const char* name;
        std::function<void(CvxwEBlock*)> request;
    } routes[] = {
        {"the block's container",
         [](CvxwEBlock* block) { EXPECT_EQ(Reconfiguring(block)->RequestReconfigure(0x8, nullptr, 0), S_OK); }},
        {"the task interface's engine call",
         [this](CvxwEBlock* block) {
             IUnknown* identity = block->GetElementIdentity();
             // Not forced, so this route records only because Run has set the engine to continuous
             // above. Without that, the missing entries would prove nothing about the fence.
             engine->AddPendingReconfigures(4, 0x8, &identity, 1, false);
         }},
        {"the engine's cluster update",
         [this](CvxwEBlock* block) { engine->UpdateBlockInCluster(2, block->GetElementIdentity(), 0x8, nullptr, 0); }},
    };
    for (const auto& route : routes) {
        Prepare();
        // Drops what the route before left behind: its last step records requests for A, B, L and
        // X, and F's entry from inside the call is still pending too. Left in place, they would be
        // processed here along with the two requests below.
        ClearPending();
        // A's reconfiguration restarts its cluster, X's its loop; F is not in work.
        Request(2, a, 0x40);
        Request(1, body, 0);
        bool asked = false;
        // The session item is asked before the restarted blocks are pre-executed, so these
        // requests arrive in the middle of the processing, with the task lock held and the blocks
        // in work already fenced.
        item.onQuery = [&] {
            asked = true;
            for (CvxwEBlock* block : {a, b, loop, body, free})
                route.request(block);
        };
        Process();
        // The callback refers to variables that live only for this turn of the loop, so it must be
        // taken away before they go out of scope.
        item.onQuery = nullptr;
        ASSERT_TRUE(asked) << route.name;
        for (CvxwEBlock* block : {a, b, loop, body})
            EXPECT_FALSE(Entry(block)) << route.name << " " << tqkit::U8(block->GetDebugName());
        // F's entry is still there after the call: a request accepted during the processing waits
        // for the next processing and is not taken up by the current one.
        const auto entry = Entry(free);
        ASSERT_TRUE(entry) << route.name;
        EXPECT_EQ(entry->flags, 0x8u) << route.name;
        {
            // The fence set shares its lock with the pending map. It must be empty again when the
            // call ends, since a block left in it would have its later requests ignored.
            CtqSingleLock lock(engine->m_ReconfigureLock);
            EXPECT_TRUE(engine->m_ReconfiguringBlocks.empty()) << route.name;
        }

        // After the call the same blocks are taken again.
        ASSERT_TRUE(Enter());
        for (CvxwEBlock* block : {a, b, loop, body})
            route.request(block);
        Leave();
        for (CvxwEBlock* block : {a, b, loop, body})
            EXPECT_TRUE(Entry(block)) << route.name << " " << tqkit::U8(block->GetDebugName());
    }
}

// ---- deleted blocks

TEST_F(Reconfigure, AnEntryOfADeletedBlockIsDroppedWithItsFurtherBlocks)
{
    CvxwEBlock* gone = Add("Gone");
    CvxwEBlock* kept = Add("Kept");
    CvxwEBlock* c = Add("C");
    CvxwEBlock* d = Add("D");
    CvxwEBlock* e = Add("E");
    Structure();
    Run(0x2, false);
    Prepare();
    // A restart answer for the deleted block. Were the block still asked to reconfigure, it would
    // restart and show up in the PreExecute check below as well.
    AnswerFlags(gone, 0x1);
    // Each entry names one further block: the deleted block's, the null block's, the kept one's.
    Request(2, gone, 0x1, {c->GetElementIdentity()});
    Request(2, nullptr, 0x1, {d->GetElementIdentity()});
    Request(2, kept, 0, {e->GetElementIdentity()});
    // Keeps the block alive past its deletion, so that the raw pointer stays valid for the check
    // of its deleted state whatever else lets go of it.
    const CtqComPtr<CvxwEBlock> held(gone);
    // Removed by a command: the undo stack holds it.
    ASSERT_TRUE(Enter());
    ASSERT_TRUE(task->DoDeleteBlock(gone));
    Leave();
    ASSERT_EQ(gone->IsDeleted(), S_OK);
    // Leaves only the calls of the processing in the record, so that calls made while preparing or
    // deleting cannot count in the checks.
    tqkit::ClearCalls();

    Process();
    const Labels labels{"Gone", "Kept", "C", "D", "E"};
    // C goes with the deleted block's entry and D with the null one, while E is reached through
    // Kept. The empty pending map below shows that the dropped entries are removed and not kept
    // for a later call.
    EXPECT_EQ(WithPrefix(labels, "Reconfigure("), (Labels{"Kept", "E"}));
    EXPECT_EQ(With(labels, "Reconfigure(2)"), (Labels{"Kept", "E"}));
    EXPECT_EQ(WithPrefix(labels, "PreExecute("), Labels{});
    EXPECT_EQ(PendingCount(), 0u);
}

// ---- loops

TEST_F(Reconfigure, AChangeOfALoopedBlockRestartsItsWholeLoopOnlyInTheRunsProcessing)
{
    // The page holds O outside any loop, L controlling A and M, and M in turn controlling B. O is
    // there to show that a restart does not spread past the loop.
    CvxwEBlock* outside = Add("O", 0);
    CvxwEBlock* loop = Add("L", 0, kLoopFirst);
    CvxwEBlock* body = Add("A");
    CvxwEBlock* inner = Add("M", 7, kLoopFirst);
    CvxwEBlock* deep = Add("B");
    ASSERT_TRUE(Enter());
    ASSERT_TRUE(body->SetLoopController(loop));
    ASSERT_TRUE(inner->SetLoopController(loop));
    ASSERT_TRUE(deep->SetLoopController(inner));
    Leave();
    Structure();
    ASSERT_EQ(loop->GetLoopedBlocks(), (std::set<CvxwEBlock*>{body, inner}));
    ASSERT_EQ(inner->GetLoopedBlocks(), (std::set<CvxwEBlock*>{deep}));
    Run(0x2, false);
    const DWORD restart = 0x2 | kRestartMarks;
    const Labels labels{"O", "L", "A", "M", "B"};
    // The loop of the block's controller (of the block itself when it has none), with the loops
    // nested in it.
    const Labels whole{"L", "A", "M", "B"};
    // A restart begins at the block's controller, not at the outermost loop. For B the controller
    // is M, which gives M and B; for M it is L, which gives all four; L has no controller, so its
    // own loop is taken, again all four.
    const Labels nested{"M", "B"};

    enum class Way { RunsProcessing, Immediate, ReconfigureBlocks };
    const struct {
        const char* name;
        Way way;
        uint32_t kind;
        CvxwEBlock* block;
        const char* label;
        Labels restarted;
    } rows[] = {
        {"kind 1, body", Way::RunsProcessing, 1, body, "A", whole},
        {"kind 2, body", Way::RunsProcessing, 2, body, "A", whole},
        {"kind 1, nested body", Way::RunsProcessing, 1, deep, "B", nested},
        {"kind 2, nested body", Way::RunsProcessing, 2, deep, "B", nested},
        {"kind 1, nested controller", Way::RunsProcessing, 1, inner, "M", whole},
        {"kind 2, outer controller", Way::RunsProcessing, 2, loop, "L", whole},
        {"kind 0", Way::RunsProcessing, 0, deep, "B", {}},
        {"kind 4", Way::RunsProcessing, 4, deep, "B", {}},
        {"kind 5", Way::RunsProcessing, 5, deep, "B", {}},
        {"kind 1, immediate", Way::Immediate, 1, deep, "B", {}},
        {"kind 2, immediate", Way::Immediate, 2, deep, "B", {}},
        {"ReconfigureBlocks", Way::ReconfigureBlocks, 3, deep, "B", {}},
    };
    for (const auto& row : rows) {
        Prepare();
        {
            // A change the run has hinted: a processed kind 1 tells of the task's execution.
            CtqSingleLock lock(engine->m_EngineLock);
            engine->m_HintedChanges.clear();
            // The entry only has to exist: the check at the end of the row asks whether the map
            // was emptied. It is put back for every row because a kind 1 row clears it.
            engine->m_HintedChanges[CtqComPtr<IUnknown>(outside->GetElementIdentity())] = nullptr;
        }
        if (row.way == Way::RunsProcessing) {
            Request(row.kind, row.block, 0);
            Process();
        } else if (row.way == Way::Immediate) {
            vxwPendingReconfigureMap map;
            // The map is built by hand and passed to the processing, so nothing is recorded as
            // pending. Indexing creates the entry, and only its kind is set.
            map[CtqComPtr<CvxwEBlock>(row.block)].kind = row.kind;
            ProcessMap(map, true);
        } else {
            ASSERT_TRUE(Enter());
            engine->ReconfigureBlocks(3, {row.block->GetElementIdentity()}, true);
            Leave();
        }
        EXPECT_EQ(With(labels, Stage("PreExecute", restart)), row.restarted) << row.name;
        EXPECT_EQ(WithPrefix(labels, "PostExecute("), row.restarted) << row.name;
        for (const auto& label : row.restarted) {
            // Exactly one call per block. The sets above would not notice a block restarted twice,
            // for instance once for itself and once as a member of the loop.
            EXPECT_EQ(CountOf(label, "PostExecute("), 1u) << row.name << " " << label;
            EXPECT_EQ(CountOf(label, "PreExecute("), 1u) << row.name << " " << label;
        }
        // Kind 5 does not ask the block; kind 3 asks it only for a changed parameter binding.
        const bool asked = row.kind != 5 && row.kind != 3;
        EXPECT_EQ(WithPrefix(labels, "Reconfigure("), asked ? Labels{row.label} : Labels{}) << row.name;
        EXPECT_EQ(tqkit::Count(row.label, "Reconfigure(" + std::to_string(row.kind) + ")"), asked ? 1u : 0u)
            << row.name;
        CtqSingleLock lock(engine->m_EngineLock);
        // Depends on the kind alone, not on a restart. The immediate kind 1 row restarts nothing
        // and still empties the map, while a kind 2 row restarts the whole loop and leaves the
        // hint in place.
        EXPECT_EQ(engine->m_HintedChanges.empty(), row.kind == 1) << row.name;
    }
}

TEST_F(Reconfigure, LoopsThatContainEachOtherAreRestartedOnceAndTheWalkEnds)
{
    CvxwEBlock* first = Add("P", 0, kLoopFirst);
    CvxwEBlock* second = Add("Q", 7, kLoopFirst);
    CvxwEBlock* body = Add("R");
    Structure();
    Run(0x2, false);
    Prepare();
    // A shape a stored task can hold: P and Q control each other, R is P's body.
    ASSERT_TRUE(Enter());
    // The fields are written directly, after Structure and Prepare have run on the page without
    // loops, so that only the processing under test meets the cycle.
    first->m_LoopController = second;
    second->m_LoopController = first;
    first->m_LoopedBlocks = {second, body};
    second->m_LoopedBlocks = {first};
    body->m_LoopController = first;
    Leave();

    // From R the walk goes to its controller P, on to Q, and from Q back to P. It ends only if
    // blocks already gathered are not entered again, which leaves P, Q and R: the three blocks of
    // the trace below.
    Request(1, body, 0);
    Process();
    const DWORD restart = 0x2 | kRestartMarks;
    const Labels labels{"P", "Q", "R"};
    EXPECT_EQ(With(labels, Stage("PreExecute", restart)), labels);
    for (const auto& label : labels)
        EXPECT_EQ(CountOf(label, "PreExecute("), 1u) << label;
    EXPECT_TRUE(Reported(u"Restarting Loop Containing: Step A, index: 2"));
    EXPECT_TRUE(Reported(u"Restating 3 blocks"));

    ASSERT_TRUE(Enter());
    // The cycle is undone before the fixture tears the page down, so that nothing there has to
    // walk it or follow a pointer to a loop partner that is already gone.
    for (CvxwEBlock* block : {first, second, body}) {
        block->m_LoopController = nullptr;
        block->m_LoopedBlocks.clear();
        block->m_RemainingLoopedBlocks.clear();
    }
    Leave();
}

// ---- the flags

TEST_F(Reconfigure, TheClusterFlagRestartsEveryBlockOfTheClusterOutsideImmediateProcessing)
{
    Add("A", 0);
    // The second block of its cluster makes the request, so the expected A shows that the restart
    // also reaches blocks ahead of the requesting one.
    CvxwEBlock* b = Add("B");
    Add("C", 0);
    Add("D");
    Structure();
    Run(0x2, false);
    const Labels labels{"A", "B", "C", "D"};
    const struct {
        const char* name;
        uint32_t requested;
        ULONG answered;
        uint32_t semantics;
        bool immediate;
        Labels restarted;
    } rows[] = {
        {"requested", 0x40, 0, 0, false, {"A", "B"}},
        {"answered by the block", 0, 0x40, 0, false, {"A", "B"}},
        // The block adds it itself under the apply semantics 2.
        {"apply semantics 2", 0, 0, 2, false, {"A", "B"}},
        {"immediate", 0x40, 0, 0, true, {}},
        {"none", 0, 0, 0, false, {}},
    };
    for (const auto& row : rows) {
        Prepare();
        // The answer and the apply semantics below are set in every row, zero included, since
        // either would otherwise carry over. The 2 of the third row, for example, would add the
        // cluster flag in the rows after it.
        AnswerFlags(b, row.answered);
        {
            CtqSingleLock lock(engine->m_EngineLock);
            engine->m_ApplySemanticsWhileRunning = row.semantics;
        }
        if (row.immediate) {
            vxwPendingReconfigureMap map;
            vxwPendingReconfigure& entry = map[CtqComPtr<CvxwEBlock>(b)];
            entry.kind = 2;
            entry.flags = row.requested;
            ProcessMap(map, true);
        } else {
            Request(2, b, row.requested);
            Process();
        }
        // In the immediate row not even B restarts: 0x40 asks for the cluster, and the block's own
        // restart is the separate bit 0x1, which no row here sets.
        EXPECT_EQ(With(labels, Stage("PreExecute", 0x2 | kRestartMarks)), row.restarted) << row.name;
        EXPECT_EQ(WithPrefix(labels, "PostExecute("), row.restarted) << row.name;
    }
}

TEST_F(Reconfigure, AnotherPassRestartsNothingInTheCall)
{
    CvxwEBlock* a = Add("A");
    Add("B");
    Structure();
    Run(0x102, false);
    const Labels labels{"A", "B"};
    const struct {
        const char* name;
        bool pendingBefore;
        uint32_t flags;
        bool immediate;
        bool pendingAfter;
        Labels restarted;
    } rows[] = {
        {"another pass asked", false, 0x3, false, true, {}},
        {"another pass already pending", true, 0x1, false, true, {}},
        {"immediate", false, 0x3, true, false, {"A"}},
        {"restart only", false, 0x1, false, false, {"A"}},
    };
    for (const auto& row : rows) {
        Prepare();
        // Set after Prepare and in every row, because the first row leaves the flag raised.
        engine->m_PassPending = row.pendingBefore;
        if (row.immediate) {
            vxwPendingReconfigureMap map;
            vxwPendingReconfigure& entry = map[CtqComPtr<CvxwEBlock>(a)];
            entry.kind = 2;
            entry.flags = row.flags;
            ProcessMap(map, true);
        } else {
            Request(2, a, row.flags);
            Process();
        }
        // Bit 0x2 asks for another pass and 0x1 for a restart. Outside immediate processing 0x3
        // only raises the flag, and a pass already pending holds back a plain 0x1 too. Immediate
        // processing passes over 0x2 and restarts A.
        EXPECT_EQ(engine->m_PassPending.load(), row.pendingAfter) << row.name;
        // Not even post-executed: the next pass prepares every block anew.
        EXPECT_EQ(WithPrefix(labels, "PostExecute("), row.restarted) << row.name;
        EXPECT_EQ(WithPrefix(labels, "PreExecute("), row.restarted) << row.name;
        EXPECT_EQ(Reported(u"Restating"), !row.restarted.empty()) << row.name;
        // A is asked in every row, also when a pass is pending; the pending pass holds back the
        // restart and not the block's own reconfiguration.
        EXPECT_EQ(tqkit::Count("A", "Reconfigure(2)"), 1u) << row.name;
    }
}

TEST_F(Reconfigure, ProducersAndConsumersAreReconfiguredOnceEachInTheSameCall)
{
    CvxwEBlock* p = Add("P", 0);
    CvxwEBlock* m = Add("M");
    CvxwEBlock* c = Add("C");
    CvxwEBlock* u = Add("U");
    // P's D feeds M, C and U, M's E feeds C.
    CvxwEData* d = Output(p, u"D");
    CvxwEData* e = Output(m, u"E");
    ASSERT_TRUE(d && e);
    Declare(m, {d});
    Declare(c, {e, d});
    Declare(u, {d});
    Structure();
    Run(0x2, false);
    const Labels labels{"P", "M", "C", "U"};

    const struct {
        const char* name;
        uint32_t flags;
        std::vector<CvxwEBlock*> further;
        ULONG producerAnswers;
        ULONG consumerAnswers;
        Labels widened;
    } rows[] = {
        {"producers", 0x4, {}, 0, 0, {"P"}},
        // U is reached only through P's own answer.
        {"producers that widen to their consumers", 0x4, {}, 0x8, 0, {"P", "C", "U"}},
        {"consumers", 0x8, {}, 0, 0, {"C"}},
        {"both", 0xC, {}, 0, 0, {"P", "C"}},
        {"both, and named as further blocks", 0xC, {p, c}, 0, 0, {"P", "C"}},
        // Each widened block widens again: P to its consumers M, C and U, C to its producers P and M.
        {"widened blocks that widen again", 0xC, {}, 0x8, 0x4, {"P", "C", "U"}},
        {"neither", 0, {}, 0, 0, {}},
    };
    for (const auto& row : rows) {
        tqkit::ClearCalls();
        AnswerFlags(p, row.producerAnswers);
        AnswerFlags(c, row.consumerAnswers);
        std::vector<IUnknown*> further;
        for (CvxwEBlock* block : row.further)
            further.push_back(block->GetElementIdentity());
        // M is requested with kind 1 while the blocks reached from it are asked with kind 2, so
        // the checks can tell the requested block from the widened ones.
        Request(1, m, row.flags, further);
        Process();
        EXPECT_EQ(With(labels, "Reconfigure(2)"), row.widened) << row.name;
        // Several paths lead to the same block. With 0xC, P answering 0x8 and C answering 0x4, C
        // is reached from M and from P, and P from M and from C, yet neither may be asked twice.
        for (const auto& label : labels)
            EXPECT_LE(CountOf(label, "Reconfigure("), 1u) << row.name << " " << label;
        EXPECT_EQ(tqkit::Count("M", "Reconfigure(1)"), 1u) << row.name;
        EXPECT_EQ(PendingCount(), 0u) << row.name;
    }

    // A block with an entry of its own keeps it: C is asked with its kind, once.
    tqkit::ClearCalls();
    AnswerFlags(p, 0);
    AnswerFlags(c, 0);
    // M's flags 0xC reach C as a consumer, which on its own would ask it with kind 2. The entry
    // recorded here wins, whichever of the two entries is processed first.
    Request(4, c, 0);
    Request(1, m, 0xC);
    Process();
    EXPECT_EQ(Of("C"), (Calls{"Reconfigure(4)"}));
    EXPECT_EQ(Of("P"), (Calls{"Reconfigure(2)"}));
}

TEST_F(Reconfigure, AProducerOnAnotherPageIsLeftToItsOwnEngine)
{
    CvxwEBlock* p = Add("P", 0);
    CvxwEData* d = Output(p, u"D");
    ASSERT_TRUE(d);
    const CtqComPtr<CTQComObject<CvxwWorkArea>> other =
        task->GetWorkAreaManager()->CreateWorkArea(u"Other", u"", false);
    const blocks::Block v = vxwRunCreateBlockJob(Info(blocks::kFull), other.get());
    ASSERT_TRUE(v);
    Control(v.get())->SetLabel("V");
    other->m_BlockList->Insert(nullptr, v);
    // Reported, but taken: the other page's block reads this page's data.
    Declare(v.get(), {d});
    EXPECT_TRUE(Reported(u"Data is from a different work area."));
    ASSERT_EQ(v->m_Inputs.size(), 1u);
    CvxwExecutionEngine* theirs = other->GetExecutionEngine();
    ASSERT_TRUE(theirs);

    ASSERT_TRUE(Enter());
    {
        CtqSingleLock lock(theirs->m_ReconfigureLock);
        // Recorded on the other page's engine, under that engine's lock. The fixture's Request and
        // Process work on the test page's engine and would not reach V.
        theirs->AddPendingReconfigure(2, v.get(), 0x4, nullptr, 0);
    }
    theirs->ProcessPendingReconfigures(nullptr, false);
    Leave();
    EXPECT_EQ(Of("V"), (Calls{"Reconfigure(2)"}));
    // Flag 0x4 asks for V's producers, and P is one through D, but P belongs to another page than
    // the processing engine, so it is not asked.
    EXPECT_TRUE(Of("P").empty());
    other->m_BlockList->Clear();
}

TEST_F(Reconfigure, BlocksThePlugInHandsBackAreReconfiguredAndEveryReferenceComesBack)
{
    CvxwEBlock* a = Add("A");
    CvxwEBlock* b = Add("B");
    CvxwEBlock* c = Add("C");
    const CtqComPtr<CTQComObject<CvxwWorkArea>> other =
        task->GetWorkAreaManager()->CreateWorkArea(u"Other", u"", false);
    const blocks::Block stranger = vxwRunCreateBlockJob(Info(blocks::kFull), other.get());
    ASSERT_TRUE(stranger);
    Control(stranger.get())->SetLabel("Z");
    Structure();
    Run(0x2, false);
    // A null entry and a block of another page among them.
    IUnknown* const handed[] = {b->GetElementIdentity(), nullptr, stranger->GetElementIdentity(),
                                c->GetElementIdentity()};
    // A null and a block of another page sit between the two usable entries, so C is reached only
    // if the processing goes on past both of them.
    ASSERT_EQ(Reconfiguring(a)->SetReconfigureBlocks(handed, 4), S_OK);
    const Labels labels{"B", "C", "Z"};
    const struct {
        const char* name;
        uint32_t requested;
        ULONG answered;
        Labels reconfigured;
    } rows[] = {
        {"answered", 0, 0x20, {"B", "C"}},
        {"requested", 0x20, 0, {"B", "C"}},
        // The array is task memory: it is freed also when the flag does not ask for the blocks.
        {"not asked for", 0, 0, {}},
    };
    for (const auto& row : rows) {
        tqkit::ClearCalls();
        // The other page's block is counted too: it is not reconfigured, but the reference handed
        // out for it has to come back all the same, as it does in the row that does not ask for
        // the blocks.
        const ULONG before[] = {References(b), References(c), References(stranger.get())};
        AnswerFlags(a, row.answered);
        Request(2, a, row.requested);
        Process();
        EXPECT_EQ(WithPrefix(labels, "Reconfigure("), row.reconfigured) << row.name;
        EXPECT_EQ(With(labels, "Reconfigure(2)"), row.reconfigured) << row.name;
        const ULONG after[] = {References(b), References(c), References(stranger.get())};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(after[i], before[i]) << row.name << " " << i;
    }
    Reconfiguring(a)->SetReconfigureBlocks(nullptr, 0);
    EXPECT_TRUE(Problems().empty()) << tqkit::U8(Problems().front());
}

// ---- the processing

TEST_F(Reconfigure, AnEmptyMapLeavesNoTraceAndQueuesNothing)
{
    CvxwEBlock* a = Add("A");
    Structure();
    Run(0x2, false);
    Prepare();
    // Prepare leaves the queue empty, so a block found there later was queued by the processing.
    ASSERT_TRUE(Queue().empty());

    // Both sources are tried empty: the engine's own pending map, then a map given by the caller.
    Process();
    ProcessMap(vxwPendingReconfigureMap(), true);
    EXPECT_TRUE(Queue().empty());
    EXPECT_FALSE(Reported(u"Starting a reconfigure"));
    EXPECT_FALSE(Reported(u"Exit Reconfigure"));

    // With work the ready block is queued at the end.
    Request(0, a, 0);
    Process();
    EXPECT_EQ(Queue(), (std::vector<CvxwEBlock*>{a}));
    EXPECT_TRUE(Reported(u"Starting a reconfigure"));
    EXPECT_TRUE(Reported(u"Exit Reconfigure"));
}

TEST_F(Reconfigure, ARestartedBlockLeavesTheIterationAndWaitsOnlyForWhatHasNotExecuted)
{
    CvxwEBlock* x = Add("X");
    CvxwEBlock* y = Add("Y");
    Structure();
    ASSERT_EQ(y->m_FirstRunDependencies, (std::set<CvxwEBlock*>{x}));
    Run(0x2, false, true);
    for (const bool xExecuted : {true, false}) {
        Prepare();
        ASSERT_TRUE(Enter());
        // Decides the outcome of the row. It is set after Prepare, which takes the blocks through
        // a new execution cycle.
        x->m_ExecuteComplete = xExecuted;
        // Y as the running iteration left it: changed, completed in its cluster, queued again.
        {
            CtqSingleLock lock(engine->m_EngineLock);
            engine->m_ChangedBlocks.insert(CtqComPtr<CvxwEBlock>(y));
        }
        area->m_ExecutionClusters.at(y->m_ExecutionClusterID)->m_InProgressBlocks.insert(y);
        y->m_ExecuteComplete = true;
        {
            CtqSingleLock lock(engine->m_ScheduleLock);
            engine->m_RunQueue.clear();
            engine->m_RunQueue.push_back(CtqComPtr<CvxwEBlock>(y));
        }
        Leave();
        // The restart comes from Y's own answer, and without the cluster flag X is left as it is,
        // so its execute state stands when Y's dependencies are set again.
        AnswerFlags(y, 0x1);
        Request(2, y, 0);
        Process();

        EXPECT_EQ(tqkit::Count("Y", Stage("PreExecute", 0x2 | kRestartMarks)), 1u) << xExecuted;
        {
            CtqSingleLock lock(engine->m_EngineLock);
            EXPECT_EQ(engine->m_ChangedBlocks.count(y), 0u) << xExecuted;
        }
        EXPECT_EQ(area->m_ExecutionClusters.at(y->m_ExecutionClusterID)->m_InProgressBlocks.count(y), 0u) << xExecuted;
        EXPECT_FALSE(y->m_ExecuteComplete) << xExecuted;
        // What has executed in this iteration is not waited for again.
        EXPECT_EQ(y->m_CurrentRunDependencies, xExecuted ? std::set<CvxwEBlock*>{} : std::set<CvxwEBlock*>{x})
            << xExecuted;
        const std::vector<CvxwEBlock*> queued = Queue();
        // Y was in the queue before the call. If X has executed, Y waits for nothing and is queued
        // once, not twice; if X has not, Y must be gone from the queue, or it would run ahead of
        // X.
        EXPECT_EQ(std::count(queued.begin(), queued.end(), y), xExecuted ? 1 : 0) << xExecuted;
        AnswerFlags(y, 0);
    }
}

TEST_F(Reconfigure, RestartedBlocksSeeTheRunsReasonsWithTheRestartMarks)
{
    CvxwEBlock* a = Add("A");
    Structure();
    ASSERT_TRUE(AddActingItem("session").control);
    // The last value already holds both marks, so adding them changes nothing: 0x20006 stays
    // 131078. 0x2 also becomes 131078, 0x0 becomes 131076 and 0x102 becomes 131334.
    for (const DWORD current : {0x0u, 0x2u, 0x102u, 0x20006u}) {
        Run(current, false);
        Prepare();
        AnswerFlags(a, 0x1);
        Request(2, a, 0);
        Process();
        // Written as a number and not through kRestartMarks, so the test also pins the value of
        // the marks themselves.
        const DWORD restart = current | 0x20004;
        const std::set<std::string> stages{"Reconfigure", "PostExecute", "PreExecute", "ExportSharedResources",
                                           "CommitDevices"};
        Calls seen;
        // Compares the name ahead of the bracket and keeps the recorded order, so the check below
        // covers the sequence of the stages and not just their presence. A call without a bracket
        // is compared whole.
        for (const auto& call : Of("A"))
            if (stages.count(call.substr(0, call.find('('))))
                seen.push_back(call);
        EXPECT_EQ(seen, (Calls{"Reconfigure(2)", Stage("PostExecute", restart), Stage("PreExecute", restart),
                               Stage("ExportSharedResources", restart), Stage("CommitDevices", restart)}))
            << current;
        const std::string value = std::to_string(restart);
        // The session is asked once whether to pre-execute at all, then about the block, and is
        // told of the pre-execution last. With a single restarted block the middle question
        // appears once.
        EXPECT_EQ(Of("element:session"), (Calls{"NotifyPreExecuteQuery(" + value + ")",
                                                "NotifyPreExecuteBlock(" + value + ",block)",
                                                "NotifyPreExecute(" + value + ")"}))
            << current;
        EXPECT_TRUE(Reported(u"Restating 1 blocks")) << current;
    }
}

}  // namespace

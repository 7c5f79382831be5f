// Changes made by commands while a continuous run of kit blocks goes on, on the page's own engine:
// a change noted for reconfiguration under every apply semantics while running, and a rebuild of
// the clusters that gains a block. A block that reports its execution later keeps the run waiting
// in the middle of an iteration, so the change meets a run at a known point.
#include "common.h"

#include <Task/Core/Language.h>

namespace enginerunchanges {
namespace {

constexpr ULONG kRestartBits = 0x20004;

class Changes : public ChangeTest {
protected:
    // The calls of the probe's objects that follow the first occurrence of `from` (excluded).
    static std::vector<std::string> After(const std::vector<std::string>& sequence, const std::string& from)
    {
        const auto found = std::find(sequence.begin(), sequence.end(), from);
        return found == sequence.end() ? std::vector<std::string>() : std::vector<std::string>(found + 1, sequence.end());
    }
    static bool AnyCarries(const std::string& object, const std::string& prefix, ULONG bits)
    {
        for (ULONG reasons : FirstArguments(object, prefix))
            if ((reasons & bits) == bits)
                return true;
        return false;
    }
    // A kit block appended under the lock held by the caller, following the block before it.
    CvxwEBlock* AppendFollowing(const char* label)
    {
        CvxwEBlock* block = Append(blocks::kFull);
        const CtqComPtr<IvxwKitBlockControl> control = Control(block);
        EXPECT_TRUE(control);
        if (control) {
            control->SetLabel(label);
            control->SetBehaviorFlags(1);
            control->SetFlagWord("Sequencing", 7);
            control->SetIterationCount(0);
        }
        return block;
    }
};

// W reports later and holds its cluster in the middle of an iteration; A follows it and has not
// executed yet when the change arrives. The change is noted as a command notes it, with its
// reconfigure flag. The run takes the apply semantics at its start.
TEST_F(Changes, AChangeNotedForReconfigurationFollowsTheApplySemanticsWhileRunning)
{
    CvxwEBlock* w = AddReporting("W", 0);
    CvxwEBlock* a = AddBlock("A", 1, S_OK, 7);
    ASSERT_TRUE(w && a);
    AddHubListener("L");
    SettleBlocks();
    const struct {
        uint32_t semantics;
        bool logged;
        bool reconfigured;  // the run asks A to reconfigure with kind 1
        bool restarted;     // A is restarted with the reconfiguration's reasons in the running iteration
        bool cluster;       // so is the whole cluster: the restart waits for W's execution
        bool anotherPass;   // the running pass ends and a new one prepares every block
        bool stopRequested, stopping;
        UINT caption;  // the caption reported with message 521, 0 for no report
    } rows[] = {
        {0, false, true, true, false, false, false, false, 0},
        // The block's reconfiguration widens itself to its cluster under semantics 2.
        {2, false, true, true, true, false, false, false, 0},
        {0, true, true, false, false, true, false, false, 0},
        {1, false, true, false, false, true, false, false, 0},
        {3, false, true, true, false, false, true, false, 519},
        // Last: the immediate stop leaves the change pending for a later run.
        {4, false, false, false, false, false, false, true, 520},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("semantics " + std::to_string(row.semantics) + (row.logged ? " in a logged page" : ""));
        task->m_ApplySemantics = row.semantics;
        tqkit::ClearCalls();
        StartContinuous();
        // W is executing; A waits for it to report.
        ASSERT_TRUE(WaitForCalls("W", "Execute("));
        ASSERT_TRUE(RunWaits());
        const std::vector<ULONG> prepared = FirstArguments("A", "PreExecute(");
        ASSERT_EQ(prepared.size(), 1u);
        const ULONG restartReasons = prepared[0] | kRestartBits;
        const std::string restart = "(" + std::to_string(restartReasons) + ")";

        ASSERT_TRUE(Lock());
        // A page without recorded data executes nothing: the page processes logged data only for
        // the time the change is made, while the run cannot look.
        area->m_ProcessesLoggedData = row.logged;
        engine->NoteBlockChangeOf(a, nullptr, true);
        engine->ExecuteIfNeeded(0);
        area->m_ProcessesLoggedData = false;
        const bool passPending = engine->m_PassPending.load();
        const bool stopRequested = engine->IsStopRequested();
        const bool stopping = engine->IsStopping();
        Unlock();
        EXPECT_EQ(passPending, row.anotherPass);
        EXPECT_EQ(stopRequested, row.stopRequested);
        EXPECT_EQ(stopping, row.stopping);

        if (row.reconfigured) {
            ASSERT_TRUE(WaitForCall("A", "Reconfigure(1)"));
            if (row.cluster) {
                ASSERT_TRUE(RunWaits());
                EXPECT_EQ(CountOf("A", "PostExecute("), 0u) << "the restart did not wait for W";
                ReportFromPlugin(w);
            }
            // The processing ends by telling of the change: an execution-state hint, not the hub.
            for (int i = 0; i < 2000 && After(Sequence({"A", "hint"}), "A:Reconfigure(1)").empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_TRUE(RunWaits());
            std::vector<std::string> later = After(Sequence({"A", "hint"}), "A:Reconfigure(1)");
            if (row.restarted) {
                ASSERT_GE(later.size(), 4u);
                EXPECT_EQ(std::vector<std::string>(later.begin(), later.begin() + 3),
                          (std::vector<std::string>{"A:PostExecute" + restart, "A:PreExecute" + restart,
                                                    "A:ExportSharedResources" + restart}));
            }
            if (row.cluster) {
                const std::vector<std::string> ofW = Of("W");
                const auto post = std::find(ofW.begin(), ofW.end(), "PostExecute" + restart);
                ASSERT_NE(post, ofW.end());
                ASSERT_NE(post + 1, ofW.end());
                EXPECT_EQ(*(post + 1), "PreExecute" + restart);
                EXPECT_EQ(CountOf("W", "PreExecute" + restart), 1u);
            }
            if (!row.cluster) {
                EXPECT_EQ(CountOf("A", "Execute("), 0u) << "A executed before W reported";
            }
            const auto hint = std::find_if(later.begin(), later.end(),
                                           [](const std::string& call) { return call.compare(0, 5, "hint:") == 0; });
            ASSERT_NE(hint, later.end());
            EXPECT_EQ(hint->compare(0, 20, "hint:ExecutionState("), 0) << *hint;
        } else {
            ASSERT_TRUE(RunWaits());
            EXPECT_EQ(CountOf("A", "Reconfigure("), 0u);
        }
        EXPECT_EQ(AnyCarries("A", "PreExecute(", 0x20000), row.restarted);
        for (const auto& call : Of("L"))
            EXPECT_NE(call.compare(0, 24, "TaskExecuted(4294967295,"), 0) << call;

        // W reports: the iteration (or the pass) goes on.
        if (!row.cluster)
            ReportFromPlugin(w);
        if (!row.stopRequested && !row.stopping) {
            ASSERT_TRUE(WaitForCalls("W", "Execute(", 2));
            ASSERT_TRUE(RunWaits());
            const std::vector<std::string> both = After(Sequence({"A", "W"}), "A:Reconfigure(1)");
            if (row.cluster) {
                // W was prepared again within the pass and executes again in it.
                EXPECT_EQ(CountOf("W", "PreExecute("), 2u);
                EXPECT_EQ(CountOf("W", "PostExecute("), 1u);
            } else if (row.restarted) {
                // A executed in the iteration it was restarted in, before W's next one; the pass goes on.
                const auto executed = std::find_if(both.begin(), both.end(), [](const std::string& call) {
                    return call.compare(0, 10, "A:Execute(") == 0;
                });
                const auto next = std::find_if(both.begin(), both.end(), [](const std::string& call) {
                    return call.compare(0, 10, "W:Execute(") == 0;
                });
                EXPECT_LT(executed, next);
                EXPECT_EQ(CountOf("A", "PostExecute("), 1u);
                EXPECT_EQ(CountOf("W", "PreExecute("), 1u);
            } else {
                // The pass ended without A; the next one prepared both blocks with the run's reasons.
                const auto ended = std::find_if(both.begin(), both.end(), [](const std::string& call) {
                    return call.compare(0, 14, "A:PostExecute(") == 0;
                });
                ASSERT_NE(ended, both.end());
                for (auto it = both.begin(); it != ended; ++it)
                    EXPECT_NE(it->compare(0, 10, "A:Execute("), 0) << *it;
                EXPECT_EQ(CountOf("A", "PreExecute("), 2u);
                EXPECT_EQ(CountOf("W", "PreExecute("), 2u);
            }
            engine->SetStopFlag();
        }
        // A stop request or an immediate stop ends the run by itself once W's executions are reported.
        {
            Completer completer(engine, w, "W", 1);
            const bool finished = Finish();
            if (!finished)
                engine->LimitRunTime(0);
            EXPECT_TRUE(finished);
        }
        EXPECT_FALSE(engine->IsContinuousRun());
        if (row.stopRequested) {
            // The reconfiguration met the stop request: the run ended with a restarted pass, which
            // is not continuous.
            const std::vector<ULONG> passes = FirstArguments("W", "PreExecute(");
            ASSERT_EQ(passes.size(), 2u);
            EXPECT_EQ(passes[1], 0x14u);
        }
        // The run left before it looked at the change: it stays for the next run.
        EXPECT_EQ(PendingReconfigures(), row.stopping ? 1u : 0u);

        vxwMsgInfo message{sizeof(vxwMsgInfo), 0, nullptr, 0, nullptr, 1};
        GUID source = GUID_NULL;
        const HRESULT state = task->GetCurrentErrorState(nullptr, &source, nullptr, &message);
        if (row.caption) {
            EXPECT_EQ(state, S_OK);
            EXPECT_EQ(source, CvxwExecutionEngine::kRunningChangeReportId);
            EXPECT_EQ(tqkit::TakeBstr(message.message), vxwLoadResourceString(521));
            EXPECT_EQ(tqkit::TakeBstr(message.caption), vxwLoadResourceString(row.caption));
        } else {
            EXPECT_NE(source, CvxwExecutionEngine::kRunningChangeReportId);
            SysFreeString(message.message);
            SysFreeString(message.caption);
        }
        task->ResetErrorState();
    }
    task->m_ApplySemantics = 0;
}

// O and W hold one cluster each in the middle of an iteration; N joins W's cluster (after A). The
// rebuild records a restart of every member of W's cluster; the run restarts them without asking
// them to reconfigure, with the reasons of a restart after a reconfiguration, and the new block
// takes part in the same run. O's cluster did not change and is left alone.
TEST_F(Changes, ARebuildThatAddsABlockDuringAContinuousRunRestartsThatClusterInTheSameRun)
{
    CvxwEBlock* o = AddReporting("O", 0);
    CvxwEBlock* w = AddReporting("W", 0);
    CvxwEBlock* a = AddBlock("A", 1, S_OK, 7);
    ASSERT_TRUE(o && w && a);
    SettleBlocks();
    tqkit::ClearCalls();
    StartContinuous();
    ASSERT_TRUE(WaitForCalls("W", "Execute("));
    ASSERT_TRUE(WaitForCalls("O", "Execute("));
    ASSERT_TRUE(RunWaits());
    const std::vector<ULONG> prepared = FirstArguments("W", "PreExecute(");
    ASSERT_EQ(prepared.size(), 1u);
    const std::string restart = "(" + std::to_string(prepared[0] | kRestartBits) + ")";

    ASSERT_TRUE(Lock());
    CvxwEBlock* n = AppendFollowing("N");
    ASSERT_TRUE(n);
    engine->RebuildExecutionClusters();
    EXPECT_EQ(n->m_ExecutionClusterID, w->m_ExecutionClusterID);
    EXPECT_NE(o->m_ExecutionClusterID, w->m_ExecutionClusterID);
    {
        CtqSingleLock lock(engine->m_ReconfigureLock);
        std::map<CvxwEBlock*, std::pair<uint32_t, uint32_t>> recorded;
        for (const auto& entry : engine->m_PendingReconfigures)
            recorded[entry.first.get()] = {entry.second.kind, entry.second.flags};
        const std::map<CvxwEBlock*, std::pair<uint32_t, uint32_t>> expected{{w, {5u, 1u}}, {a, {5u, 1u}}, {n, {5u, 1u}}};
        EXPECT_EQ(recorded, expected);
    }
    Unlock();

    // The run waits for W's execution before it restarts W: W reports from its plug-in's thread.
    ReportFromPlugin(w);
    ASSERT_TRUE(WaitForCall("N", "PreExecute" + restart));
    ASSERT_TRUE(RunWaits());
    for (const char* label : {"W", "A", "N"})
        EXPECT_EQ(CountOf(label, "Reconfigure("), 0u) << label;
    // The members that were prepared are ended and prepared again; the new one, never prepared, is
    // only prepared.
    EXPECT_EQ(FirstArguments("N", "PreExecute("), (std::vector<ULONG>{prepared[0] | kRestartBits}));
    EXPECT_EQ(CountOf("N", "PostExecute("), 0u);
    for (const char* label : {"W", "A"}) {
        SCOPED_TRACE(label);
        const std::vector<std::string> calls = Of(label);
        const auto post = std::find(calls.begin(), calls.end(), "PostExecute" + restart);
        ASSERT_NE(post, calls.end());
        ASSERT_NE(post + 1, calls.end());
        EXPECT_EQ(*(post + 1), "PreExecute" + restart);
    }
    EXPECT_FALSE(AnyCarries("O", "PreExecute(", 0x20000));
    EXPECT_FALSE(AnyCarries("O", "PostExecute(", 0x20000));
    EXPECT_EQ(PendingReconfigures(), 0u);

    // The same run goes on with the new block in W's cluster.
    Completer completeO(engine, o, "O");
    Completer completeW(engine, w, "W", 1);
    EXPECT_TRUE(WaitForCalls("N", "Execute("));
    EXPECT_TRUE(Running());
    engine->SetStopFlag();
    const bool finished = Finish();
    if (!finished)
        engine->LimitRunTime(0);
    ASSERT_TRUE(finished);
    completeO.Stop();
    completeW.Stop();
    EXPECT_EQ(CountOf("O", "PreExecute("), 1u) << "one pass only";
    EXPECT_EQ(engine->GetRunStatistics().runs, 1u);
}

// In a run that is not continuous the same rebuild records nothing.
TEST_F(Changes, ARebuildDuringARunThatIsNotContinuousRecordsNothing)
{
    CvxwEBlock* w = AddReporting("W", 0);
    ASSERT_TRUE(AddBlock("A", 1, S_OK, 7));
    SettleBlocks();
    tqkit::ClearCalls();
    RunByRequest();
    ASSERT_TRUE(WaitForCalls("W", "Execute("));
    ASSERT_TRUE(RunWaits());
    ASSERT_FALSE(engine->IsContinuousRun());

    ASSERT_TRUE(Lock());
    CvxwEBlock* n = AppendFollowing("N");
    ASSERT_TRUE(n);
    engine->RebuildExecutionClusters();
    EXPECT_EQ(n->m_ExecutionClusterID, w->m_ExecutionClusterID);
    EXPECT_EQ(PendingReconfigures(), 0u);
    Unlock();

    // Nothing prepares the new member in this run, so its cluster's iteration stays open: the run
    // is stopped.
    engine->SetStopFlag();
    Completer completer(engine, w, "W");
    ASSERT_TRUE(Finish());
    completer.Stop();
    for (const char* label : {"W", "A", "N"}) {
        EXPECT_FALSE(AnyCarries(label, "PreExecute(", 0x20000)) << label;
        EXPECT_FALSE(AnyCarries(label, "PostExecute(", 0x20000)) << label;
    }
}

}  // namespace
}  // namespace enginerunchanges

// Iterations and playback: pre- and post-execution once per iteration however many blocks call
// them, the pending log's copy, the advance of recorded values (the older advance's previous start
// time, places that are not given, a page that plays back nothing), the playback step's edge cases,
// a catch-up iteration to a position the user chose, and a position on data that is not logged.
#include <algorithm>

#include "common.h"

using namespace datarun;

namespace {

// The lines of the type's own object only (the subclasses are asked before it every time).
std::vector<std::string> Own(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.compare(0, 2, "A:") == 0)
            out.push_back(line.substr(2));
    return out;
}

}  // namespace

TEST_F(RunTest, PreAndPostExecuteReachThePlugInOncePerIterationWhateverCallsThem)
{
    CtqComPtr<CvxwEData> input = Logged(u"Logged");
    ASSERT_TRUE(input);
    CvxwEBlock* first = Add("First");
    CvxwEBlock* second = Add("Second");
    Declare(first, {input.get()});
    Declare(second, {input.get()});
    for (int iteration = 0; iteration < 2; ++iteration) {
        SCOPED_TRACE(iteration);
        Clear();
        // Both blocks pre-execute their offline input, and so does the data itself once more.
        first->PreExecute(kRequested, nullptr, nullptr);
        second->PreExecute(kRequested, nullptr, nullptr);
        input->PreExecute(kRequested);
        EXPECT_TRUE(input->m_PreExecuted);
        EXPECT_FALSE(input->m_PostExecuted);
        first->PostExecute(kRequested);
        second->PostExecute(kRequested);
        input->PostExecute(kRequested);
        EXPECT_EQ(Own(Asked(input)), (std::vector<std::string>{"PreExecute", "PostExecute"}));
        EXPECT_TRUE(input->m_HasExecuted);
        EXPECT_FALSE(input->m_PreExecuted);
    }
}

TEST_F(RunTest, ThePendingLogsCopyTakesPartInTheIteration)
{
    CtqComPtr<CvxwEData> data = Free(u"Live");
    CtqComPtr<CvxwEData> copy = Free(u"Recorded");
    ASSERT_TRUE(data && copy);
    log->copies.emplace_back(IdOf(data), copy);
    area->SetRunCreatedLog(log->GetUnknown());
    // The pass that only tells the plug-in looks for no copy.
    data->PreExecute(0x20000);
    EXPECT_FALSE(data->m_LogCopy);
    data->PostExecute(0x20000);
    Clear();
    data->PreExecute(kRequested);
    EXPECT_EQ(data->m_LogCopy.get(), copy.get());
    data->PostExecute(kRequested);
    EXPECT_FALSE(data->m_LogCopy);
    // The copy's completion passes ran after its post-execution (under the view-data lock).
    EXPECT_EQ(Own(Asked(copy)), (std::vector<std::string>{"PreExecute", "PostExecute", "ClusterExecutionComplete"}));
    EXPECT_EQ(Own(Asked(data)), (std::vector<std::string>{"PreExecute", "PostExecute"}));
    log->copies.clear();
}

TEST_F(RunTest, AdvanceOfRecordedValues)
{
    CtqComPtr<CvxwEData> data = Logged(u"Logged");
    ASSERT_TRUE(data);
    data->m_PreExecuted = true;  // inside an iteration: no catch-up
    data->m_HasExecuted = true;
    double current = 1.0;
    double next = 2.0;
    double previous = 3.0;
    LONG last = 0;
    // A page that plays back nothing changes nothing.
    Clear();
    EXPECT_EQ(data->AdvanceData2(kRequested, 1, 5.0, 0, &current, &next, &previous, &last), S_OK);
    EXPECT_TRUE(Asked(data).empty());
    EXPECT_EQ(std::vector<double>({current, next, previous}), std::vector<double>({1.0, 2.0, 3.0}));

    area->m_ProcessesLoggedData = true;
    Clear();
    EXPECT_EQ(data->AdvanceData2(kRequested, 1, 5.0, 0, &current, &next, &previous, &last), S_OK);
    EXPECT_EQ(Own(Asked(data)), (std::vector<std::string>{"AdvanceData2(1,5)"}));
    EXPECT_EQ(std::vector<double>({current, next, previous}), std::vector<double>({5.0, 6.0, 4.0}));

    // The answer is 0 whatever the plug-in said; places not given are not written.
    Answer("A:AdvanceData2(1,8)", E_FAIL);
    EXPECT_EQ(data->AdvanceData2(kRequested, 1, 8.0, 0, nullptr, nullptr, nullptr, nullptr), S_OK);
    ClearAnswers();

    // The older advance: the previous values are taken one step before the current ones.
    data->m_PluginData6 = nullptr;
    Clear();
    previous = 0.0;
    EXPECT_EQ(data->AdvanceData2(kRequested, 1, 10.0, 0, &current, &next, &previous, &last), S_OK);
    EXPECT_EQ(Own(Asked(data)), (std::vector<std::string>{"AdvanceData(1,10)"}));
    EXPECT_DOUBLE_EQ(previous, 2 * current - next);
    EXPECT_DOUBLE_EQ(previous, 9.0);
    EXPECT_EQ(data->AdvanceData2(kRequested, 1, 12.0, 0, nullptr, nullptr, nullptr, nullptr), S_OK);
    // Through the older slot of the element itself.
    Clear();
    EXPECT_EQ(data->AdvanceData(kRequested, 1, 20.0, 0, &current, &next, &last), S_OK);
    EXPECT_EQ(Own(Asked(data)), (std::vector<std::string>{"AdvanceData(1,20)"}));
    EXPECT_EQ(current, 20.0);
    // A data consumed by a block is marked advanced for its consumers.
    data->m_AdvancedForConsumers = false;
    CvxwEBlock* consumer = Add("Consumer");
    Declare(consumer, {data.get()});
    data->AdvanceData2(kRequested, 1, 21.0, 0, &current, &next, &previous, &last);
    EXPECT_TRUE(data->m_AdvancedForConsumers);
}

TEST_F(RunTest, PlaybackStepEdgeCases)
{
    area->m_ProcessesLoggedData = true;
    enum Kind { kPlain, kSnapshot, kLogged };
    struct Case {
        const char* what;
        Kind kind;
        ULONG flags;
        int32_t isLast;
        bool advanced;
        bool userPosition;
        bool answer;
        std::vector<std::string> asked;
    };
    const std::vector<Case> cases = {
        {"not offline data", kPlain, kRequested, 0, false, false, false, {}},
        {"a snapshot's data", kSnapshot, kRequested, 0, false, false, false, {}},
        {"a requested step", kLogged, kRequested, 0, false, false, true, {"AdvanceData2(1,3)"}},
        {"bit 0x2 clear", kLogged, 0, 0, false, false, true, {}},
        {"bit 0x8000 set", kLogged, kRequested | 0x8000, 0, false, false, true, {}},
        {"at the last values", kLogged, kRequested, 1, false, false, false, {}},
        {"already advanced for consumers", kLogged, kRequested, 0, true, false, false, {}},
        {"a user position, no step asked", kLogged, 0, 1, false, true, true, {"AdvanceData2(2,7)"}},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "Data" + std::to_string(made++);
        const tq::wstring name(text.begin(), text.end());
        CtqComPtr<CvxwEData> data = c.kind == kLogged ? Logged(name) : Free(name);
        ASSERT_TRUE(data);
        if (c.kind == kSnapshot)
            data->m_OfflineDataGroup = snapshot->GetUnknown();
        data->m_PreExecuted = true;
        data->m_HasExecuted = true;
        data->m_NextStartTime = 3.0;
        data->m_IsLastData = c.isLast;
        data->m_AdvancedForConsumers = c.advanced;
        if (c.userPosition)
            data->SetNextPlaybackPosition(7.0);
        Clear();
        EXPECT_EQ(data->AdvancePlayback(c.flags), c.answer);
        EXPECT_EQ(Own(Asked(data)), c.asked);
        EXPECT_FALSE(data->DidUserSetPlaybackPosition());
    }
}

TEST_F(RunTest, AfterAnAdvanceForConsumersAPositionAdvancesAgain)
{
    area->m_ProcessesLoggedData = true;
    CtqComPtr<CvxwEData> data = Logged(u"Logged");
    CvxwEBlock* consumer = Add("Consumer");
    Declare(consumer, {data.get()});
    data->m_PreExecuted = true;
    data->m_HasExecuted = true;
    EXPECT_TRUE(data->AdvancePlayback(kRequested));
    EXPECT_TRUE(data->m_AdvancedForConsumers);
    Clear();
    EXPECT_FALSE(data->AdvancePlayback(kRequested));
    EXPECT_TRUE(Asked(data).empty());
    data->SetNextPlaybackPosition(4.0);
    EXPECT_TRUE(data->DidUserSetPlaybackPosition());
    EXPECT_FALSE(data->m_AdvancedForConsumers);
    EXPECT_TRUE(data->AdvancePlayback(kRequested));
    EXPECT_EQ(Own(Asked(data)), (std::vector<std::string>{"AdvanceData2(2,4)"}));
    EXPECT_FALSE(data->DidUserSetPlaybackPosition());
    EXPECT_EQ(data->GetMaxPlaybackTime(), 4.0);
    EXPECT_EQ(data->GetNextIterationTime(), 5.0);
    EXPECT_EQ(data->GetPrevIterationTime(), 3.0);
    EXPECT_FALSE(data->IsOutOfData());
}

TEST_F(RunTest, CatchUpGoesToThePositionTheUserChose)
{
    area->m_ProcessesLoggedData = true;
    CtqComPtr<CvxwEData> data = Logged(u"Logged");
    CvxwEBlock* consumer = Add("Consumer");
    Declare(consumer, {data.get()});
    data->SetNextPlaybackPosition(5.0);
    Clear();
    data->CatchUpIteration();
    EXPECT_EQ(Own(Asked(data)), (std::vector<std::string>{"PreExecute", "AdvanceData2(2,5)", "PostExecute"}));
    // The position stays chosen for the iteration that comes.
    EXPECT_TRUE(data->DidUserSetPlaybackPosition());
    EXPECT_EQ(data->GetNextIterationTime(), 5.0);
    EXPECT_EQ(data->GetMaxPlaybackTime(), 5.0);
    EXPECT_FALSE(data->m_InCatchUp);
    EXPECT_FALSE(data->m_PreExecuted);

    // Without a position: the engine's execute time, and the regular advance.
    CtqComPtr<CvxwEData> fresh = Logged(u"Fresh");
    Clear();
    fresh->CatchUpIteration();
    EXPECT_EQ(Own(Asked(fresh)), (std::vector<std::string>{"PreExecute", "AdvanceData2(0,0)", "PostExecute"}));
    EXPECT_FALSE(fresh->DidUserSetPlaybackPosition());
    // Inside an iteration nothing is caught up.
    fresh->m_PreExecuted = true;
    Clear();
    fresh->CatchUpIteration();
    EXPECT_TRUE(Asked(fresh).empty());
}

TEST_F(RunTest, APositionOnDataThatIsNotLoggedDoesNothing)
{
    CtqComPtr<CvxwEData> plain = Free(u"Plain");
    CtqComPtr<CvxwEData> snapshotData = Free(u"Snapshot");
    ASSERT_TRUE(plain && snapshotData);
    snapshotData->m_OfflineDataGroup = snapshot->GetUnknown();
    for (CvxwEData* data : {plain.get(), snapshotData.get()}) {
        data->m_NextStartTime = 1.5;
        data->m_AdvancedForConsumers = true;
        data->SetNextPlaybackPosition(9.0);
        EXPECT_FALSE(data->DidUserSetPlaybackPosition());
        EXPECT_EQ(data->GetNextIterationTime(), 1.5);
        EXPECT_TRUE(data->m_AdvancedForConsumers);
    }
    // A member of a logged group takes the position on its group root.
    CtqComPtr<CvxwEData> root = Logged(u"Root");
    CtqComPtr<CvxwEData> member = Free(u"Member");
    ASSERT_EQ(member->DoSetDataGroup(root, false, -1), S_OK);
    member->SetNextPlaybackPosition(2.5);
    EXPECT_TRUE(root->DidUserSetPlaybackPosition());
    EXPECT_EQ(member->GetNextIterationTime(), 2.5);
    EXPECT_EQ(root->m_NextStartTime, 2.5);
    member->DoSetDataGroup(nullptr, false, -1);
}

// An offline data event that fired during the iteration is announced once, at the end of it: a
// hint naming the data's group, then the data's own changed hint.
TEST_F(RunTest, AnOfflineChangeIsAnnouncedOnceAtTheEndOfTheIteration)
{
    CtqComPtr<CvxwEData> input = Logged(u"Logged");
    ASSERT_TRUE(input);
    const auto groupHints = [&] {
        size_t n = 0;
        for (const auto& hint : listener.Hints())
            if (hint->m_ChangedDataGroup && tqIsSameComObject(hint->m_ChangedDataGroup, input->GetOfflineDataGroup()))
                ++n;
        return n;
    };
    for (bool changed : {true, false}) {
        SCOPED_TRACE(changed);
        Exit();
        listener.Clear();
        ASSERT_TRUE(Enter());
        input->m_OfflineDataChanged = changed;
        input->PreExecute(kRequested);
        input->PostExecute(kRequested);
        Exit();
        EXPECT_EQ(groupHints(), changed ? 1u : 0u);
        EXPECT_FALSE(input->m_OfflineDataChanged);
        ASSERT_TRUE(Enter());
    }
}

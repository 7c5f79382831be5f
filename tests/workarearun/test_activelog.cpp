// The active log of a page: a change asked for while the page is not the task's active one waits
// for its activation (also a change to no log) and is what the page's stream names; the same log
// again, or no log when there is none, sends nothing and rebinds nothing but re-arms the playback
// of an idle engine; one log replacing another rebinds the old log's data to the new log's.
#include <tqstream/tqstreamobj.h>
#include <tqstream/tqtypedstream.h>

#include "../engineplayback/common.h"
#include "kit/bytes.h"

namespace {

using engineplayback::PlaybackTest;
using Page = CtqComPtr<CTQComObject<CvxwWorkArea>>;

class ActiveLogTest : public PlaybackTest {
protected:
    void TearDown() override
    {
        for (Page& page : m_Pages)
            page = nullptr;
        PlaybackTest::TearDown();
    }
    // A page of the task that is not its active one (outside the manager), processing logs.
    CTQComObject<CvxwWorkArea>* OtherPage()
    {
        CTQComObject<CvxwWorkArea>* made = nullptr;
        EXPECT_EQ(CTQComObject<CvxwWorkArea>::CreateInstance(&made), S_OK);
        m_Pages.emplace_back(made);
        if (made)
            made->Init(task.get(), u"Other", u"", true);
        return made;
    }
    // A further log of the task's offline data manager.
    CtqComPtr<CvxwOfflineDataGroup> OtherLog()
    {
        CtqComPtr<IvxwLoggedDataGroup> made;
        CtqComPtr<IvxwOfflineDataGroup> group;
        EXPECT_TRUE(Enter());
        EXPECT_EQ(Manager()->CreateLoggedGroup(nullptr, nullptr, 0, &made), S_OK);
        task->DoModifyExit(0, 0, false);
        if (made)
            made->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(&group));
        return CvxwOfflineDataGroup::FromUnknown(group);
    }
    static IvxwOfflineDataGroup* AsGroup(CvxwOfflineDataGroup* group)
    {
        return group ? static_cast<IvxwOfflineDataGroup*>(group) : nullptr;
    }
    // An item of the log named as given.
    static CtqComPtr<CvxwEData> Item(CvxwOfflineDataGroup* group, const char16_t* name)
    {
        BSTR text = SysAllocString(name);
        CtqComPtr<IvxwData> made;
        EXPECT_EQ(static_cast<CvxwLoggedDataGroup*>(group)->CreateData(&recordedkit::kTypeRecorded, text, nullptr, &made),
                  S_OK);
        SysFreeString(text);
        return CvxwEData::FromUnknown(made);
    }
    // The page's change to the group, under the task lock, as its callers make it.
    void Change(CvxwWorkArea* page, IvxwOfflineDataGroup* group, CvxwUpdateHint* hint = nullptr)
    {
        ASSERT_TRUE(Enter());
        page->SetActiveLog(group, hint);
        task->DoModifyExit(0, 0, false);
    }
    // The hints that told of an active-log change.
    std::vector<CtqComPtr<CvxwUpdateHint>> LogHints()
    {
        std::vector<CtqComPtr<CvxwUpdateHint>> out;
        for (const auto& hint : listener.Hints())
            if (hint->m_ActiveLogChanged)
                out.push_back(hint);
        return out;
    }
    static bool Holds(const std::vector<CtqComPtr<IUnknown>>& data, CvxwEData* item)
    {
        for (const auto& d : data)
            if (tqIsSameComObject(d, item->GetUnknown()))
                return true;
        return false;
    }
    // The hint's log is the group (both null, or the same object).
    static bool Same(IUnknown* told, CvxwOfflineDataGroup* group)
    {
        return group ? tqIsSameComObject(told, group->GetIdentity()) : told == nullptr;
    }
    static GUID IdOf(CvxwOfflineDataGroup* group)
    {
        GUID id = GUID_NULL;
        if (group)
            AsGroup(group)->GetID(&id);
        return id;
    }
    // The log identity the page's stream gives a page that reads it.
    GUID StreamedLog(CvxwWorkArea* page)
    {
        const CtqComPtr<ItqStream> s = tqkit::NewStream();
        {
            CvxwOutStream out(s, nullptr, 0);
            EXPECT_EQ(page->Save(out), S_OK);
        }
        CtqStreamBase::RewindAll(s);
        CvxwWorkArea* reader = OtherPage();
        if (!reader)
            return GUID_NULL;
        CvxwInStream in(s, nullptr, 0);
        EXPECT_EQ(reader->Load(in), S_OK);
        return reader->m_ActiveLogID;
    }
    void ClearPendingReasons()
    {
        CtqSingleLock lock(engine->m_EngineLock);
        engine->m_PendingReasons = 0;
    }
    DWORD PendingReasons()
    {
        CtqSingleLock lock(engine->m_EngineLock);
        return engine->m_PendingReasons;
    }

    std::vector<Page> m_Pages;
};

// A page that is not active keeps the change (to a log, or to none) pending: nothing is sent and
// its active log stays. Its stream names the log it is to show: the active one while it has one,
// else the pending one. Activation makes the pending log active with its notices, collected into
// the hint it is given or sent in one of its own, and clears the pending change.
TEST_F(ActiveLogTest, APageThatIsNotActiveKeepsTheChangePendingUntilItIsActivated)
{
    const CtqComPtr<CvxwOfflineDataGroup> other = OtherLog();
    ASSERT_TRUE(other);
    const CtqComPtr<CvxwEData> x = Item(log.get(), u"X");
    const CtqComPtr<CvxwEData> y = Item(other.get(), u"Y");
    ASSERT_TRUE(x && y);
    struct Case {
        const char* what;
        CvxwOfflineDataGroup* active;
        CvxwOfflineDataGroup* pending;
        CvxwOfflineDataGroup* streamed;
        bool hintGiven;
    };
    const Case cases[] = {
        {"a log on a page without one", nullptr, log.get(), log.get(), false},
        {"another log", log.get(), other.get(), log.get(), true},
        {"no log on a page with one", log.get(), nullptr, log.get(), false},
        {"no log on a page without one", nullptr, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CvxwWorkArea* page = OtherPage();
        ASSERT_TRUE(page);
        page->m_ActiveLog = AsGroup(c.active);
        listener.Clear();
        // A first change is replaced by the second.
        Change(page, AsGroup(other.get()));
        Change(page, AsGroup(c.pending));
        EXPECT_TRUE(LogHints().empty());
        EXPECT_EQ(page->GetActiveLog().get(), AsGroup(c.active));
        {
            CtqSingleLock lock(page->m_Lock);
            EXPECT_TRUE(page->m_LogChangePending);
            EXPECT_EQ(page->m_PendingLog.get(), AsGroup(c.pending));
        }
        EXPECT_TRUE(IsEqualGUID(StreamedLog(page), IdOf(c.streamed)));

        const CtqComPtr<CTQComObject<CvxwUpdateHint>> given =
            c.hintGiven ? vxwCreateUpdateHint() : CtqComPtr<CTQComObject<CvxwUpdateHint>>();
        ASSERT_TRUE(Enter());
        page->ApplyPendingLogChange(given.get());
        task->DoModifyExit(0, 0, false);
        EXPECT_EQ(page->GetActiveLog().get(), AsGroup(c.pending));
        {
            CtqSingleLock lock(page->m_Lock);
            EXPECT_FALSE(page->m_LogChangePending);
            EXPECT_FALSE(page->m_PendingLog);
        }
        const bool changes = c.active != c.pending;
        const std::vector<CtqComPtr<CvxwUpdateHint>> sent = LogHints();
        EXPECT_EQ(sent.size(), changes && !c.hintGiven ? 1u : 0u);
        CvxwUpdateHint* hint = c.hintGiven ? given.get() : sent.empty() ? nullptr : sent.front().get();
        if (changes) {
            ASSERT_TRUE(hint);
            EXPECT_TRUE(hint->m_ActiveLogChanged);
            EXPECT_TRUE(Same(hint->m_OldActiveLog, c.active));
            EXPECT_TRUE(Same(hint->m_NewActiveLog, c.pending));
            // Between two logs the data of the old one leave and those of the new one come.
            EXPECT_EQ(Holds(hint->m_RemovedData, x.get()), c.active == log.get() && c.pending);
            EXPECT_EQ(Holds(hint->m_AddedData, y.get()), c.pending == other.get());
            EXPECT_EQ(Holds(hint->m_AddedData, x.get()), c.pending == log.get());
        } else if (hint) {
            EXPECT_FALSE(hint->m_ActiveLogChanged);
        }
        // Applied once: a second activation has nothing to apply.
        listener.Clear();
        ASSERT_TRUE(Enter());
        page->ApplyPendingLogChange(nullptr);
        task->DoModifyExit(0, 0, false);
        EXPECT_TRUE(LogHints().empty());
        EXPECT_EQ(page->GetActiveLog().get(), AsGroup(c.pending));
    }
}

// Nothing changes when the log asked for is already the active one, or no log when there is
// none: no hint and no rebinding. An idle engine is still re-armed to play back from where it
// stands (its execute time, bounded by the active log's end) and asked to run for it; a running
// one is left alone.
TEST_F(ActiveLogTest, TheSameLogOrNoLogAgainSendsNothingAndReArmsAnIdleEngine)
{
    // Live data for the running case: the run does not end when the log runs out.
    CvxwEBlock* block = AddBlock("B1");
    ASSERT_TRUE(block);
    const CtqComPtr<CvxwEData> x = Item(log.get(), u"X");
    ASSERT_TRUE(x);
    Consume(block, {x.get()});
    {
        CtqSingleLock lock(x->m_DataLock);
        x->m_CurrentStartTime = 10.0;
    }
    constexpr DWORD kReArm = 0x800C;
    struct Case {
        const char* what;
        bool withLog;
        bool running;
        // The position the data are moved to (negative: not moved).
        double position;
    };
    const Case cases[] = {
        {"the same log, idle", true, false, 3.0},
        {"no log when there is none, idle", false, false, 0.0},
        {"no log when there is none, running", false, true, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IvxwOfflineDataGroup* target = c.withLog ? AsGroup(log.get()) : nullptr;
        Change(area, target);
        ASSERT_EQ(area->GetActiveLog().get(), target);
        area->m_ProcessesLoggedData = !c.running;
        if (c.running) {
            StartContinuous();
            ASSERT_TRUE(Running());
        }
        {
            CtqSingleLock lock(engine->m_EngineLock);
            engine->m_ElapsedTime = 3.0;
            engine->m_PendingReasons &= ~kReArm;
        }
        {
            CtqSingleLock lock(x->m_DataLock);
            x->m_UserSetPlayback = false;
            x->m_NextStartTime = -1.0;
        }
        {
            CtqSingleLock lock(task->m_LockGuard);
            task->m_ReplacementDataMap.clear();
        }
        listener.Clear();
        Change(area, target);
        EXPECT_TRUE(LogHints().empty());
        EXPECT_EQ(area->GetActiveLog().get(), target);
        {
            CtqSingleLock lock(x->m_DataLock);
            EXPECT_FALSE(x->m_ReplacementData);
            EXPECT_EQ(x->m_NextStartTime, c.position);
            EXPECT_EQ(x->m_UserSetPlayback, c.position >= 0.0);
        }
        {
            CtqSingleLock lock(task->m_LockGuard);
            EXPECT_TRUE(task->m_ReplacementDataMap.empty());
        }
        // A run adds reasons of its own: the playback bit is the re-arm's.
        if (c.running)
            EXPECT_EQ(PendingReasons() & CvxwExecutionEngine::kReasonPlayback, 0u);
        else
            EXPECT_EQ(PendingReasons() & kReArm, kReArm);
        if (c.running) {
            engine->RequestStop();
            ASSERT_TRUE(Finish());
        }
        ClearPendingReasons();
        area->m_ProcessesLoggedData = true;
    }
}

// One log replacing another: the old log's data leave, the new log's come, and the consumers of
// the old data go on with their counterparts in the new log.
TEST_F(ActiveLogTest, OneLogReplacingAnotherRebindsTheOldLogsData)
{
    CvxwEBlock* block = AddBlock("B1");
    ASSERT_TRUE(block);
    const CtqComPtr<CvxwOfflineDataGroup> next = OtherLog();
    ASSERT_TRUE(next);
    const CtqComPtr<CvxwEData> x = Item(log.get(), u"X");
    const CtqComPtr<CvxwEData> z = Item(log.get(), u"Z");
    const CtqComPtr<CvxwEData> z2 = Item(next.get(), u"Z");
    const CtqComPtr<CvxwEData> x2 = Item(next.get(), u"X");
    ASSERT_TRUE(x && z && x2 && z2);
    Consume(block, {x.get()});
    listener.Clear();
    Change(area, AsGroup(next.get()));
    EXPECT_EQ(area->GetActiveLog().get(), AsGroup(next.get()));
    const std::vector<CtqComPtr<CvxwUpdateHint>> sent = LogHints();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(Same(sent[0]->m_OldActiveLog, log.get()));
    EXPECT_TRUE(Same(sent[0]->m_NewActiveLog, next.get()));
    EXPECT_TRUE(Holds(sent[0]->m_RemovedData, x.get()));
    EXPECT_TRUE(Holds(sent[0]->m_AddedData, x2.get()));
    {
        CtqSingleLock lock(x->m_DataLock);
        EXPECT_EQ(x->m_ReplacementData.get(), x2.get());
    }
    {
        CtqSingleLock lock(z->m_DataLock);
        EXPECT_EQ(z->m_ReplacementData.get(), z2.get());
    }
    CtqSingleLock lock(task->m_LockGuard);
    EXPECT_EQ(task->m_ReplacementDataMap.size(), 2u);
    task->m_ReplacementDataMap.clear();
}

}  // namespace

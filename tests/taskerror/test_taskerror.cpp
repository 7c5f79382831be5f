// The task's error state: what a second report changes, the stop of a run on severity 1, the
// phases and default captions, the filters of the reset, the copy through the task interface and
// the reports through a style that rewrites the texts; and the task's small services (the idle
// test, the site's further interface, the data watchers' notice, the block list and style type).
#include "common.h"

#include <Task/Elements/BlockList.h>

namespace taskerror {
namespace {

TEST_F(TaskErrorTest, AnUnforcedSecondReportChangesNothing)
{
    Report(u"first", 1, false, u"One");
    ASSERT_EQ(State().m_Phase, 3u);
    ASSERT_EQ(StateHints().size(), 1u);
    Report(u"second", 2, false, u"Two", 0x80040105);
    EXPECT_EQ(StoredMessage(), u"first");
    EXPECT_EQ(StoredCaption(), u"One");
    EXPECT_EQ(State().m_Code, 0x80040103u);
    EXPECT_EQ(State().m_Message.severity, 1u);
    EXPECT_EQ(StateHints().size(), 1u);
    // A forced one with another text replaces it and is announced.
    Report(u"second", 2, true, u"Two", 0x80040105);
    EXPECT_EQ(StoredMessage(), u"second");
    EXPECT_EQ(State().m_Code, 0x80040105u);
    ASSERT_EQ(StateHints().size(), 2u);
    const auto hint = StateHints()[1];
    EXPECT_TRUE(hint->m_Changed);
    EXPECT_TRUE(IsEqualGUID(hint->m_ErrorId, kSource));
    EXPECT_EQ(hint->m_ErrorCode, 0x80040105u);
    EXPECT_EQ(W(hint->m_ErrorMessage.message), u"second");
    EXPECT_EQ(W(hint->m_ErrorMessage.caption), u"Two");
    EXPECT_EQ(hint->m_ErrorMessage.kind, 5u);
    EXPECT_EQ(hint->m_ErrorMessage.severity, 2u);
}

TEST_F(TaskErrorTest, AForcedReportWithTheSameTextStillStopsASeverityOneRun)
{
    Report(u"boom");
    ASSERT_EQ(engine.stopRequests.load(), 0);  // nothing ran
    listener.Clear();
    engine.executing = true;

    Report(u"boom", 1, true);
    EXPECT_EQ(engine.stopRequests.load(), 1);
    EXPECT_EQ(engine.stopsUnderLock.load(), 1);
    EXPECT_TRUE(StateHints().empty());
    EXPECT_EQ(StoredMessage(), u"boom");

    // A stop under way is not asked for again.
    Report(u"boom", 1, true);
    EXPECT_EQ(engine.stopRequests.load(), 1);
    engine.ResetStop();
    engine.stopping = true;
    Report(u"boom", 1, true);
    EXPECT_EQ(engine.stopRequests.load(), 1);
    engine.stopping = false;

    // Severity 2 never stops; an unforced report over a stored error does nothing at all.
    Report(u"warning", 2, true);
    EXPECT_EQ(engine.stopRequests.load(), 1);
    Report(u"other", 1, false);
    EXPECT_EQ(engine.stopRequests.load(), 1);
    EXPECT_EQ(StoredMessage(), u"warning");
    Report(u"other", 1, true);
    EXPECT_EQ(engine.stopRequests.load(), 2);
    engine.executing = false;
}

TEST_F(TaskErrorTest, PhasesAndDefaultCaptions)
{
    struct Case {
        bool streaming, loading;
        uint32_t severity;
        uint32_t phase;
        UINT caption;  // 0: none
        bool hinted;
    };
    const Case cases[] = {
        {true, true, 1, 1, 169, false},  {true, true, 2, 1, 170, false},  {true, false, 1, 2, 171, true},
        {true, false, 2, 2, 172, true},  {false, false, 1, 3, 176, true}, {false, false, 2, 3, 179, true},
        {false, false, 4, 3, 0, true},   {true, true, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.streaming << c.loading << " severity " << c.severity);
        task->ResetErrorState();
        listener.Clear();
        Monitor().Clear();
        task->m_Persisting = c.streaming;
        task->m_Loading = c.loading;
        Report(u"text", c.severity);
        task->m_Persisting = false;
        task->m_Loading = false;
        EXPECT_EQ(State().m_Phase, c.phase);
        EXPECT_EQ(StoredCaption(), c.caption ? Res(c.caption) : tq::wstring());
        if (c.caption) {
            EXPECT_FALSE(Res(c.caption).empty());
        }
        EXPECT_EQ(State().m_Message.severity, c.severity);
        EXPECT_EQ(StateHints().size(), c.hinted ? 1u : 0u);
        bool reported = false;
        for (const tq::wstring& line : Reports())
            reported = reported || line.find(u"Failure - Unknown execution severity") != tq::wstring::npos;
        EXPECT_EQ(reported, c.caption == 0);
    }
    // A caller's caption is kept whatever the phase.
    task->ResetErrorState();
    task->m_Persisting = true;
    Report(u"text", 2, false, u"Mine");
    task->m_Persisting = false;
    EXPECT_EQ(StoredCaption(), u"Mine");
}

TEST_F(TaskErrorTest, TheResetFilters)
{
    struct Case {
        uint32_t phase;
        const GUID* id;
        uint32_t code;
        bool clears;
    };
    const Case cases[] = {
        {2, &GUID_NULL, 0, false},           {0, &kOther, 0, false},  {0, &GUID_NULL, 0x80040105, false},
        {3, &kSource, 0x80040103, true},     {3, &GUID_NULL, 0, true}, {0, &kSource, 0, true},
        {0, &GUID_NULL, 0x80040103, true},   {0, &GUID_NULL, 0, true}, {0, nullptr, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase << " " << c.code);
        task->ResetErrorState();
        Report(u"stored", 1, false, u"Caption");
        ASSERT_EQ(State().m_Phase, 3u);
        listener.Clear();
        EXPECT_EQ(State().ResetErrorState(c.phase, c.id, c.code), S_OK);
        EXPECT_EQ(State().m_Phase, c.clears ? 0u : 3u);
        const auto hints = StateHints();
        ASSERT_EQ(hints.size(), c.clears ? 1u : 0u);
        if (c.clears) {
            // The empty state: no texts, kind and value 0, flag 1.
            EXPECT_TRUE(IsEqualGUID(hints[0]->m_ErrorId, GUID_NULL));
            EXPECT_EQ(hints[0]->m_ErrorCode, 0u);
            EXPECT_EQ(hints[0]->m_ErrorMessage.message, nullptr);
            EXPECT_EQ(hints[0]->m_ErrorMessage.caption, nullptr);
            EXPECT_EQ(hints[0]->m_ErrorMessage.kind, 0u);
            EXPECT_EQ(hints[0]->m_ErrorMessage.severity, 1u);
            EXPECT_EQ(State().m_Message.message, nullptr);
            EXPECT_EQ(State().m_Message.severity, 1u);
        }
    }
    // Nothing stored: no hint.
    task->ResetErrorState();
    listener.Clear();
    EXPECT_EQ(task->ClearErrorState(0, &GUID_NULL, 0), S_OK);
    EXPECT_TRUE(StateHints().empty());
}

TEST_F(TaskErrorTest, TheCopyThroughTheTaskInterface)
{
    IvxwTask12* api = task->GetTaskInterface();
    ULONG phase = 9;
    GUID id = kOther;
    HRESULT code = 1;
    vxwMsgInfo record{kvxwFullRecordSize, 7, nullptr, 7, nullptr, 7};
    EXPECT_EQ(api->GetCurrentErrorState(&phase, &id, &code, &record), S_FALSE);
    EXPECT_EQ(phase, 0u);
    EXPECT_TRUE(IsEqualGUID(id, GUID_NULL));
    EXPECT_EQ(record.kind, 0u);
    EXPECT_EQ(record.severity, 1u);

    Report(u"copied", 2, false, u"Title");
    EXPECT_EQ(api->GetCurrentErrorState(&phase, &id, &code, &record), S_OK);
    EXPECT_EQ(phase, 3u);
    EXPECT_TRUE(IsEqualGUID(id, kSource));
    EXPECT_EQ(code, static_cast<HRESULT>(0x80040103));
    EXPECT_EQ(record.kind, 5u);
    EXPECT_EQ(W(record.message), u"copied");
    EXPECT_EQ(W(record.caption), u"Title");
    EXPECT_EQ(record.severity, 2u);
    EXPECT_NE(record.message, State().m_Message.message);  // a copy of its own
    vxwClearMsgInfo(&record);
    // Every out pointer may be null.
    EXPECT_EQ(api->GetCurrentErrorState(nullptr, nullptr, nullptr, nullptr), S_OK);

    // A 24-byte record gets no caption and no flag: nothing past its size is written.
    auto* bytes = static_cast<unsigned char*>(std::calloc(1, 24));
    auto* shortRecord = reinterpret_cast<vxwMsgInfo*>(bytes);
    shortRecord->cbSize = 24;
    EXPECT_EQ(api->GetCurrentErrorState(nullptr, nullptr, nullptr, shortRecord), S_OK);
    EXPECT_EQ(W(shortRecord->message), u"copied");
    SysFreeString(shortRecord->message);
    std::free(bytes);

    // Slots 69 and 114 clear it.
    EXPECT_EQ(api->ClearErrorState(2, nullptr, 0), S_OK);
    EXPECT_EQ(State().m_Phase, 3u);
    EXPECT_EQ(api->ResetErrorState(), S_OK);
    EXPECT_EQ(State().m_Phase, 0u);
}

// ---- reports

TEST_F(TaskErrorTest, ReportMsgInfoHandsBackTheTextsTheStyleRewrote)
{
    CTQComObject<RewritingStyle>* style = nullptr;
    ASSERT_EQ(CTQComObject<RewritingStyle>::CreateInstance(&style), S_OK);
    task->SetActiveStyle(style);

    vxwMsgInfo record{kvxwFullRecordSize, 5, SysAllocString(u"disk full"), 0, SysAllocString(u"Saving"), 2};
    EXPECT_EQ(task->ReportMsgInfo(&kSource, static_cast<HRESULT>(0x80040103), &record), S_OK);
    EXPECT_EQ(style->asked, 1);
    EXPECT_EQ(style->lastCode, static_cast<HRESULT>(0x80040103));
    EXPECT_EQ(W(record.message), u"Style: disk full");
    EXPECT_EQ(W(record.caption), u"Style Caption");
    EXPECT_EQ(StoredMessage(), u"Style: disk full");
    EXPECT_EQ(StoredCaption(), u"Style Caption");
    EXPECT_EQ(State().m_Message.severity, 2u);
    vxwClearMsgInfo(&record);

    // A 24-byte record: only its message is read and written back; the caption kind is 1.
    task->ResetErrorState();
    auto* bytes = static_cast<unsigned char*>(std::calloc(1, 24));
    auto* shortRecord = reinterpret_cast<vxwMsgInfo*>(bytes);
    shortRecord->cbSize = 24;
    shortRecord->kind = 5;
    shortRecord->message = SysAllocString(u"short");
    EXPECT_EQ(task->ReportMsgInfo(&kSource, static_cast<HRESULT>(0x80040103), shortRecord), S_OK);
    EXPECT_EQ(W(shortRecord->message), u"Style: short");
    EXPECT_EQ(State().m_Message.severity, 1u);
    EXPECT_EQ(StoredCaption(), u"Style Caption");
    SysFreeString(shortRecord->message);
    std::free(bytes);
    task->SetActiveStyle(nullptr);
}

TEST_F(TaskErrorTest, AStyleWithoutErrorTextsLeavesThemAndTheResourceReportIsKind5)
{
    CTQComObject<CvxwEStyle>* style = nullptr;
    ASSERT_EQ(CTQComObject<CvxwEStyle>::CreateInstance(&style), S_OK);
    task->SetActiveStyle(style);
    tq::wstring caption;
    task->ReportErrorWithResource(&kSource, static_cast<HRESULT>(0x80040103), 9, 172, 0, caption, 1, false);
    EXPECT_EQ(StoredMessage(), Res(172));
    EXPECT_EQ(State().m_Message.kind, 5u);
    EXPECT_EQ(StoredCaption(), Res(176));
    EXPECT_TRUE(caption.empty());
    task->SetActiveStyle(nullptr);
}

// ---- small services

TEST_F(TaskErrorTest, IsIdleWithTheTextStateAndABusyTask)
{
    EXPECT_TRUE(task->IsIdle(true));
    task->m_InTextState = true;
    EXPECT_FALSE(task->IsIdle(true));
    EXPECT_TRUE(task->IsIdle(false));
    ULONG flags = 0;
    EXPECT_EQ(task->GetTaskInterface()->GetStateFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0x104u);
    task->m_InTextState = false;

    // A running engine or a held lock makes the task busy only when changes wait for the run.
    engine.executing = true;
    EXPECT_TRUE(task->IsIdle(false));
    task->m_AllowModificationWhileExecuting = false;
    EXPECT_FALSE(task->IsIdle(false));
    engine.executing = false;
    EXPECT_TRUE(task->IsIdle(false));
    ASSERT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false));
    EXPECT_FALSE(task->IsIdle(false));
    task->DoModifyExit(0, 0, true);
    EXPECT_TRUE(task->IsIdle(true));
    task->m_AllowModificationWhileExecuting = true;
}

// A host site that answers the view-toolbar interface, or refuses it.
class Site : public IUnknown {
public:
    explicit Site(bool answers) : m_Answers(answers) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown) || (m_Answers && IsEqualGUID(iid, kViewToolbar))) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    static constexpr GUID kViewToolbar = {0xCA84381C, 0x7127, 0x48BA, {0xB0, 0x9F, 0x53, 0x44, 0xFE, 0x07, 0x3E, 0xE7}};
    std::atomic<ULONG> refs{1};

private:
    bool m_Answers;
};

TEST_F(TaskErrorTest, QueryServerSiteWithAndWithoutASite)
{
    IUnknown* out = reinterpret_cast<IUnknown*>(this);
    EXPECT_NE(task->QueryServerSite(&out), S_OK);
    EXPECT_EQ(out, nullptr);

    Site refusing(false);
    task->SetServerSite(&refusing);
    out = reinterpret_cast<IUnknown*>(this);
    task->QueryServerSite(&out);
    EXPECT_EQ(out, nullptr);

    Site answering(true);
    task->SetServerSite(&answering);
    EXPECT_EQ(refusing.refs.load(), 1u);  // given back
    EXPECT_EQ(task->QueryServerSite(&out), S_OK);
    EXPECT_EQ(out, &answering);
    EXPECT_EQ(answering.refs.load(), 3u);  // the task's and ours
    out->Release();
    task->SetServerSite(nullptr);
    EXPECT_EQ(answering.refs.load(), 1u);
    EXPECT_EQ(task->QueryServerSite(nullptr), E_POINTER);
}

// A data watcher that records its notices and may leave the task's list from inside one.
class Watcher : public IvxwDataWatcher {
public:
    Watcher(CvxwTask* task, std::vector<std::pair<int, ULONG>>* log, int tag) : m_Task(task), m_Log(log), m_Tag(tag) {}
    STDMETHOD(QueryInterface)(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(SetWatchedData)(IUnknown*, IUnknown*) override { return S_OK; }
    STDMETHOD(Notify)(ULONG value) override
    {
        m_Log->push_back({m_Tag, value});
        if (leave) {
            // As an unsubscription from inside the notice does: under the list's lock.
            CtqSingleLock lock(m_Task->m_SubscriptionLock);
            auto& list = m_Task->m_DataWatchers;
            for (auto it = list.begin(); it != list.end(); ++it)
                if (it->watcher.get() == this) {
                    list.erase(it);
                    break;
                }
        }
        return S_OK;
    }
    std::atomic<ULONG> refs{1};
    bool leave = false;

private:
    CvxwTask* m_Task;
    std::vector<std::pair<int, ULONG>>* m_Log;
    int m_Tag;
};

TEST_F(TaskErrorTest, RunObserversAreToldInOrderOnACopyOfTheList)
{
    std::vector<std::pair<int, ULONG>> log;
    Watcher first(task.get(), &log, 1);
    Watcher second(task.get(), &log, 2);
    first.leave = true;
    task->m_DataWatchers.push_back({nullptr, nullptr, CtqComPtr<IUnknown>(&first)});
    task->m_DataWatchers.push_back({nullptr, nullptr, CtqComPtr<IUnknown>(&second)});
    task->NotifyRunObservers(7);
    EXPECT_EQ(log, (std::vector<std::pair<int, ULONG>>{{1, 7}, {2, 7}}));
    task->NotifyRunObservers(8);
    EXPECT_EQ(log.back(), (std::pair<int, ULONG>{2, 8}));
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(first.refs.load(), 1u);  // the copy's references are given back
    task->m_DataWatchers.clear();
    EXPECT_EQ(second.refs.load(), 1u);

    task->m_PendingTexts = {u"a", u"b"};
    task->ClearPendingTexts();
    EXPECT_TRUE(task->m_PendingTexts.empty());
}

TEST_F(TaskErrorTest, BlockListStyleTypeAndToolsOfTheTask)
{
    EXPECT_EQ(task->GetCurrentBlockList(), area->m_BlockList);
    EXPECT_NE(task->GetCurrentBlockList(), nullptr);
    GUID id = kOther;
    task->GetActiveStyleID(&id);
    EXPECT_TRUE(IsEqualGUID(id, GUID_NULL));
    // No tool type is built into this task: nothing is made.
    IUnknown* tool = reinterpret_cast<IUnknown*>(this);
    CvxwTask::ToolOptions options;
    options.show = true;
    options.announce = true;
    EXPECT_FALSE(task->CreateTool(nullptr, &kOther, options, &tool));
    EXPECT_EQ(tool, nullptr);
    EXPECT_FALSE(task->BelongsToStandaloneApp());
}

}  // namespace
}  // namespace taskerror

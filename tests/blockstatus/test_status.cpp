// The block's execution status record: its edge cases, the caller's cbSize, the
// error-handling modes of a continuous run, and the task's logged-event queue and message report.
#include "common.h"

namespace blockstatus {
namespace {

// Most tests set a status on the record embedded in one block, with SetError, Reset or
// SetOverrideStatus, and read it back with GetStatus, whose texts the caller frees. How long a
// status lasts depends on the calls around it: StartRun and BeginExecute mark where the run
// stands, and Finish either clears the status or keeps it. An error with a new text also goes to
// the task's event queue, and in a continuous run it can stop the scripted engine, whose fields
// show what was asked of it. The last tests use the queue and the task's message report directly.
const GUID kKey = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
// The task's error state carries this id after an error has ended a continuous run in mode 3 or 4.
// The message-report tests pass the same id themselves.
constexpr GUID kTaskErrorSource = {0xA679E785, 0xF482, 0x4EE5, {0xB6, 0xD3, 0x4C, 0xE6, 0x09, 0xED, 0x5B, 0x68}};

// Expected texts are loaded at run time instead of being written out. A missing resource could
// make both sides of a comparison empty, so tests that rely on one first check that it isn't.
tq::wstring Res(UINT id)
{
    return vxwLoadResourceString(id);
}

TEST_F(StatusTest, NewRecordHasNoStatusAndCode0Kind0)
{
    StatusInfo out(7, u"left", 9, u"also left", 3);
    // The texts are freed here and the fields set to null, so that the destructor of StatusInfo
    // does not free them again. The numbers 7, 3 and 9 stay in place to show that GetStatus
    // overwrites them with 0 even when it answers S_FALSE.
    SysFreeString(out.record.message);
    SysFreeString(out.record.source);
    out.record.message = nullptr;
    out.record.source = nullptr;
    EXPECT_EQ(status->GetStatus(&out), S_FALSE);
    EXPECT_EQ(out.record.code, 0u);
    EXPECT_EQ(out.record.message, nullptr);
    EXPECT_EQ(out.record.value, 0u);
    EXPECT_EQ(out.record.kind, 0u);
    EXPECT_EQ(status->GetStatus(nullptr), S_FALSE);
    EXPECT_EQ(status->GetLastClearKind(), 0u);
    EXPECT_FALSE(status->HasErrorThisRun());
}

TEST_F(StatusTest, SameTextLoggedOnceDifferentTextAgain)
{
    StatusInfo first(5, u"Broken", 1, u"Title");
    ASSERT_EQ(status->SetError(kKey, 3, &first), S_OK);
    EXPECT_EQ(Logged(), 1u);
    // The same text under the same key adds no event, so the count stays at 1. The changed text
    // below raises it to 2, and the record then holds the newer key number, 4.
    ASSERT_EQ(status->SetError(kKey, 3, &first), S_OK);
    EXPECT_EQ(Logged(), 1u);
    StatusInfo second(5, u"Broken again", 1, u"Title");
    ASSERT_EQ(status->SetError(kKey, 4, &second), S_OK);
    EXPECT_EQ(Logged(), 2u);

    // The logged event carries the status's texts and the block as its source.
    uint32_t position = 0, reset = 0, count = 0;
    IUnknown** events = nullptr;
    ASSERT_EQ(task->GetLoggedEventQueue()->GetEvents(&position, &reset, &events, &count), S_OK);
    ASSERT_EQ(count, 2u);
    CtqComPtr<IvxwLoggedEvent> last;
    events[1]->QueryInterface(tq::uuidof<IvxwLoggedEvent>(), reinterpret_cast<void**>(&last));
    BSTR message = nullptr;
    last->GetMessage(&message);
    EXPECT_EQ(W(message), u"Broken again");
    SysFreeString(message);
    CtqComPtr<IUnknown> source;
    last->GetValidSource(&source);
    // COM identity is compared through IUnknown, so the pointer must be the block's own GetUnknown
    // result and not another of its interfaces.
    EXPECT_EQ(source.get(), block->GetUnknown());
    // The caller owns a reference to each event and also the array itself, so both have to be
    // given back.
    for (uint32_t i = 0; i < count; ++i)
        events[i]->Release();
    CoTaskMemFree(events);
    EXPECT_EQ(status->m_StatusKeyNumber, 4u);
    EXPECT_TRUE(IsEqualGUID(status->m_StatusKey, kKey));
}

TEST_F(StatusTest, OverrideReportedFirstThenOrdinary)
{
    StatusInfo ordinary(5, u"ordinary", 1, u"O-title", 17);
    StatusInfo override(9, u"override", 2, u"V-title", 23);
    status->SetError(kKey, 0, &ordinary);
    // The override hides the ordinary status without replacing it. After ClearOverrideStatus code
    // 5, value 17 and both texts come back as they were set.
    EXPECT_EQ(status->SetOverrideStatus(&override), S_OK);
    StatusInfo out(0, nullptr, 0);
    EXPECT_EQ(status->GetStatus(&out), S_OK);
    EXPECT_EQ(out.record.code, 9u);
    EXPECT_EQ(W(out.record.message), u"override");
    EXPECT_EQ(out.record.value, 23u);
    EXPECT_EQ(W(out.record.source), u"V-title");
    EXPECT_EQ(out.record.kind, 2u);
    SysFreeString(out.record.message);
    SysFreeString(out.record.source);
    // The fields are emptied before the record is used again. GetStatus leaves a text field alone
    // when it has no text to store, and a stale pointer would then be freed twice.
    out.record.message = out.record.source = nullptr;

    EXPECT_EQ(status->ClearOverrideStatus(), S_OK);
    EXPECT_EQ(status->GetStatus(&out), S_OK);
    EXPECT_EQ(out.record.code, 5u);
    EXPECT_EQ(W(out.record.message), u"ordinary");
    EXPECT_EQ(out.record.value, 17u);
    EXPECT_EQ(W(out.record.source), u"O-title");
    EXPECT_EQ(out.record.kind, 1u);
}

TEST_F(StatusTest, MissingStoredTextLeavesCallersField)
{
    StatusInfo noTexts(4, nullptr, 2);
    status->SetError(kKey, 0, &noTexts);
    BSTR mine = SysAllocString(u"mine");
    BSTR mySource = SysAllocString(u"my source");
    // The pointers are compared, not the texts: GetStatus must not touch a field for which it
    // holds no text. A caller therefore has to set both fields to null beforehand, or it can't
    // tell an old pointer from a new text.
    vxwExecutionStatusInfo out{kvxwFullRecordSize, 0, mine, 0, mySource, 0};
    EXPECT_EQ(status->GetStatus(&out), S_OK);
    EXPECT_EQ(out.message, mine);
    EXPECT_EQ(out.source, mySource);
    EXPECT_EQ(out.code, 4u);
    EXPECT_EQ(out.kind, 2u);
    SysFreeString(mine);
    SysFreeString(mySource);
}

TEST_F(StatusTest, Record32BytesStoresText180AndKind1AndCountsAsError)
{
    // With 8-byte pointers the fields start at 0, 4, 8, 16, 24 and 32, so 32 bytes reach to the
    // end of source and stop just before kind. The kind is taken as 1, which counts as an error,
    // and the empty source is filled with text 180.
    SizedRecord record(32);
    record->code = 6;
    record->message = SysAllocString(u"short");
    record->value = 77;
    ASSERT_EQ(status->SetError(kKey, 0, record.get()), S_OK);
    // The caller's text is freed before the status is read back, and GetStatus still returns
    // "short"; the record must therefore keep a copy of its own.
    SysFreeString(record->message);
    EXPECT_TRUE(status->HasErrorThisRun());
    EXPECT_TRUE(status->HasErrorBeforeExecute());
    StatusInfo out(0, nullptr, 0);
    EXPECT_EQ(status->GetStatus(&out), S_OK);
    EXPECT_EQ(out.record.code, 6u);
    EXPECT_EQ(W(out.record.message), u"short");
    EXPECT_EQ(out.record.value, 77u);
    EXPECT_FALSE(Res(180).empty());
    EXPECT_EQ(W(out.record.source), Res(180));
    EXPECT_EQ(out.record.kind, 1u);
}

TEST_F(StatusTest, FieldsBeyondCbSizeAreNeitherReadNorWritten)
{
    // 8 bytes: the code only; the message and value count as none and 0.
    SizedRecord eight(8);
    eight->code = 12;
    ASSERT_EQ(status->SetError(kKey, 0, eight.get()), S_OK);
    StatusInfo out(0, nullptr, 0);
    EXPECT_EQ(status->GetStatus(&out), S_OK);
    EXPECT_EQ(out.record.code, 12u);
    EXPECT_EQ(out.record.message, nullptr);
    EXPECT_EQ(out.record.value, 0u);
    EXPECT_EQ(out.record.kind, 1u);
    // A record of size 0 reads nothing at all.
    SizedRecord none(4);
    // This record is 4 bytes long, just the cbSize field, so no other field lies inside it. Both
    // calls still succeed.
    ASSERT_EQ(status->SetOverrideStatus(none.get()), S_OK);
    ASSERT_EQ(status->Reset(none.get()), S_OK);

    // Out records of 16 and 20 bytes: nothing past them is written.
    StatusInfo full(3, u"full", 2, u"src", 99);
    status->SetError(kKey, 0, &full);
    // Message ends at byte 16 and value at byte 20. The first record can therefore take the text
    // but not the value, and the second takes both.
    SizedRecord sixteen(16);
    EXPECT_EQ(status->GetStatus(sixteen.get()), S_OK);
    EXPECT_EQ(sixteen->code, 3u);
    EXPECT_EQ(W(sixteen->message), u"full");
    SysFreeString(sixteen->message);
    SizedRecord twenty(20);
    EXPECT_EQ(status->GetStatus(twenty.get()), S_OK);
    EXPECT_EQ(twenty->value, 99u);
    SysFreeString(twenty->message);
    // At 12 bytes the record ends in the middle of the message pointer. A field counts only if it
    // fits completely, so just the code is written and there is no text to free.
    SizedRecord small(12);
    EXPECT_EQ(status->GetStatus(small.get()), S_OK);
    EXPECT_EQ(small->code, 3u);
    // With no status an 8-byte record gets code 0 and nothing else.
    status->ResetExecutionStatus();
    SizedRecord empty(8);
    empty->code = 5;
    EXPECT_EQ(status->GetStatus(empty.get()), S_FALSE);
    EXPECT_EQ(empty->code, 0u);
}

TEST_F(StatusTest, NullRecordsArePointerErrors)
{
    // The setters need a record and leave the status unchanged without one. GetStatus differs: it
    // accepts null and then only answers whether there is a status.
    EXPECT_EQ(status->SetError(kKey, 0, nullptr), E_POINTER);
    EXPECT_EQ(status->Reset(nullptr), E_POINTER);
    EXPECT_EQ(status->SetOverrideStatus(nullptr), E_POINTER);
    EXPECT_FALSE(status->HasStatus());
    EXPECT_EQ(task->ReportMsgInfo(&kTaskErrorSource, static_cast<HRESULT>(0x80040118), static_cast<vxwExecutionStatusInfo*>(nullptr)),
              E_POINTER);
}

TEST_F(StatusTest, CommitStatusSurvivesOneFinish)
{
    StatusInfo error(5, u"commit failed");
    status->StartRun();
    // An error set between these two calls belongs to a stage and survives one Finish. The first
    // Finish keeps it; the second clears it, sets the key back to GUID_NULL and records clear kind
    // 1.
    status->SetInStageCall(true);
    status->SetError(kKey, 0, &error);
    status->SetInStageCall(false);
    status->Finish(false);
    EXPECT_TRUE(status->HasStatus());
    EXPECT_EQ(status->GetStatus(nullptr), S_OK);
    status->Finish(false);
    EXPECT_FALSE(status->HasStatus());
    EXPECT_EQ(status->GetStatus(nullptr), S_FALSE);
    EXPECT_EQ(status->GetLastClearKind(), 1u);
    EXPECT_TRUE(IsEqualGUID(status->m_StatusKey, GUID_NULL));
}

TEST_F(StatusTest, ResetSurvivesOneFinishAndIsNotLogged)
{
    StatusInfo info(5, u"reset");
    // Reset stores a status without logging it, so the queue stays empty. It lasts as long as an
    // error from a stage: one Finish keeps it and the next one clears it.
    status->Reset(&info);
    EXPECT_EQ(Logged(), 0u);
    status->Finish(false);
    EXPECT_TRUE(status->HasStatus());
    status->Finish(false);
    EXPECT_FALSE(status->HasStatus());
}

TEST_F(StatusTest, ErrorOutsideStageLastsUntilNextRun)
{
    StatusInfo error(5, u"execute failed");
    status->StartRun();
    // After BeginExecute an error no longer counts as one before Execute. It outlasts any number
    // of Finish calls, two here, until StartRun drops the run's error flag and the following
    // Finish may clear it.
    status->BeginExecute();
    status->SetError(kKey, 0, &error);
    EXPECT_FALSE(status->HasErrorBeforeExecute());
    status->Finish(false);
    status->Finish(false);
    EXPECT_TRUE(status->HasStatus());
    // The next run's first stage resets the run's error: its end of execution clears it.
    status->StartRun();
    EXPECT_FALSE(status->HasErrorThisRun());
    status->Finish(false);
    EXPECT_FALSE(status->HasStatus());
    EXPECT_EQ(status->GetLastClearKind(), 1u);
}

TEST_F(StatusTest, FinishAfterCycleStartClearsWithKind2AndKeepsOnSimulation)
{
    StatusInfo error(5, u"x");
    status->SetError(kKey, 0, &error);
    status->ResetExecutionStatus();  // a new run: the error flags are reset
    status->Reset(&error);           // survives one end
    block->m_JustSimulated = true;
    status->Finish(false);
    status->Finish(false);  // kept by the simulation, cleared by the keep state
    EXPECT_FALSE(status->HasStatus());
    block->m_JustSimulated = false;
    status->SetCycleStarted();
    status->Reset(&error);
    status->Finish(true);
    // The cycle is marked again before the second Finish(true). That call clears the status with
    // kind 2, where the plain Finish(false) calls of the tests above leave 1.
    status->SetCycleStarted();
    status->Finish(true);
    EXPECT_FALSE(status->HasStatus());
    EXPECT_EQ(status->GetLastClearKind(), 2u);
}

TEST_F(StatusTest, ErrorModesOfAContinuousRun)
{
    // The sentence is put together from five resources whose ids are not in ascending order. The
    // pieces bring their own spaces, so the order and the missing separators both matter.
    const tq::wstring text = Res(522) + Res(767) + Res(768) + Res(523) + Res(524);
    ASSERT_FALSE(Res(522).empty());
    // The English module: the pieces keep their spaces.
    EXPECT_EQ(text, tq::wstring(u"A step reported an error while the task was running continuously, so the run was "
                                u"ended. See the event log for the step's message."));
    for (uint32_t mode = 0; mode <= 5; ++mode) {
        SCOPED_TRACE(mode);
        // The task and the engine are both reset in each round; otherwise the stop of mode 3 would
        // still be there when mode 4 is checked.
        task->ResetErrorState();
        engine.Reset(true, mode);
        // Neighbouring rounds get different texts, because the block's status lives on through the
        // loop and does not log the same text twice in a row.
        StatusInfo error(5, mode % 2 ? u"odd" : u"even");
        status->SetError(kKey, 0, &error);
        // Modes 1 and 2 only note the error, mode 3 calls StopExecution with 0, 0 and 3, and mode
        // 4 calls RequestStop once. Modes 0 and 5 do nothing to the engine.
        EXPECT_EQ(engine.errorSeen, mode == 1 || mode == 2);
        EXPECT_EQ(engine.stops.size(), mode == 3 ? 1u : 0u);
        if (mode == 3) {
            EXPECT_EQ(engine.stops[0].kind, 0u);
            EXPECT_EQ(engine.stops[0].grace, 0u);
            EXPECT_EQ(engine.stops[0].reason, 3u);
        }
        EXPECT_EQ(engine.stopRequested, mode == 4);
        EXPECT_EQ(engine.stopSignals, mode == 4 ? 1 : 0);
        CvxwTaskError* state = task->m_ErrorState;
        if (mode == 3 || mode == 4) {
            EXPECT_EQ(state->m_Code, 0x80040118u);
            EXPECT_TRUE(IsEqualGUID(state->m_ErrorId, kTaskErrorSource));
            EXPECT_EQ(state->m_Message.kind, 5u);
            EXPECT_EQ(W(state->m_Message.message), text);
            EXPECT_EQ(W(state->m_Message.caption), Res(mode == 3 ? 519 : 520));
            EXPECT_EQ(state->m_Message.severity, 1u);
        } else {
            // Without an ended run no message reaches the task, so m_Phase is still 0 after the
            // reset above.
            EXPECT_EQ(state->m_Phase, 0u);
        }
    }
}

TEST_F(StatusTest, NoEscalationWhenStoppingWarningOrSingleRun)
{
    engine.continuous = true;
    engine.mode = 1;
    // Each part turns off one condition while the rest would escalate: mode 1 with the engine
    // already stopping, mode 3 with kind 2 instead of 1, and mode 4 outside a continuous run.
    engine.stopping = true;
    StatusInfo error(5, u"a");
    status->SetError(kKey, 0, &error);
    EXPECT_FALSE(engine.errorSeen);

    engine.Reset(true, 3);
    StatusInfo warning(5, u"b", 2);
    status->SetError(kKey, 0, &warning);
    EXPECT_TRUE(engine.stops.empty());

    engine.Reset(false, 4);
    StatusInfo single(5, u"c");
    status->SetError(kKey, 0, &single);
    EXPECT_FALSE(engine.stopRequested);
    EXPECT_EQ(task->m_ErrorState->m_Phase, 0u);
}

CtqComPtr<CTQComObject<CvxwLoggedEvent>> NewEvent(const char16_t* message, ULONG kind = 1)
{
    CTQComObject<CvxwLoggedEvent>* p = nullptr;
    EXPECT_EQ(CTQComObject<CvxwLoggedEvent>::CreateInstance(&p), S_OK);
    // The smart pointer takes over the new event before anything else is done with it, so its
    // reference keeps the event alive and passes to the caller.
    CtqComPtr<CTQComObject<CvxwLoggedEvent>> event(p);
    event->InitWithMessage(kind, message, u"source text");
    return event;
}

TEST_F(StatusTest, StatusCallbackKeepsTheLatestEventAndPostsIt)
{
    ULONG kind = 9;
    BSTR message = nullptr;
    BSTR source = nullptr;
    // With no event stored the answer is S_FALSE, and the 9 in kind is overwritten with 0.
    EXPECT_EQ(status->GetLastLoggedEventInfo(&kind, &message, &source), S_FALSE);
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(message, nullptr);

    auto event = NewEvent(u"hello", 3);
    status->SetStatusCallback(event);
    EXPECT_EQ(Logged(), 1u);
    EXPECT_EQ(status->GetLastLoggedEventInfo(&kind, &message, &source), S_OK);
    EXPECT_EQ(kind, 3u);
    EXPECT_EQ(W(message), u"hello");
    EXPECT_EQ(W(source), u"source text");
    SysFreeString(message);
    SysFreeString(source);
    EXPECT_EQ(status->GetLastLoggedEventInfo(nullptr, nullptr, nullptr), S_OK);

    // The same text again is no new event.
    status->SetStatusCallback(NewEvent(u"hello"));
    // The repeated event has kind 1 where the first had 3, yet nothing is added. The text decides
    // whether an event is new, not the kind.
    EXPECT_EQ(Logged(), 1u);

    // Through the task's slot 185 with the block.
    EXPECT_EQ(task->PushLoggedEvent(block->GetUnknown(), NewEvent(u"other")->GetUnknown()), S_OK);
    // Given the block as source, the task passes the event on to that block's status. It is
    // therefore counted in the queue and also becomes the block's latest event.
    EXPECT_EQ(Logged(), 2u);
    EXPECT_EQ(status->GetLastLoggedEventInfo(nullptr, &message, nullptr), S_OK);
    EXPECT_EQ(W(message), u"other");
    SysFreeString(message);

    // An execution that posts nothing lets the event go at its end.
    status->BeginExecute();
    status->Finish(false);
    EXPECT_EQ(status->GetLastLoggedEventInfo(nullptr, nullptr, nullptr), S_FALSE);
    // One that posted keeps it.
    status->SetStatusCallback(NewEvent(u"kept"));
    status->Finish(false);
    EXPECT_EQ(status->GetLastLoggedEventInfo(nullptr, nullptr, nullptr), S_OK);
}

// A plug-in's logged event that takes the status key.
class KeyedEvent : public IvxwLoggedEventStatusKey {
public:
    // The three interfaces form one line of inheritance, so a single pointer serves them all. The
    // output is set to null first, as COM requires when the answer is E_NOINTERFACE.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwLoggedEvent>()) &&
            !IsEqualGUID(iid, tq::uuidof<IvxwLoggedEventStatusKey>()))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    // Release only counts and never deletes, because the test creates the event on its stack.
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetID)(ULONG* id) override { *id = 0; return S_OK; }
    STDMETHOD(GetKind)(ULONG* kind) override { *kind = 2; return S_OK; }
    STDMETHOD(GetValidSource)(IUnknown** source) override { *source = nullptr; return S_OK; }
    STDMETHOD(GetTime)(BSTR* time) override { *time = nullptr; return S_OK; }
    // The text is allocated anew at each call, since the caller of a BSTR getter frees what it
    // receives.
    STDMETHOD(GetMessage)(BSTR* message) override { *message = SysAllocString(u"keyed"); return S_OK; }
    STDMETHOD(GetSourceText)(BSTR* source) override { *source = nullptr; return S_OK; }
    STDMETHOD(SetID)(ULONG id) override { sequence = id; return S_OK; }
    STDMETHOD(GetAttribute)(ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(SetAttribute)(ULONG) override { return E_NOTIMPL; }
    STDMETHOD(GetErrorInfo)(vxwExecutionStatusInfo*) override { return E_NOTIMPL; }
    // The two placeholders fill vtable slots. Removing one would shift the key methods behind it,
    // and a caller would reach the wrong function.
    STDMETHOD(Placeholder13)() override { return E_NOTIMPL; }
    STDMETHOD(SetStatusKeyNumber)(const ULONG* number) override { keyNumber = *number; return S_OK; }
    STDMETHOD(Placeholder15)() override { return E_NOTIMPL; }
    STDMETHOD(SetStatusKeyGuid)(const GUID* guid) override { key = *guid; return S_OK; }

    // The count starts at 1 for the test's own hold, so a final value of 1 means that nobody else
    // still refers to the event.
    std::atomic<ULONG> refs{1};
    ULONG sequence = 0;
    ULONG keyNumber = 0;
    GUID key = GUID_NULL;
};

TEST_F(StatusTest, AnEventThatTakesTheKeyIsStampedWithTheStatusKey)
{
    StatusInfo error(5, u"keyed status");
    // The status needs a key before the event arrives, since the key number 42 and kKey are copied
    // from it into the event. The queue adds the sequence number through SetID.
    status->SetError(kKey, 42, &error);
    KeyedEvent event;
    status->SetStatusCallback(&event);
    EXPECT_EQ(event.keyNumber, 42u);
    EXPECT_TRUE(IsEqualGUID(event.key, kKey));
    EXPECT_NE(event.sequence, 0u);
    ULONG kind = 0;
    EXPECT_EQ(status->GetLastLoggedEventInfo(&kind, nullptr, nullptr), S_OK);
    EXPECT_EQ(kind, 2u);
    // The record and the queue let it go before it leaves the scope.
    status->BeginExecute();
    status->Finish(false);
    // Finish gave up the record's reference and Clear gives up the queue's. If either remained, it
    // would point at a stack object that is gone after the test.
    task->GetLoggedEventQueue()->Clear();
    EXPECT_EQ(event.refs.load(), 1u);
}

// ---- the logged-event queue

TEST_F(StatusTest, QueueNumbersPositionsAndCapacity)
{
    CvxwLoggedEventQueue* queue = task->GetLoggedEventQueue();
    EXPECT_EQ(queue->GetCapacity(), 1024u);
    // With room for 3, five pushes leave the last three, pushed[2] to pushed[4]. Numbers are not
    // reused: each m_ID is one above that of the event pushed before it.
    ASSERT_EQ(queue->SetCapacity(3), S_OK);
    std::vector<CtqComPtr<CTQComObject<CvxwLoggedEvent>>> pushed;
    for (int i = 0; i < 5; ++i) {
        pushed.push_back(NewEvent(u"e"));
        queue->Push(pushed.back()->GetUnknown());
    }
    for (size_t i = 1; i < pushed.size(); ++i)
        EXPECT_EQ(pushed[i]->m_ID, pushed[i - 1]->m_ID + 1);
    // Starting from position 2 or 1 gives the same three events without the reset flag, and
    // position moves to 5. Starting from 0, further down, returns the flag as 1.
    for (uint32_t start : {2u, 1u}) {
        uint32_t position = start, reset = 0, count = 0;
        IUnknown** events = nullptr;
        ASSERT_EQ(queue->GetEvents(&position, &reset, &events, &count), S_OK);
        EXPECT_EQ(reset, 0u);
        ASSERT_EQ(count, 3u);
        EXPECT_EQ(position, 5u);
        for (uint32_t i = 0; i < count; ++i) {
            CtqComPtr<IvxwLoggedEvent> want;
            // GetEvents hands out IvxwLoggedEvent pointers typed as IUnknown, so the expected
            // object is queried for that interface before the addresses are compared.
            pushed[2 + i]->QueryInterface(tq::uuidof<IvxwLoggedEvent>(), reinterpret_cast<void**>(&want));
            EXPECT_EQ(events[i], want.get());
            events[i]->Release();
        }
        CoTaskMemFree(events);
    }
    uint32_t position = 0, reset = 0, count = 0;
    IUnknown** events = nullptr;
    queue->GetEvents(&position, &reset, &events, &count);
    EXPECT_EQ(reset, 1u);
    for (uint32_t i = 0; i < count; ++i)
        events[i]->Release();
    CoTaskMemFree(events);

    // After Clear an old position gets the reset flag and what came since.
    queue->Clear();
    queue->Push(NewEvent(u"after")->GetUnknown());
    position = 5;
    // The flag is still 1 from the call before and is cleared, so that the check below sees what
    // this call writes.
    reset = 0;
    queue->GetEvents(&position, &reset, &events, &count);
    EXPECT_EQ(reset, 1u);
    EXPECT_EQ(count, 1u);
    // Clear does not restart the numbering: the first event after it takes position 6, following
    // the five pushed before.
    EXPECT_EQ(position, 6u);
    events[0]->Release();
    CoTaskMemFree(events);

    // A capacity of 0 empties the queue and switches it off: a push is dropped, and a reader's
    // position stays where it was, at 4.
    queue->SetCapacity(0);
    EXPECT_EQ(queue->GetCount(), 0u);
    queue->Push(NewEvent(u"off")->GetUnknown());
    EXPECT_EQ(queue->GetCount(), 0u);
    position = 4;
    queue->GetEvents(&position, &reset, &events, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(position, 4u);
}

TEST_F(StatusTest, QueueChangeIsAnnouncedUnlessExecuting)
{
    // Hints left from the setup are discarded, so the count below must come from this one push.
    // While the engine is executing, the push is made without an announcement.
    listener.Clear();
    task->GetLoggedEventQueue()->Push(NewEvent(u"a")->GetUnknown());
    int announced = 0;
    for (const auto& hint : listener.Hints())
        announced += hint->m_LoggedEventsChanged ? 1 : 0;
    EXPECT_EQ(announced, 1);
    listener.Clear();
    engine.executing = true;
    task->GetLoggedEventQueue()->Push(NewEvent(u"b")->GetUnknown());
    for (const auto& hint : listener.Hints())
        EXPECT_FALSE(hint->m_LoggedEventsChanged);
}

// ---- the task's message report

TEST_F(StatusTest, ReportMsgInfoCompletesTextsAndShortRecordKeepsCaption)
{
    vxwMsgInfo full{kvxwFullRecordSize, 5, SysAllocString(u"msg"), 0, nullptr, 1};
    EXPECT_EQ(task->ReportMsgInfo(&kTaskErrorSource, static_cast<HRESULT>(0x80040103), &full), S_OK);
    EXPECT_EQ(W(full.message), u"msg");
    // W returns an empty text for a null BSTR too, so this holds whether the caller's caption is
    // null or empty. The task's own copy gets text 176 instead.
    EXPECT_EQ(W(full.caption), u"");
    EXPECT_EQ(W(task->m_ErrorState->m_Message.caption), Res(176));
    vxwClearMsgInfo(&full);

    task->ResetErrorState();
    // With 8-byte pointers 24 bytes end just before caption, and severity lies behind that. The
    // task must take severity as 1 without reading it; the exact allocation makes a read past the
    // end detectable.
    auto* bytes = static_cast<unsigned char*>(std::calloc(1, 24));
    auto* record = reinterpret_cast<vxwMsgInfo*>(bytes);
    record->cbSize = 24;
    record->kind = 5;
    record->message = SysAllocString(u"short");
    EXPECT_EQ(task->ReportMsgInfo(&kTaskErrorSource, static_cast<HRESULT>(0x80040103), record), S_OK);
    EXPECT_EQ(W(record->message), u"short");
    EXPECT_EQ(task->m_ErrorState->m_Message.severity, 1u);
    EXPECT_EQ(W(task->m_ErrorState->m_Message.message), u"short");
    SysFreeString(record->message);
    std::free(bytes);
}

}  // namespace
}  // namespace blockstatus

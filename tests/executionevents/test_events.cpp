// Execution events on a real task: the hand-over of Signal to the page's engine while it is idle,
// while a run is in progress and while the task generates code, the engine's event queue, and
// events that plug-ins keep past their task or their block.
#include "common.h"

namespace executionevents {
namespace {

using stageevent::Call;

TEST_F(EventTest, WhileIdleOnlyAKindWithBit0x100NotifiesAtOnce)
{
    for (const bool withPage : {true, false}) {
        // With its page, or without one through the task's active page.
        auto event = MakeEvent(withPage ? area->GetUnknown() : nullptr);
        ASSERT_TRUE(event);
        auto listener = NewCallback();
        ASSERT_EQ(event->AddListener(listener->Callback()), S_OK);
        const struct {
            LONG queueOnly;
            ULONG kind;
            size_t calls;
        } rows[] = {{0, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 0x104, 1}, {1, 0x104, 2}, {0, 0x100, 3}, {0, 0x4, 3}};
        for (const auto& row : rows) {
            EXPECT_EQ(event->Signal(row.queueOnly, row.kind), S_OK);
            EXPECT_EQ(listener->Calls().size(), row.calls) << row.kind << " queue-only " << row.queueOnly;
        }
        ASSERT_EQ(listener->Calls().size(), 3u);
        // Told through the second interface with the event itself and the kind.
        EXPECT_EQ(listener->Calls()[0].slot, 4);
        EXPECT_EQ(listener->Calls()[0].event, static_cast<IUnknown*>(event.get()));
        EXPECT_EQ(listener->Calls()[0].flags, 0x104u);
        EXPECT_EQ(listener->Calls()[2].flags, 0x100u);
        // Nothing was queued.
        EXPECT_TRUE(Engine()->TakeEngineEvents().empty());
    }
}

TEST_F(EventTest, WhileARunIsInProgressSignalsAreQueuedForTheRunAndWakeItOnce)
{
    auto first = MakeEvent(area->GetUnknown());
    auto second = MakeEvent(nullptr);
    auto listener = NewCallback();
    ASSERT_EQ(first->AddListener(listener->Callback()), S_OK);
    // A run in progress, as the engine keeps it: the execute-complete event is not signalled.
    ASSERT_TRUE(ResetEvent(Engine()->GetExecuteCompleteEvent()));
    ASSERT_TRUE(Engine()->IsExecuting());
    HANDLE queued = Engine()->m_EventQueuedEvent;
    // The run has taken the queue, which resets the event.
    EXPECT_TRUE(Engine()->TakeEngineEvents().empty());
    EXPECT_EQ(WaitForSingleObject(queued, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    const ULONG refsBefore = [&] {
        first->AddRef();
        return first->Release();
    }();
    EXPECT_EQ(first->Signal(0, 0x104), S_OK);
    EXPECT_EQ(WaitForSingleObject(queued, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    // The second append does not signal again: the run resets the event when it takes the queue,
    // so a reset here shows that nobody set it meanwhile.
    ResetEvent(queued);
    EXPECT_EQ(second->Signal(1, 1), S_OK);
    EXPECT_EQ(WaitForSingleObject(queued, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Not told at once, whatever the kind: the run tells them.
    EXPECT_TRUE(listener->Calls().empty());
    // The record holds the event.
    first->AddRef();
    EXPECT_EQ(first->Release(), refsBefore + 1);

    SetEvent(queued);
    std::vector<CvxwEngineEventRecord> records = Engine()->TakeEngineEvents();
    EXPECT_EQ(WaitForSingleObject(queued, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_EQ(records.size(), 2u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].kind, static_cast<uint32_t>(kvxwEngineEventSignal));
        EXPECT_EQ(records[i].block.get(), nullptr);
        EXPECT_TRUE(tqIsSameComObject(records[i].object, i == 0 ? first.get() : second.get()));
    }
    records.clear();
    first->AddRef();
    EXPECT_EQ(first->Release(), refsBefore);
    EXPECT_TRUE(Engine()->TakeEngineEvents().empty());
    ASSERT_TRUE(SetEvent(Engine()->GetExecuteCompleteEvent()));
}

TEST_F(EventTest, WhileTheTaskGeneratesCodeASignalThatIsNotQueueOnlyNotifiesAtOnce)
{
    auto event = MakeEvent(area->GetUnknown());
    auto listener = NewCallback();
    ASSERT_EQ(event->AddListener(listener->Callback()), S_OK);
    task->m_GeneratingCode = true;
    EXPECT_EQ(event->Signal(0, 1), S_OK);
    EXPECT_EQ(listener->Calls().size(), 1u);
    EXPECT_EQ(event->Signal(1, 1), S_OK);
    EXPECT_EQ(listener->Calls().size(), 1u);
    // The idle rule still follows: kind 0x104 is told once for code generation and once for it.
    EXPECT_EQ(event->Signal(0, 0x104), S_OK);
    EXPECT_EQ(listener->Calls().size(), 3u);
    // While a run is in progress the signal is told at once and also queued.
    ASSERT_TRUE(ResetEvent(Engine()->GetExecuteCompleteEvent()));
    EXPECT_EQ(event->Signal(0, 1), S_OK);
    EXPECT_EQ(listener->Calls().size(), 4u);
    EXPECT_EQ(Engine()->TakeEngineEvents().size(), 1u);
    ASSERT_TRUE(SetEvent(Engine()->GetExecuteCompleteEvent()));
    task->m_GeneratingCode = false;
}

// Plug-ins may keep events past the task that made them and the block that owns them.
TEST_F(EventTest, EventsKeptPastTheirTaskAndBlockAnswerWithoutThem)
{
    CvxwEBlock* block = Append();
    ASSERT_NE(block, nullptr);
    CtqComPtr<IvxwExecutionEvent> stage;
    ASSERT_EQ(block->GetStageCompleteExecutionEvent(kvxwStageExecute, &stage), S_OK);
    ASSERT_TRUE(stage);
    auto made = MakeEvent(area->GetUnknown());
    auto listener = NewCallback();
    ASSERT_EQ(made->AddListener(listener->Callback()), S_OK);
    ASSERT_EQ(stage->AddListener(listener->Callback()), S_OK);
    IvxwTask* owner = nullptr;
    ASSERT_EQ(made->GetTask(&owner), S_OK);
    ASSERT_NE(owner, nullptr);
    reinterpret_cast<IUnknown*>(owner)->Release();

    // The task goes, and its page and block with it.
    chain->Release();
    chain = nullptr;
    list = nullptr;
    area = nullptr;
    task = nullptr;

    for (IvxwExecutionEvent* event : {made.get(), stage.get()}) {
        IvxwTask* gone = reinterpret_cast<IvxwTask*>(1);
        EXPECT_EQ(event->GetTask(&gone), S_OK);
        EXPECT_EQ(gone, nullptr);
        // A detached event's signal does nothing, even for a kind an idle engine tells.
        EXPECT_EQ(event->Signal(0, 0x104), S_OK);
        EXPECT_EQ(event->Signal(0, 1), S_OK);
        // Its own state is still there.
        GUID id = GUID_NULL;
        EXPECT_EQ(event->GetID(&id), S_OK);
        EXPECT_EQ(event->RemoveListener(listener->Callback()), S_OK);
    }
    EXPECT_TRUE(listener->Calls().empty());
    CtqComPtr<IvxwBlockExecutionStageEvent> asStage;
    ASSERT_EQ(stage->QueryInterface(tq::uuidof<IvxwBlockExecutionStageEvent>(), reinterpret_cast<void**>(&asStage)),
              S_OK);
    IvxwEBlock* gone = reinterpret_cast<IvxwEBlock*>(1);
    EXPECT_EQ(asStage->GetBlock(&gone), S_OK);
    EXPECT_EQ(gone, nullptr);
    ULONG number = 0;
    EXPECT_EQ(asStage->GetStage(&number), S_OK);
    EXPECT_EQ(number, static_cast<ULONG>(kvxwStageExecute));
}

TEST_F(EventTest, ANullListenerIsRefusedAndChangesNothing)
{
    auto event = MakeEvent(nullptr);
    EXPECT_EQ(event->AddListener(nullptr), S_FALSE);
    EXPECT_EQ(event->RemoveListener(nullptr), S_FALSE);
    IvxwExecutionEventCallback** array = reinterpret_cast<IvxwExecutionEventCallback**>(1);
    ULONG count = 9;
    EXPECT_EQ(event->GetListeners(&array, &count), S_OK);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace executionevents

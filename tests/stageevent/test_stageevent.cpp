// The stage event's callback set, its listed array, Signal and the notification it leads to, and
// the fields the block's Init sets.
#include <algorithm>
#include <string>

#include <PluginInterface/vxwEBlockInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>

#include "common.h"

using namespace stageevent;

namespace {

// Stands in for a block or a task: answers the one further IID it is made for with its own
// IUnknown (never called through it), to be recognised by identity.
class Stand : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IUnknown {
public:
    TQ_BEGIN_INTERFACE_MAP(Stand)
        TQ_INTERFACE_ENTRY(IUnknown)
        TQ_INTERFACE_ENTRY_FUNC_BLIND(0, Answer)
    TQ_END_INTERFACE_MAP()
    static HRESULT Answer(void* self, REFIID iid, void** out, DWORD_PTR)
    {
        auto* s = static_cast<Stand*>(self);
        if (s->answers && IsEqualGUID(iid, s->iid)) {
            s->GetUnknown()->AddRef();
            *out = s->GetUnknown();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    IID iid = GUID_NULL;
    bool answers = true;
};

CtqComPtr<CTQComObject<Stand>> NewStand(const IID& iid)
{
    CTQComObject<Stand>* p = nullptr;
    EXPECT_EQ(CTQComObject<Stand>::CreateInstance(&p), S_OK);
    p->iid = iid;
    return CtqComPtr<CTQComObject<Stand>>(p);
}

std::vector<IvxwExecutionEventCallback*> Listed(IvxwExecutionEvent* event)
{
    IvxwExecutionEventCallback** array = nullptr;
    ULONG count = 99;
    EXPECT_EQ(event->GetListeners(&array, &count), S_OK);
    std::vector<IvxwExecutionEventCallback*> out(array, array + count);
    for (auto* c : out)
        if (c)
            c->Release();
    CoTaskMemFree(array);
    return out;
}

std::vector<IvxwExecutionEventCallback*> SortedByPointer(std::vector<IvxwExecutionEventCallback*> v)
{
    std::sort(v.begin(), v.end(), std::less<IvxwExecutionEventCallback*>());
    return v;
}

ULONG Refs(IUnknown* p)
{
    p->AddRef();
    return p->Release();
}

}  // namespace

TEST(StageEvent, AddListsAndRemovesCallbacksInPointerOrder)
{
    auto event = NewEvent();
    auto a = NewCallback(), b = NewCallback(), c = NewCallback(false);
    EXPECT_TRUE(Listed(AsEvent(event)).empty());
    EXPECT_EQ(event->AddListener(c->Callback()), S_OK);
    EXPECT_EQ(event->AddListener(a->Callback()), S_OK);
    EXPECT_EQ(event->AddListener(b->Callback()), S_OK);
    EXPECT_EQ(Listed(AsEvent(event)), SortedByPointer({a->Callback(), b->Callback(), c->Callback()}));
    EXPECT_EQ(event->RemoveListener(b->Callback()), S_OK);
    EXPECT_EQ(Listed(AsEvent(event)), SortedByPointer({a->Callback(), c->Callback()}));
    EXPECT_EQ(event->RemoveListener(a->Callback()), S_OK);
    EXPECT_EQ(event->RemoveListener(c->Callback()), S_OK);
    EXPECT_TRUE(Listed(AsEvent(event)).empty());
}

TEST(StageEvent, DuplicatesAndMissingCallbacksAnswerSFalseAndChangeNothing)
{
    auto event = NewEvent();
    auto a = NewCallback(), b = NewCallback();
    const ULONG before = Refs(a->GetUnknown());
    EXPECT_EQ(event->AddListener(a->Callback()), S_OK);
    EXPECT_EQ(Refs(a->GetUnknown()), before + 1);  // the set holds one reference
    EXPECT_EQ(event->AddListener(a->Callback()), S_FALSE);
    EXPECT_EQ(Refs(a->GetUnknown()), before + 1);
    EXPECT_EQ(event->ListenerCount(), 1u);
    EXPECT_EQ(event->RemoveListener(b->Callback()), S_FALSE);
    EXPECT_EQ(event->ListenerCount(), 1u);
    EXPECT_EQ(event->RemoveListener(a->Callback()), S_OK);
    EXPECT_EQ(Refs(a->GetUnknown()), before);
    EXPECT_EQ(event->RemoveListener(a->Callback()), S_FALSE);
    // A null listener is refused and changes nothing.
    EXPECT_EQ(event->AddListener(nullptr), S_FALSE);
    EXPECT_EQ(event->ListenerCount(), 0u);
    EXPECT_EQ(event->RemoveListener(nullptr), S_FALSE);
}

TEST(StageEvent, GetListenersHandsOutReferencedCallbackInterfacesAndNullForOthers)
{
    auto event = NewEvent();
    auto good = NewCallback();
    auto mute = NewCallback(true, false);  // answers no callback interface
    EXPECT_EQ(event->AddListener(good->Callback()), S_OK);
    EXPECT_EQ(event->AddListener(mute->Callback()), S_OK);
    const ULONG before = Refs(good->GetUnknown());
    IvxwExecutionEventCallback** array = nullptr;
    ULONG count = 0;
    ASSERT_EQ(event->GetListeners(&array, &count), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(Refs(good->GetUnknown()), before + 1);
    const bool goodFirst = std::less<void*>()(good->Callback(), mute->Callback());
    EXPECT_EQ(array[goodFirst ? 0 : 1], good->Callback());
    EXPECT_EQ(array[goodFirst ? 1 : 0], nullptr);
    for (ULONG i = 0; i < count; ++i)
        if (array[i])
            array[i]->Release();
    CoTaskMemFree(array);
    EXPECT_EQ(Refs(good->GetUnknown()), before);
    EXPECT_EQ(event->GetListeners(nullptr, &count), E_POINTER);
}

TEST(StageEvent, SignalReachesEveryCallbackRegisteredAtThatTime)
{
    TestEngine engine;
    EngineScope scope(&engine);
    auto task = NewStand(tq::uuidof<IvxwTask>());
    auto event = NewEvent(kvxwStageInitiateDevices, nullptr, scope.WorkArea(), task->GetUnknown());
    auto a = NewCallback(), b = NewCallback(), first = NewCallback(false), gone = NewCallback();
    for (auto* c : {a->Callback(), b->Callback(), first->Callback(), gone->Callback()})
        EXPECT_EQ(event->AddListener(c), S_OK);
    EXPECT_EQ(event->RemoveListener(gone->Callback()), S_OK);

    EXPECT_EQ(event->Signal(0, 1), S_OK);
    // The event's own work area was asked for the engine.
    EXPECT_EQ(scope.owner->asked.load(), 1);
    ASSERT_EQ(engine.Signals().size(), 1u);
    EXPECT_EQ(engine.Signals()[0].event, event->GetUnknown());
    EXPECT_FALSE(engine.Signals()[0].queueOnly);
    EXPECT_EQ(engine.Signals()[0].kind, 1u);
    // Slot 4 of the second interface with the event's IvxwExecutionEvent and the flags; slot 3
    // with the flags for a listener that answers only the first interface.
    for (auto* c : {a.get(), b.get()}) {
        ASSERT_EQ(c->Calls().size(), 1u);
        EXPECT_EQ(c->Calls()[0].slot, 4);
        EXPECT_EQ(c->Calls()[0].event, static_cast<IUnknown*>(AsEvent(event)));
        EXPECT_EQ(c->Calls()[0].flags, 1u);
    }
    ASSERT_EQ(first->Calls().size(), 1u);
    EXPECT_EQ(first->Calls()[0].slot, 3);
    EXPECT_EQ(first->Calls()[0].flags, 1u);
    EXPECT_TRUE(gone->Calls().empty());

    // Kind 0 counts as 1; the queue-only flag is handed on as a truth value; other kinds pass
    // unchanged.
    EXPECT_EQ(event->Signal(0, 0), S_OK);
    EXPECT_EQ(event->Signal(7, 0x104), S_OK);
    ASSERT_EQ(engine.Signals().size(), 3u);
    EXPECT_EQ(engine.Signals()[1].kind, 1u);
    EXPECT_FALSE(engine.Signals()[1].queueOnly);
    EXPECT_EQ(engine.Signals()[2].kind, 0x104u);
    EXPECT_TRUE(engine.Signals()[2].queueOnly);
    ASSERT_EQ(a->Calls().size(), 3u);
    EXPECT_EQ(a->Calls()[1].flags, 1u);
    EXPECT_EQ(a->Calls()[2].flags, 0x104u);
}

TEST(StageEvent, NotificationFollowsPointerOrderAndCallsAListenerAnsweringNeitherInterface)
{
    auto event = NewEvent();
    std::vector<IvxwExecutionEventCallback*> order;
    std::vector<CtqComPtr<CTQComObject<TestCallback>>> callbacks;
    for (int i = 0; i < 6; ++i) {
        callbacks.push_back(NewCallback(i % 2 == 0, i != 5));
        auto* c = callbacks.back().get();
        c->onCall = [&order, c] { order.push_back(c->Callback()); };
        EXPECT_EQ(event->AddListener(c->Callback()), S_OK);
    }
    event->NotifyListeners(2);
    std::vector<IvxwExecutionEventCallback*> all;
    for (auto& c : callbacks)
        all.push_back(c->Callback());
    EXPECT_EQ(order, SortedByPointer(all));
    // The one that answers nothing is called through the pointer it was registered with (slot 3).
    ASSERT_EQ(callbacks[5]->Calls().size(), 1u);
    EXPECT_EQ(callbacks[5]->Calls()[0].slot, 3);
    EXPECT_EQ(callbacks[5]->Calls()[0].flags, 2u);
}

TEST(StageEvent, SignalWithoutAnEngineBehavesAsWithAnIdleEngine)
{
    // Neither the work area nor the task has an engine: only a kind with bit 0x100 is told.
    auto workArea = NewStand(GUID_NULL);
    auto task = NewStand(tq::uuidof<IvxwTask>());
    auto event = NewEvent(kvxwStageCommitDevices, nullptr, workArea->GetUnknown(), task->GetUnknown());
    auto a = NewCallback();
    EXPECT_EQ(event->AddListener(a->Callback()), S_OK);
    const struct {
        ULONG kind;
        size_t calls;
    } cases[] = {{1, 0}, {0, 0}, {0x104, 1}, {0x100, 2}, {0x4, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(event->Signal(0, c.kind), S_OK) << c.kind;
        EXPECT_EQ(a->Calls().size(), c.calls) << c.kind;
    }
    EXPECT_EQ(a->Calls()[0].flags, 0x104u);
    EXPECT_EQ(a->Calls()[1].flags, 0x100u);
}

TEST(StageEvent, WithoutAWorkAreaTheTasksActiveEngineTakesTheSignal)
{
    TestEngine engine;
    EngineScope scope(&engine);
    // The scope's owner stands for a task whose active work area has the engine.
    auto event = NewEvent(kvxwStageExecute, nullptr, nullptr, scope.WorkArea());
    auto a = NewCallback();
    EXPECT_EQ(event->AddListener(a->Callback()), S_OK);
    EXPECT_EQ(event->Signal(0, 1), S_OK);
    EXPECT_EQ(scope.owner->asked.load(), 1);
    EXPECT_EQ(a->Calls().size(), 1u);
}

TEST(StageEvent, ACallbackRemovingItselfOrAnotherDuringNotificationWorksOnTheCopy)
{
    TestEngine engine;
    EngineScope scope(&engine);
    auto event = NewEvent();
    auto a = NewCallback(), b = NewCallback(), c = NewCallback();
    IvxwExecutionEvent* e = AsEvent(event);
    // Every callback removes itself and the other two, and adds a new one.
    auto late = NewCallback();
    for (auto* self : {a.get(), b.get(), c.get()}) {
        self->onCall = [&, self] {
            // S_OK for the first one called, S_FALSE for those it already removed.
            const HRESULT hr = e->RemoveListener(self->Callback());
            EXPECT_TRUE(hr == S_OK || hr == S_FALSE);
            for (auto* other : {a.get(), b.get(), c.get()})
                if (other != self)
                    (void)e->RemoveListener(other->Callback());
            (void)e->AddListener(late->Callback());
        };
        EXPECT_EQ(e->AddListener(self->Callback()), S_OK);
    }
    EXPECT_EQ(e->Signal(0, 1), S_OK);
    // The notification runs over the set as it was when signalled: every one of the three is
    // called once even though the first one called removed the others; the one added meanwhile
    // is not called this time, but is the only one left.
    EXPECT_EQ(a->Calls().size(), 1u);
    EXPECT_EQ(b->Calls().size(), 1u);
    EXPECT_EQ(c->Calls().size(), 1u);
    EXPECT_TRUE(late->Calls().empty());
    EXPECT_EQ(Listed(e), std::vector<IvxwExecutionEventCallback*>{late->Callback()});
    EXPECT_EQ(e->Signal(0, 1), S_OK);
    EXPECT_EQ(a->Calls().size(), 1u);
    EXPECT_EQ(late->Calls().size(), 1u);
}

TEST(StageEvent, ACallbackWhoseLastReferenceIsTheSetSurvivesRemovingItself)
{
    auto event = NewEvent();
    IvxwExecutionEvent* e = AsEvent(event);
    auto owned = NewCallback();
    IvxwExecutionEventCallback* raw = owned->Callback();
    owned->onCall = [e, raw] { EXPECT_EQ(e->RemoveListener(raw), S_OK); };
    EXPECT_EQ(e->AddListener(raw), S_OK);
    owned = nullptr;  // the set holds the only reference now
    event->NotifyListeners(1);
    // The notification's copy kept it alive through its call; it is gone now.
    EXPECT_EQ(event->ListenerCount(), 0u);
}

TEST(StageEvent, ReleasingTheEventReleasesItsCallbacks)
{
    auto a = NewCallback();
    const ULONG before = Refs(a->GetUnknown());
    {
        auto event = NewEvent();
        EXPECT_EQ(event->AddListener(a->Callback()), S_OK);
        EXPECT_EQ(Refs(a->GetUnknown()), before + 1);
    }
    EXPECT_EQ(Refs(a->GetUnknown()), before);
}

TEST(StageEvent, InitFieldsBlockStageTextsIdAndTask)
{
    auto block = NewStand(tq::uuidof<IvxwEBlock>());
    auto task = NewStand(tq::uuidof<IvxwTask>());
    auto workArea = NewStand(GUID_NULL);
    const char16_t* names[] = {u"Step - Commit Devices Complete", u"Step - Initiate Devices Complete",
                               u"Step - Execute Complete"};
    std::vector<GUID> ids;
    for (uint32_t stage = 1; stage <= 3; ++stage) {
        auto event = CvxwBlockExecutionStageEvent::CreateForBlock(block->GetUnknown(), stage, workArea->GetUnknown(),
                                                                  task->GetUnknown());
        ULONG got = 0;
        EXPECT_EQ(event->GetStage(&got), S_OK);
        EXPECT_EQ(got, stage);
        IvxwEBlock* b = nullptr;
        EXPECT_EQ(event->GetBlock(&b), S_OK);
        EXPECT_EQ(static_cast<void*>(b), static_cast<void*>(block->GetUnknown()));
        if (b)
            reinterpret_cast<IUnknown*>(b)->Release();
        IvxwTask* t = nullptr;
        EXPECT_EQ(event->GetTask(&t), S_OK);
        EXPECT_EQ(static_cast<void*>(t), static_cast<void*>(task->GetUnknown()));
        if (t)
            reinterpret_cast<IUnknown*>(t)->Release();
        EXPECT_EQ(event->GetWorkAreaPointer(), workArea->GetUnknown());
        BSTR name = nullptr, text = nullptr;
        EXPECT_EQ(event->GetName(&name), S_OK);
        EXPECT_EQ(tq::wstring(reinterpret_cast<const char16_t*>(name)), tq::wstring(names[stage - 1]));
        EXPECT_EQ(event->GetText(&text), S_OK);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(SysStringLen(text), 0u);
        SysFreeString(name);
        SysFreeString(text);
        GUID id = GUID_NULL;
        EXPECT_EQ(event->GetID(&id), S_OK);
        EXPECT_FALSE(IsEqualGUID(id, GUID_NULL));
        for (const GUID& other : ids)
            EXPECT_FALSE(IsEqualGUID(id, other));
        ids.push_back(id);
    }
    // The block and the task are not referenced by the events.
    EXPECT_EQ(Refs(block->GetUnknown()), 1u);
    EXPECT_EQ(Refs(task->GetUnknown()), 1u);
}

TEST(StageEvent, WithoutBlockOrTaskTheInterfacesAnswerNull)
{
    auto event = NewEvent(kvxwStageExecute);
    IvxwEBlock* b = reinterpret_cast<IvxwEBlock*>(1);
    EXPECT_EQ(event->GetBlock(&b), S_OK);
    EXPECT_EQ(b, nullptr);
    IvxwTask* t = reinterpret_cast<IvxwTask*>(1);
    EXPECT_EQ(event->GetTask(&t), S_OK);
    EXPECT_EQ(t, nullptr);
    // A task that answers no IvxwTask gives null too.
    auto task = NewStand(GUID_NULL);
    event->SetTask(task->GetUnknown());
    EXPECT_EQ(event->GetTask(&t), S_OK);
    EXPECT_EQ(t, nullptr);
}

TEST(StageEvent, TheEventAnswersItsInterfacesAndIsRecognisedAsOurs)
{
    auto event = NewEvent(kvxwStageExecute);
    IUnknown* unknown = event->GetUnknown();
    IvxwExecutionEvent* e = nullptr;
    IvxwBlockExecutionStageEvent* s = nullptr;
    ASSERT_EQ(unknown->QueryInterface(tq::uuidof<IvxwExecutionEvent>(), reinterpret_cast<void**>(&e)), S_OK);
    ASSERT_EQ(unknown->QueryInterface(tq::uuidof<IvxwBlockExecutionStageEvent>(), reinterpret_cast<void**>(&s)), S_OK);
    IUnknown* viaStage = nullptr;
    ASSERT_EQ(s->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaStage)), S_OK);
    EXPECT_EQ(viaStage, unknown);
    viaStage->Release();
    ULONG stage = 0;
    EXPECT_EQ(s->GetStage(&stage), S_OK);
    EXPECT_EQ(stage, 3u);
    EXPECT_EQ(CvxwExecutionEvent::FromUnknown(s).get(), static_cast<CvxwExecutionEvent*>(event.get()));
    e->Release();
    s->Release();
    auto other = NewCallback();
    EXPECT_EQ(CvxwExecutionEvent::FromUnknown(other->GetUnknown()).get(), nullptr);
    EXPECT_EQ(CvxwExecutionEvent::FromUnknown(nullptr).get(), nullptr);
    EXPECT_EQ(CvxwBlockExecutionStageEvent::StageEventName(0), tq::wstring());
}

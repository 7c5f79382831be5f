// Execution events and the block's stage events: the listener set under the event's
// lock, the notification of a copy of it, the hand-over of a signal to an engine, and the fields
// a block's Init fills.
#include <Task/Execution/BlockExecutionStageEvent.h>


#include <objbase.h>

#include <PluginInterface/vxwEBlockInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Execution/BlockEngine.h>

// Answered by the framework's execution events only: how an event pointer that the engine holds
// as IUnknown is recognised as one of ours. Not in any plug-in header.
const IID CvxwExecutionEvent::kSelfIid = {
    0x3E7B51A4, 0x92C8, 0x4D06, {0xB1, 0x5F, 0x6A, 0x20, 0xD8, 0x4C, 0x97, 0x3B}};

namespace {

// The engine of an engine owner (a work area, or a task for its active work area).
IvxwBlockEngine* EngineOf(IUnknown* owner)
{
    IvxwEngineOwner* asOwner = nullptr;
    if (!owner || FAILED(owner->QueryInterface(tq::uuidof<IvxwEngineOwner>(), reinterpret_cast<void**>(&asOwner))) ||
        !asOwner)
        return nullptr;
    IvxwBlockEngine* engine = asOwner->GetBlockEngine();
    asOwner->Release();
    return engine;
}

HRESULT CopyText(const tq::wstring& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

CvxwExecutionEvent::~CvxwExecutionEvent() = default;

void CvxwExecutionEvent::FinalRelease() noexcept
{
    // Listeners are released with the object, outside the lock (a listener's last release may
    // reach back into events).
    std::set<CtqComPtr<IUnknown>, PointerOrder> listeners;
    {
        CtqSingleLock lock(m_Lock);
        listeners.swap(m_Listeners);
    }
}

HRESULT CvxwExecutionEvent::AnswerSelf(void* self, REFIID, void** out, DWORD_PTR)
{
    auto* event = static_cast<CvxwExecutionEvent*>(self);
    event->GetUnknown()->AddRef();
    *out = event;
    return S_OK;
}

CtqComPtr<CvxwExecutionEvent> CvxwExecutionEvent::FromUnknown(IUnknown* object) noexcept
{
    CtqComPtr<CvxwExecutionEvent> result;
    void* self = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(kSelfIid, &self)) && self)
        result.Attach(static_cast<CvxwExecutionEvent*>(self));
    return result;
}

void CvxwExecutionEvent::SetName(const tq::wstring& name)
{
    CtqSingleLock lock(m_Lock);
    m_Name = name;
}

void CvxwExecutionEvent::SetText(const tq::wstring& text)
{
    CtqSingleLock lock(m_Lock);
    m_Text = text;
}

tq::wstring CvxwExecutionEvent::GetNameText()
{
    CtqSingleLock lock(m_Lock);
    return m_Name;
}

tq::wstring CvxwExecutionEvent::GetTextText()
{
    CtqSingleLock lock(m_Lock);
    return m_Text;
}

size_t CvxwExecutionEvent::ListenerCount()
{
    CtqSingleLock lock(m_Lock);
    return m_Listeners.size();
}

void CvxwExecutionEvent::SetWorkArea(IUnknown* workArea)
{
    CtqSingleLock lock(m_Lock);
    m_WorkArea = workArea;
}

void CvxwExecutionEvent::SetTask(IUnknown* task)
{
    CtqSingleLock lock(m_Lock);
    m_Task = task;
}

IUnknown* CvxwExecutionEvent::GetWorkAreaPointer()
{
    CtqSingleLock lock(m_Lock);
    return m_WorkArea;
}

IUnknown* CvxwExecutionEvent::GetTaskPointer()
{
    CtqSingleLock lock(m_Lock);
    return m_Task;
}

void CvxwExecutionEvent::Detach()
{
    CtqSingleLock lock(m_Lock);
    m_Task = nullptr;
    m_WorkArea = nullptr;
    m_Detached = true;
}

// ---- IvxwExecutionEvent ----------------------------------------------------------------------

STDMETHODIMP CvxwExecutionEvent::GetID(GUID* id)
{
    if (!id)
        return E_POINTER;
    *id = m_ID;
    return S_OK;
}

STDMETHODIMP CvxwExecutionEvent::GetName(BSTR* name)
{
    return CopyText(GetNameText(), name);
}

STDMETHODIMP CvxwExecutionEvent::GetText(BSTR* text)
{
    return CopyText(GetTextText(), text);
}

STDMETHODIMP CvxwExecutionEvent::GetTask(IvxwTask** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    // The query runs under the lock: the task's teardown detaches under it before the task goes.
    CtqSingleLock lock(m_Lock);
    if (m_Task)
        m_Task->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(task));
    return S_OK;
}

STDMETHODIMP CvxwExecutionEvent::Signal(LONG queueOnly, ULONG kind)
{
    if (kind == 0)
        kind = 1;
    // The engine is the work area's, or without a work area the one of the task's active work
    // area. It is found under the lock, where a teardown cannot pass; the work area is held for
    // the call, so that its engine lives through it.
    IvxwBlockEngine* engine = nullptr;
    CtqComPtr<IUnknown> holder;
    {
        CtqSingleLock lock(m_Lock);
        if (m_Detached)
            return S_OK;
        holder = m_WorkArea;
        engine = m_WorkArea ? EngineOf(m_WorkArea) : EngineOf(m_Task);
    }
    // The engine keeps a reference when it queues the event; this one lasts the call.
    CtqComPtr<IUnknown> self(GetUnknown());
    if (engine) {
        engine->SignalExecutionEvent(self, kind, queueOnly != 0);
        return S_OK;
    }
    // No engine to hand the signal to: the event behaves as with an engine that is not executing.
    if (kind & kvxwSignalNotifyWhenIdle)
        NotifyListeners(kind);
    return S_OK;
}

STDMETHODIMP CvxwExecutionEvent::AddListener(IvxwExecutionEventCallback* listener)
{
    // A null listener could never be called: it is refused and changes nothing.
    if (!listener)
        return S_FALSE;
    CtqSingleLock lock(m_Lock);
    const bool inserted = m_Listeners.insert(CtqComPtr<IUnknown>(listener)).second;
    return inserted ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwExecutionEvent::RemoveListener(IvxwExecutionEventCallback* listener)
{
    if (!listener)
        return S_FALSE;
    CtqComPtr<IUnknown> removed;
    {
        CtqSingleLock lock(m_Lock);
        auto it = m_Listeners.find(CtqComPtr<IUnknown>(listener));
        if (it == m_Listeners.end())
            return S_FALSE;
        // The set's reference leaves after the lock: a last release may reach back into us.
        removed = *it;
        m_Listeners.erase(it);
    }
    return S_OK;
}

STDMETHODIMP CvxwExecutionEvent::GetListeners(IvxwExecutionEventCallback*** listeners, ULONG* count)
{
    if (!listeners || !count)
        return E_POINTER;
    *listeners = nullptr;
    *count = 0;
    CtqSingleLock lock(m_Lock);
    if (m_Listeners.empty())
        return S_OK;
    auto** out = static_cast<IvxwExecutionEventCallback**>(
        CoTaskMemAlloc(m_Listeners.size() * sizeof(IvxwExecutionEventCallback*)));
    if (!out)
        return E_OUTOFMEMORY;
    ULONG n = 0;
    for (const auto& listener : m_Listeners) {
        IvxwExecutionEventCallback* callback = nullptr;
        if (FAILED(listener->QueryInterface(tq::uuidof<IvxwExecutionEventCallback>(),
                                            reinterpret_cast<void**>(&callback))))
            callback = nullptr;
        out[n++] = callback;
    }
    *listeners = out;
    *count = n;
    return S_OK;
}

void CvxwExecutionEvent::NotifyListeners(ULONG flags)
{
    std::vector<CtqComPtr<IUnknown>> listeners;
    {
        CtqSingleLock lock(m_Lock);
        listeners.assign(m_Listeners.begin(), m_Listeners.end());
    }
    // The event lives through its own notification, whatever the listeners release.
    CtqComPtr<IUnknown> self(GetUnknown());
    auto* asEvent = static_cast<IvxwExecutionEvent*>(this);
    for (const auto& listener : listeners) {
        CtqComPtr<IvxwExecutionEventCallback2> second;
        if (SUCCEEDED(listener->QueryInterface(tq::uuidof<IvxwExecutionEventCallback2>(),
                                               reinterpret_cast<void**>(&second))) &&
            second) {
            second->OnExecutionEvent(asEvent, flags);
        } else {
            // Registered as an IvxwExecutionEventCallback: called through that pointer even when
            // it answers neither interface.
            static_cast<IvxwExecutionEventCallback*>(static_cast<IUnknown*>(listener))->OnEvent(flags);
        }
    }
}

// ---- CvxwBlockExecutionStageEvent ------------------------------------------------------------

void CvxwBlockExecutionStageEvent::SetBlock(IUnknown* block)
{
    CtqSingleLock lock(m_Lock);
    m_Block = block;
}

IUnknown* CvxwBlockExecutionStageEvent::GetBlockPointer()
{
    CtqSingleLock lock(m_Lock);
    return m_Block;
}

void CvxwBlockExecutionStageEvent::Detach()
{
    CtqSingleLock lock(m_Lock);
    m_Block = nullptr;
    CvxwExecutionEvent::Detach();
}

STDMETHODIMP CvxwBlockExecutionStageEvent::GetBlock(IvxwEBlock** block)
{
    if (!block)
        return E_POINTER;
    *block = nullptr;
    CtqSingleLock lock(m_Lock);
    if (m_Block)
        m_Block->QueryInterface(tq::uuidof<IvxwEBlock>(), reinterpret_cast<void**>(block));
    return S_OK;
}

STDMETHODIMP CvxwBlockExecutionStageEvent::GetStage(ULONG* stage)
{
    if (!stage)
        return E_POINTER;
    *stage = m_Stage;
    return S_OK;
}

const char16_t* CvxwBlockExecutionStageEvent::StageEventName(uint32_t stage) noexcept
{
    switch (stage) {
    case kvxwStageCommitDevices:
        return u"Step - Commit Devices Complete";
    case kvxwStageInitiateDevices:
        return u"Step - Initiate Devices Complete";
    case kvxwStageExecute:
        return u"Step - Execute Complete";
    default:
        return u"";
    }
}

CtqComPtr<CvxwBlockExecutionStageEvent> CvxwBlockExecutionStageEvent::CreateForBlock(IUnknown* block, uint32_t stage,
                                                                                     IUnknown* workArea,
                                                                                     IUnknown* task)
{
    CTQComObject<CvxwBlockExecutionStageEvent>* created = nullptr;
    const HRESULT hr = CTQComObject<CvxwBlockExecutionStageEvent>::CreateInstance(&created);
    if (FAILED(hr) || !created)
        throw static_cast<long>(FAILED(hr) ? hr : E_OUTOFMEMORY);
    CtqComPtr<CvxwBlockExecutionStageEvent> event(created);
    event->SetBlock(block);
    event->SetStage(stage);
    event->SetWorkArea(workArea);
    event->SetTask(task);
    GUID id = GUID_NULL;
    CoCreateGuid(&id);
    event->SetID(id);
    event->SetName(StageEventName(stage));
    event->SetText(tq::wstring());
    return event;
}

// Execution events: named, identified objects that listeners register with and that
// the execution engine has call their listeners when they are signalled. A task makes them on
// request (CvxwTask::CreateExecutionEvent); a block owns three stage
// events, one per execution stage (CvxwBlockExecutionStageEvent; commit devices 1, initiate
// devices 2, execute 3), filled by the block's Init.
//
// The listener set is guarded by the event's own lock; notification runs on a copy
// taken under the lock and calls the listeners without it, so a listener may add or remove
// listeners (itself included) while it is being called.
//
// The event holds no reference to its work area, its task or its block: the block owns its
// events and the task keeps the events it made, so references back would be cycles. Plug-ins may
// keep an event past both, so the task's teardown and the block's cleanup detach it (under the
// event's lock): a detached event's Signal does nothing and GetTask and GetBlock give null.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include <windows.h>
#include <oleauto.h>
#include <tq/interface.h>
#include <tq/wstring.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>

// The listener interfaces. Their declaration belongs to the block interfaces; this header only
// falls back on a minimal one of its own while that header is missing, with the same identities
// and slots (3: OnEvent(flags), 4: OnExecutionEvent(event, flags)).
#if __has_include(<PluginInterface/vxwBlockInterfaces.h>)
#include <PluginInterface/vxwBlockInterfaces.h>
#else
TQ_INTERFACE(IvxwExecutionEventCallback, IUnknown, "31ED8DCF-FB00-4E95-BAB9-ADE7FFDFC8F7")
{
    STDMETHOD(OnEvent)(ULONG flags) PURE;  // 3
};
TQ_INTERFACE(IvxwExecutionEventCallback2, IvxwExecutionEventCallback, "04F28BD2-FCC2-4A72-AE49-51634F10057F")
{
    STDMETHOD(OnExecutionEvent)(IUnknown* event, ULONG flags) PURE;  // 4
};
#endif

struct IvxwTask;
struct IvxwEBlock;
class IvxwBlockEngine;

// ---- IvxwExecutionEvent, slots after the three IUnknown slots -------------------
// Slots 8 to 10 are the listener set's: added, removed and listed (the blocks' callbacks).
TQ_INTERFACE(IvxwExecutionEvent, IUnknown, "88B3E11C-B880-4EF9-B35C-1F3EDC3CF16C")
{
    STDMETHOD(GetID)(GUID* id) PURE;                                          // 3
    STDMETHOD(GetName)(BSTR* name) PURE;                                      // 4
    STDMETHOD(GetText)(BSTR* text) PURE;                                      // 5
    // The task's IvxwTask (a query of the task); null when there is no task or it answers none.
    STDMETHOD(GetTask)(IvxwTask** task) PURE;                                 // 6
    // Hands the event to an execution engine; kind 0 counts as 1. Blocks pass (0, 1).
    STDMETHOD(Signal)(LONG queueOnly, ULONG kind) PURE;                       // 7
    // S_OK when added, S_FALSE when the pointer is already registered or null.
    STDMETHOD(AddListener)(IvxwExecutionEventCallback* listener) PURE;        // 8
    // S_OK when removed, S_FALSE when the pointer is not registered.
    STDMETHOD(RemoveListener)(IvxwExecutionEventCallback* listener) PURE;     // 9
    // A task-allocator array of the registered listeners in set order (ordered by pointer
    // value), each its IvxwExecutionEventCallback (null when it does not answer), AddRef'd; the
    // caller releases and frees. An empty set gives a null array and 0.
    STDMETHOD(GetListeners)(IvxwExecutionEventCallback*** listeners, ULONG* count) PURE;  // 10
};

// ---- IvxwBlockExecutionStageEvent -----------------------------------------------
TQ_INTERFACE(IvxwBlockExecutionStageEvent, IUnknown, "C76C5730-FE1B-4D3A-ABF7-5EDEA82376EB")
{
    // The owning block's IvxwEBlock ({A2746EDE-71CA-4AD4-9DF1-59F99543D17F}), null without one.
    STDMETHOD(GetBlock)(IvxwEBlock** block) PURE;  // 3
    STDMETHOD(GetStage)(ULONG* stage) PURE;        // 4
};

// The execution stages of a block (vxwExecutionStage).
enum : uint32_t {
    kvxwStageNone = 0,
    kvxwStageCommitDevices = 1,
    kvxwStageInitiateDevices = 2,
    kvxwStageExecute = 3,
};

// Signal kinds: with this bit an event signalled while no run is in progress notifies its listeners
// at once; the end of every run signals every event with kind 0x104.
enum : uint32_t {
    kvxwSignalNotifyWhenIdle = 0x100,
    kvxwSignalRunEnded = 0x104,
};

class VXW_INTERNAL CvxwExecutionEvent : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                        public IvxwExecutionEvent {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwExecutionEvent)
        TQ_INTERFACE_ENTRY(IUnknown)
        TQ_INTERFACE_ENTRY(IvxwExecutionEvent)
        TQ_INTERFACE_ENTRY_FUNC(kSelfIid, 0, AnswerSelf)
    TQ_END_INTERFACE_MAP()

    CvxwExecutionEvent() = default;
    CvxwExecutionEvent(const CvxwExecutionEvent&) = delete;
    CvxwExecutionEvent& operator=(const CvxwExecutionEvent&) = delete;

    // ---- IvxwExecutionEvent ------------------------------------------------------------------
    STDMETHOD(GetID)(GUID* id) override;
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(GetText)(BSTR* text) override;
    STDMETHOD(GetTask)(IvxwTask** task) override;
    STDMETHOD(Signal)(LONG queueOnly, ULONG kind) override;
    STDMETHOD(AddListener)(IvxwExecutionEventCallback* listener) override;
    STDMETHOD(RemoveListener)(IvxwExecutionEventCallback* listener) override;
    STDMETHOD(GetListeners)(IvxwExecutionEventCallback*** listeners, ULONG* count) override;

    // The class's own virtual destructor follows the interface's slots.
    virtual ~CvxwExecutionEvent();

    // Called by the engine: copies the set under the lock, then without it calls
    // each listener in set order: its IvxwExecutionEventCallback2 slot 4 with (this event's
    // IvxwExecutionEvent, flags) when it answers that interface, else slot 3 (flags) through the
    // interface it was registered with.
    void NotifyListeners(ULONG flags);

    // The framework event behind an interface pointer (a query of the framework's own), or null.
    static CtqComPtr<CvxwExecutionEvent> FromUnknown(IUnknown* object) noexcept;

    // The fields the creator fills (CvxwTask::CreateExecutionEvent; the block's Init).
    void SetWorkArea(IUnknown* workArea);
    void SetTask(IUnknown* task);
    void SetID(const GUID& id) { m_ID = id; }
    void SetName(const tq::wstring& name);
    void SetText(const tq::wstring& text);
    IUnknown* GetWorkAreaPointer();
    IUnknown* GetTaskPointer();
    const GUID& GetIDValue() const { return m_ID; }
    tq::wstring GetNameText();
    tq::wstring GetTextText();
    size_t ListenerCount();
    // The owner is going away: the event forgets its task and work area (a stage event also its
    // block) under its lock, and from now on a Signal does nothing.
    virtual void Detach();

    // ---- Fields, in declaration order ---------------------------------------------------------
    Bramble::CtqCS m_Lock;
    IUnknown* m_WorkArea = nullptr;
    IUnknown* m_Task = nullptr;
    GUID m_ID = GUID_NULL;
    tq::wstring m_Name;
    tq::wstring m_Text;
    struct PointerOrder {
        bool operator()(const CtqComPtr<IUnknown>& a, const CtqComPtr<IUnknown>& b) const noexcept
        {
            return std::less<IUnknown*>()(a, b);
        }
    };
    std::set<CtqComPtr<IUnknown>, PointerOrder> m_Listeners;
    // Set by Detach; guarded by m_Lock like the pointers it concerns.
    bool m_Detached = false;

protected:
    void FinalRelease() noexcept;

private:
    static const IID kSelfIid;
    static HRESULT AnswerSelf(void* self, REFIID iid, void** out, DWORD_PTR);
};

class VXW_INTERNAL CvxwBlockExecutionStageEvent : public CvxwExecutionEvent,
                                                  public IvxwBlockExecutionStageEvent {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwBlockExecutionStageEvent)
        TQ_INTERFACE_ENTRY2(IUnknown, IvxwExecutionEvent)
        TQ_INTERFACE_ENTRY(IvxwBlockExecutionStageEvent)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwExecutionEvent)
    TQ_END_INTERFACE_MAP()

    CvxwBlockExecutionStageEvent() = default;
    ~CvxwBlockExecutionStageEvent() override = default;

    // ---- IvxwBlockExecutionStageEvent ----------------------------------------------------------
    STDMETHOD(GetBlock)(IvxwEBlock** block) override;
    STDMETHOD(GetStage)(ULONG* stage) override;

    // Set by the owning block; the block is not referenced.
    void SetBlock(IUnknown* block);
    void SetStage(uint32_t stage) { m_Stage = stage; }
    IUnknown* GetBlockPointer();
    // The block's cleanup: block, task and work area are forgotten.
    void Detach() override;
    uint32_t GetStageValue() const { return m_Stage; }

    // Makes a stage event of a block as the block's Init does: block, stage,
    // work area, task, a fresh id, the name of the stage ("Step - Commit Devices Complete",
    // "Step - Initiate Devices Complete", "Step - Execute Complete") and an empty second text.
    // One reference; a failed creation throws its HRESULT as a long.
    static CtqComPtr<CvxwBlockExecutionStageEvent> CreateForBlock(IUnknown* block, uint32_t stage,
                                                                  IUnknown* workArea, IUnknown* task);
    // The name Init gives the stage event of a stage (empty for another stage).
    static const char16_t* StageEventName(uint32_t stage) noexcept;

    IUnknown* m_Block = nullptr;
    uint32_t m_Stage = kvxwStageNone;
};

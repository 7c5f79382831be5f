// The framework's views object of a block: it wraps the plug-in's views object, answers the
// framework's views interfaces in front of it and passes every other query on to it, and keeps
// the plug-in's view code on the one thread that made its windows (the view thread).
//
// The block makes it together with its container (CvxwBlockViewsContainer): it creates both,
// gives the container its task and views (CvxwBlockViewsContainer::Init), has the plug-in make
// its views object with the container, and binds this object to it with Init. The last release
// tells the block (IvxwBlockViewsOwner::RemoveViews) once, with no lock held.
//
// The view thread is the first thread that makes one of the views' windows. It gets a hidden
// message window (CvxwEBlockViewsMsgWnd); a call from any other thread is posted to that window
// as a record on the caller's stack and waited for, with the caller's messages dispatched
// meanwhile. The wait also ends when the view thread ends, so no caller waits for a thread that
// will never answer.
#pragma once

#include <atomic>
#include <cstddef>

#include <windows.h>
#include <atlwin.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/interface.h>

#include <PluginInterface/vxwBlockViewsInterfaces.h>
#include <Task/Styles/ApplyFeature.h>

class CvxwBlockViewsContainer;
class CvxwEBlockViews;
class CvxwTask;

// What the views object needs of the block that made it. The block implements it on its identity.
TQ_INTERFACE(IvxwBlockViewsOwner, IUnknown, "FFB4F81C-6262-49A3-89F6-C204B7DEE748")
{
    // The views object's last release: drop it from the views list and clear the current views
    // when they are these. Called once per views object, with no lock held; the object is still
    // whole but must not be counted again from here on.
    STDMETHOD_(void, RemoveViews)(CvxwEBlockViews* views) PURE;
    // The block's shut-down flag: once it is set, the views' calls no longer reach the plug-in.
    STDMETHOD_(bool, IsViewsOwnerShutDown)() PURE;
};

// The messages of the marshalled calls (wParam 0, lParam the record) and the records they carry.
enum : UINT {
    kvxwViewsMsgApplyTest = WM_USER + 1,    // slot 10
    kvxwViewsMsgApply = WM_USER + 2,        // slot 11, with the caller's identity
    kvxwViewsMsgNotify = WM_USER + 3,       // slot 12
    kvxwViewsMsgNotify2 = WM_USER + 4,      // slot 13
    kvxwViewsMsgCall14 = WM_USER + 5,       // slot 14
    kvxwViewsMsgUpdate = WM_USER + 6,       // slot 15
    kvxwViewsMsgCall16 = WM_USER + 7,       // slot 16
    kvxwViewsMsgMessage = WM_USER + 9,      // slot 17
    // Not a call: the views are gone and ask their window, from another thread, to go too.
    kvxwViewsMsgClose = WM_USER + 0x20,
};

// 1025, 1029, 1030, 1031.
struct vxwViewsCallRecord {
    HANDLE event;
    DWORD result;
};
// 1026.
struct vxwViewsApplyRecord {
    DWORD callerThreadID;
    HANDLE event;
    DWORD result;
};
// 1027, 1028.
struct vxwViewsCodeRecord {
    HANDLE event;
    DWORD result;
    DWORD code;
};
// 1033.
struct vxwViewsMessageRecord {
    HANDLE event;
    DWORD result;
    DWORD message;
    LONGLONG parameter;
};
static_assert(sizeof(vxwViewsCallRecord) == 16 && offsetof(vxwViewsCallRecord, result) == 8, "call record");
static_assert(sizeof(vxwViewsApplyRecord) == 24 && offsetof(vxwViewsApplyRecord, event) == 8 &&
                  offsetof(vxwViewsApplyRecord, result) == 16,
              "apply record");
static_assert(sizeof(vxwViewsCodeRecord) == 16 && offsetof(vxwViewsCodeRecord, result) == 8 &&
                  offsetof(vxwViewsCodeRecord, code) == 12,
              "code record");
static_assert(sizeof(vxwViewsMessageRecord) == 24 && offsetof(vxwViewsMessageRecord, result) == 8 &&
                  offsetof(vxwViewsMessageRecord, message) == 12 && offsetof(vxwViewsMessageRecord, parameter) == 16,
              "message record");

// The hidden window of the view thread. It deletes itself at its window's final message; the
// views clear its back pointer before they ask it to go, so that a call still queued reaches no
// views (and touches no record: nobody waits for it any more).
class VXW_INTERNAL CvxwEBlockViewsMsgWnd : public ATL::CWindowImpl<CvxwEBlockViewsMsgWnd> {
public:
    explicit CvxwEBlockViewsMsgWnd(CvxwEBlockViews* views) : m_Views(views) {}

    BEGIN_MSG_MAP(CvxwEBlockViewsMsgWnd)
        MESSAGE_RANGE_HANDLER(kvxwViewsMsgApplyTest, kvxwViewsMsgMessage, OnViewCall)
        MESSAGE_HANDLER(kvxwViewsMsgClose, OnCloseRequest)
    END_MSG_MAP()

    LRESULT OnViewCall(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnCloseRequest(UINT, WPARAM, LPARAM, BOOL&)
    {
        DestroyWindow();
        return 0;
    }
    void OnFinalMessage(HWND) override
    {
        if (m_OwnsItself)
            delete this;
    }

    std::atomic<CvxwEBlockViews*> m_Views;
    // Set once its window exists: from then on the window's end is the object's end.
    bool m_OwnsItself = false;
};

class VXW_INTERNAL CvxwEBlockViews : public CvxwApplyFeature,
                                     public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                     public IvxwEBlockViews4,
                                     public IvxwBlockViews3,
                                     public IvxwItemView {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEBlockViews)
        TQ_INTERFACE_ENTRY(IvxwEBlockViews4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBlockViews3, IvxwEBlockViews4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBlockViews2, IvxwEBlockViews4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBlockViews, IvxwEBlockViews4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockViews, IvxwEBlockViews4)
        TQ_INTERFACE_ENTRY(IvxwBlockViews3)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockViews2, IvxwBlockViews3)
        TQ_INTERFACE_ENTRY(IvxwItemView)
        VXW_APPLY_FEATURE_ENTRY()
        TQ_INTERFACE_ENTRY_DELEGATE_BLIND(m_PluginObject)
    TQ_END_INTERFACE_MAP()

    CvxwEBlockViews();
    ~CvxwEBlockViews() override;

    // Binds the object. It takes over the caller's reference to the plug-in object (also when it
    // is refused: one without IvxwBlockViews gives E_NOINTERFACE), keeps the container and the
    // task, counts the block and copies the view type (null: GUID_NULL).
    HRESULT Init(IUnknown* pluginObject, CvxwBlockViewsContainer* container, IvxwBlockViewsOwner* block,
                 CvxwTask* task, const GUID* viewType);

    // Makes the calling thread the view thread when there is none yet, with its message window
    // (the first step of making a view window). False, with the report "All views must be created
    // in the same thread.", when another thread already is; the binding never changes.
    bool BindViewThread();
    DWORD GetViewThreadID() const { return m_ViewThreadID.load(std::memory_order_acquire); }
    // The message window's handle; null until bound (or when it could not be made).
    HWND GetMsgWindow() const { return m_MsgWndHandle.load(std::memory_order_acquire); }

    // A reference for a holder that found the object in an uncounted list (the block's views
    // list): false once the count reached 0, when the object is on its way out and must be passed
    // over. A plain AddRef from 0 would revive an object that is being destroyed.
    bool TryAddRef() noexcept;

    CvxwBlockViewsContainer* GetContainer() const { return m_Container; }

    ULONG InternalRelease() noexcept;
    void FinalRelease();

    // The execution status the views show (set by their container from any thread).
    void SetExecutionStatus(const vxwExecutionStatusInfo* info, LONG flag);
    void ClearExecutionStatus();
    // The receiver of the first status text that the plug-in set (slot 27), counted; null when
    // none.
    CtqComPtr<IUnknown> GetStatusSink();

    // ---- the apply feature (IvxwBlockViews slots 10 and 11 as well) ---------------------------
    STDMETHOD(ApplyFeatureCall1)() override;
    STDMETHOD(ApplyFeatureCall0)() override;

    // ---- IvxwBlockViews -------------------------------------------------------------------------
    STDMETHOD(Reserved3)() override;
    STDMETHOD(Reserved4)() override;
    STDMETHOD(DestroyParametersView)() override;
    STDMETHOD(DestroyPreviewView)() override;
    STDMETHOD(CreateParametersView)(HWND parent, HWND* view) override;
    STDMETHOD(CreatePreviewView)(HWND parent, HWND* view) override;
    STDMETHOD(Reserved9)() override { return E_FAIL; }
    STDMETHOD(OnViewNotification)(DWORD code) override;
    STDMETHOD(OnViewNotification2)(DWORD code) override;
    STDMETHOD(Reserved14)() override;
    STDMETHOD(UpdateView)() override;
    STDMETHOD(Reserved16)() override;
    STDMETHOD(OnViewMessage)(DWORD message, LONGLONG parameter) override;
    STDMETHOD(Reserved18)(void* pointer) override;
    STDMETHOD(Reserved19)() override;

    // ---- IvxwEBlockViews to IvxwEBlockViews4 ------------------------------------------------------
    STDMETHOD(GetBlock)(IvxwEBlock** block) override;
    STDMETHOD(GetTask)(IvxwTask** task) override;
    STDMETHOD(GetViewType)(GUID* viewType) override;
    STDMETHOD(SetHostPaneID)(const vxwHostPaneID* id) override;
    STDMETHOD(GetHostPaneID)(vxwHostPaneID* id) override;
    STDMETHOD(IsApplyEnabled)() override { return m_ApplyEnabled ? S_OK : S_FALSE; }
    STDMETHOD(GetExecutionStatus)(vxwExecutionStatusInfo* info, DWORD* flag) override;
    STDMETHOD(SetStatusSink)(IUnknown* sink) override;

    // ---- IvxwBlockViews2, IvxwBlockViews3: passed on when the plug-in has them ---------------------
    STDMETHOD(BlockViews2Call)() override;
    STDMETHOD(BlockViews3Call)(void* argument) override;

    // ---- IvxwItemView -----------------------------------------------------------------------------
    STDMETHOD(ItemViewCall)(void*) override { return E_NOTIMPL; }

    // ---- Fields -----------------------------------------------------------------------------------
    // Guards the execution status (m_HasStatus, m_StatusFlag, m_Status).
    Bramble::CtqCS m_StatusLock;
    // The plug-in's views object: the block's reference, given back at destruction.
    IUnknown* m_PluginObject = nullptr;
    // Its IvxwBlockViews, not counted: valid while m_PluginObject lives.
    IvxwBlockViews* m_PluginViews = nullptr;
    // Not counted.
    CvxwTask* m_Task = nullptr;
    // Counted: the block outlives its views.
    IvxwBlockViewsOwner* m_Block = nullptr;
    HWND m_ParametersView = nullptr;
    HWND m_PreviewView = nullptr;
    // Made on the view thread at binding; it deletes itself with its window.
    CvxwEBlockViewsMsgWnd* m_MsgWnd = nullptr;
    // The operating-system id of the view thread; 0 until bound, fixed after.
    std::atomic<DWORD> m_ViewThreadID{0};
    // Counted here although the plug-in's views keep it too: a plug-in that lets it go early must
    // not leave this pointer dangling. The container's pointer back is cleared at destruction.
    CvxwBlockViewsContainer* m_Container = nullptr;
    GUID m_ViewType = {};
    vxwHostPaneID m_HostPaneID = {};
    bool m_HasStatus = false;
    bool m_StatusFlag = false;
    vxwMsgInfo m_Status = {};
    // Counted; null when none. Under m_StatusLock: the container reads it from any thread.
    IUnknown* m_StatusSink = nullptr;

private:
    // The calls of slots 10 to 17: nothing once the block has shut down; the plug-in's slot on
    // the view thread (`direct`, with the view-call counter when `counted`); from any other
    // thread the record is posted to the message window and waited for.
    template <class Record, class Direct>
    HRESULT Marshalled(bool counted, UINT message, Record& record, Direct&& direct);
    // Posts the record and waits for the view thread's answer: 0 when the post fails or the view
    // thread ends first.
    template <class Record>
    HRESULT PostAndWait(UINT message, Record& record);
    bool IsShutDown() const;
    // Slots 7 and 8 after the checks: the plug-in's view made under the view-call counter.
    HRESULT CreateView(bool parameters, HWND parent, HWND* view);
    // The container's status texts shown again (slots 15 and 23).
    void RefreshContainerStatus();
    // The record's event signalled once the view thread has run the call.
    friend class CvxwEBlockViewsMsgWnd;
    LRESULT RunMarshalled(UINT message, LPARAM lParam);

    // The window's handle, for posting from other threads (the object itself is the view
    // thread's); the view thread's handle, opened at binding, which the waits watch.
    std::atomic<HWND> m_MsgWndHandle{nullptr};
    HANDLE m_ViewThreadHandle = nullptr;

    // The last release: the views object is never entered in the valid-object registry.
    bool m_Registered = false;
    bool m_CleanedUp = false;
};

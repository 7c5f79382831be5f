// The framework's views object of a tool: it wraps the views object that the tool's plug-in made
// for one view of the tool, answers the framework's views interfaces in front of it and passes
// every other query on to it.
//
// The tool makes it with its container (CvxwETool::GetCustomView): the plug-in makes its views
// object inside this one, and Init binds them. The views are bound to the first thread that makes
// their primary view; calls from other threads are sent to a hidden message window on that thread
// and answered there (SendMessageW serves the caller's own sent messages meanwhile). They also
// hear the task's update hints through a notify target of their own, registered with the task
// for the views' whole life.
//
// The tool keeps its views uncounted. The last release decides under the tool's lock, so that a
// walk of the tool's views (which takes its references under that lock) sees each views object
// either listed and alive or not at all.
#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>
#include <atlwin.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/interface.h>

#include <PluginInterface/vxwBlockViewsInterfaces.h>
#include <PluginInterface/vxwToolInterfaces.h>
#include <Task/Execution/ListenerHub.h>
#include <Task/Styles/ApplyFeature.h>

class CvxwETool;
class CvxwEToolViews;
class CvxwTask;
class CvxwToolViewsContainer;

// The messages of the marshalled calls (wParam 0).
enum : UINT {
    kvxwToolViewsMsg3 = WM_USER + 1,
    kvxwToolViewsMsg4 = WM_USER + 2,
    kvxwToolViewsMsgNotice = WM_USER + 3,     // lParam: vxwToolViewsNoticeRecord*
    kvxwToolViewsMsgRunState = WM_USER + 4,   // lParam: the value
    kvxwToolViewsMsgBlock = WM_USER + 5,      // lParam: the interface
    kvxwToolViewsMsgPluginBlock = WM_USER + 6,
    kvxwToolViewsMsgViewData = WM_USER + 7,   // lParam: vxwToolViewsDataRecord*
    // Not a call: the views are gone and ask their window, from another thread, to go too.
    kvxwToolViewsMsgClose = WM_USER + 0x20,
};

struct vxwToolViewsNoticeRecord {
    DWORD first;
    DWORD second;
};
struct vxwToolViewsDataRecord {
    uint64_t stream;
    DWORD direction;
};
static_assert(sizeof(vxwToolViewsNoticeRecord) == 8, "notice record");
static_assert(offsetof(vxwToolViewsDataRecord, direction) == 8, "view data record");

// The hidden window of the view thread. It deletes itself at its window's final message; the
// views clear its back pointer first, so that a message still queued reaches no views.
class VXW_INTERNAL CvxwEToolViewsMsgWnd : public ATL::CWindowImpl<CvxwEToolViewsMsgWnd> {
public:
    explicit CvxwEToolViewsMsgWnd(CvxwEToolViews* views) : m_Views(views) {}

    BEGIN_MSG_MAP(CvxwEToolViewsMsgWnd)
        MESSAGE_RANGE_HANDLER(kvxwToolViewsMsg3, kvxwToolViewsMsgViewData, OnViewCall)
        MESSAGE_HANDLER(kvxwToolViewsMsgClose, OnCloseRequest)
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

    std::atomic<CvxwEToolViews*> m_Views;
    bool m_OwnsItself = false;
};

// Hears the task's hints for the views. The views clear its pointer at their last release while a
// hub may be telling it on another thread: it takes its reference to the views under its lock and
// calls them outside it.
//
// The task's hubs call a registered object through the hint listener's slot 3, the same slot as
// the notify target's: it is registered as its IvxwHintListener.
class VXW_INTERNAL CvxwEToolViewsNotifyTarget : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                                public IvxwNotifyTarget,
                                                public IvxwHintListener {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEToolViewsNotifyTarget)
        TQ_INTERFACE_ENTRY(IvxwNotifyTarget)
        TQ_INTERFACE_ENTRY(IvxwHintListener)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(OnUpdateHint)(IvxwUpdateHint* hint) override;

    void SetViews(CvxwEToolViews* views, CvxwTask* task);
    void ClearViews();

    Bramble::CtqCS m_Lock;
    // Not counted; cleared when the views die.
    CvxwEToolViews* m_Views = nullptr;
    CvxwTask* m_Task = nullptr;
};

class VXW_INTERNAL CvxwEToolViews : public CvxwApplyFeature,
                                    public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                    public IvxwEToolViews4,
                                    public IvxwToolViews4,
                                    public IvxwItemView {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEToolViews)
        TQ_INTERFACE_ENTRY(IvxwEToolViews4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEToolViews3, IvxwEToolViews4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEToolViews2, IvxwEToolViews4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEToolViews, IvxwEToolViews4)
        TQ_INTERFACE_ENTRY(IvxwToolViews4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwToolViews3, IvxwToolViews4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwToolViews2, IvxwToolViews4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwToolViews, IvxwToolViews4)
        TQ_INTERFACE_ENTRY(IvxwItemView)
        VXW_APPLY_FEATURE_ENTRY()
        TQ_INTERFACE_ENTRY_DELEGATE_BLIND(m_PluginObject)
    TQ_END_INTERFACE_MAP()

    CvxwEToolViews() = default;
    ~CvxwEToolViews() override = default;

    // Binds the object: takes over the caller's reference to the plug-in object (also when it is
    // refused: one without IvxwToolViews gives E_NOINTERFACE), keeps the container (counted) and
    // the task, counts the tool and registers its notify target with the task.
    HRESULT Init(IUnknown* pluginObject, CvxwETool* tool, CvxwToolViewsContainer* container, CvxwTask* task);

    // A reference for a holder that found the object through an uncounted pointer: false once
    // the count reached 0.
    bool TryAddRef() noexcept;
    ULONG InternalRelease() noexcept;
    void FinalRelease();

    DWORD GetViewThreadID() const { return m_ViewThreadID.load(std::memory_order_acquire); }
    HWND GetMsgWindow() const { return m_MsgWndHandle.load(std::memory_order_acquire); }
    bool GetSaveViewData() const { return m_SaveViewData.load(std::memory_order_acquire); }
    const vxwHostPaneID& HostPaneID() const { return m_HostPaneID; }
    CvxwETool* GetToolObject() const { return m_Tool; }

    // ---- the apply feature (IvxwToolViews3 slots 12 and 16): the calling thread ---------------
    STDMETHOD(ApplyFeatureCall0)() override;
    STDMETHOD(ApplyFeatureCall1)() override;

    // ---- IvxwToolViews (3 to 10), the same on both chains ---------------------------------------
    STDMETHOD(Reserved3)() override;
    STDMETHOD(Reserved4)() override;
    STDMETHOD(OnExecutionNotice)(ULONG first, ULONG second) override;
    STDMETHOD(OnRunState)(ULONG state) override;
    STDMETHOD(OnCurrentBlock)(IUnknown* block) override;
    STDMETHOD(OnCurrentPluginBlock)(IUnknown* block) override;
    STDMETHOD(ViewData)(ItqStream* stream, ULONG direction) override;
    STDMETHOD(CreatePrimaryView)(HWND parent, HWND* view) override;

    // ---- IvxwToolViews2 to IvxwToolViews4 (11 to 17), on the calling thread ----------------------
    STDMETHOD(ToolViews2Call)() override;
    STDMETHOD(RefreshView)(ULONG mode) override;
    STDMETHOD(PostLoadFromStorage2)(ULONG pass, ItqStream* stream, ULONG flags) override;
    STDMETHOD(PostCommitToStorage2)(ULONG a, ULONG b) override;
    STDMETHOD(ToolViews4Call)() override;

    // ---- IvxwEToolViews to IvxwEToolViews4 (11 to 18) ---------------------------------------------
    STDMETHOD(GetTool)(IvxwETool** tool) override;
    STDMETHOD(GetTask)(IvxwTask** task) override;
    STDMETHOD(SetHostPaneID)(const vxwHostPaneID* id) override;
    STDMETHOD(GetHostPaneID)(vxwHostPaneID* id) override;
    STDMETHOD(EToolViews15)() override { return S_FALSE; }
    STDMETHOD(SetSaveViewData)(ULONG save) override;
    STDMETHOD(IsSaveViewData)() override;
    STDMETHOD(EToolViews18)() override { return E_NOTIMPL; }

    // ---- IvxwItemView ---------------------------------------------------------------------------
    STDMETHOD(ItemViewCall)(void* argument) override;

    // ---- Fields ---------------------------------------------------------------------------------
    // The plug-in's views object: the tool's creation reference, given back at destruction.
    IUnknown* m_PluginObject = nullptr;
    // Not counted: valid while m_PluginObject lives.
    IvxwToolViews* m_PluginViews = nullptr;
    IvxwToolViews2* m_PluginViews2 = nullptr;
    IvxwToolViews3* m_PluginViews3 = nullptr;
    IvxwToolViews4* m_PluginViews4 = nullptr;
    // Counted.
    CvxwETool* m_Tool = nullptr;
    CvxwTask* m_Task = nullptr;
    // Counted; registered with the task while the views live.
    CvxwEToolViewsNotifyTarget* m_NotifyTarget = nullptr;
    // Made on the view thread at binding; it deletes itself with its window.
    CvxwEToolViewsMsgWnd* m_MsgWnd = nullptr;
    std::atomic<DWORD> m_ViewThreadID{0};
    vxwHostPaneID m_HostPaneID = {};
    // Counted here although the plug-in's views keep it too, so that the back pointers it holds
    // are cleared at the views' last release whoever still holds it.
    CvxwToolViewsContainer* m_Container = nullptr;
    std::atomic<bool> m_SaveViewData{true};

private:
    friend class CvxwEToolViewsMsgWnd;
    // The slots 3 to 9: the plug-in's slot on the view thread, the message sent to the window from
    // any other thread, 0 without a window.
    template <class Direct>
    HRESULT Marshalled(UINT message, LPARAM lParam, Direct&& direct);
    LRESULT RunMarshalled(UINT message, LPARAM lParam);
    // Binds the calling thread (false when another thread already is the view thread).
    bool BindViewThread();
    void RefreshContainerStatus();

    std::atomic<HWND> m_MsgWndHandle{nullptr};
    bool m_Registered = false;
};

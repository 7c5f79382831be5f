/*
 * Implements the look-up object that hands out a task's tools, session items and session managers
 * as COM references. Tool requests go straight to the task's tool manager. Session requests first
 * pass through ManagerOf, which turns a work area, or null for the active one, into its session
 * manager. Out-parameters are checked and cleared before any search, so a failed or empty look-up
 * leaves a null pointer or GUID_NULL behind.
 */
#include <Task/Styles/TaskItemLookup.h>

#include <tq/hresult.h>

#include <Task/Model/Task.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Styles/ToolManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

namespace {

class CvxwTaskItemLookup : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwTaskItemLookup {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwTaskItemLookup)
        TQ_INTERFACE_ENTRY(IvxwTaskItemLookup)
    TQ_END_INTERFACE_MAP()

    virtual ~CvxwTaskItemLookup() = default;
    // A counted reference would close a cycle with the owning task. No method tests this pointer,
    // so it must be set before the first call.
    CvxwTask* m_Task = nullptr;

    STDMETHOD(FindTool)(const GUID* instance, IUnknown** tool) override
    {
        if (!tool)
            return E_POINTER;
        *tool = nullptr;
        if (!instance)
            return E_POINTER;
        CtqComPtr<IUnknown> found = m_Task->GetToolManager().FindTool(*instance);
        *tool = found.Detach();
        return *tool ? S_OK : S_FALSE;
    }

    STDMETHOD(GetSessionItem)(IUnknown* requester, const GUID* type, IUnknown** item) override
    {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        // The requester does not choose the work area: the active one answers.
        const CtqComPtr<CTQComObject<CvxwSessionManager>> manager = ManagerOf(nullptr);
        if (!manager)
            return E_FAIL;
        return manager->GetSessionItemGuarded(requester, false, type, true, false, item);
    }

    STDMETHOD(FindSessionItemByID)(IUnknown* workArea, const GUID* instance, IUnknown** item) override
    {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        const CtqComPtr<CTQComObject<CvxwSessionManager>> manager = ManagerOf(workArea);
        // A work area without a manager and an item that is not there both end as S_FALSE.
        const CtqComPtr<CvxwESessionItem> found = manager ? manager->FindSessionItemByID(instance) : nullptr;
        if (!found)
            return S_FALSE;
        *item = static_cast<IvxwSessionItem*>(static_cast<IvxwESessionItem2*>(found.get()));
        (*item)->AddRef();
        return S_OK;
    }

    STDMETHOD(GetSessionItemID)(IUnknown* item, GUID* instance) override
    {
        if (!instance)
            return E_POINTER;
        *instance = GUID_NULL;
        const CtqComPtr<CvxwESessionItem> found = CvxwESessionItem::FromUnknown(item);
        if (!found)
            return E_INVALIDARG;
        *instance = found->GetID();
        return S_OK;
    }

    STDMETHOD(GetSessionManager)(IUnknown* workArea, IUnknown** manager) override
    {
        if (!manager)
            return E_POINTER;
        *manager = nullptr;
        const CtqComPtr<CTQComObject<CvxwSessionManager>> found = ManagerOf(workArea);
        if (!found)
            return S_FALSE;
        *manager = static_cast<IvxwSessionManager*>(found.get());
        (*manager)->AddRef();
        return S_OK;
    }

private:
    // The session manager of the work area (its identity; null: the active one), referenced.
    CtqComPtr<CTQComObject<CvxwSessionManager>> ManagerOf(IUnknown* workArea)
    {
        CvxwWorkAreaManager* areas = m_Task->GetWorkAreaManager();
        if (!areas)
            return nullptr;
        CtqComPtr<CTQComObject<CvxwWorkArea>> area;
        if (!workArea) {
            area = areas->GetActiveWorkArea();
        } else {
            CtqComPtr<IUnknown> identity;
            // COM objects are the same only if their IUnknown pointers match, so the argument is
            // first reduced to its identity; any interface of the work area will do.
            workArea->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
            // The walk ends at the first match; positions that give no work area are passed over.
            for (size_t i = 0, n = areas->GetWorkAreaCount(); i < n && !area; ++i) {
                CtqComPtr<CTQComObject<CvxwWorkArea>> candidate = areas->GetWorkArea(i);
                if (candidate && candidate->GetUnknown() == identity.get())
                    area = candidate;
            }
        }
        return area ? area->GetSessionManagerObject() : nullptr;
    }
};

}  // namespace

// Never returns null: any failure to create the object is thrown as E_OUTOFMEMORY.
CtqComPtr<IvxwTaskItemLookup> vxwCreateTaskItemLookup(CvxwTask* task)
{
    CTQComObject<CvxwTaskItemLookup>* made = nullptr;
    if (FAILED(CTQComObject<CvxwTaskItemLookup>::CreateInstance(&made)) || !made)
        tq::ThrowHr(E_OUTOFMEMORY);
    made->m_Task = task;
    return CtqComPtr<IvxwTaskItemLookup>(static_cast<IvxwTaskItemLookup*>(made));
}

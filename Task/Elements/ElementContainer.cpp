// The container slots shared by every kind.
#include <Task/Elements/ElementContainer.h>

#include <objbase.h>

#include <PluginInterface/vxwEDataInterfaces.h>
#include <PluginInterface/vxwEBlockInterfaces.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Plugins/PluginManager.h>
#include <tqstream/tqstreamif.h>

namespace vxwContainerSlots {

CvxwEBase* ElementFor(CvxwBaseContainer::Owner& owner)
{
    return owner.element;
}

HRESULT IncrementChangeCount(CvxwBaseContainer& c)
{
    auto owner = c.TakeOwner();
    if (!owner.element)
        return E_UNEXPECTED;
    owner.element->IncrementChangeCount();
    return S_OK;
}

HRESULT GetName(CvxwBaseContainer& c, BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    auto owner = c.TakeOwner();
    if (!owner.element)
        return E_UNEXPECTED;
    owner.element->CvxwEBase::GetName(name);
    return S_OK;
}

HRESULT SetIcons(CvxwBaseContainer& c, HICON small, HICON large)
{
    auto owner = c.TakeOwner();
    if (!owner.element)
        return E_UNEXPECTED;
    owner.element->m_SmallIconOverride = small;
    owner.element->m_LargeIconOverride = large;
    owner.element->SendDataChangedHint();
    return S_OK;
}

HRESULT GetTask(CvxwBaseContainer& c, IvxwTask** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    auto owner = c.TakeOwner();
    if (owner.task)
        owner.task->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(task));
    return S_OK;
}

HRESULT NotifyTaskChanged(CvxwBaseContainer& c, ULONG flags)
{
    auto owner = c.TakeOwner();
    if (owner.task)
        owner.task->NotifyHostChanged(flags);
    return S_OK;
}

HRESULT GetTaskContextValue(CvxwBaseContainer& c, ULONG* value)
{
    if (!value)
        return E_POINTER;
    *value = 0;
    auto owner = c.TakeOwner();
    return owner.task ? owner.task->GetContextValue(value) : S_FALSE;
}

HRESULT GetSessionItem(CvxwBaseContainer& c, IUnknown* requester, const GUID* type, IUnknown** item)
{
    if (!item)
        return E_POINTER;
    *item = nullptr;
    auto owner = c.TakeOwner();
    if (!owner.task)
        return E_FAIL;
    if (const CtqComPtr<IvxwTaskItemLookup> lookup = owner.task->GetItemLookup())
        lookup->GetSessionItem(requester, type, item);
    return *item ? S_OK : E_FAIL;
}

HRESULT IsNotPersisting(CvxwBaseContainer& c)
{
    auto owner = c.TakeOwner();
    return owner.task ? owner.task->IsNotPersisting() : 1;
}

HRESULT IsNotSavingCopy(CvxwBaseContainer& c)
{
    auto owner = c.TakeOwner();
    return owner.task && !owner.task->IsNotSavingCopy() ? 0 : 1;
}

HRESULT IsNotInUndoRedo(CvxwBaseContainer& c)
{
    auto owner = c.TakeOwner();
    return owner.task && owner.task->IsInUndoRedo() ? 0 : 1;
}

HRESULT AddInvalidDataUser(CvxwBaseContainer& c, IUnknown* element)
{
    if (!element)
        return S_OK;
    auto owner = c.TakeOwner();
    if (!owner.task)
        return S_OK;
    CtqComPtr<IUnknown> block;
    element->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&block));
    owner.task->AddInvalidDataUser(block.get());
    return S_OK;
}

HRESULT CreateExecutionEvent(CvxwBaseContainer& c, ULONG_PTR value, LPCWSTR name, LPCWSTR text, const GUID* id,
                             IUnknown** event)
{
    if (!event)
        return E_POINTER;
    *event = nullptr;
    auto owner = c.TakeOwner();
    if (!owner.element || !owner.task)
        return E_UNEXPECTED;
    // The element's own work area (a style's or tool's is none).
    CtqComPtr<IUnknown> area;
    owner.element->GetOwnWorkArea(area);
    try {
        return owner.task->CreateExecutionEvent(area.get(), value, name ? tq::wstring(name) : tq::wstring(),
                                                text ? tq::wstring(text) : tq::wstring(), id ? *id : GUID_NULL, event);
    } catch (long code) {
        return code;
    }
}

HRESULT GetExecuteReasons(CvxwBaseContainer& c, ULONG* reasons)
{
    if (!reasons)
        return E_POINTER;
    *reasons = 0;
    auto owner = c.TakeOwner();
    if (!owner.element)
        return E_UNEXPECTED;
    CtqComPtr<IUnknown> area;
    owner.element->GetWorkArea(area);
    CtqComPtr<IvxwEngineOwner> engineOwner;
    if (area && SUCCEEDED(area->QueryInterface(tq::uuidof<IvxwEngineOwner>(), reinterpret_cast<void**>(&engineOwner))))
        if (IvxwBlockEngine* engine = engineOwner->GetBlockEngine()) {
            CtqSingleLock lock(engine->GetEngineLock());
            *reasons = engine->GetActiveExecuteReasons();
        }
    return S_OK;
}

HRESULT AddTaskGuid(CvxwBaseContainer& c, const GUID* guid)
{
    auto owner = c.TakeOwner();
    if (owner.task && guid)
        owner.task->AddTaskGuid(*guid);
    return S_OK;
}

HRESULT FindDataById(CvxwBaseContainer& c, const GUID* id, IvxwEData** data)
{
    if (!data)
        return E_POINTER;
    *data = nullptr;
    auto owner = c.TakeOwner();
    if (!owner.task || !id)
        return S_FALSE;
    // Work areas, then (once it exists) the offline data manager, then the external inputs.
    const CtqComPtr<IUnknown> found = owner.task->FindDataById(*id);
    if (found)
        found->QueryInterface(IID_IvxwEData, reinterpret_cast<void**>(data));
    return *data ? S_OK : S_FALSE;
}

HRESULT SendDataChangedHint(CvxwBaseContainer& c)
{
    auto owner = c.TakeOwner();
    if (!owner.element)
        return E_UNEXPECTED;
    owner.element->SendDataChangedHint();
    return S_OK;
}

HRESULT GetPreference(CvxwBaseContainer& c, int kind, BSTR name, const void* defaultValue, void* value)
{
    if (!value)
        return E_POINTER;
    GUID application = GUID_NULL;
    GUID group = GUID_NULL;
    const bool keyed = c.PreferenceKeys(application, group);
    CvxwPluginManager* manager = keyed ? CvxwPluginManager::GetManager(true) : nullptr;
    switch (kind) {
    case 0:
        if (!manager) {
            *static_cast<ULONG*>(value) = *static_cast<const ULONG*>(defaultValue);
            return keyed ? S_FALSE : E_UNEXPECTED;
        }
        return manager->GetPreferenceUInt(&application, &group, name, *static_cast<const ULONG*>(defaultValue),
                                          static_cast<ULONG*>(value));
    case 1:
        if (!manager) {
            *static_cast<double*>(value) = *static_cast<const double*>(defaultValue);
            return keyed ? S_FALSE : E_UNEXPECTED;
        }
        return manager->GetPreferenceDouble(&application, &group, name, *static_cast<const double*>(defaultValue),
                                            static_cast<double*>(value));
    case 2: {
        BSTR fallback = *static_cast<BSTR const*>(defaultValue);
        if (!manager) {
            *static_cast<BSTR*>(value) = SysAllocStringLen(fallback, fallback ? SysStringLen(fallback) : 0);
            return keyed ? S_FALSE : E_UNEXPECTED;
        }
        return manager->GetPreferenceString(&application, &group, name, fallback, static_cast<BSTR*>(value));
    }
    default: {
        auto** object = static_cast<IUnknown**>(value);
        *object = nullptr;
        if (!manager)
            return keyed ? S_FALSE : E_UNEXPECTED;
        ItqStream* stream = nullptr;
        const HRESULT hr = manager->GetPreferenceObject(&application, &group, name, &stream);
        *object = stream;
        return hr;
    }
    }
}

HRESULT SetPreference(CvxwBaseContainer& c, int kind, BSTR name, const void* value)
{
    GUID application = GUID_NULL;
    GUID group = GUID_NULL;
    if (!c.PreferenceKeys(application, group))
        return E_UNEXPECTED;
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return E_FAIL;
    switch (kind) {
    case 0:
        return manager->SetPreferenceUInt(&application, &group, name, *static_cast<const ULONG*>(value));
    case 1:
        return manager->SetPreferenceDouble(&application, &group, name, *static_cast<const double*>(value));
    case 2:
        return manager->SetPreferenceString(&application, &group, name, *static_cast<BSTR const*>(value));
    default:
        return manager->SetPreferenceObject(&application, &group, name, *static_cast<IUnknown* const*>(value), 0);
    }
}

}  // namespace vxwContainerSlots

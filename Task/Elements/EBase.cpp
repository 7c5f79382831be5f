// The element base: binding, the name and its rename, the change hints, the change counter, the
// common chunks and the shared last release.
#include <Task/Elements/EBase.h>

#include <objbase.h>
#include <tq/hresult.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Core/ValidUnknowns.h>
#include <Task/Plugins/BaseContainer.h>
#include <Task/Hosting/ThreadIdentity.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// The notice of changed programmatic parameters.
constexpr GUID kParametersChangedNotice = {0xE329C6F4, 0x2755, 0x47E0, {0xB5, 0xC7, 0x74, 0xBF, 0x87, 0x86, 0x7C, 0x7B}};

// The thread recorded as running the task's current command, 0 when there is none. The guard is
// left on return, so the answer is a snapshot: the lock may change hands before the caller acts on
// it.
uint32_t LockOwner(CvxwTask* task)
{
    CtqSingleLock guard(task->m_LockGuard);
    return task->m_CurrentCommandThread;
}

}  // namespace

ULONG vxwElementFinalRelease(ULONG* refs, IUnknown* identity, bool* registered, bool* cleanedUp,
                             void (*cleanup)(void*), void* context) noexcept
{
    // Above 1 nothing can end: decrement without the lock.
    ULONG count = __atomic_load_n(refs, __ATOMIC_ACQUIRE);
    // A failed exchange reloads count, so the loop decides again on the fresh value. With 3
    // references, one release stores 2 and returns 2; at 1 the loop ends and the locked path below
    // takes over.
    while (count > 1) {
        if (__atomic_compare_exchange_n(refs, &count, count - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return count - 1;
    }
    vxwLockValidUnknowns(1);
    count = CTQComMultiThreadModelNoCS::Decrement(refs);
    // Another thread may have found the object in the registry and added a reference between the
    // loop and the lock. The count then stays above 0 and the object lives on.
    if (count != 0) {
        vxwLockValidUnknowns(0);
        return count;
    }
    // Alive through the cleanup: references taken meanwhile and given back cannot end the object
    // a second time.
    __atomic_store_n(refs, 1u, __ATOMIC_RELEASE);
    // The lock is left before the cleanup, which runs class code and releases the container; none
    // of that may run under the registry lock.
    vxwLockValidUnknowns(0);

    // A reference taken during the cleanup and given back later brings the object here again;
    // its cleanup has been done.
    if (!*cleanedUp) {
        *cleanedUp = true;
        // The flag is already set here, so a release from inside the cleanup that comes through
        // this function again does not start it a second time.
        if (cleanup)
            cleanup(context);
    }

    vxwLockValidUnknowns(1);
    count = CTQComMultiThreadModelNoCS::Decrement(refs);
    IUnknown* removed = nullptr;
    // A count above 0 means someone took a reference during the cleanup. The object then stays
    // registered, and the holder's last release comes through here again, skips the cleanup and
    // removes it.
    if (count == 0 && *registered) {
        __atomic_store_n(refs, 1u, __ATOMIC_RELEASE);
        removed = identity;
        vxwRemoveValidUnknown(removed);
        *registered = false;
        VXW_ASSERT_EXPR(u"m_lRefs == 1", __atomic_load_n(refs, __ATOMIC_ACQUIRE) == 1, u"InternalRelease is messed up");
        __atomic_store_n(refs, 0u, __ATOMIC_RELEASE);
    }
    vxwLockValidUnknowns(0);
    // The pointer is still valid after the lock is left, because the object is destroyed only once
    // the caller sees the returned 0. An object that was never registered leaves removed null and
    // is not announced.
    if (removed)
        vxwNotifyValidUnknownRemoved(removed);
    return count;
}

CvxwEBase::~CvxwEBase() = default;

void CvxwEBase::InitBase(IUnknown* pluginObject, CvxwEBaseInfo* info, CvxwTask* task, const tq::wstring& name)
{
    // The object is the element's from here on, whatever follows.
    m_PluginObject = pluginObject;
    IvxwBase* base = nullptr;
    if (pluginObject &&
        SUCCEEDED(pluginObject->QueryInterface(tq::uuidof<IvxwBase>(), reinterpret_cast<void**>(&base))) && base) {
        // Aggregated in the element, the object lives as long as it: no reference of its own.
        base->Release();
    } else {
        base = nullptr;
    }
    // Every plug-in object must offer it: the element's data and name travel through it.
    if (!base)
        tq::ThrowHr(E_NOINTERFACE);
    m_PluginBase = base;
    m_Info = info;
    {
        CtqSingleLock lock(m_ElementLock);
        m_Name = name;
    }
    m_Task = task;
    m_ChangeCount.store(0, std::memory_order_relaxed);
}

void CvxwEBase::RegisterLiveObject()
{
    // A repeated call adds no second entry, which matters because the last release removes just
    // one. The flag also tells that release whether there is an entry to remove.
    if (m_Registered)
        return;
    vxwAddValidUnknown(GetElementIdentity());
    m_Registered = true;
}

ULONG CvxwEBase::InternalRelease() noexcept
{
    // The order counts: the class's own shutdown runs first, while the parameters still know the
    // element and the container is still attached. Only then are these two links cut.
    return vxwElementFinalRelease(
        &m_lRefs, GetElementIdentity(), &m_Registered, &m_CleanedUp,
        [](void* self) {
            // The context was passed as a CvxwEBase pointer and must be cast back to that same
            // type. With several base classes, a pointer to a derived class or an interface could
            // have another address.
            auto* element = static_cast<CvxwEBase*>(self);
            element->OnLastRelease();
            element->ReleaseParameterOwnership();
            element->DetachContainer();
        },
        this);
}

void CvxwEBase::FinalRelease()
{
    // Both fields are cleared before the release, so code that the plug-in's destruction calls
    // back into finds null and not a dying object. m_PluginBase holds no reference and would
    // dangle otherwise.
    m_PluginBase = nullptr;
    IUnknown* object = m_PluginObject;
    m_PluginObject = nullptr;
    if (object)
        object->Release();
}

void CvxwEBase::KeepContainer(CvxwBaseContainer* container)
{
    // Keeping the same container again must change nothing; going on would detach it from the
    // element it still serves.
    if (container == m_Container)
        return;
    if (container)
        container->ContainerIdentity()->AddRef();
    CvxwBaseContainer* old = m_Container;
    // The new container is in place before the old one is detached and released, so anything those
    // calls reach sees the new one. A null container just drops the old one.
    m_Container = container;
    if (old) {
        old->DetachOwner();
        old->ContainerIdentity()->Release();
    }
}

void CvxwEBase::DetachContainer() noexcept
{
    CvxwBaseContainer* container = m_Container;
    m_Container = nullptr;
    if (container) {
        container->DetachOwner();
        container->ContainerIdentity()->Release();
    }
}

// Returns a copy made under the lock, so the text stays valid when another thread renames the
// element.
tq::wstring CvxwEBase::GetNameText()
{
    CtqSingleLock lock(m_ElementLock);
    return m_Name;
}

// ---------------------------------------------------------------------------------------------
// IvxwEBase

STDMETHODIMP CvxwEBase::GetInfo(IvxwBaseInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    // Without a descriptor the answer is S_OK with a null pointer, so callers test the pointer and
    // not the result, as GetTypeIcon does.
    if (m_Info)
        static_cast<IvxwBaseInfo*>(m_Info)->QueryInterface(tq::uuidof<IvxwBaseInfo>(), reinterpret_cast<void**>(info));
    return S_OK;
}

HRESULT CvxwEBase::GetTypeIcon(HICON* icon, HICON own, bool large)
{
    if (!icon)
        return E_POINTER;
    *icon = own;
    if (own)
        return S_OK;
    CtqComPtr<IvxwBaseInfo> info;
    GetInfo(&info);
    if (info) {
        if (large)
            info->GetLargeIcon(icon);
        else
            info->GetSmallIcon(icon);
    }
    return S_OK;
}

STDMETHODIMP CvxwEBase::GetTaskInterface(IvxwTask** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    if (m_Task)
        m_Task->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(task));
    return S_OK;
}

STDMETHODIMP CvxwEBase::SetName(BSTR name)
{
    const tq::wstring text = name ? tq::wstring(name, SysStringLen(name)) : tq::wstring();
    // An element outside every task has no undo to record the rename in.
    if (!m_Task)
        return SetUserName(text.c_str());
    // When the task lock is not granted, the name stays as it was and the caller gets this error.
    // Once it is granted, DoModifyExit below must follow on every path.
    if (!m_Task->DoModifyEnter(true, true, INFINITE, false, true, true, 0, true))
        return 0x80040101;
    // The name is not written here. The task receives the element as IvxwTaskElement, the
    // interface through which a name can be read and set, so that the rename can be recorded for
    // undo.
    m_Task->DoSetDescription(static_cast<IvxwTaskElement*>(this), text, true);
    m_Task->DoModifyExit(0, 0, true);
    return S_OK;
}

STDMETHODIMP CvxwEBase::GetName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    const tq::wstring text = GetNameText();
    *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
}

STDMETHODIMP CvxwEBase::BeginProgrammaticParameterUpdate()
{
    // Starts an update round: marks are cleared here, LookupProgrammaticParameter with keep sets
    // them, and EndProgrammaticParameterUpdate removes what is still unmarked. With parameters A,
    // B and C of which only A and C are looked up with keep, the sweep drops B. The list is copied
    // so that the marks are cleared without the element lock.
    CvxwProgrammaticParameterList top;
    {
        CtqSingleLock lock(m_ElementLock);
        top = m_ProgrammaticParameters;
    }
    for (const auto& parameter : top)
        CvxwProgrammaticParameterList::ClearKeepMarks(parameter);
    return S_OK;
}

STDMETHODIMP CvxwEBase::LookupProgrammaticParameter(LPCWSTR name, IvxwEProgrammaticParameter* parent,
                                                    IvxwEProgrammaticParameter* group, BOOL keep,
                                                    IvxwEProgrammaticParameter** parameter)
{
    CtqSingleLock lock(m_ElementLock);
    // A parent or group that is not one of the framework's parameters has no lists to search.
    const CtqComPtr<CvxwEProgrammaticParameter> inParent = CvxwEProgrammaticParameter::FromUnknown(parent);
    const CtqComPtr<CvxwEProgrammaticParameter> inGroup = CvxwEProgrammaticParameter::FromUnknown(group);
    if ((parent && !inParent) || (group && !inGroup))
        return S_FALSE;
    const CtqComPtr<CvxwEProgrammaticParameter> hit =
        CvxwProgrammaticParameterList::Lookup(m_ProgrammaticParameters, name, inParent, inGroup, keep != FALSE);
    // On S_FALSE the out pointer has not been written, so a caller may read it only after S_OK.
    if (!hit)
        return S_FALSE;
    if (parameter) {
        *parameter = nullptr;
        hit->GetUnknown()->QueryInterface(tq::uuidof<IvxwEProgrammaticParameter>(), reinterpret_cast<void**>(parameter));
    }
    return S_OK;
}

STDMETHODIMP CvxwEBase::CreateProgrammaticParameter(IUnknown* contained, IvxwEProgrammaticParameter* parent,
                                                    IvxwEProgrammaticParameter* group,
                                                    IvxwEProgrammaticParameter** parameter)
{
    if (parameter)
        *parameter = nullptr;
    CtqSingleLock lock(m_ElementLock);
    const CtqComPtr<CvxwEProgrammaticParameter> inParent = CvxwEProgrammaticParameter::FromUnknown(parent);
    const CtqComPtr<CvxwEProgrammaticParameter> inGroup = CvxwEProgrammaticParameter::FromUnknown(group);
    // Only the framework's parameters hold children and members.
    if ((parent && !inParent) || (group && !inGroup))
        return E_INVALIDARG;
    CtqComPtr<CTQComObject<CvxwEProgrammaticParameter>> created;
    // Attach takes over the reference the object was created with, without adding one. The list
    // that stores the parameter and the caller's out pointer hold references of their own.
    created.Attach(tqCreateObject<CvxwEProgrammaticParameter>());
    created->Init(this, contained);
    // A parent takes precedence: when both are given, the parameter becomes a child and the group
    // is not used. With neither, it joins the top-level list.
    if (inParent)
        inParent->AppendChild(created);
    else if (inGroup)
        inGroup->AppendGroupMember(created);
    else
        m_ProgrammaticParameters.emplace_back(created.get());
    if (parameter)
        created->QueryInterface(tq::uuidof<IvxwEProgrammaticParameter>(), reinterpret_cast<void**>(parameter));
    return S_OK;
}

void CvxwEBase::SweepProgrammaticParameters()
{
    CtqSingleLock lock(m_ElementLock);
    m_ProgrammaticParameters.SweepList();
}

void CvxwEBase::NotifyProgrammaticParametersChanged()
{
    // Announced also when nothing changed.
    if (m_Task)
        m_Task->SendCustomHint(kParametersChangedNotice, nullptr, nullptr, nullptr, 1);
}

STDMETHODIMP CvxwEBase::EndProgrammaticParameterUpdate()
{
    SweepProgrammaticParameters();
    NotifyProgrammaticParametersChanged();
    return S_OK;
}

void CvxwEBase::ReleaseParameterOwnership() noexcept
{
    CvxwProgrammaticParameterList top;
    {
        CtqSingleLock lock(m_ElementLock);
        top = m_ProgrammaticParameters;
    }
    // DetachAll works on a copy, outside the element lock. Parameters still held elsewhere live on
    // but no longer point to the ending element.
    top.DetachAll();
}

STDMETHODIMP CvxwEBase::ProgrammaticParametersChanged()
{
    return SendDataChangedHint();
}

STDMETHODIMP CvxwEBase::SetUserName(LPCWSTR name)
{
    return SetNameRaw(name);
}

STDMETHODIMP CvxwEBase::SetNameRaw(LPCWSTR name)
{
    {
        // The inner scope leaves the lock before the hint is sent, because SendChangedHint calls
        // into the task. This path takes no task lock and records no undo; a null name becomes the
        // empty one.
        CtqSingleLock lock(m_ElementLock);
        m_Name = name ? tq::wstring(name) : tq::wstring();
    }
    return SendChangedHint();
}

STDMETHODIMP CvxwEBase::SendChangedHint()
{
    // Nothing is announced while the task loads, so the names set by Read cause no hints then.
    if (!m_Task || m_Task->IsLoading() == S_OK)
        return S_OK;
    // The command that holds the lock reports the element when it ends.
    if (LockOwner(m_Task) != 0) {
        m_Task->AddChangedElement2(GetElementIdentity());
        return S_OK;
    }
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->SetElement(GetElementIdentity());
    uint32_t self = 0;
    vxwGetCurrentThreadID(&self);
    if (LockOwner(m_Task) == self)
        m_Task->SendUpdateHint(hint);
    else
        m_Task->DispatchUpdateHint(hint);
    return S_OK;
}

HRESULT CvxwEBase::GetPluginObjectXml(BSTR* xml)
{
    if (!xml)
        return E_POINTER;
    *xml = nullptr;
    CtqComPtr<IvxwBase4> base4;
    if (!m_PluginObject ||
        FAILED(m_PluginObject->QueryInterface(tq::uuidof<IvxwBase4>(), reinterpret_cast<void**>(&base4))) || !base4)
        return S_FALSE;
    return base4->GetPluginXml(xml);
}

void CvxwEBase::PassToPluginObjectXml(ULONG_PTR value, ULONG second)
{
    CtqComPtr<IvxwBase4> base4;
    if (m_PluginObject &&
        SUCCEEDED(m_PluginObject->QueryInterface(tq::uuidof<IvxwBase4>(), reinterpret_cast<void**>(&base4))) && base4)
        base4->PassToPluginXml(value, second);
}

STDMETHODIMP CvxwEBase::SendDataChangedHint()
{
    if (!m_Task)
        return S_OK;
    // Unlike SendChangedHint, this does not test for loading, and it reports the element as
    // changed data. While a command holds the lock, the element is only noted with the task.
    if (LockOwner(m_Task) != 0) {
        m_Task->AddChangedElement(GetElementIdentity());
        return S_OK;
    }
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->SetDataElement(GetElementIdentity());
    m_Task->SendUpdateHint(hint);
    return S_OK;
}

STDMETHODIMP CvxwEBase::IncrementChangeCount()
{
    // The counter is unsigned and wraps from 4294967295 to 0, so compare two readings for
    // difference, not for order.
    if (m_ChangeFreezeCount.load(std::memory_order_relaxed) == 0)
        m_ChangeCount.fetch_add(1, std::memory_order_relaxed);
    return S_OK;
}

STDMETHODIMP CvxwEBase::OnElementHook(ULONG, IUnknown*)
{
    return S_OK;
}

STDMETHODIMP CvxwEBase::GetListCopy(IvxwEProgrammaticParameter*** parameters, ULONG* count)
{
    if (!parameters || !count)
        return E_POINTER;
    CtqSingleLock lock(m_ElementLock);
    return m_ProgrammaticParameters.GetParameters(tq::uuidof<IvxwEProgrammaticParameter>(),
                                                  reinterpret_cast<void***>(parameters), count);
}

CtqComPtr<ItqStream> CvxwEBase::PluginDataStream(ItqStream* stream, DWORD flags, bool create)
{
    tq::wstring chunk;
    GetPluginDataChunkName(chunk, (flags & kvxwStreamInline) != 0);
    // An empty name means the plug-in data sits directly in the element's stream. That stream is
    // returned with a reference of its own, so the caller releases the result alike in both cases.
    if (chunk.empty())
        return CtqComPtr<ItqStream>(stream);
    CtqComPtr<ItqStream> child;
    child.Attach(create ? CtqStreamBase::CreateSubStream(stream, chunk.c_str())
                        : CtqStreamBase::OpenSubStream(stream, chunk.c_str()));
    // A stream without the plug-in's chunk is not one this element wrote.
    if (!child)
        tq::ThrowHr(E_FAIL);
    return child;
}

STDMETHODIMP CvxwEBase::Read(CvxwInStream& in)
{
    // The parts must be read in the order Write puts them: name, plug-in data, then parameters.
    // Exceptions from any step end here as E_FAIL, so none crosses the interface boundary.
    try {
        tq::wstring name;
        in >> name;
        SetNameRaw(name.c_str());

        const DWORD flags = in.GetFlags();
        CtqComPtr<ItqStream> data = PluginDataStream(in.GetStream(), flags, false);
        SerializePlugin(data, flags);

        // Write tests the same bit, so a new copy neither stores nor expects parameters. Flags
        // 0x11, for instance, combine reading (0x1) with new copy (0x10) and skip this part.
        if (!(flags & kvxwStreamNewCopy)) {
            CtqComPtr<ItqStream> parameters;
            parameters.Attach(in.OpenSubStream(kvxwConfigParametersChunk));
            // A stream without this chunk is accepted and leaves the parameters alone, whereas
            // Write fails when it cannot create it.
            if (parameters) {
                BeginProgrammaticParameterUpdate();
                CvxwInStream list(parameters, nullptr, flags);
                m_ProgrammaticParameters.Read(m_Task, list, nullptr, nullptr);
            }
        }
        IncrementChangeCount();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

STDMETHODIMP CvxwEBase::Write(CvxwOutStream& out)
{
    try {
        out << GetNameText();

        const DWORD flags = out.GetFlags();
        CtqComPtr<ItqStream> data = PluginDataStream(out.GetStream(), flags, true);
        SerializePlugin(data, flags);

        if (!(flags & kvxwStreamNewCopy)) {
            CtqComPtr<ItqStream> parameters;
            parameters.Attach(out.CreateSubStream(kvxwConfigParametersChunk));
            if (!parameters)
                tq::ThrowHr(E_FAIL);
            CvxwOutStream list(parameters, nullptr, flags);
            CvxwProgrammaticParameterList top;
            {
                CtqSingleLock lock(m_ElementLock);
                // The list is copied under the lock and written without it, so slow stream work
                // does not block readers of the name.
                top = m_ProgrammaticParameters;
            }
            top.Write(list);
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

STDMETHODIMP CvxwEBase::SerializePlugin(ItqStream* stream, ULONG flags)
{
    const HRESULT hr = m_PluginBase ? m_PluginBase->Serialize(stream, flags) : E_UNEXPECTED;
    // A failure leaves as an exception, not as a result, so direct callers must be ready to catch
    // it; Read and Write do. That includes E_UNEXPECTED, raised when the plug-in interface is not
    // set. Success codes are returned unchanged.
    if (FAILED(hr))
        tq::ThrowHr(hr);
    return hr;
}

STDMETHODIMP CvxwEBase::GetPluginDataChunkName(tq::wstring& name, bool)
{
    // The default is no chunk of its own, which makes PluginDataStream use the element's stream
    // itself. A class that overrides this must give the same name for reading and writing, or its
    // data is not found.
    name.clear();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IvxwDebugInfo

STDMETHODIMP CvxwEBase::GetDebugDetails(BSTR*)
{
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IvxwTaskElement

STDMETHODIMP CvxwEBase::GetElementWorkArea(IUnknown** workArea)
{
    if (!workArea)
        return E_POINTER;
    CtqComPtr<IUnknown> area;
    GetOwnWorkArea(area);
    *workArea = area.Detach();
    // Detach has handed the reference to the caller, who must release it. S_FALSE goes with a null
    // pointer: the element has no work area.
    return *workArea ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEBase::GetElementName(BSTR* name)
{
    return GetName(name);
}

STDMETHODIMP CvxwEBase::SetElementName(LPCWSTR name)
{
    return SetNameRaw(name);
}

STDMETHODIMP CvxwEBase::RenameElementByUser(LPCWSTR name)
{
    // Goes through SetUserName, not straight to SetNameRaw as SetElementName does, so a class can
    // override how a user's rename is handled without touching the plain set.
    return SetUserName(name);
}

// Programmatic parameters: the wrapper's forwarding and binding, the list operations of the
// declaration protocol, and the list's stream format.
#include <Task/Elements/EParamData.h>

#include <memory>

#include <objbase.h>
#include <tq/hresult.h>
#include <tqstream/tqtypedstream.h>

#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Core/ValidUnknowns.h>
#include <Task/Elements/EBase.h>
#include <Task/Elements/ParameterBinding.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Utility/vxwDiagnostics.h>

// Answered by the framework's parameters only: how a pointer a plug-in hands in is recognised
// as one of ours. Not in any plug-in header.
const IID CvxwEProgrammaticParameter::kSelfIid = {
    0x5A0D93C2, 0x6E41, 0x4B8F, {0x9C, 0x27, 0xD1, 0x3B, 0x80, 0x4E, 0xA6, 0x15}};

namespace {

// The least a stored entry takes in the list's own stream: the name's length word, the two GUIDs
// and the counts of the two nested lists.
constexpr ULONGLONG kMinStoredEntry = 4 + 16 + 16 + 4 + 4;

CtqComPtr<IvxwParameterBinding> BindingOf(IUnknown* data)
{
    CtqComPtr<IvxwParameterBinding> binding;
    if (data)
        data->QueryInterface(tq::uuidof<IvxwParameterBinding>(), reinterpret_cast<void**>(&binding));
    return binding;
}

// Replaces a held interface pointer: the new one referenced, the old one released.
template <class I>
void Assign(I*& field, I* value)
{
    if (value)
        value->AddRef();
    I* old = field;
    field = value;
    if (old)
        old->Release();
}

// Brings one data's binding entries in line with the parameter after a change that involved it:
// the data lists the parameter exactly when it is the bound one. The calls run without the
// parameter's lock, so two changes on two threads (a rebinding and a data unbinding under its own
// lock) may reach the data in the other order than they were made; the state is looked at again
// after each call, and a call that came too late is answered by its opposite.
void ReconcileBinding(CvxwEProgrammaticParameter* parameter, IUnknown* data)
{
    const CtqComPtr<IvxwParameterBinding> binding = BindingOf(data);
    if (!binding)
        return;
    const auto isBound = [&] {
        CtqSingleLock lock(parameter->m_Lock);
        return parameter->m_BoundData == data;
    };
    for (bool bound = isBound();;) {
        if (bound)
            binding->AddBindingParameter(parameter);
        else
            binding->RemoveBindingParameter(parameter);
        const bool now = isBound();
        if (now == bound)
            return;
        bound = now;
    }
}

template <class I>
I* QueryOrNull(IUnknown* object)
{
    I* out = nullptr;
    if (!object || FAILED(object->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&out))))
        return nullptr;
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The list

CvxwProgrammaticParameterList::~CvxwProgrammaticParameterList() = default;

HRESULT CvxwProgrammaticParameterList::GetParameters(REFIID iid, void*** array, ULONG* count) const
{
    if (!array || !count)
        return E_POINTER;
    *array = nullptr;
    *count = 0;
    if (empty())
        return S_OK;
    void** out = static_cast<void**>(CoTaskMemAlloc(size() * sizeof(void*)));
    if (!out)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < size(); ++i) {
        out[i] = nullptr;
        (*this)[i]->GetUnknown()->QueryInterface(iid, &out[i]);
    }
    *array = out;
    *count = static_cast<ULONG>(size());
    return S_OK;
}

void CvxwProgrammaticParameterList::ClearKeepMarks(CvxwEProgrammaticParameter* parameter)
{
    if (!parameter)
        return;
    parameter->SetKept(false);
    for (const auto& child : parameter->ChildrenCopy())
        ClearKeepMarks(child);
    for (const auto& member : parameter->GroupMembersCopy())
        ClearKeepMarks(member);
}

namespace {

// Erases the unmarked entries of one of a parameter's lists under its lock; the erased ones are
// handed back to leave their list once the lock is free (their own locks come after it).
CvxwProgrammaticParameterList EraseUnkept(CvxwEProgrammaticParameter* parameter, CvxwProgrammaticParameterList& list)
{
    CvxwProgrammaticParameterList removed;
    CtqSingleLock lock(parameter->m_Lock);
    for (size_t i = 0; i < list.size();) {
        if (list[i]->IsKept()) {
            ++i;
            continue;
        }
        removed.push_back(list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return removed;
}

}  // namespace

void CvxwProgrammaticParameterList::SweepUnkept(CvxwEProgrammaticParameter* parameter)
{
    if (!parameter)
        return;
    for (const auto& child : parameter->ChildrenCopy())
        SweepUnkept(child);
    EraseUnkept(parameter, parameter->m_Children).DetachAll();
    for (const auto& member : parameter->GroupMembersCopy())
        SweepUnkept(member);
    EraseUnkept(parameter, parameter->m_GroupMembers).DetachAll();
}

void CvxwProgrammaticParameterList::SweepList()
{
    CvxwProgrammaticParameterList removed;
    for (size_t i = 0; i < size();) {
        CtqComPtr<CvxwEProgrammaticParameter> entry = (*this)[i];
        SweepUnkept(entry);
        if (entry->IsKept()) {
            ++i;
            continue;
        }
        erase(begin() + static_cast<std::ptrdiff_t>(i));
        removed.push_back(entry);
    }
    // What a removed parameter still holds (children declared again under a parent that was not)
    // leaves with it: none of it may keep a pointer to the owner, which it no longer tells of its
    // end.
    removed.DetachAll();
}

CvxwProgrammaticParameterList::const_iterator CvxwProgrammaticParameterList::FindByName(LPCWSTR name) const
{
    const tq::wstring wanted = name ? tq::wstring(name) : tq::wstring();
    for (auto it = begin(); it != end(); ++it)
        if ((*it)->GetNameText() == wanted)
            return it;
    return end();
}

CtqComPtr<CvxwEProgrammaticParameter> CvxwProgrammaticParameterList::Lookup(const CvxwProgrammaticParameterList& list,
                                                                            LPCWSTR name,
                                                                            CvxwEProgrammaticParameter* parent,
                                                                            CvxwEProgrammaticParameter* group,
                                                                            bool keep)
{
    const tq::wstring wanted = name ? tq::wstring(name) : tq::wstring();
    CtqComPtr<CvxwEProgrammaticParameter> hit;
    auto search = [&](const CvxwProgrammaticParameterList& entries) {
        for (const auto& entry : entries) {
            // A parameter marked already was matched by an earlier declaration of the same name.
            if (keep && entry->IsKept())
                continue;
            if (entry->GetNameText() == wanted) {
                hit = entry;
                return;
            }
        }
    };
    if (parent) {
        search(parent->ChildrenCopy());
    } else if (group) {
        // Members are matched by name alone, also when marked.
        const CvxwProgrammaticParameterList members = group->GroupMembersCopy();
        const auto it = members.FindByName(wanted.c_str());
        if (it != members.end())
            hit = *it;
    } else {
        search(list);
    }
    if (hit && keep)
        hit->SetKept(true);
    return hit;
}

void CvxwProgrammaticParameterList::AppendChanged(int kind, std::vector<CtqComPtr<CvxwEProgrammaticParameter>>& out) const
{
    if (kind != 2)
        return;
    for (const auto& entry : *this) {
        if (entry->QueryBindingChanged() != 0)
            continue;
        bool present = false;
        for (const auto& already : out)
            present = present || already.get() == entry.get();
        if (!present)
            out.push_back(entry);
    }
}

void CvxwProgrammaticParameterList::DetachAll()
{
    for (const auto& entry : *this) {
        CvxwProgrammaticParameterList children = entry->ChildrenCopy();
        CvxwProgrammaticParameterList members = entry->GroupMembersCopy();
        entry->LeaveList();
        children.DetachAll();
        members.DetachAll();
    }
}

HRESULT CvxwProgrammaticParameterList::Write(CtqOutStream& out)
{
    out << static_cast<int32_t>(size());
    for (const auto& entry : *this) {
        out << entry->GetNameText();
        GUID id = GUID_NULL;
        entry->GetId(&id);
        out << id;
        GUID dataId = GUID_NULL;
        CtqComPtr<IUnknown> data;
        {
            CtqSingleLock lock(entry->m_Lock);
            data = entry->m_BoundData;
        }
        if (CtqComPtr<IvxwParameterBinding> binding = BindingOf(data))
            binding->GetBindingDataId(&dataId);
        out << dataId;
        entry->ChildrenCopy().Write(out);
        entry->GroupMembersCopy().Write(out);
    }
    return S_OK;
}

HRESULT CvxwProgrammaticParameterList::Read(CvxwTask* task, CtqInStream& in, CvxwEProgrammaticParameter* parent,
                                            CvxwEProgrammaticParameter* group)
{
    return ReadNested(task, in, parent, group, 1);
}

HRESULT CvxwProgrammaticParameterList::ReadNested(CvxwTask* task, CtqInStream& in, CvxwEProgrammaticParameter* parent,
                                                  CvxwEProgrammaticParameter* group, int level)
{
    // Stored lists are outside data: their depth and counts are bounded before anything is read.
    if (level > kvxwMaxParameterNesting)
        throw CtqStreamException(u"The programmatic parameters are nested too deeply.");
    int32_t count = 0;
    in >> count;
    if (count < 1)
        return S_OK;
    if (static_cast<ULONGLONG>(count) > in.Remaining() / kMinStoredEntry)
        throw CtqStreamException(u"The programmatic parameter count exceeds the stored data.");
    for (int32_t i = 0; i < count; ++i) {
        tq::wstring name;
        GUID id = GUID_NULL;
        GUID dataId = GUID_NULL;
        in >> name >> id >> dataId;

        CtqComPtr<IUnknown> data;
        if (!IsEqualGUID(dataId, GUID_NULL) && task) {
            if (CtqComPtr<IUnknown> hit = task->FindExternalInputById(dataId)) {
                void* asData = nullptr;
                if (SUCCEEDED(hit->QueryInterface(IID_IvxwEData, &asData)) && asData)
                    data.Attach(static_cast<IUnknown*>(asData));
            }
        }

        CtqComPtr<CvxwEProgrammaticParameter> found = Lookup(*this, name.c_str(), parent, group, true);
        if (found) {
            found->SetIdFromStream(id);
            found->ReplaceBoundDataFromStream(data);
            found->m_Children.ReadNested(task, in, found, nullptr, level + 1);
            found->m_GroupMembers.ReadNested(task, in, nullptr, found, level + 1);
        } else {
            // Not declared: the nested entries match nothing and are passed over.
            CvxwProgrammaticParameterList children, members;
            children.ReadNested(task, in, nullptr, nullptr, level + 1);
            members.ReadNested(task, in, nullptr, nullptr, level + 1);
        }
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The parameter

CvxwEProgrammaticParameter::~CvxwEProgrammaticParameter()
{
    m_GroupMembers.clear();
    m_Children.clear();
    if (m_BoundData)
        m_BoundData->Release();
    if (m_ContainedParameter3)
        m_ContainedParameter3->Release();
    if (m_ContainedParameter2)
        m_ContainedParameter2->Release();
    if (m_Contained)
        m_Contained->Release();
}

HRESULT CvxwEProgrammaticParameter::AnswerSelf(void* self, REFIID, void** out, DWORD_PTR)
{
    auto* parameter = static_cast<CvxwEProgrammaticParameter*>(self);
    parameter->GetUnknown()->AddRef();
    *out = parameter;
    return S_OK;
}

HRESULT CvxwEProgrammaticParameter::DelegateToContained(void* self, REFIID iid, void** out, DWORD_PTR)
{
    auto* parameter = static_cast<CvxwEProgrammaticParameter*>(self);
    CtqComPtr<IvxwProgrammaticParameter> contained;
    {
        CtqSingleLock lock(parameter->m_Lock);
        contained = parameter->m_Contained;
    }
    *out = nullptr;
    if (!contained)
        return E_NOINTERFACE;
    return contained->QueryInterface(iid, out);
}

CtqComPtr<CvxwEProgrammaticParameter> CvxwEProgrammaticParameter::FromUnknown(IUnknown* object) noexcept
{
    CtqComPtr<CvxwEProgrammaticParameter> parameter;
    void* self = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(kSelfIid, &self)) && self)
        parameter.Attach(static_cast<CvxwEProgrammaticParameter*>(self));
    return parameter;
}

HRESULT CvxwEProgrammaticParameter::Init(CvxwEBase* owner, IUnknown* contained)
{
    VXW_ASSERT_EXPR(u"!dynamic_cast<CvxwEProgrammaticParameter*>(contained)", !FromUnknown(contained),
                    u"Attempting to wrap EParam around EParam.");
    {
        CtqSingleLock lock(m_Lock);
        m_Owner = owner;
        IvxwProgrammaticParameter* first = QueryOrNull<IvxwProgrammaticParameter>(contained);
        IvxwProgrammaticParameter2* second = QueryOrNull<IvxwProgrammaticParameter2>(contained);
        IvxwProgrammaticParameter3* third = QueryOrNull<IvxwProgrammaticParameter3>(contained);
        Assign(m_Contained, first);
        Assign(m_ContainedParameter2, second);
        Assign(m_ContainedParameter3, third);
        for (IUnknown* held : {static_cast<IUnknown*>(first), static_cast<IUnknown*>(second), static_cast<IUnknown*>(third)})
            if (held)
                held->Release();
        m_ID = GUID_NULL;
        CoCreateGuid(&m_ID);
    }
    if (!m_Registered) {
        vxwAddValidUnknown(GetUnknown());
        m_Registered = true;
    }
    return S_OK;
}

HRESULT CvxwEProgrammaticParameter::ChangeContained(IUnknown* contained)
{
    CtqSingleLock lock(m_Lock);
    if (m_Contained)
        m_Contained->SetBoundData(nullptr);
    VXW_ASSERT_EXPR(u"!dynamic_cast<CvxwEProgrammaticParameter*>(contained)", !FromUnknown(contained),
                    u"Attempting to wrap EParam around EParam.");
    IvxwProgrammaticParameter* first = QueryOrNull<IvxwProgrammaticParameter>(contained);
    IvxwProgrammaticParameter2* second = QueryOrNull<IvxwProgrammaticParameter2>(contained);
    // The third interface follows the object too: its slots would otherwise reach the old one.
    IvxwProgrammaticParameter3* third = QueryOrNull<IvxwProgrammaticParameter3>(contained);
    Assign(m_Contained, first);
    Assign(m_ContainedParameter2, second);
    Assign(m_ContainedParameter3, third);
    for (IUnknown* held : {static_cast<IUnknown*>(first), static_cast<IUnknown*>(second), static_cast<IUnknown*>(third)})
        if (held)
            held->Release();
    if (m_Contained)
        m_Contained->SetBoundData(reinterpret_cast<IvxwEData*>(m_BoundData));
    return S_OK;
}

ULONG CvxwEProgrammaticParameter::InternalRelease() noexcept
{
    return vxwElementFinalRelease(
        &m_lRefs, GetUnknown(), &m_Registered, &m_CleanedUp,
        [](void* self) { static_cast<CvxwEProgrammaticParameter*>(self)->Cleanup(); }, this);
}

void CvxwEProgrammaticParameter::Cleanup() noexcept
{
    // The data forgets the parameter while it still answers its name and owner.
    IUnknown* data = nullptr;
    {
        CtqSingleLock lock(m_Lock);
        data = m_BoundData;
        m_BoundData = nullptr;
    }
    if (data) {
        if (CtqComPtr<IvxwParameterBinding> binding = BindingOf(data))
            binding->RemoveBindingParameter(this);
        data->Release();
    }
    // Children and members that others still hold outlive their list.
    for (const auto& child : ChildrenCopy())
        child->LeaveList();
    for (const auto& member : GroupMembersCopy())
        member->LeaveList();
}

void CvxwEProgrammaticParameter::SetIdFromStream(const GUID& id)
{
    CtqSingleLock lock(m_Lock);
    m_ID = id;
}

void CvxwEProgrammaticParameter::ReplaceBoundDataFromStream(IUnknown* data)
{
    IUnknown* old = nullptr;
    {
        CtqSingleLock lock(m_Lock);
        if (m_BoundData == data || tqIsSameComObject(m_BoundData, data))
            return;
        old = m_BoundData;
        m_BoundData = data;
        if (data)
            data->AddRef();
    }
    // The bookkeeping of both data follows; the plug-in's object is not told.
    ReconcileBinding(this, old);
    ReconcileBinding(this, data);
    if (old)
        old->Release();
}

void CvxwEProgrammaticParameter::AppendChild(CvxwEProgrammaticParameter* child)
{
    {
        CtqSingleLock lock(child->m_Lock);
        child->m_Parent = this;
    }
    CtqSingleLock lock(m_Lock);
    m_Children.emplace_back(child);
}

void CvxwEProgrammaticParameter::AppendGroupMember(CvxwEProgrammaticParameter* member)
{
    {
        CtqSingleLock lock(member->m_Lock);
        member->m_Group = this;
    }
    CtqSingleLock lock(m_Lock);
    m_GroupMembers.emplace_back(member);
}

CvxwProgrammaticParameterList CvxwEProgrammaticParameter::ChildrenCopy()
{
    CtqSingleLock lock(m_Lock);
    return m_Children;
}

CvxwProgrammaticParameterList CvxwEProgrammaticParameter::GroupMembersCopy()
{
    CtqSingleLock lock(m_Lock);
    return m_GroupMembers;
}

void CvxwEProgrammaticParameter::LeaveList()
{
    CtqSingleLock lock(m_Lock);
    m_Parent = nullptr;
    m_Group = nullptr;
    m_Owner = nullptr;
}

tq::wstring CvxwEProgrammaticParameter::GetNameText()
{
    BSTR name = nullptr;
    GetName(&name);
    tq::wstring text = name ? tq::wstring(name, SysStringLen(name)) : tq::wstring();
    SysFreeString(name);
    return text;
}

CtqComPtr<IUnknown> CvxwEProgrammaticParameter::GetOwnerIdentity()
{
    CtqSingleLock lock(m_Lock);
    return CtqComPtr<IUnknown>(m_Owner ? m_Owner->GetElementIdentity() : nullptr);
}

bool CvxwEProgrammaticParameter::HasBoundData()
{
    CtqSingleLock lock(m_Lock);
    return m_BoundData != nullptr;
}

// ---- First chain -------------------------------------------------------------------------------

// A forwarded slot: the contained interface's answer, or E_NOINTERFACE when the plug-in's object
// does not have the interface.
#define VXW_FORWARD(field, call)          \
    do {                                  \
        CtqSingleLock lock(m_Lock);       \
        if (!(field))                     \
            return E_NOINTERFACE;         \
        return (field)->call;             \
    } while (0)

STDMETHODIMP CvxwEProgrammaticParameter::GetName(BSTR* name)
{
    VXW_FORWARD(m_Contained, GetName(name));
}

STDMETHODIMP CvxwEProgrammaticParameter::GetDescription(BSTR* description)
{
    VXW_FORWARD(m_Contained, GetDescription(description));
}

STDMETHODIMP CvxwEProgrammaticParameter::GetValue(VARIANT* value)
{
    VXW_FORWARD(m_Contained, GetValue(value));
}

STDMETHODIMP CvxwEProgrammaticParameter::SetValue(const VARIANT* value)
{
    VXW_FORWARD(m_Contained, SetValue(value));
}

STDMETHODIMP CvxwEProgrammaticParameter::GetDataType(GUID* type)
{
    VXW_FORWARD(m_Contained, GetDataType(type));
}

STDMETHODIMP CvxwEProgrammaticParameter::SetBoundData(IvxwEData* data)
{
    IUnknown* const added = vxwDataUnknown(data);
    IUnknown* old = nullptr;
    {
        CtqSingleLock lock(m_Lock);
        old = m_BoundData;
        m_BoundData = added;
        if (added)
            added->AddRef();
        if (m_Contained)
            m_Contained->SetBoundData(data);
        m_BindingChanged.store(1, std::memory_order_relaxed);
    }
    // The data's binding entries change without the parameter's lock: the data unbinds or
    // rebinds its parameters after releasing its own lock, and they then lock themselves.
    if (old != added)
        ReconcileBinding(this, old);
    ReconcileBinding(this, added);
    if (old)
        old->Release();
    return S_OK;
}

STDMETHODIMP CvxwEProgrammaticParameter::GetBoundData(IvxwEData** data)
{
    if (!data)
        return E_POINTER;
    *data = nullptr;
    CtqSingleLock lock(m_Lock);
    if (!m_BoundData)
        return S_FALSE;
    void* out = nullptr;
    m_BoundData->QueryInterface(IID_IvxwEData, &out);
    *data = static_cast<IvxwEData*>(out);
    return S_OK;
}

STDMETHODIMP CvxwEProgrammaticParameter::GetContained(IvxwProgrammaticParameter** contained)
{
    if (!contained)
        return E_POINTER;
    CtqSingleLock lock(m_Lock);
    *contained = m_Contained;
    if (m_Contained)
        m_Contained->AddRef();
    return S_OK;
}

STDMETHODIMP CvxwEProgrammaticParameter::GetOwnerBlock(IvxwEBlock** block)
{
    if (!block)
        return E_POINTER;
    *block = nullptr;
    CtqSingleLock lock(m_Lock);
    if (m_Owner)
        m_Owner->GetElementIdentity()->QueryInterface(tq::uuidof<IvxwEBlock>(), reinterpret_cast<void**>(block));
    return S_OK;
}

STDMETHODIMP CvxwEProgrammaticParameter::GetId(GUID* id)
{
    if (!id)
        return E_POINTER;
    CtqSingleLock lock(m_Lock);
    *id = m_ID;
    return S_OK;
}

STDMETHODIMP CvxwEProgrammaticParameter::SetBindingChanged(int changed)
{
    m_BindingChanged.store(changed != 0 ? 1 : 0, std::memory_order_relaxed);
    return S_OK;
}

STDMETHODIMP CvxwEProgrammaticParameter::QueryBindingChanged()
{
    // A bindable parameter without data counts as unchanged whatever was recorded.
    if (IsNotBindable() == 0 && !HasBoundData())
        return 1;
    return m_BindingChanged.load(std::memory_order_relaxed) ? 0 : 1;
}

STDMETHODIMP CvxwEProgrammaticParameter::IsNotBindable()
{
    ULONG flags = 0;
    if (FAILED(GetFlags(&flags)))
        flags = 0;
    return (flags & (kvxwParameterDataBindable | kvxwParameterBindableOther)) ? 0 : 1;
}

// ---- Second chain ------------------------------------------------------------------------------

STDMETHODIMP CvxwEProgrammaticParameter::GetUnits(BSTR* units)
{
    VXW_FORWARD(m_ContainedParameter2, GetUnits(units));
}

STDMETHODIMP CvxwEProgrammaticParameter::GetDefaultValue(VARIANT* value)
{
    VXW_FORWARD(m_ContainedParameter2, GetDefaultValue(value));
}

STDMETHODIMP CvxwEProgrammaticParameter::GetFlags(ULONG* flags)
{
    VXW_FORWARD(m_ContainedParameter2, GetFlags(flags));
}

STDMETHODIMP CvxwEProgrammaticParameter::HasChildren()
{
    CtqSingleLock lock(m_Lock);
    return m_Children.empty() ? S_FALSE : S_OK;
}

HRESULT CvxwEProgrammaticParameter::GetAncestor(bool group, int root, IvxwProgrammaticParameter** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Each lock keeps the next ancestor alive: an ending parameter clears its children's pointers
    // under their locks.
    std::vector<std::unique_ptr<CtqSingleLock>> held;
    held.push_back(std::make_unique<CtqSingleLock>(m_Lock));
    CvxwEProgrammaticParameter* at = group ? m_Group : m_Parent;
    if (!at)
        return S_OK;
    while (root) {
        held.push_back(std::make_unique<CtqSingleLock>(at->m_Lock));
        CvxwEProgrammaticParameter* next = group ? at->m_Group : at->m_Parent;
        if (!next)
            break;
        at = next;
    }
    // The ancestor may be in its last release on another thread (its end then waits for the lock
    // held here); its reference is taken where that release decides, under the registry's lock.
    vxwLockValidUnknowns(1);
    at->GetUnknown()->QueryInterface(tq::uuidof<IvxwProgrammaticParameter>(), reinterpret_cast<void**>(out));
    vxwLockValidUnknowns(0);
    return S_OK;
}

STDMETHODIMP CvxwEProgrammaticParameter::GetParent(int root, IvxwProgrammaticParameter** parent)
{
    return GetAncestor(false, root, parent);
}

STDMETHODIMP CvxwEProgrammaticParameter::GetChildren(IvxwProgrammaticParameter*** children, ULONG* count)
{
    CtqSingleLock lock(m_Lock);
    m_Children.GetParameters(children, count);
    return S_OK;
}

STDMETHODIMP CvxwEProgrammaticParameter::HasGroupMembers()
{
    CtqSingleLock lock(m_Lock);
    return m_GroupMembers.empty() ? S_FALSE : S_OK;
}

STDMETHODIMP CvxwEProgrammaticParameter::GetGroup(int root, IvxwProgrammaticParameter** group)
{
    return GetAncestor(true, root, group);
}

STDMETHODIMP CvxwEProgrammaticParameter::GetGroupMembers(IvxwProgrammaticParameter*** members, ULONG* count)
{
    CtqSingleLock lock(m_Lock);
    m_GroupMembers.GetParameters(members, count);
    return S_OK;
}

STDMETHODIMP CvxwEProgrammaticParameter::GetRange(VARIANT* minimum, VARIANT* maximum)
{
    VXW_FORWARD(m_ContainedParameter2, GetRange(minimum, maximum));
}

STDMETHODIMP CvxwEProgrammaticParameter::GetOwner(IUnknown** owner)
{
    if (!owner)
        return E_POINTER;
    *owner = nullptr;
    CtqSingleLock lock(m_Lock);
    if (!m_Owner) {
        VXW_FAILURE(u"Programmatic parameter must have owner. Currently NULL");
        return E_FAIL;
    }
    m_Owner->GetElementIdentity()->QueryInterface(IID_IvxwBase3, reinterpret_cast<void**>(owner));
    return S_OK;
}

STDMETHODIMP CvxwEProgrammaticParameter::CheckValue(const VARIANT* value)
{
    VXW_FORWARD(m_ContainedParameter2, CheckValue(value));
}

// The third interface's slots answer S_FALSE when the plug-in's object lacks it.
#define VXW_FORWARD_THIRD(call)                \
    do {                                       \
        CtqSingleLock lock(m_Lock);            \
        if (!m_ContainedParameter3)            \
            return S_FALSE;                    \
        return m_ContainedParameter3->call;    \
    } while (0)

STDMETHODIMP CvxwEProgrammaticParameter::GetLoopingSource(IUnknown** source)
{
    VXW_FORWARD_THIRD(GetLoopingSource(source));
}

STDMETHODIMP CvxwEProgrammaticParameter::SetLoopingSource(IUnknown* source)
{
    VXW_FORWARD_THIRD(SetLoopingSource(source));
}

STDMETHODIMP CvxwEProgrammaticParameter::SetLoopValue(ULONG iteration, double value)
{
    VXW_FORWARD_THIRD(SetLoopValue(iteration, value));
}

STDMETHODIMP CvxwEProgrammaticParameter::GetLoopValueCount(ULONG* count)
{
    VXW_FORWARD_THIRD(GetLoopValueCount(count));
}

#undef VXW_FORWARD
#undef VXW_FORWARD_THIRD

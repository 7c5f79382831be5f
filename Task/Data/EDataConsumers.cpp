// The data element's relations to the blocks and data that use it: the consumer walks, renaming
// and relabelling with the unique-name rule, the change hints that reach the converted data, the
// added and removed records of an update hint, the saved grouped-data structure replayed when a
// block moves, the sub-types, the replacement and conversion-chain queries, and the binding
// entries of programmatic parameters.
#include <Task/Data/EData.h>

#include <algorithm>

#include <objbase.h>
#include <oleauto.h>

#include <PluginInterface/vxwEBlockInterfaces.h>
#include <PluginInterface/vxwProgrammaticParameter.h>
#include <Task/Data/DataList.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EParamData.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Styles/EStyle.h>
#include <Utility/vxwDiagnostics.h>

namespace {

IUnknown* IdentityOf(CvxwEBlock* block)
{
    return block ? static_cast<CvxwEBase*>(block)->GetElementIdentity() : nullptr;
}

bool SameObject(CvxwEData* a, CvxwEData* b)
{
    return a == b || (a && b && a->GetElementIdentity() == b->GetElementIdentity());
}

bool Holds(const std::vector<CtqComPtr<CvxwEData>>& list, CvxwEData* data)
{
    return std::any_of(list.begin(), list.end(), [&](const CtqComPtr<CvxwEData>& d) { return SameObject(d, data); });
}

}  // namespace

bool CvxwEData::TracksInvalidData() const
{
    return m_Task && m_SymbolTable && m_SymbolTable->m_Mirror;
}

void CvxwEData::RecordAccumulateUsers(bool skipDeletedUsers, bool skipDeletedBlocks)
{
    std::vector<CvxwEData*> users;
    {
        CtqSingleLock lock(m_DataLock);
        users.assign(m_AccumulateRangeUsers.begin(), m_AccumulateRangeUsers.end());
        users.insert(users.end(), m_AccumulateDomainUsers.begin(), m_AccumulateDomainUsers.end());
    }
    for (CvxwEData* user : users) {
        if (skipDeletedUsers && user->m_IsDeleted)
            continue;
        CvxwEBlock* block = GetTopLevelOwner(user);
        if (!block || (skipDeletedBlocks && block->IsDeleted() == S_OK))
            continue;
        m_Task->AddInvalidDataUser(IdentityOf(block));
    }
}

// ---------------------------------------------------------------------------------------------
// Consumers

void CvxwEData::WalkConsumers(bool recurse, const std::function<void(IUnknown*)>& visit,
                              std::set<CvxwEData*>& visited)
{
    // Data read from a stream may link converted or grouped items into a circle: every item is
    // walked once, which for a tree changes nothing.
    if (!visited.insert(this).second)
        return;
    std::vector<CtqComPtr<CvxwEData>> related;
    {
        CtqSingleLock lock(m_DataLock);
        CtqComPtr<IUnknown> area;
        GetWorkArea(area);
        for (IUnknown* consumer : m_Consumers) {
            VXW_ASSERT_EXPR(u"*consumerIt", consumer, u"NULL data consumer");
            // A null entry cannot be asked for its work area: it is left out.
            if (!consumer)
                continue;
            // Consumers leave the data before they end, so the entry may be asked. A consumer of
            // another work area (a view's block on the same data) is not this area's user.
            if (const CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(consumer)) {
                CtqComPtr<IUnknown> own;
                block->GetOwnWorkArea(own);
                if (own.get() != area.get())
                    continue;
            }
            visit(consumer);
        }
        AppendConvertedLocked(related);
        if (recurse)
            related.insert(related.end(), m_GroupedData.begin(), m_GroupedData.end());
    }
    // The members' and converted data's locks are taken after this one is left: readers on other
    // threads take them one at a time as well.
    for (const auto& data : related)
        if (data)
            data->WalkConsumers(recurse, visit, visited);
}

void CvxwEData::DoGetConsumers(std::multiset<IUnknown*>& result, bool recurse)
{
    std::set<CvxwEData*> visited;
    WalkConsumers(recurse, [&](IUnknown* consumer) { result.insert(consumer); }, visited);
}

void CvxwEData::DoGetConsumers(std::set<IUnknown*>& result, bool recurse)
{
    std::set<CvxwEData*> visited;
    WalkConsumers(recurse, [&](IUnknown* consumer) { result.insert(consumer); }, visited);
}

void CvxwEData::DoGetConsumerInterfaces(std::set<CtqComPtr<IUnknown>, vxwComPtrLess>& result, bool recurse)
{
    std::set<CvxwEData*> visited;
    WalkConsumers(recurse, [&](IUnknown* consumer) { result.insert(CtqComPtr<IUnknown>(consumer)); }, visited);
}

void CvxwEData::GetConsumers(std::set<IUnknown*>& result, bool recurse)
{
    result.clear();
    GetTopParent()->DoGetConsumers(result, recurse);
}

void CvxwEData::GetConsumersWithParents(std::vector<CtqComPtr<CvxwEData>>& list)
{
    std::set<CvxwEBlock*> visited;
    GetConsumersWithParents(list, visited);
}

void CvxwEData::GetConsumersWithParents(std::vector<CtqComPtr<CvxwEData>>& list, std::set<CvxwEBlock*>& visited)
{
    std::set<CtqComPtr<IUnknown>, vxwComPtrLess> consumers;
    GetTopParent()->DoGetConsumerInterfaces(consumers, true);
    for (const auto& consumer : consumers)
        if (const CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(consumer))
            block->CollectOutputData(list, visited);
}

// ---------------------------------------------------------------------------------------------
// Arrays in task memory

namespace {

// Fills the array in container order with each element's answer to the interface; unknownOf gives
// the element's IUnknown (null for a null element).
template <class I, class Container, class UnknownOf>
void QueryToCoTaskMemArray(const Container& items, REFIID iid, I*** array, ULONG* count, UnknownOf unknownOf)
{
    *array = nullptr;
    *count = 0;
    if (items.empty())
        return;
    auto** out = static_cast<I**>(CoTaskMemAlloc(sizeof(I*) * items.size()));
    if (!out)
        return;
    size_t i = 0;
    for (const auto& item : items) {
        out[i] = nullptr;
        if (IUnknown* unknown = unknownOf(item)) {
            void* answer = nullptr;
            if (SUCCEEDED(unknown->QueryInterface(iid, &answer)))
                out[i] = static_cast<I*>(answer);
        }
        ++i;
    }
    *array = out;
    *count = static_cast<ULONG>(items.size());
}

IUnknown* DataUnknown(CvxwEData* data)
{
    return data ? data->GetElementIdentity() : nullptr;
}

}  // namespace

void GetInterfaceArray(const std::set<CtqComPtr<IUnknown>, vxwComPtrLess>& consumers, IvxwEBlock*** array,
                       ULONG* count)
{
    QueryToCoTaskMemArray(consumers, tq::uuidof<IvxwEBlock>(), array, count,
                          [](const CtqComPtr<IUnknown>& consumer) { return consumer.get(); });
}

void GetInterfaceArray(const std::set<CvxwEData*>& data, IvxwEData*** array, ULONG* count)
{
    QueryToCoTaskMemArray(data, tq::uuidof<IvxwEData>(), array, count, DataUnknown);
}

void GetInterfaceArray(const std::set<CtqComPtr<CvxwEData>, vxwComPtrLess>& data, IvxwEData*** array, ULONG* count)
{
    QueryToCoTaskMemArray(data, tq::uuidof<IvxwEData>(), array, count,
                          [](const CtqComPtr<CvxwEData>& item) { return DataUnknown(item.get()); });
}

// ---------------------------------------------------------------------------------------------
// Names and label

tq::wstring CvxwEData::UniqueNameFor(const tq::wstring& wanted)
{
    if (!m_SymbolTable || !m_Task)
        return wanted;
    const CtqComPtr<CvxwEStyle> style = m_Task->GetActiveStyle();
    if (!style || style->UsesUniqueDataNames() != S_OK)
        return wanted;
    tq::wstring name;
    m_SymbolTable->MakeUniqueName(name, m_DataGroup, this, wanted);
    return name;
}

void CvxwEData::StoreName(const tq::wstring& wanted, bool unique)
{
    if (m_SymbolTable)
        m_SymbolTable->RemoveData(this);
    const tq::wstring name = unique ? UniqueNameFor(wanted) : wanted;
    {
        CtqSingleLock lock(m_ElementLock);
        m_Name = name;
    }
    SendChangedHint();
    if (m_SymbolTable)
        m_SymbolTable->AddData(this);
    if (TracksInvalidData() && m_Task->IsTransactionOpen())
        RecordAccumulateUsers(false, false);
}

STDMETHODIMP CvxwEData::SetUserName(LPCWSTR name)
{
    if (!name || !*name)
        return S_OK;
    CvxwEData* top = GetTopParent();
    if (top != this)
        return top->SetUserName(name);
    m_NameSetByUser = true;
    StoreName(name, true);
    return S_OK;
}

STDMETHODIMP CvxwEData::SetNameRaw(LPCWSTR name)
{
    CvxwEData* top = GetTopParent();
    if (top != this)
        return top->SetNameRaw(name);
    // An undo or redo puts back the name that was stored, without making it unique again.
    StoreName(name ? tq::wstring(name) : tq::wstring(), !(m_Task && m_Task->IsInUndoRedo()));
    return S_OK;
}

STDMETHODIMP_(bool) CvxwEData::IsNameDefault()
{
    return !GetTopParent()->m_NameSetByUser;
}

bool CvxwEData::GetTopParentFlag()
{
    return GetTopParent()->m_NameSetByUser;
}

STDMETHODIMP CvxwEData::GetLabel(BSTR* label)
{
    if (!label)
        return E_POINTER;
    CvxwEData* top = GetTopParent();
    CtqSingleLock lock(top->m_DataLock);
    *label = SysAllocStringLen(top->m_Label.data(), static_cast<UINT>(top->m_Label.size()));
    return S_OK;
}

STDMETHODIMP CvxwEData::SetLabel(LPCWSTR label)
{
    CvxwEData* top = GetTopParent();
    if (top != this)
        return top->SetLabel(label);
    const tq::wstring text = label ? tq::wstring(label) : tq::wstring();
    bool changed = false;
    {
        CtqSingleLock lock(m_DataLock);
        if (m_Label != text) {
            m_Label = text;
            changed = true;
        }
    }
    if (!changed)
        return S_OK;
    if (!m_NameSetByUser) {
        if (!m_Owner || !m_Owner->IsInUpdateInUseData()) {
            SetNameRaw(text.c_str());
        } else {
            // Filed again when the owner's update ends.
            m_InSymbolTable = false;
            CtqSingleLock lock(m_ElementLock);
            m_Name = text;
        }
    }
    SendChangedHint();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Change hints

STDMETHODIMP CvxwEData::SendChangedHint()
{
    CvxwEBase::SendChangedHint();
    std::vector<CtqComPtr<CvxwEData>> converted;
    {
        CtqSingleLock lock(m_DataLock);
        AppendConvertedLocked(converted);
    }
    for (const auto& data : converted)
        data->SendChangedHint();
    return S_OK;
}

STDMETHODIMP CvxwEData::SendDataChangedHint()
{
    CvxwEBase::SendDataChangedHint();
    std::vector<CtqComPtr<CvxwEData>> converted;
    {
        CtqSingleLock lock(m_DataLock);
        AppendConvertedLocked(converted);
    }
    for (const auto& data : converted)
        data->SendDataChangedHint();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Added and removed data of an update hint

std::vector<CtqComPtr<CvxwEData>> CvxwEData::RelatedForHints()
{
    std::vector<CtqComPtr<CvxwEData>> related;
    CtqSingleLock lock(m_DataLock);
    AppendConvertedLocked(related);
    related.insert(related.end(), m_GroupedData.begin(), m_GroupedData.end());
    return related;
}

void CvxwEData::NotifyDataAdded(CvxwUpdateHint* hint, bool keepScope)
{
    if (!hint)
        return;
    hint->AddChangedData(GetElementIdentity(), keepScope);
    // A user data group's members are recorded with it: views list them under the group.
    for (const auto& data : RelatedForHints())
        if (data)
            data->NotifyDataAdded(hint, keepScope);
}

void CvxwEData::NotifyDataRemoved(CvxwUpdateHint* hint, bool keepScope)
{
    if (!hint)
        return;
    hint->AddChangedData2(GetElementIdentity(), keepScope);
    // The members of a user data group belong to other blocks and stay.
    if (m_IsUserDataGroup)
        return;
    for (const auto& data : RelatedForHints())
        if (data)
            data->NotifyDataRemoved(hint, keepScope);
}

// ---------------------------------------------------------------------------------------------
// The saved grouped-data structure

void CvxwEData::AddToBlockSet(vxwOutputDataTree& tree)
{
    const std::vector<CtqComPtr<CvxwEData>> grouped = GroupedDataCopy();
    tree.allData.emplace_back(this);
    tree.children[this] = grouped;
    for (const auto& member : grouped)
        if (member)
            member->AddToBlockSet(tree);
}

void CvxwEData::MoveToBlock(vxwOutputDataTree& tree, CvxwEBlock* owner, CvxwUpdateHint* hint)
{
    const CtqComPtr<CvxwEData> keep(this);
    std::vector<CtqComPtr<CvxwEData>> saved;
    if (const auto it = tree.children.find(this); it != tree.children.end())
        saved = it->second;
    // Both lists are worked out before anything changes: re-attaching a member appends it to the
    // live list, and detaching one erases it from there.
    const std::vector<CtqComPtr<CvxwEData>> current = GroupedDataCopy();
    std::vector<CtqComPtr<CvxwEData>> attach;
    std::vector<CtqComPtr<CvxwEData>> detach;
    for (const auto& g : saved)
        if (g && !Holds(current, g) && !Holds(attach, g))
            attach.push_back(g);
    for (const auto& x : current)
        if (x && !Holds(saved, x) && x->m_DataGroup == this)
            detach.push_back(x);

    for (const auto& g : saved)
        if (g)
            g->MoveToBlock(tree, owner, hint);
    for (const auto& g : attach) {
        g->NotifyDataAdded(hint, false);
        g->DoSetDataGroup(this, false, -1);
        g->SetOwner(owner, false);
    }
    for (const auto& x : detach) {
        x->NotifyDataRemoved(hint, false);
        x->SetOwner(nullptr, false);
        // Recorded, so that undoing the move puts the member back.
        x->SetDataGroup(nullptr);
    }

    std::vector<CtqComPtr<CvxwEData>> dropped;
    {
        CtqSingleLock lock(m_DataLock);
        for (const auto& x : m_GroupedData)
            if (x && !Holds(saved, x))
                dropped.push_back(x);
        m_GroupedData = saved;
    }
    // The members' containing-group lists follow the list that now stands.
    for (const auto& g : saved)
        if (g)
            g->AddContainingGroup(this);
    for (const auto& x : dropped) {
        CtqSingleLock lock(x->m_DataLock);
        auto& groups = x->m_ContainingGroups;
        groups.erase(std::remove(groups.begin(), groups.end(), this), groups.end());
        if (x->m_DataGroup == this)
            x->m_DataGroup = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Sub-types

STDMETHODIMP CvxwEData::AddSubType(const GUID* type)
{
    if (!type)
        return E_POINTER;
    CtqSingleLock lock(m_DataLock);
    m_SubTypes.insert(*type);
    return S_OK;
}

STDMETHODIMP CvxwEData::RemoveSubType(const GUID* type)
{
    if (!type)
        return E_POINTER;
    CtqSingleLock lock(m_DataLock);
    return m_SubTypes.erase(*type) ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEData::HasSubType(const GUID* type)
{
    if (!type)
        return E_POINTER;
    CtqSingleLock lock(m_DataLock);
    return m_SubTypes.count(*type) ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEData::HasAnySubType(const GUID* types, ULONG count, ULONG* index)
{
    if (!count)
        return S_FALSE;
    if (!types)
        return E_POINTER;
    CtqSingleLock lock(m_DataLock);
    for (ULONG i = 0; i < count; ++i)
        if (m_SubTypes.count(types[i])) {
            if (index)
                *index = i;
            return S_OK;
        }
    return S_FALSE;
}

STDMETHODIMP CvxwEData::GetSubTypes(GUID** types, ULONG* count)
{
    if (!types || !count)
        return E_POINTER;
    *types = nullptr;
    *count = 0;
    CtqSingleLock lock(m_DataLock);
    if (m_SubTypes.empty())
        return S_OK;
    auto* array = static_cast<GUID*>(CoTaskMemAlloc(m_SubTypes.size() * sizeof(GUID)));
    if (!array)
        return E_OUTOFMEMORY;
    std::copy(m_SubTypes.begin(), m_SubTypes.end(), array);
    *types = array;
    *count = static_cast<ULONG>(m_SubTypes.size());
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Replacement and the conversion chain

STDMETHODIMP CvxwEData::GetReplacementData(IvxwEData** replacement)
{
    if (!replacement)
        return E_POINTER;
    CtqSingleLock lock(m_DataLock);
    *replacement = nullptr;
    if (!m_ReplacementData)
        return S_FALSE;
    *replacement = static_cast<IvxwEData8*>(m_ReplacementData.get());
    (*replacement)->AddRef();
    return S_OK;
}

STDMETHODIMP CvxwEData::IsDerivedFrom(IvxwEData* other)
{
    if (!other)
        return S_FALSE;
    CvxwEData* data = this;
    for (int depth = 0; data && depth < kMaxDepth; ++depth) {
        if (tqIsSameComObject(other, data->GetElementIdentity()))
            return S_OK;
        data = data->m_TypeAliasSource;
    }
    return S_FALSE;
}

STDMETHODIMP CvxwEData::GetTypeAliasRoot(IvxwEData** root)
{
    if (!root)
        return E_POINTER;
    CvxwEData* data = this;
    for (int depth = 0; data->m_TypeAliasSource && depth < kMaxDepth; ++depth)
        data = data->m_TypeAliasSource;
    *root = static_cast<IvxwEData8*>(data);
    (*root)->AddRef();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Binding entries

namespace {

// The parameter's owner (referenced) and name; a parameter that is none of the framework's gives
// its name and no owner.
CvxwBoundParameter EntryOf(IvxwEProgrammaticParameter* parameter)
{
    CvxwBoundParameter entry;
    if (const CtqComPtr<CvxwEProgrammaticParameter> own = CvxwEProgrammaticParameter::FromUnknown(parameter)) {
        entry.name = own->GetNameText();
        entry.owner = own->GetOwnerIdentity();
        return entry;
    }
    BSTR name = nullptr;
    if (SUCCEEDED(parameter->GetName(&name)) && name)
        entry.name.assign(name, SysStringLen(name));
    SysFreeString(name);
    return entry;
}

// The parameter of that name on its owner, referenced; null when the owner has none of that name
// or has been cleaned up (its parameters are no longer its to bind).
CtqComPtr<IvxwEProgrammaticParameter> LookUpBound(const CvxwBoundParameter& entry)
{
    CtqComPtr<IvxwEProgrammaticParameter> parameter;
    if (!entry.owner)
        return parameter;
    if (const CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(entry.owner)) {
        if (block->m_CleanedUp)
            return parameter;
        if (const CtqComPtr<CvxwEProgrammaticParameter> found = block->FindProgrammaticParameter(entry.name.c_str()))
            parameter = static_cast<IvxwEProgrammaticParameter2*>(found.get());
        return parameter;
    }
    CtqComPtr<IvxwEBase> element;
    if (FAILED(entry.owner->QueryInterface(tq::uuidof<IvxwEBase>(), reinterpret_cast<void**>(&element))) || !element)
        return parameter;
    element->LookupProgrammaticParameter(entry.name.c_str(), nullptr, nullptr, FALSE,
                                         reinterpret_cast<IvxwEProgrammaticParameter**>(&parameter));
    return parameter;
}

}  // namespace

STDMETHODIMP CvxwEData::AddBindingParameter(IvxwEProgrammaticParameter* parameter)
{
    VXW_ASSERT(parameter, u"NULL programmatic parameter being bound");
    if (!parameter)
        return E_POINTER;
    // Asked before the lock: the parameter answers under its own lock.
    CvxwBoundParameter entry = EntryOf(parameter);
    CtqSingleLock lock(m_DataLock);
    for (const CvxwBoundParameter& held : m_BoundProgrammaticParameters)
        if (held.owner.get() == entry.owner.get() && held.name == entry.name)
            return S_OK;
    m_BoundProgrammaticParameters.push_back(std::move(entry));
    return S_OK;
}

STDMETHODIMP CvxwEData::RemoveBindingParameter(IvxwEProgrammaticParameter* parameter)
{
    VXW_ASSERT(parameter, u"NULL programmatic parameter being bound");
    if (!parameter)
        return E_POINTER;
    const CvxwBoundParameter entry = EntryOf(parameter);
    CvxwBoundParameter gone;
    {
        CtqSingleLock lock(m_DataLock);
        for (auto it = m_BoundProgrammaticParameters.begin(); it != m_BoundProgrammaticParameters.end(); ++it)
            if (it->owner.get() == entry.owner.get() && it->name == entry.name) {
                gone = std::move(*it);
                m_BoundProgrammaticParameters.erase(it);
                break;
            }
    }
    // The owner's reference goes after the lock is left: it may be the last one.
    return S_OK;
}

std::vector<CvxwBoundParameter> CvxwEData::BindingEntriesCopy()
{
    CtqSingleLock lock(m_DataLock);
    return m_BoundProgrammaticParameters;
}

void CvxwEData::DropBindingsOf(IUnknown* owner)
{
    std::vector<CvxwBoundParameter> gone;
    {
        CtqSingleLock lock(m_DataLock);
        auto& entries = m_BoundProgrammaticParameters;
        for (auto it = entries.begin(); it != entries.end();)
            if (it->owner.get() == owner) {
                gone.push_back(std::move(*it));
                it = entries.erase(it);
            } else {
                ++it;
            }
    }
}

STDMETHODIMP CvxwEData::GetBoundProgrammaticParameters(IvxwEProgrammaticParameter*** parameters, ULONG* count)
{
    if (!parameters || !count)
        return E_POINTER;
    *parameters = nullptr;
    *count = 0;
    // The blocks are asked without the data lock: a block's lock comes before a data's.
    std::vector<CtqComPtr<IvxwEProgrammaticParameter>> found;
    for (const CvxwBoundParameter& entry : BindingEntriesCopy()) {
        CtqComPtr<IvxwEProgrammaticParameter> parameter = LookUpBound(entry);
        VXW_ASSERT(parameter, u"Bound progrmatic parameter is no longer a parameter of the block");
        if (parameter)
            found.push_back(std::move(parameter));
    }
    if (found.empty())
        return S_OK;
    auto* array = static_cast<IvxwEProgrammaticParameter**>(CoTaskMemAlloc(found.size() * sizeof(void*)));
    if (!array)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < found.size(); ++i)
        array[i] = found[i].Detach();
    *parameters = array;
    *count = static_cast<ULONG>(found.size());
    return S_OK;
}

void CvxwEData::UnBindProgrammaticParameters()
{
    const std::vector<CvxwBoundParameter> entries = BindingEntriesCopy();
    // Each parameter takes its own lock and calls back into RemoveBindingParameter: done without
    // the data lock.
    for (const CvxwBoundParameter& entry : entries) {
        const CtqComPtr<IvxwEProgrammaticParameter> parameter = LookUpBound(entry);
        VXW_ASSERT(parameter, u"Programmatic parameter not found");
        if (parameter)
            parameter->SetBoundData(nullptr);
    }
    std::vector<CvxwBoundParameter> left;
    {
        CtqSingleLock lock(m_DataLock);
        VXW_ASSERT_EXPR(u"m_BoundProgrammaticParameters.size() == 0", m_BoundProgrammaticParameters.empty(),
                        u"UnBinding parameters did not work");
        // The data remembers its parameters while none of them points at it.
        left.swap(m_BoundProgrammaticParameters);
        m_BoundProgrammaticParameters = entries;
    }
    if (TracksInvalidData())
        RecordAccumulateUsers(false, true);
}

void CvxwEData::ReBindProgrammaticParameters()
{
    std::vector<CvxwBoundParameter> parameters;
    {
        CtqSingleLock lock(m_DataLock);
        parameters.swap(m_BoundProgrammaticParameters);
    }
    for (const CvxwBoundParameter& entry : parameters) {
        const CtqComPtr<IvxwEProgrammaticParameter> parameter = LookUpBound(entry);
        VXW_ASSERT(parameter, u"Programmatic parameter not found");
        if (parameter)
            parameter->SetBoundData(static_cast<IvxwEData8*>(this));
    }
    CtqSingleLock lock(m_DataLock);
    VXW_ASSERT_EXPR(u"m_BoundProgrammaticParameters.size() == parameters.size()",
                    m_BoundProgrammaticParameters.size() == parameters.size(), u"ReBinding parameters did not work");
}

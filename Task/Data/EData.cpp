// The data element: binding, the subclass objects and the forwarding rule, symbol-table filing,
// owner changes, deletion, replacement, converted data, the running data index, identity and
// names, bindings and the item glue's additions.
#include <Task/Data/EData.h>

#include <algorithm>
#include <mutex>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>

#include <PluginInterface/vxwEBlockInterfaces.h>
#include <PluginInterface/vxwProgrammaticParameter.h>
#include <Task/Core/ValidUnknowns.h>
#include <Task/Data/DataObject.h>
#include <Task/Data/DataOwner.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/EBlock.h>
#include <Task/Hosting/ThreadIdentity.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Plugins/ESubclassInfo.h>
#include <Task/Plugins/InUseInfoList.h>
#include <Task/Plugins/PackageInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Utility/vxwDiagnostics.h>

const IID CvxwEData::kSelfIid = {0x77C495FA, 0x3804, 0x4207, {0x84, 0xB3, 0x8C, 0xAB, 0x9A, 0x83, 0x3B, 0x20}};

namespace {

// The package that every task with data groups uses.
constexpr GUID kDataGroupPackage = {0xFF6DAC99, 0x4177, 0x405B, {0x9E, 0x9B, 0x4D, 0xF3, 0xC6, 0xC2, 0xA1}};
// The queries in progress on this thread: an aggregated object that hands an unknown identity
// back to its outer object must not make the outer ask it again.
thread_local std::vector<const void*> t_InnerQueries;

template <class I>
I* PlainInterface(IUnknown* object)
{
    I* out = nullptr;
    if (!object || FAILED(object->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&out))) || !out)
        return nullptr;
    // Aggregated in the data, the object lives as long as the data: no reference of its own.
    out->Release();
    return out;
}

CvxwEBase* BlockBase(CvxwEBlock* block)
{
    return block ? static_cast<CvxwEBase*>(block) : nullptr;
}

IUnknown* BlockIdentity(CvxwEBlock* block)
{
    return block ? BlockBase(block)->GetElementIdentity() : nullptr;
}

// Whether the block is deleted (its IsDeleted answers S_OK); a block without the framework chain
// counts as not deleted.
bool BlockIsDeleted(CvxwEBlock* block)
{
    CtqComPtr<IvxwEBlock4> chain;
    IUnknown* identity = BlockIdentity(block);
    if (!identity || FAILED(identity->QueryInterface(tq::uuidof<IvxwEBlock4>(), reinterpret_cast<void**>(&chain))) ||
        !chain)
        return false;
    return chain->IsDeleted() == S_OK;
}

CtqComPtr<IvxwDataOwnerBlock> OwnerSeam(CvxwEBlock* block)
{
    CtqComPtr<IvxwDataOwnerBlock> seam;
    if (IUnknown* identity = BlockIdentity(block))
        identity->QueryInterface(tq::uuidof<IvxwDataOwnerBlock>(), reinterpret_cast<void**>(&seam));
    return seam;
}

bool OwnerInUpdate(CvxwEBlock* block)
{
    const CtqComPtr<IvxwDataOwnerBlock> seam = OwnerSeam(block);
    return seam && seam->IsInUpdateInUseData();
}

// True when the owner's work area keeps its data in that table; an owner that does not tell is
// not checked.
bool OwnerInTable(CvxwEBlock* block, CvxwSymbolTable* table)
{
    const CtqComPtr<IvxwDataOwnerBlock> seam = OwnerSeam(block);
    return !seam || seam->GetWorkAreaSymbolTable() == table;
}

// The IvxwData addresses of the live data, by value, with the element identity of each: a snapshot
// reference names its data by that address, and only a value found here is ever followed.
struct LiveDataAddresses {
    std::mutex lock;
    std::map<uintptr_t, IUnknown*> identities;
};

LiveDataAddresses& LiveAddresses()
{
    static LiveDataAddresses* table = new LiveDataAddresses;
    return *table;
}

uintptr_t DataAddress(CvxwEData* data)
{
    return reinterpret_cast<uintptr_t>(static_cast<IvxwData*>(data));
}

void JoinLiveDataAddresses(CvxwEData* data)
{
    LiveDataAddresses& table = LiveAddresses();
    std::lock_guard<std::mutex> guard(table.lock);
    table.identities[DataAddress(data)] = data->GetElementIdentity();
}

void LeaveLiveDataAddresses(CvxwEData* data)
{
    LiveDataAddresses& table = LiveAddresses();
    std::lock_guard<std::mutex> guard(table.lock);
    table.identities.erase(DataAddress(data));
}

BSTR NewBstr(const tq::wstring& text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

}  // namespace

CvxwEData::CvxwEData()
{
    m_Subclasses.reserve(1);
    m_GroupedData.reserve(10);
    m_RelatedData.reserve(10);
    m_PendingGroupOrder.reserve(10);
    m_ForcedViews.reserve(10);
    VXW_TRACE(u"CvxwEData Size: %d", static_cast<int>(sizeof(CTQComObject<CvxwEData>)));
}

CvxwEData::~CvxwEData()
{
    // Consumers may keep converted data longer than this data: they must not read it afterwards.
    ClearAliasLinksOfConverted();
    if (m_UpdateEvent != INVALID_HANDLE_VALUE && m_UpdateEvent)
        CloseHandle(m_UpdateEvent);
}

CtqComPtr<CvxwEData> CvxwEData::FromUnknown(IUnknown* object) noexcept
{
    CtqComPtr<CvxwEData> data;
    void* self = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(kSelfIid, &self)) && self)
        data.Attach(static_cast<CvxwEData*>(self));
    return data;
}

HRESULT CvxwEData::AnswerSelf(void* self, REFIID, void** out, DWORD_PTR)
{
    auto* data = static_cast<CvxwEData*>(self);
    data->GetUnknown()->AddRef();
    *out = data;
    return S_OK;
}

HRESULT CvxwEData::QueryInnerObjects(void* self, REFIID iid, void** out, DWORD_PTR)
{
    auto* data = static_cast<CvxwEData*>(self);
    *out = nullptr;
    if (std::find(t_InnerQueries.begin(), t_InnerQueries.end(), self) != t_InnerQueries.end())
        return E_NOINTERFACE;
    t_InnerQueries.push_back(self);
    struct Pop {
        ~Pop() { t_InnerQueries.pop_back(); }
    } pop;
    if (data->m_PluginObject && SUCCEEDED(data->m_PluginObject->QueryInterface(iid, out)) && *out)
        return S_OK;
    *out = nullptr;
    for (const CvxwDataSubclass& entry : data->m_Subclasses) {
        if (entry.object && SUCCEEDED(entry.object->QueryInterface(iid, out)) && *out)
            return S_OK;
        *out = nullptr;
    }
    return E_NOINTERFACE;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void CvxwEData::Init(IUnknown* pluginObject, CvxwEBlock* owner, CvxwEDataInfo* info, CvxwSymbolTable* symbolTable,
                     const tq::wstring& name, CvxwEData* dataGroup)
{
    // The object is the data's from here on, also when it is refused.
    m_PluginObject = pluginObject;
    VXW_ASSERT_EXPR(u"symbolTable", symbolTable != nullptr, u"Data does not have a symbol table");
    // Without a table there is no task to read and nowhere to file the data.
    if (!symbolTable)
        tq::ThrowHr(E_FAIL);
    m_SymbolTable = symbolTable;
    if (!pluginObject)
        tq::ThrowHr(E_FAIL);
    InitBase(pluginObject, info, symbolTable->m_Task, name);

    IvxwData* data = nullptr;
    const HRESULT hr = pluginObject->QueryInterface(tq::uuidof<IvxwData>(), reinterpret_cast<void**>(&data));
    if (FAILED(hr) || !data)
        tq::ThrowHr(FAILED(hr) ? hr : E_NOINTERFACE);
    data->Release();
    m_PluginData = data;
    m_PluginData2 = PlainInterface<IvxwData2>(pluginObject);
    m_PluginData3 = PlainInterface<IvxwData3>(pluginObject);
    m_PluginData4 = PlainInterface<IvxwData4>(pluginObject);
    m_PluginData5 = PlainInterface<IvxwData5>(pluginObject);
    m_PluginData6 = PlainInterface<IvxwData6>(pluginObject);

    m_Owner = owner;
    m_OwnerIdentity = BlockIdentity(owner);
    VXW_ASSERT_EXPR(u"!m_Owner || (m_Owner->GetRealWorkArea()->m_SymbolTable == m_SymbolTable)",
                    !m_Owner || OwnerInTable(m_Owner, m_SymbolTable), u"Owner not is same work area.");
    if (!m_Creator) {
        m_Creator = m_Owner;
        m_CreatorIdentity = m_OwnerIdentity;
    }
    CoCreateGuid(&m_Id);
    // Membership of the data group is recorded by the data groups.
    (void)dataGroup;
    m_Label = name;
    if (!m_Owner || !OwnerInUpdate(m_Owner))
        AddToSymbolTable();
    m_SymbolTable->AddData(this);
    InitSubclasses();
    RegisterLiveObject();
    JoinLiveDataAddresses(this);
}

void CvxwEData::InitSubclasses()
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    if (!manager || !m_Info)
        return;
    std::vector<CvxwESubclassInfo*> registrations;
    manager->GetTypeRegistrations(m_Info->m_Type, registrations);
    for (CvxwESubclassInfo* registration : registrations) {
        IUnknown* object = nullptr;
        if (FAILED(registration->CreateNew(GetUnknown(), &object, u"")) || !object)
            continue;
        CvxwDataSubclass entry;
        entry.object.Attach(object);
        entry.base2 = PlainInterface<IvxwBase2>(object);
        entry.data = PlainInterface<IvxwData>(object);
        entry.data2 = PlainInterface<IvxwData2>(object);
        entry.data3 = PlainInterface<IvxwData3>(object);
        entry.data4 = PlainInterface<IvxwData4>(object);
        entry.data5 = PlainInterface<IvxwData5>(object);
        entry.data6 = PlainInterface<IvxwData6>(object);
        m_Subclasses.push_back(std::move(entry));
    }
    VXW_ASSERT_EXPR(u"m_Subclasses.size() < 2", m_Subclasses.size() < 2,
                    u"Serialization cannot currently handle more than 1 subclass of the same type.");
}

void CvxwEData::AddToSymbolTable()
{
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        CtqSingleLock lock(m_DataLock);
        grouped = m_GroupedData;
    }
    for (const auto& member : grouped)
        member->AddToSymbolTable();
    if (m_InSymbolTable)
        return;
    m_InSymbolTable = true;
    if (!m_SymbolTable)
        return;
    m_SymbolTable->RemoveData(this);
    // The unique form of the label is asked for by the task's active style, which the task holds
    // once styles are part of it; until then the label stands as it is.
    m_SymbolTable->AddData(this);
}

void CvxwEData::OnLastRelease() noexcept
{
    Cleanup();
}

void CvxwEData::FinalRelease()
{
    LeaveLiveDataAddresses(this);
    m_PluginData = nullptr;
    m_PluginData2 = nullptr;
    m_PluginData3 = nullptr;
    m_PluginData4 = nullptr;
    m_PluginData5 = nullptr;
    m_PluginData6 = nullptr;
    CvxwEBase::FinalRelease();
}

void CvxwEData::AppendConvertedLocked(std::vector<CtqComPtr<CvxwEData>>& out)
{
    for (auto* map : {&m_ConvertToData, &m_ConvertFromData})
        for (auto& entry : *map)
            if (entry.second)
                out.push_back(entry.second);
}

void CvxwEData::ClearAliasLinksOfConverted() noexcept
{
    for (auto* map : {&m_ConvertToData, &m_ConvertFromData})
        for (auto& entry : *map)
            if (entry.second && entry.second->m_TypeAliasSource == this)
                entry.second->m_TypeAliasSource = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Owner, deletion, replacement

CvxwEBlock* CvxwEData::GetOwner()
{
    return m_Owner;
}

CvxwEData* CvxwEData::GetTopParent()
{
    CvxwEData* data = this;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        CvxwEData* next = data->m_TypeAliasSource ? data->m_TypeAliasSource : data->m_ViewDataSource;
        if (!next)
            break;
        data = next;
    }
    return data;
}

CvxwEBlock* CvxwEData::GetTopLevelOwner(CvxwEData* data)
{
    return data ? data->GetTopParent()->m_Owner : nullptr;
}

CvxwEBlock* CvxwEData::GetCreator()
{
    return GetTopParent()->m_Creator;
}

void CvxwEData::SetOwner(CvxwEBlock* owner, bool keepDeletedState)
{
    const bool changed = owner != m_Owner;
    if (changed) {
        m_Owner = owner;
        m_OwnerIdentity = BlockIdentity(owner);
        VXW_ASSERT_EXPR(u"!m_Owner || (m_Owner->GetRealWorkArea()->m_SymbolTable == m_SymbolTable)",
                        !m_Owner || OwnerInTable(m_Owner, m_SymbolTable), u"Owner not in same work area.");
    }
    if (!m_Creator) {
        m_Creator = m_Owner;
        m_CreatorIdentity = m_OwnerIdentity;
    }
    if (keepDeletedState)
        return;
    const bool externalInput = m_Task && m_Task->IsExternalInputData(GetElementIdentity());
    SetIsDeleted(!m_Owner && !externalInput, changed);
}

void CvxwEData::ForgetBlock(CvxwEBlock* block)
{
    if (block)
        ForgetBlockRecursive(BlockIdentity(block), 0);
}

STDMETHODIMP CvxwEData::ForgetBlock(IUnknown* block)
{
    if (block)
        ForgetBlockRecursive(block, 0);
    return S_OK;
}

void CvxwEData::ForgetBlockRecursive(IUnknown* block, int depth)
{
    if (depth > kMaxDepth)
        return;
    std::vector<CtqComPtr<CvxwEData>> related;
    {
        CtqSingleLock lock(m_DataLock);
        // Compared by the identities kept beside the pointers: a block that already ended must
        // not be read to be told apart.
        if (m_OwnerIdentity == block) {
            m_Owner = nullptr;
            m_OwnerIdentity = nullptr;
        }
        if (m_CreatorIdentity == block) {
            m_Creator = nullptr;
            m_CreatorIdentity = nullptr;
        }
        AppendConvertedLocked(related);
        related.insert(related.end(), m_GroupedData.begin(), m_GroupedData.end());
    }
    for (const auto& data : related)
        data->ForgetBlockRecursive(block, depth + 1);
}

void CvxwEData::SetIsDeleted(bool deleted, bool force)
{
    if (m_IsDeleted == deleted && !force)
        return;
    m_IsDeleted = deleted;
    const bool tracking = m_Task && m_SymbolTable && m_SymbolTable->m_Mirror;
    if (deleted) {
        if (GetOfflineSource(nullptr, nullptr) == S_OK) {
            CtqSingleLock lock(m_DataLock);
            m_ReplacementData = nullptr;
        }
        // Leaving the data group and deleting the grouped data come with the data groups.
        if (m_SymbolTable)
            m_SymbolTable->RemoveData(this);
        std::vector<CvxwEData*> users;
        {
            CtqSingleLock lock(m_DataLock);
            users.assign(m_AccumulateRangeUsers.begin(), m_AccumulateRangeUsers.end());
            users.insert(users.end(), m_AccumulateDomainUsers.begin(), m_AccumulateDomainUsers.end());
        }
        std::set<IUnknown*> consumers;
        if (tracking)
            DoGetConsumers(consumers, true);
        for (CvxwEData* user : users) {
            CvxwEBlock* block = GetTopLevelOwner(user);
            if (block && !BlockIsDeleted(block) && tracking)
                m_Task->AddInvalidDataUser(BlockIdentity(block));
        }
        if (tracking)
            for (IUnknown* consumer : consumers)
                m_Task->AddInvalidDataUser(consumer);
        // One data's lock at a time: the domain's, then the range's.
        if (CvxwEData* domain = m_AccumulateDataDomain) {
            CtqSingleLock lock(domain->m_DataLock);
            domain->m_AccumulateDomainUsers.erase(this);
        }
        if (CvxwEData* range = m_AccumulateDataRange) {
            CtqSingleLock lock(range->m_DataLock);
            range->m_AccumulateRangeUsers.erase(this);
        }
        UnBindProgrammaticParameters();
        // Trimming the values of a deleted data comes with the offline memory check.
    } else {
        CtqComPtr<CvxwEData> replacement;
        {
            CtqSingleLock lock(m_DataLock);
            replacement = m_ReplacementData;
        }
        if (replacement) {
            // The replacement gives this data its identity back.
            replacement->SetReplacement(static_cast<IvxwEData8*>(this), 0);
            CtqSingleLock lock(m_DataLock);
            m_ReplacementData = nullptr;
        }
        // Rejoining the data group and undeleting the grouped data come with the data groups.
        if (m_SymbolTable)
            m_SymbolTable->AddData(this);
        if (CvxwEData* domain = m_AccumulateDataDomain) {
            CtqSingleLock lock(domain->m_DataLock);
            domain->m_AccumulateDomainUsers.insert(this);
        }
        if (CvxwEData* range = m_AccumulateDataRange) {
            CtqSingleLock lock(range->m_DataLock);
            range->m_AccumulateRangeUsers.insert(this);
        }
        ReBindProgrammaticParameters();
    }
}

STDMETHODIMP_(bool) CvxwEData::IsNotDeleted()
{
    return !m_IsDeleted;
}

STDMETHODIMP CvxwEData::SetReplacement(IvxwEData* replacement, ULONG notify)
{
    const CtqComPtr<CvxwEData> next = FromUnknown(replacement);
    {
        CtqSingleLock lock(m_DataLock);
        m_ReplacementData = next;
        if (next) {
            next->m_Id = m_Id;
            if (next->m_SymbolTable)
                next->m_SymbolTable->AddData(next);
            // The accumulate domain and range follow with the accumulation.
        }
        CoCreateGuid(&m_Id);
    }
    if (notify && next)
        next->MatchGroupStructure(static_cast<IvxwEData8*>(this));
    return S_OK;
}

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

// ---------------------------------------------------------------------------------------------
// Consumers

void CvxwEData::AddConsumer(IUnknown* consumer)
{
    CtqSingleLock lock(m_DataLock);
    m_Consumers.insert(consumer);
}

bool CvxwEData::ThisThreadHoldsTaskLock()
{
    uint32_t owner = 0;
    {
        CtqSingleLock guard(m_Task->m_LockGuard);
        owner = m_Task->m_CurrentCommandThread;
    }
    uint32_t self = 0;
    vxwGetCurrentThreadID(&self);
    return owner != 0 && owner == self;
}

void CvxwEData::EraseEntryLocked(IUnknown* consumer)
{
    bool deleteNow = false;
    {
        CtqSingleLock lock(m_DataLock);
        m_Consumers.erase(consumer);
        deleteNow = m_DeleteWhenUnused && m_Consumers.empty() && m_Task && !m_Task->IsInUndoRedo();
    }
    // The task lock is the outermost lock: the deletion runs once the data lock is left.
    if (!deleteNow)
        return;
    const CtqComPtr<CvxwEData> keep(this);
    const bool held = ThisThreadHoldsTaskLock();
    if (!held && !m_Task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, true))
        return;
    SetIsDeleted(true, false);
    if (!held)
        m_Task->DoModifyExit(0, 0, true);
}

void CvxwEData::DoGetConsumers(std::set<IUnknown*>& result, bool recurse)
{
    std::vector<CtqComPtr<CvxwEData>> related;
    {
        CtqSingleLock lock(m_DataLock);
        result.insert(m_Consumers.begin(), m_Consumers.end());
        AppendConvertedLocked(related);
        if (recurse)
            related.insert(related.end(), m_GroupedData.begin(), m_GroupedData.end());
    }
    for (const auto& data : related)
        data->DoGetConsumers(result, recurse);
}

bool CvxwEData::HasConsumers(bool recurse)
{
    std::vector<CtqComPtr<CvxwEData>> related;
    {
        CtqSingleLock lock(m_DataLock);
        if (!m_Consumers.empty())
            return true;
        if (recurse)
            related = m_GroupedData;
        AppendConvertedLocked(related);
    }
    for (const auto& data : related)
        if (data->HasConsumers(recurse))
            return true;
    return false;
}

bool CvxwEData::ContainsGroupedData(CvxwEData* data)
{
    if (data == this)
        return true;
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        CtqSingleLock lock(m_DataLock);
        grouped = m_GroupedData;
    }
    for (const auto& member : grouped)
        if (member->ContainsGroupedData(data))
            return true;
    return false;
}

STDMETHODIMP CvxwEData::SetDeleteWhenUnused()
{
    CtqSingleLock lock(m_DataLock);
    m_DeleteWhenUnused = true;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Converted data

GUID CvxwEData::GetTypeGuid()
{
    return m_Info ? m_Info->m_Type : GUID_NULL;
}

CvxwEData* CvxwEData::GetTypeAliasedData(std::set<GUID> wanted, bool create)
{
    if (wanted.count(GetTypeGuid()) || wanted.count(GUID_NULL))
        return this;
    std::vector<CtqComPtr<CvxwEData>> converted;
    {
        CtqSingleLock lock(m_DataLock);
        AppendConvertedLocked(converted);
    }
    for (const auto& data : converted)
        if (CvxwEData* hit = data->GetTypeAliasedData(wanted, false))
            return hit;
    if (!create || !m_Info)
        return nullptr;
    for (const GUID& type : wanted) {
        std::deque<ConversionInfo> path;
        if (!FindConversionPath(static_cast<CvxwEDataInfo*>(m_Info), type, path))
            continue;
        if (path.empty())
            return this;
        if (CvxwEData* made = InstanceTypeConversion(path))
            return made;
    }
    return nullptr;
}

CvxwEData* CvxwEData::FindTypeAliasedData(const GUID& type, bool create)
{
    if (GetTypeGuid() == type)
        return this;
    if (CvxwEData* hit = GetTypeAliasedData(std::set<GUID>{type}, false))
        return hit;
    return create ? CreateTypeAliasedData(type) : nullptr;
}

CvxwEData* CvxwEData::CreateTypeAliasedData(const GUID& type)
{
    if (!m_Info)
        return nullptr;
    std::deque<ConversionInfo> path;
    if (!FindConversionPath(static_cast<CvxwEDataInfo*>(m_Info), type, path))
        return nullptr;
    return path.empty() ? this : InstanceTypeConversion(path);
}

CvxwEData* CvxwEData::InstanceTypeConversion(std::deque<ConversionInfo>& path)
{
    if (path.empty())
        return this;
    const GUID finalType = path.back().destType;
    const ConversionInfo step = path.front();
    path.pop_front();
    auto& map = step.isConvertTo ? m_ConvertToData : m_ConvertFromData;
    CvxwEData* next = nullptr;
    {
        CtqSingleLock lock(m_DataLock);
        const auto at = map.find(step.destType);
        if (at != map.end()) {
            VXW_ASSERT_EXPR(u"newData", at->second != nullptr, u"NULL data in conversion list");
            next = at->second;
            if (!next)
                map.erase(at);
        }
    }
    if (!next) {
        CvxwEDataInfo* info = nullptr;
        if (CvxwPluginManager* manager = CvxwPluginManager::GetManager(true)) {
            CtqSingleLock lock(manager->m_Lock);
            CvxwEBaseInfo* found = manager->GetInfoByType(step.destType, false, false);
            if (found && found->GetKind() == CvxwCacheable::kDataTypeKind)
                info = static_cast<CvxwEDataInfo*>(found);
        }
        if (!info)
            return nullptr;
        CtqComPtr<CvxwEData> made;
        try {
            made.Attach(vxwCreateDataObject(info, m_SymbolTable, GetNameText(), nullptr, nullptr, nullptr, false));
        } catch (HRESULT) {
            return nullptr;
        } catch (...) {
            return nullptr;
        }
        if (!made)
            return nullptr;
        made->m_TypeAliasSource = this;
        {
            CtqSingleLock lock(m_DataLock);
            VXW_ASSERT_EXPR(step.isConvertTo ? u"m_ConvertToData.find(conversionInfo.destType) == m_ConvertToData.end()"
                                             : u"m_ConvertFromData.find(conversionInfo.destType) == m_ConvertFromData.end()",
                            map.find(step.destType) == map.end(), u"Type conversion already created");
            map[step.destType] = made;
        }
        made->InitNew();
        next = made;
    }
    CvxwEData* result = path.empty() ? next : next->InstanceTypeConversion(path);
    VXW_ASSERT_EXPR(u"result == GetTypeAliasedData(finalType,false)", result == FindTypeAliasedData(finalType, false),
                    u"Instance Type Conversion is broken");
    return result;
}

STDMETHODIMP CvxwEData::GetTypeAliasedDataOfType(const GUID* type, ULONG create, IvxwEData** data)
{
    if (!type || !data)
        return E_POINTER;
    *data = nullptr;
    CvxwEData* hit = FindTypeAliasedData(*type, create != 0);
    if (!hit)
        return S_FALSE;
    *data = static_cast<IvxwEData8*>(hit);
    (*data)->AddRef();
    return S_OK;
}

void CvxwEData::PropagateToTypeAliasedData()
{
    std::vector<CtqComPtr<CvxwEData>> to;
    std::vector<CtqComPtr<CvxwEData>> from;
    {
        CtqSingleLock lock(m_DataLock);
        for (auto& entry : m_ConvertToData)
            if (entry.second)
                to.push_back(entry.second);
        for (auto& entry : m_ConvertFromData)
            if (entry.second)
                from.push_back(entry.second);
    }
    for (const auto& data : to) {
        if (!data->HasConsumers(false))
            continue;
        ConvertTo(static_cast<IvxwEData8*>(data.get()));
        data->PropagateToTypeAliasedData();
    }
    for (const auto& data : from) {
        if (!data->HasConsumers(false))
            continue;
        data->ConvertFrom(static_cast<IvxwEData8*>(this));
        data->PropagateToTypeAliasedData();
    }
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
// The running data index

bool CvxwEData::FindDataIndex(CvxwEData* target, uint32_t& index)
{
    if (target == this)
        return true;
    std::vector<CtqComPtr<CvxwEData>> subtrees;
    {
        CtqSingleLock lock(m_DataLock);
        AppendConvertedLocked(subtrees);
        subtrees.insert(subtrees.end(), m_GroupedData.begin(), m_GroupedData.end());
    }
    for (const auto& data : subtrees) {
        ++index;
        if (data->FindDataIndex(target, index))
            return true;
    }
    return false;
}

CvxwEData* CvxwEData::GetDataAtIndex(uint32_t& index)
{
    if (index == 0)
        return this;
    std::vector<CtqComPtr<CvxwEData>> subtrees;
    size_t pendingMembers = 0;
    {
        CtqSingleLock lock(m_DataLock);
        AppendConvertedLocked(subtrees);
        subtrees.insert(subtrees.end(), m_GroupedData.begin(), m_GroupedData.end());
        if (m_GroupedData.empty())
            pendingMembers = m_UserGroupMemberIds.size();
    }
    for (const auto& data : subtrees) {
        --index;
        if (CvxwEData* hit = data->GetDataAtIndex(index))
            return hit;
    }
    // The members of a user group read but not yet resolved count one each.
    index -= static_cast<uint32_t>(std::min<size_t>(pendingMembers, index));
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Offline data

void CvxwEData::SetOfflineDataGroup(IUnknown* group, CvxwEData* original, bool copyValues, bool syncView)
{
    m_OfflineDataGroup = group;
    if (original)
        m_OriginalDataId = original->m_Id;
    InitNew();
    if (copyValues && original) {
        CopyFrom(static_cast<IvxwEData8*>(original));
        // Synchronising the view copy comes with the view data.
        (void)syncView;
    }
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        CtqSingleLock lock(m_DataLock);
        grouped = m_GroupedData;
    }
    for (const auto& member : grouped)
        member->SetOfflineDataGroup(group, original, copyValues, syncView);
}

IUnknown* CvxwEData::GetOfflineDataGroup()
{
    CvxwEData* data = this;
    for (int depth = 0; data->m_DataGroup && depth < kMaxDepth; ++depth)
        data = data->m_DataGroup;
    return data->m_OfflineDataGroup;
}

CvxwEData* CvxwEData::FindByOriginalId(const GUID& id)
{
    if (m_OriginalDataId == id)
        return this;
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        CtqSingleLock lock(m_DataLock);
        grouped = m_GroupedData;
    }
    for (const auto& member : grouped)
        if (CvxwEData* hit = member->FindByOriginalId(id))
            return hit;
    return nullptr;
}

STDMETHODIMP CvxwEData::GetOfflineSource(IUnknown** group, GUID* originalId)
{
    IUnknown* offline = GetOfflineDataGroup();
    if (group) {
        *group = offline;
        if (offline)
            offline->AddRef();
    }
    if (originalId)
        *originalId = m_OriginalDataId;
    return offline ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Change counts and marks

STDMETHODIMP CvxwEData::IncrementChangeCount()
{
    if (m_ViewDataSource || m_IsDeleted)
        return S_OK;
    CvxwEBase::IncrementChangeCount();
    if (m_DataGroup)
        m_DataGroup->IncrementChangeCount();
    std::vector<CvxwEData*> containing;
    {
        CtqSingleLock lock(m_DataLock);
        containing = m_ContainingGroups;
    }
    for (CvxwEData* group : containing)
        if (group != m_DataGroup)
            group->IncrementChangeCount();
    return S_OK;
}

uint32_t CvxwEData::GetRootChangeCount()
{
    CvxwEData* data = this;
    for (int depth = 0; data->m_DataGroup && depth < kMaxDepth; ++depth)
        data = data->m_DataGroup;
    return data->CvxwEBase::GetChangeCount();
}

void CvxwEData::ResetChangeCounts()
{
    CvxwEData* data = this;
    for (int depth = 0; data && depth < kMaxDepth; ++depth) {
        data->m_ChangeCount.store(0, std::memory_order_relaxed);
        data = data->m_DataGroup;
    }
}

STDMETHODIMP CvxwEData::GetChangeCount(ULONG* count)
{
    if (!count)
        return E_POINTER;
    *count = GetRootChangeCount();
    return S_OK;
}

void CvxwEData::ClearMarkRecursive()
{
    m_InUseMark = false;
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        CtqSingleLock lock(m_DataLock);
        grouped = m_GroupedData;
    }
    for (const auto& member : grouped)
        member->ClearMarkRecursive();
}

void CvxwEData::SetMarkRecursive(bool recurse)
{
    m_InUseMark = true;
    if (!recurse)
        return;
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        CtqSingleLock lock(m_DataLock);
        grouped = m_GroupedData;
    }
    for (const auto& member : grouped)
        member->SetMarkRecursive(true);
}

void CvxwEData::AddInUseInfo(CvxwInUseInfoList& list)
{
    list.AddInUseInfo(m_Info);
    bool grouped = false;
    {
        CtqSingleLock lock(m_DataLock);
        grouped = !m_GroupedData.empty();
    }
    if (grouped)
        list.AddInUsePackage(kDataGroupPackage);
}

// ---------------------------------------------------------------------------------------------
// Identity, keys, names

STDMETHODIMP CvxwEData::GetTypeID(GUID* type)
{
    if (!type)
        return E_POINTER;
    if (!m_Info)
        return E_FAIL;
    return static_cast<IvxwBaseInfo*>(m_Info)->GetType(type);
}

STDMETHODIMP CvxwEData::GetDataId(GUID* id)
{
    if (!id)
        return E_POINTER;
    *id = GetTopParent()->m_Id;
    return S_OK;
}

STDMETHODIMP CvxwEData::GetBindingDataId(GUID* id)
{
    return GetDataId(id);
}

STDMETHODIMP CvxwEData::GetPackageID(GUID* package)
{
    if (!package)
        return E_POINTER;
    *package = m_Info ? m_Info->m_Package : GUID_NULL;
    return S_OK;
}

STDMETHODIMP CvxwEData::GetPackageInfo(IvxwPackageInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    if (manager && m_Info)
        if (CvxwPackageInfo* package = manager->GetPackageInfo(m_Info->m_Package))
            package->GetUnknown()->QueryInterface(tq::uuidof<IvxwPackageInfo>(), reinterpret_cast<void**>(info));
    return S_OK;
}

namespace {

HRESULT BlockInterface(CvxwEBlock* block, IvxwEBlock** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IUnknown* identity = BlockIdentity(block))
        identity->QueryInterface(tq::uuidof<IvxwEBlock>(), reinterpret_cast<void**>(out));
    return S_OK;
}

}  // namespace

STDMETHODIMP CvxwEData::GetOwnerInterface(IvxwEBlock** owner)
{
    return BlockInterface(GetTopParent()->m_Owner, owner);
}

STDMETHODIMP CvxwEData::GetCreatorInterface(IvxwEBlock** creator)
{
    return BlockInterface(GetTopParent()->m_Creator, creator);
}

tq::wstring CvxwEData::GetKey()
{
    CtqSingleLock lock(m_DataLock);
    return m_Key;
}

void CvxwEData::SetKey(const tq::wstring& key)
{
    CtqSingleLock lock(m_DataLock);
    m_Key = key;
}

tq::wstring CvxwEData::GetNamePrefix()
{
    // The offline group's name comes in with the offline groups.
    return m_DataGroup ? m_DataGroup->GetQualifiedName() : tq::wstring();
}

tq::wstring CvxwEData::GetQualifiedName()
{
    const tq::wstring prefix = GetNamePrefix();
    return prefix.empty() ? GetNameText() : prefix + u" - " + GetNameText();
}

STDMETHODIMP CvxwEData::GetName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    if (m_CleanupDone.load(std::memory_order_acquire))
        return S_FALSE;
    *name = NewBstr(GetTopParent()->GetQualifiedName());
    return S_OK;
}

STDMETHODIMP CvxwEData::GetTopParentName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = NewBstr(GetTopParent()->GetNameText());
    return S_OK;
}

STDMETHODIMP CvxwEData::SetName(BSTR name)
{
    CvxwEData* top = GetTopParent();
    if (top != this)
        return top->SetName(name);
    return CvxwEBase::SetName(name);
}

tq::wstring CvxwEData::UniqueNameFor(const tq::wstring& wanted)
{
    // The unique form is asked for by the task's active style, which comes with the styles.
    return wanted;
}

STDMETHODIMP CvxwEData::SetUserName(LPCWSTR name)
{
    if (!name || !*name)
        return S_OK;
    CvxwEData* top = GetTopParent();
    if (top != this)
        return top->SetUserName(name);
    m_NameSetByUser = true;
    if (m_SymbolTable)
        m_SymbolTable->RemoveData(this);
    {
        CtqSingleLock lock(m_ElementLock);
        m_Name = UniqueNameFor(name);
    }
    SendChangedHint();
    if (m_SymbolTable)
        m_SymbolTable->AddData(this);
    return S_OK;
}

STDMETHODIMP CvxwEData::SetNameRaw(LPCWSTR name)
{
    CvxwEData* top = GetTopParent();
    if (top != this)
        return top->SetNameRaw(name);
    if (m_SymbolTable)
        m_SymbolTable->RemoveData(this);
    const tq::wstring wanted = name ? tq::wstring(name) : tq::wstring();
    {
        CtqSingleLock lock(m_ElementLock);
        m_Name = m_Task && m_Task->IsInUndoRedo() ? wanted : UniqueNameFor(wanted);
    }
    SendChangedHint();
    if (m_SymbolTable)
        m_SymbolTable->AddData(this);
    return S_OK;
}

STDMETHODIMP_(bool) CvxwEData::IsNameDefault()
{
    return !GetTopParent()->m_NameSetByUser;
}

STDMETHODIMP CvxwEData::GetLabel(BSTR* label)
{
    if (!label)
        return E_POINTER;
    CvxwEData* top = GetTopParent();
    CtqSingleLock lock(top->m_DataLock);
    *label = NewBstr(top->m_Label);
    return S_OK;
}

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

STDMETHODIMP CvxwEData::IsExternalInput()
{
    if (!m_Task)
        return S_FALSE;
    return m_Task->IsExternalInputData(GetElementIdentity()) ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEData::IsEnabled()
{
    if (IsExternalInput() == S_OK)
        return S_FALSE;
    CtqSingleLock lock(m_DataLock);
    return m_Enabled ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEData::SetEnabled(BOOL enabled)
{
    bool changed = false;
    {
        CtqSingleLock lock(m_DataLock);
        changed = m_Enabled != (enabled != FALSE);
        m_Enabled = enabled != FALSE;
    }
    if (changed) {
        SendDataChangedHint();
        if (m_Task)
            m_Task->SetModified();
    }
    return S_OK;
}

STDMETHODIMP CvxwEData::IsVisible()
{
    CvxwEData* top = GetTopParent();
    return top->m_Visible ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEData::IsViewData()
{
    return m_ViewDataSource ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEData::GetViewDataOrSelf(IvxwEData** data)
{
    if (!data)
        return E_POINTER;
    CtqSingleLock lock(m_DataLock);
    CvxwEData* answer = m_ViewData ? m_ViewData.get() : this;
    *data = static_cast<IvxwEData8*>(answer);
    (*data)->AddRef();
    return m_ViewData ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEData::GetViewDataSourceOrSelf(IvxwEData** data)
{
    if (!data)
        return E_POINTER;
    CtqSingleLock lock(m_SecondLock);
    CvxwEData* answer = m_ViewDataSource ? m_ViewDataSource : this;
    *data = static_cast<IvxwEData8*>(answer);
    (*data)->AddRef();
    return m_ViewDataSource ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEData::IsGroupData(LONG userGroupsOnly)
{
    CtqSingleLock lock(m_DataLock);
    if (m_IsUserDataGroup)
        return S_OK;
    return !userGroupsOnly && !m_GroupedData.empty() ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEData::GetDataGroup(LONG root, IvxwEData** group)
{
    if (!group)
        return E_POINTER;
    CvxwEData* found = m_DataGroup;
    for (int depth = 0; root && found && found->m_DataGroup && depth < kMaxDepth; ++depth)
        found = found->m_DataGroup;
    *group = found ? static_cast<IvxwEData8*>(found) : nullptr;
    if (*group)
        (*group)->AddRef();
    return found ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Element base

STDMETHODIMP CvxwEData::GetTaskInterface(IvxwTask** task)
{
    const HRESULT hr = CvxwEBase::GetTaskInterface(task);
    return SUCCEEDED(hr) && !*task ? S_FALSE : hr;
}

STDMETHODIMP CvxwEData::GetListCopy(IvxwEProgrammaticParameter*** parameters, ULONG* count)
{
    if (!parameters || !count)
        return E_POINTER;
    *parameters = nullptr;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CvxwEData::GetOwnWorkArea(CtqComPtr<IUnknown>& workArea)
{
    workArea = nullptr;
    if (CvxwEBase* creator = BlockBase(GetCreator()))
        return creator->GetOwnWorkArea(workArea);
    return S_OK;
}

STDMETHODIMP CvxwEData::GetWorkArea(CtqComPtr<IUnknown>& workArea)
{
    GetOwnWorkArea(workArea);
    // A data outside every block's work area belongs to the task's active one.
    if (!workArea && m_Task)
        workArea = m_Task->GetActiveWorkArea();
    return S_OK;
}

// The element-base part; the data's own chunks follow it once the data stream is built.
STDMETHODIMP CvxwEData::Read(CvxwInStream& in)
{
    return CvxwEBase::Read(in);
}

STDMETHODIMP CvxwEData::Write(CvxwOutStream& out)
{
    return CvxwEBase::Write(out);
}

STDMETHODIMP CvxwEData::GetPluginDataChunkName(tq::wstring& name, bool inlineMode)
{
    name = inlineMode ? tq::wstring() : tq::wstring(kvxwPluginDataChunk);
    return S_OK;
}

STDMETHODIMP CvxwEData::GetTypeName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = SysAllocString(u"Data");
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IvxwBase2 .. IvxwBase4

STDMETHODIMP CvxwEData::PostLoadFromStorage2(ULONG, ItqStream*, ULONG)
{
    return E_NOTIMPL;
}

STDMETHODIMP CvxwEData::PostCommitToStorage(void*, ULONG)
{
    return E_NOTIMPL;
}

STDMETHODIMP CvxwEData::NotifyPluginBase3()
{
    if (IvxwBase3* base3 = PlainInterface<IvxwBase3>(m_PluginObject))
        base3->NotifyPluginBase3();
    return S_OK;
}

STDMETHODIMP CvxwEData::GetPluginXml(BSTR* xml)
{
    if (!xml)
        return E_POINTER;
    *xml = nullptr;
    IvxwBase4* base4 = PlainInterface<IvxwBase4>(m_PluginObject);
    return base4 ? base4->GetPluginXml(xml) : S_FALSE;
}

STDMETHODIMP CvxwEData::PassToPluginXml(ULONG_PTR value, ULONG second)
{
    if (IvxwBase4* base4 = PlainInterface<IvxwBase4>(m_PluginObject))
        base4->PassToPluginXml(value, second);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The forwarded operations

STDMETHODIMP CvxwEData::PreExecute(ULONG flags)
{
    {
        CtqSingleLock lock(m_DataLock);
        m_HasExecuted = true;
        if (m_PreExecuted)
            return S_OK;
        m_PreExecuted = true;
        m_PostExecuted = false;
    }
    return Forward(&CvxwDataSubclass::data4, m_PluginData4, S_OK,
                   [&](IvxwData4* p) { return p->PreExecute(flags); });
}

STDMETHODIMP CvxwEData::PostExecute(ULONG flags)
{
    {
        CtqSingleLock lock(m_DataLock);
        if (m_PostExecuted)
            return S_OK;
        m_PreExecuted = false;
        m_PostExecuted = true;
    }
    return Forward(&CvxwDataSubclass::data4, m_PluginData4, S_OK,
                   [&](IvxwData4* p) { return p->PostExecute(flags); });
}

bool CvxwEData::AdvancePlayback(ULONG)
{
    // Data that are not offline copies of a logged group have nothing to play back.
    return false;
}

STDMETHODIMP CvxwEData::SetContainer(IvxwContainer* container)
{
    return Forward(&CvxwDataSubclass::data, m_PluginData, E_UNEXPECTED,
                   [&](IvxwData* p) { return p->SetContainer(container); });
}

STDMETHODIMP CvxwEData::Serialize(ItqStream* stream, ULONG flags)
{
    return Forward(&CvxwDataSubclass::data, m_PluginData, E_UNEXPECTED,
                   [&](IvxwData* p) { return p->Serialize(stream, flags); });
}

STDMETHODIMP CvxwEData::PostLoadFromStorage(ItqStream* stream)
{
    return Forward(&CvxwDataSubclass::data, m_PluginData, E_UNEXPECTED,
                   [&](IvxwData* p) { return p->PostLoadFromStorage(stream); });
}

STDMETHODIMP CvxwEData::PostCommitToStorage(void* storage)
{
    return Forward(&CvxwDataSubclass::data, m_PluginData, E_UNEXPECTED,
                   [&](IvxwData* p) { return p->PostCommitToStorage(storage); });
}

STDMETHODIMP CvxwEData::InitNew()
{
    bool handled = false;
    for (const CvxwDataSubclass& entry : m_Subclasses)
        if (entry.data && entry.data->InitNew() != kvxwDataNotHandled) {
            handled = true;
            break;
        }
    if (!handled && m_PluginData)
        m_PluginData->InitNew();
    return Data6Operation2();
}

STDMETHODIMP CvxwEData::Cleanup()
{
    if (m_CleanupDone.exchange(true))
        return S_OK;
    for (const CvxwDataSubclass& entry : m_Subclasses)
        if (entry.data && entry.data->Cleanup() != kvxwDataNotHandled)
            break;
    if (m_PluginData)
        m_PluginData->Cleanup();
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        CtqSingleLock lock(m_DataLock);
        grouped = m_GroupedData;
    }
    for (const auto& member : grouped)
        member->Cleanup();
    CtqComPtr<CvxwEData> view;
    {
        CtqSingleLock lock(m_DataLock);
        view = std::move(m_ViewData);
    }
    if (view) {
        CtqSingleLock lock(view->m_SecondLock);
        view->Cleanup();
        view->m_ViewDataSource = nullptr;
    }
    std::set<CtqComPtr<CvxwEData>, vxwComPtrLess> copies;
    {
        CtqSingleLock lock(m_DataLock);
        copies.swap(m_AdditionalViewCopies);
        m_GroupedData.clear();
    }
    for (const auto& copy : copies) {
        CtqSingleLock lock(copy->m_SecondLock);
        copy->Cleanup();
        copy->m_ViewDataSource = nullptr;
    }
    return S_OK;
}

STDMETHODIMP CvxwEData::DataOperation7(ULONGLONG value, void** result)
{
    return Forward(&CvxwDataSubclass::data, m_PluginData, E_UNEXPECTED,
                   [&](IvxwData* p) { return p->DataOperation7(value, result); });
}

STDMETHODIMP CvxwEData::DataOperation8(void* first, void* second)
{
    return Forward(&CvxwDataSubclass::data, m_PluginData, E_UNEXPECTED,
                   [&](IvxwData* p) { return p->DataOperation8(first, second); });
}

STDMETHODIMP CvxwEData::DataOperation9(const GUID* type, ULONGLONG value)
{
    return Forward(&CvxwDataSubclass::data, m_PluginData, E_UNEXPECTED,
                   [&](IvxwData* p) { return p->DataOperation9(type, value); });
}

STDMETHODIMP CvxwEData::DataOperation10(ULONGLONG value, ULONG first, ULONG second, LONG third, LONG fourth)
{
    return Forward(&CvxwDataSubclass::data, m_PluginData, E_UNEXPECTED,
                   [&](IvxwData* p) { return p->DataOperation10(value, first, second, third, fourth); });
}

STDMETHODIMP CvxwEData::DataOperation11(const GUID* type, const vxwDataRecord* record)
{
    return Forward(&CvxwDataSubclass::data, m_PluginData, E_UNEXPECTED,
                   [&](IvxwData* p) { return p->DataOperation11(type, record); });
}

STDMETHODIMP CvxwEData::DataOperation12()
{
    return Forward(&CvxwDataSubclass::data, m_PluginData, E_UNEXPECTED,
                   [&](IvxwData* p) { return p->DataOperation12(); });
}

STDMETHODIMP CvxwEData::DataOperation13(ULONG value)
{
    return Forward(&CvxwDataSubclass::data, m_PluginData, E_UNEXPECTED,
                   [&](IvxwData* p) { return p->DataOperation13(value); });
}

STDMETHODIMP CvxwEData::DataOperation14()
{
    return Forward(&CvxwDataSubclass::data, m_PluginData, E_UNEXPECTED,
                   [&](IvxwData* p) { return p->DataOperation14(); });
}

STDMETHODIMP CvxwEData::Data2Operation4()
{
    return Forward(&CvxwDataSubclass::data2, m_PluginData2, S_FALSE,
                   [&](IvxwData2* p) { return p->Data2Operation4(); });
}

HRESULT CvxwEData::ForwardCopy(HRESULT (IvxwData3::*operation)(IvxwData*), IvxwData* other, const char16_t* failure)
{
    if (!m_PluginData3) {
        VXW_FAILURE(failure);
        return E_FAIL;
    }
    return Forward(&CvxwDataSubclass::data3, m_PluginData3, E_FAIL,
                   [&](IvxwData3* p) { return (p->*operation)(other); });
}

STDMETHODIMP CvxwEData::CopyFrom(IvxwData* source)
{
    return ForwardCopy(&IvxwData3::CopyFrom, source, u"Data type does not support copying");
}

STDMETHODIMP CvxwEData::ConvertTo(IvxwData* target)
{
    return ForwardCopy(&IvxwData3::ConvertTo, target, u"Data type does not support conversion");
}

STDMETHODIMP CvxwEData::ConvertFrom(IvxwData* source)
{
    return ForwardCopy(&IvxwData3::ConvertFrom, source, u"Data type does not support conversion");
}

STDMETHODIMP CvxwEData::Data3Operation5(ULONGLONG first, ULONGLONG second, ULONGLONG third)
{
    return Forward(&CvxwDataSubclass::data3, m_PluginData3, E_FAIL,
                   [&](IvxwData3* p) { return p->Data3Operation5(first, second, third); });
}

STDMETHODIMP CvxwEData::Data3Operation6(ULONGLONG first, ULONGLONG second, ULONGLONG third)
{
    return Forward(&CvxwDataSubclass::data3, m_PluginData3, E_FAIL,
                   [&](IvxwData3* p) { return p->Data3Operation6(first, second, third); });
}

STDMETHODIMP CvxwEData::Data3Operation7(ULONGLONG first, ULONGLONG second, ULONGLONG third)
{
    return Forward(&CvxwDataSubclass::data3, m_PluginData3, E_FAIL,
                   [&](IvxwData3* p) { return p->Data3Operation7(first, second, third); });
}

STDMETHODIMP CvxwEData::Data4Operation1(const GUID* type, ULONGLONG value, void** result)
{
    if (!m_PluginData4) {
        for (const CvxwDataSubclass& entry : m_Subclasses) {
            if (!entry.data4)
                continue;
            const HRESULT hr = entry.data4->Data4Operation1(type, value, result);
            if (hr != kvxwDataNotHandled)
                return hr;
        }
        // The null type is the older operation of the first chain.
        if (!type || *type == GUID_NULL)
            return DataOperation7(value, result);
        if (result)
            *result = nullptr;
        return E_FAIL;
    }
    return Forward(&CvxwDataSubclass::data4, m_PluginData4, E_FAIL,
                   [&](IvxwData4* p) { return p->Data4Operation1(type, value, result); });
}

STDMETHODIMP CvxwEData::Data4Operation5(void* value)
{
    return Forward(&CvxwDataSubclass::data4, m_PluginData4, S_OK,
                   [&](IvxwData4* p) { return p->Data4Operation5(value); });
}

STDMETHODIMP CvxwEData::Data4Operation7(ULONG value, ULONGLONG first, ULONGLONG second)
{
    return Forward(&CvxwDataSubclass::data4, m_PluginData4, S_OK,
                   [&](IvxwData4* p) { return p->Data4Operation7(value, first, second); });
}

STDMETHODIMP CvxwEData::Data6Operation2()
{
    return Forward(&CvxwDataSubclass::data6, m_PluginData6, kvxwDataNotHandled,
                   [&](IvxwData6* p) { return p->Data6Operation2(); });
}

// ---------------------------------------------------------------------------------------------
// Item glue

namespace {

template <class I>
void OfferToSubclasses(const std::vector<CvxwDataSubclass>& subclasses, uint32_t flags, IUnknown* sink,
                       HRESULT (I::*add)(uint32_t, IUnknown*))
{
    for (const CvxwDataSubclass& entry : subclasses)
        if (I* target = PlainInterface<I>(entry.object))
            (target->*add)(flags, sink);
}

}  // namespace

STDMETHODIMP CvxwEData::MenuAddItems(uint32_t flags, IUnknown* sink)
{
    CvxItemUISimple::MenuAddItems(flags, sink);
    OfferToSubclasses<IvxMenu>(m_Subclasses, flags, sink, &IvxMenu::MenuAddItems);
    return S_OK;
}

STDMETHODIMP CvxwEData::ToolbarAddItems(uint32_t flags, IUnknown* sink)
{
    CvxItemUISimple::ToolbarAddItems(flags, sink);
    OfferToSubclasses<IvxToolbar>(m_Subclasses, flags, sink, &IvxToolbar::ToolbarAddItems);
    return S_OK;
}

STDMETHODIMP CvxwEData::PopupMenuAddItems(uint32_t flags, IUnknown* sink)
{
    m_PopupContributors.clear();
    CvxItemUISimple::PopupMenuAddItems(flags, sink);
    // The contributors of the task's tools, sessions and style join once the task holds them.
    for (const auto& contributor : m_PopupContributors)
        if (IvxPopupMenu* menu = PlainInterface<IvxPopupMenu>(contributor))
            menu->PopupMenuAddItems(flags, sink);
    OfferToSubclasses<IvxPopupMenu>(m_Subclasses, flags, sink, &IvxPopupMenu::PopupMenuAddItems);
    return S_OK;
}

STDMETHODIMP CvxwEData::Execute(vxwCommandKey key)
{
    for (const auto& contributor : m_PopupContributors)
        if (IvxCommand* command = PlainInterface<IvxCommand>(contributor))
            if (command->Execute(key) == S_OK)
                return S_OK;
    for (const CvxwDataSubclass& entry : m_Subclasses)
        if (IvxCommand* command = PlainInterface<IvxCommand>(entry.object))
            if (command->Execute(key) == S_OK)
                return S_OK;
    return CvxCommand::Execute(key);
}

STDMETHODIMP CvxwEData::UpdateState(vxCommandState* state)
{
    for (const auto& contributor : m_PopupContributors)
        if (IvxCommand* command = PlainInterface<IvxCommand>(contributor))
            if (command->UpdateState(state) == S_OK)
                return S_OK;
    for (const CvxwDataSubclass& entry : m_Subclasses)
        if (IvxCommand* command = PlainInterface<IvxCommand>(entry.object))
            if (command->UpdateState(state) == S_OK)
                return S_OK;
    return CvxCommand::UpdateState(state);
}

// ---------------------------------------------------------------------------------------------
// Bindings

namespace {

// The parameter's owner identity and name; a parameter that is none of the framework's gives its
// name and no owner.
CvxwBoundParameter EntryOf(IvxwEProgrammaticParameter* parameter)
{
    CvxwBoundParameter entry;
    if (const CtqComPtr<CvxwEProgrammaticParameter> own = CvxwEProgrammaticParameter::FromUnknown(parameter)) {
        entry.name = own->GetNameText();
        entry.owner = own->GetOwnerIdentity().get();
        return entry;
    }
    BSTR name = nullptr;
    if (SUCCEEDED(parameter->GetName(&name)) && name)
        entry.name.assign(name, SysStringLen(name));
    SysFreeString(name);
    return entry;
}

// The parameter of that name on its owner, referenced; null when the owner is gone or has none of
// that name.
CtqComPtr<IvxwEProgrammaticParameter> LookUpBound(const CvxwBoundParameter& entry)
{
    CtqComPtr<IvxwEProgrammaticParameter> parameter;
    if (!entry.owner)
        return parameter;
    CtqComPtr<IUnknown> owner;
    if (vxwIsValidUnknown(entry.owner, reinterpret_cast<IUnknown**>(&owner)) != S_OK || !owner)
        return parameter;
    CtqComPtr<IvxwEBase> element;
    if (FAILED(owner->QueryInterface(tq::uuidof<IvxwEBase>(), reinterpret_cast<void**>(&element))) || !element)
        return parameter;
    element->LookupProgrammaticParameter(entry.name.c_str(), nullptr, nullptr, FALSE,
                                         reinterpret_cast<IvxwEProgrammaticParameter**>(&parameter));
    return parameter;
}

}  // namespace

STDMETHODIMP CvxwEData::AddBindingParameter(IvxwEProgrammaticParameter* parameter)
{
    CtqSingleLock lock(m_DataLock);
    VXW_ASSERT(parameter, u"NULL programmatic parameter being bound");
    if (!parameter)
        return E_POINTER;
    const CvxwBoundParameter entry = EntryOf(parameter);
    for (const CvxwBoundParameter& held : m_BoundProgrammaticParameters)
        if (held.owner == entry.owner && held.name == entry.name)
            return S_OK;
    m_BoundProgrammaticParameters.push_back(entry);
    return S_OK;
}

STDMETHODIMP CvxwEData::RemoveBindingParameter(IvxwEProgrammaticParameter* parameter)
{
    CtqSingleLock lock(m_DataLock);
    VXW_ASSERT(parameter, u"NULL programmatic parameter being bound");
    if (!parameter)
        return E_POINTER;
    const CvxwBoundParameter entry = EntryOf(parameter);
    for (auto it = m_BoundProgrammaticParameters.begin(); it != m_BoundProgrammaticParameters.end(); ++it)
        if (it->owner == entry.owner && it->name == entry.name) {
            m_BoundProgrammaticParameters.erase(it);
            break;
        }
    return S_OK;
}

STDMETHODIMP CvxwEData::GetBoundProgrammaticParameters(IvxwEProgrammaticParameter*** parameters, ULONG* count)
{
    if (!parameters || !count)
        return E_POINTER;
    *parameters = nullptr;
    *count = 0;
    std::vector<CtqComPtr<IvxwEProgrammaticParameter>> found;
    {
        CtqSingleLock lock(m_DataLock);
        for (const CvxwBoundParameter& entry : m_BoundProgrammaticParameters) {
            CtqComPtr<IvxwEProgrammaticParameter> parameter = LookUpBound(entry);
            VXW_ASSERT(parameter, u"Bound progrmatic parameter is no longer a parameter of the block");
            if (parameter)
                found.push_back(parameter);
        }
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
    std::vector<CvxwBoundParameter> entries;
    {
        CtqSingleLock lock(m_DataLock);
        entries = m_BoundProgrammaticParameters;
        for (const CvxwBoundParameter& entry : entries) {
            const CtqComPtr<IvxwEProgrammaticParameter> parameter = LookUpBound(entry);
            VXW_ASSERT(parameter, u"Programmatic parameter not found");
            if (parameter)
                parameter->SetBoundData(nullptr);
        }
        VXW_ASSERT(m_BoundProgrammaticParameters.size() == 0, u"UnBinding parameters did not work");
        // The data remembers its parameters while none of them points at it.
        m_BoundProgrammaticParameters = entries;
    }
    if (!m_Task || !m_SymbolTable || !m_SymbolTable->m_Mirror)
        return;
    std::vector<CvxwEData*> users;
    {
        CtqSingleLock lock(m_DataLock);
        users.assign(m_AccumulateRangeUsers.begin(), m_AccumulateRangeUsers.end());
        users.insert(users.end(), m_AccumulateDomainUsers.begin(), m_AccumulateDomainUsers.end());
    }
    for (CvxwEData* user : users) {
        CvxwEBlock* block = GetTopLevelOwner(user);
        if (block && !BlockIsDeleted(block))
            m_Task->AddInvalidDataUser(BlockIdentity(block));
    }
}

void CvxwEData::ReBindProgrammaticParameters()
{
    CtqSingleLock lock(m_DataLock);
    std::vector<CvxwBoundParameter> parameters;
    parameters.swap(m_BoundProgrammaticParameters);
    for (const CvxwBoundParameter& entry : parameters) {
        const CtqComPtr<IvxwEProgrammaticParameter> parameter = LookUpBound(entry);
        VXW_ASSERT(parameter, u"Programmatic parameter not found");
        if (parameter)
            parameter->SetBoundData(static_cast<IvxwEData8*>(this));
    }
    VXW_ASSERT(m_BoundProgrammaticParameters.size() == parameters.size(), u"ReBinding parameters did not work");
}

// ---------------------------------------------------------------------------------------------
// What blocks ask of their outputs

CtqComPtr<IvxwData> CvxwEData::FromLiveDataAddress(uint64_t address) noexcept
{
    CtqComPtr<IvxwData> result;
    if (!address)
        return result;
    LiveDataAddresses& table = LiveAddresses();
    CtqComPtr<IUnknown> alive;
    {
        std::lock_guard<std::mutex> guard(table.lock);
        const auto it = table.identities.find(static_cast<uintptr_t>(address));
        if (it == table.identities.end())
            return result;
        // The registry hands out a reference only while the object is not ending; the data
        // leaves this table before its memory goes.
        if (vxwIsValidUnknown(it->second, reinterpret_cast<IUnknown**>(&alive)) != S_OK || !alive)
            return result;
    }
    const CtqComPtr<CvxwEData> data = FromUnknown(alive);
    if (data && DataAddress(data) == address)
        result = static_cast<IvxwData*>(data.get());
    return result;
}

STDMETHODIMP CvxwEData::IsOfType(const GUID* type)
{
    if (!type)
        return E_POINTER;
    if (IsEqualGUID(*type, GUID_NULL))
        return S_OK;
    const GUID own = GetTypeGuid();
    if (IsEqualGUID(own, *type))
        return S_OK;
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    return manager && manager->IsSubclassOf(&own, type) == S_OK ? S_OK : S_FALSE;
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
        if (!m_Owner || !OwnerInUpdate(m_Owner)) {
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

bool CvxwEData::GetTopParentFlag()
{
    return GetTopParent()->m_NameSetByUser;
}

namespace {

std::vector<CtqComPtr<CvxwEData>> RelatedForHints(CvxwEData* data)
{
    std::vector<CtqComPtr<CvxwEData>> related;
    CtqSingleLock lock(data->m_DataLock);
    for (auto* map : {&data->m_ConvertToData, &data->m_ConvertFromData})
        for (auto& entry : *map)
            if (entry.second)
                related.push_back(entry.second);
    related.insert(related.end(), data->m_GroupedData.begin(), data->m_GroupedData.end());
    return related;
}

}  // namespace

void CvxwEData::NotifyDataAdded(CvxwUpdateHint* hint, bool keepScope)
{
    if (!hint)
        return;
    hint->AddChangedData(GetElementIdentity(), keepScope);
    for (const auto& data : RelatedForHints(this))
        data->NotifyDataAdded(hint, keepScope);
}

void CvxwEData::NotifyDataRemoved(CvxwUpdateHint* hint, bool keepScope)
{
    if (!hint)
        return;
    hint->AddChangedData2(GetElementIdentity(), keepScope);
    if (m_IsUserDataGroup)
        return;
    for (const auto& data : RelatedForHints(this))
        data->NotifyDataRemoved(hint, keepScope);
}

void CvxwEData::GetConsumersWithParents(std::vector<CtqComPtr<CvxwEData>>& list, std::set<CvxwEBlock*>& visited)
{
    std::set<IUnknown*> consumers;
    GetTopParent()->DoGetConsumers(consumers, true);
    for (IUnknown* consumer : consumers) {
        // Consumers leave the data before they end; the block behind the identity is asked for
        // through the registry all the same, so that a stale entry is never followed.
        CtqComPtr<IUnknown> alive;
        if (vxwIsValidUnknown(consumer, reinterpret_cast<IUnknown**>(&alive)) != S_OK || !alive)
            continue;
        CtqComPtr<IvxwEBlock> chain;
        if (FAILED(alive->QueryInterface(tq::uuidof<IvxwEBlock>(), reinterpret_cast<void**>(&chain))) || !chain)
            continue;
        if (CvxwEBlock* block = dynamic_cast<CvxwEBlock*>(static_cast<IvxwEBlock*>(chain.get())))
            block->CollectOutputData(list, visited);
    }
}

void CvxwEData::UpdateInUseData()
{
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        CtqSingleLock lock(m_DataLock);
        grouped = m_GroupedData;
    }
    for (const auto& member : grouped)
        member->UpdateInUseData();
    if (!grouped.empty() || m_InUseMark || m_IsUserDataGroup)
        return;
    // Leaving the containing groups comes with the data groups; data outside groups is only
    // taken from its block.
    CvxwEData* top = GetTopParent();
    CvxwEBlock* owner = top->m_Owner;
    if (owner)
        owner->RemoveOutputData(this);
}

HRESULT CvxwEData::DoSetDataGroup(CvxwEData* group, bool, int32_t)
{
    if (group)
        return E_NOTIMPL;
    return m_DataGroup ? E_NOTIMPL : S_OK;
}

STDMETHODIMP CvxwEData::SetDataGroup(IvxwEData* group)
{
    return DoSetDataGroup(FromUnknown(group), true, -1);
}

void CvxwEData::AddReferencingObject(CvxwEData* member)
{
    if (!member)
        return;
    CtqSingleLock lock(m_DataLock);
    m_PendingGroupOrder.emplace_back(member);
}

bool CvxwEData::ReorderGroupedData()
{
    CtqSingleLock lock(m_DataLock);
    // Without grouped data there is nothing to put in order; the pending order is dropped.
    if (m_GroupedData.empty())
        m_PendingGroupOrder.clear();
    return false;
}

void CvxwEData::FixUpUserGroups()
{
    // Only user data groups have links to resolve.
}

void CvxwEData::CollectGroupedData(std::vector<CtqComPtr<CvxwEData>>& list)
{
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        CtqSingleLock lock(m_DataLock);
        grouped = m_GroupedData;
    }
    for (const auto& member : grouped) {
        if (!member || member->IsVisible() != S_OK)
            continue;
        if (std::find(list.begin(), list.end(), member) == list.end())
            list.push_back(member);
        if (member->IsGroupData(0) == S_OK)
            member->CollectGroupedData(list);
    }
}

void CvxwEData::AddToBlockSet(vxwOutputDataTree& tree)
{
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        CtqSingleLock lock(m_DataLock);
        grouped = m_GroupedData;
    }
    tree.allData.emplace_back(this);
    tree.children[this] = grouped;
    for (const auto& member : grouped)
        if (member)
            member->AddToBlockSet(tree);
}

void CvxwEData::MoveToBlock(vxwOutputDataTree& tree, CvxwEBlock*, CvxwUpdateHint*)
{
    // Data outside groups has nothing to re-home; grouped data are re-homed by the data groups.
    CtqSingleLock lock(m_DataLock);
    const auto it = tree.children.find(this);
    VXW_ASSERT((it == tree.children.end() || it->second.empty()) && m_GroupedData.empty(),
               u"Grouped data cannot be re-homed yet.");
}

void CvxwEData::AppendConverted(const std::vector<CtqComPtr<CvxwEData>>& source, const GUID& type,
                                std::vector<CvxwEData*>& out)
{
    for (const auto& data : source) {
        if (!data)
            continue;
        CvxwEData* converted = IsEqualGUID(type, GUID_NULL) ? data.get() : data->FindTypeAliasedData(type, true);
        if (converted)
            out.push_back(converted);
    }
}

HRESULT CvxwEData::ToInterfaceArray(const std::vector<CvxwEData*>& data, IvxwEData*** array, ULONG* count)
{
    if (!array || !count)
        return E_POINTER;
    *array = nullptr;
    *count = 0;
    if (data.empty())
        return S_OK;
    auto** out = static_cast<IvxwEData**>(CoTaskMemAlloc(data.size() * sizeof(IvxwEData*)));
    if (!out)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < data.size(); ++i) {
        out[i] = static_cast<IvxwEData8*>(data[i]);
        out[i]->AddRef();
    }
    *array = out;
    *count = static_cast<ULONG>(data.size());
    return S_OK;
}

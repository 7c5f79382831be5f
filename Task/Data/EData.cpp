// The data element: binding, the subclass objects and the forwarding rule, symbol-table filing,
// owner changes, deletion, replacement, converted data, bindings and the item glue's additions.
// The data groups are in EDataGroups.cpp; copying, conversion, identity, names, keys, valid input
// and code generation in EDataConversion.cpp.
#include <Task/Data/EData.h>

#include <algorithm>
#include <mutex>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>

#include <PluginInterface/vxwEBlockInterfaces.h>
#include <PluginInterface/vxwOfflineDataInterfaces.h>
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

// Ties a plug-in's aggregated data object to its place in the task: owner block, data group,
// symbol table and converted forms. Init must run first, because it stores the plug-in interfaces
// and files the data; deletion later only takes the data out of those places, so that undeleting
// can put it back. Groups and conversions hold counted references downwards, while links back to a
// source are plain pointers that must be cleared in time. Walks that call into members or
// converted data copy the list under m_DataLock and make the calls after leaving it.
const IID CvxwEData::kSelfIid = {0x77C495FA, 0x3804, 0x4207, {0x84, 0xB3, 0x8C, 0xAB, 0x9A, 0x83, 0x3B, 0x20}};

namespace {

// The package that every task with data groups uses.
constexpr GUID kDataGroupPackage = {0xFF6DAC99, 0x4177, 0x405B, {0x9E, 0x9B, 0x4D, 0xF3, 0xC6, 0xC2, 0xA1}};
// The queries in progress on this thread: an aggregated object that hands an unknown identity
// back to its outer object must not make the outer ask it again.
thread_local std::vector<const void*> t_InnerQueries;

CvxwEBase* BlockBase(CvxwEBlock* block)
{
    return block ? static_cast<CvxwEBase*>(block) : nullptr;
}

IUnknown* BlockIdentity(CvxwEBlock* block)
{
    return block ? BlockBase(block)->GetElementIdentity() : nullptr;
}

CtqComPtr<IvxwDataOwnerBlock> OwnerSeam(CvxwEBlock* block)
{
    CtqComPtr<IvxwDataOwnerBlock> seam;
    // Asked through the block's identity instead of a cast, so a block that does not implement the
    // interface simply gives an empty pointer. Callers must test for that.
    if (IUnknown* identity = BlockIdentity(block))
        identity->QueryInterface(tq::uuidof<IvxwDataOwnerBlock>(), reinterpret_cast<void**>(&seam));
    return seam;
}

bool OwnerInUpdate(CvxwEBlock* block)
{
    // Without an owner, or with one that lacks the interface, the answer is false, and Init then
    // files the data at once.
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
    // Allocated once and never destroyed, so a data that ends late in process shutdown can still
    // lock the mutex and remove its entry. A plain static object could already be gone by then.
    static LiveDataAddresses* table = new LiveDataAddresses;
    return *table;
}

uintptr_t DataAddress(CvxwEData* data)
{
    // With several base classes, the IvxwData part may lie at another address than the object
    // itself. Joining, leaving and looking up all use this one conversion, otherwise the keys
    // would not match.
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
    // Both the null handle and INVALID_HANDLE_VALUE count as no event; neither may be passed to
    // CloseHandle.
    if (m_UpdateEvent != INVALID_HANDLE_VALUE && m_UpdateEvent)
        CloseHandle(m_UpdateEvent);
}

CtqComPtr<CvxwEData> CvxwEData::FromUnknown(IUnknown* object) noexcept
{
    CtqComPtr<CvxwEData> data;
    void* self = nullptr;
    // Recovers the class pointer from any interface of the element. AnswerSelf stores a CvxwEData
    // pointer, not an interface pointer, so this cast is exact. AnswerSelf has also added a
    // reference, which Attach takes over. A null or foreign object gives an empty pointer.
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
    // Stops endless recursion. Say data A asks its plug-in object for an interface it does not
    // know, and that object passes the question back to its outer object, A. The second entry
    // finds A in the list and answers E_NOINTERFACE, which ends the first query too. The list is
    // per thread, so queries from other threads are not refused.
    if (std::find(t_InnerQueries.begin(), t_InnerQueries.end(), self) != t_InnerQueries.end())
        return E_NOINTERFACE;
    t_InnerQueries.push_back(self);
    // Removes the entry on each way out, including an exception. Nested queries on different data
    // end in reverse order, so the last entry is the right one to remove.
    struct Pop {
        ~Pop() { t_InnerQueries.pop_back(); }
    } pop;
    if (data->m_PluginObject && SUCCEEDED(data->m_PluginObject->QueryInterface(iid, out)) && *out)
        return S_OK;
    *out = nullptr;
    // The plug-in object has precedence; the subclass objects are asked only for what it does not
    // answer.
    return data->QueryInterfaceFromSubclasses(iid, out);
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
    // An aggregated object counts its interface references on the outer element, so keeping this
    // one would make the data hold itself alive. The pointer stays valid without it, because
    // m_PluginObject keeps the inner object. The pointers fetched below are kept the same way.
    data->Release();
    m_PluginData = data;
    m_PluginData2 = vxwAggregatedInterface<IvxwData2>(pluginObject);
    m_PluginData3 = vxwAggregatedInterface<IvxwData3>(pluginObject);
    m_PluginData4 = vxwAggregatedInterface<IvxwData4>(pluginObject);
    m_PluginData5 = vxwAggregatedInterface<IvxwData5>(pluginObject);
    m_PluginData6 = vxwAggregatedInterface<IvxwData6>(pluginObject);

    m_Owner = owner;
    // The identity is stored beside the pointer so that ForgetBlock can later compare it without
    // touching the block.
    m_OwnerIdentity = BlockIdentity(owner);
    VXW_ASSERT_EXPR(u"!m_Owner || (m_Owner->GetRealWorkArea()->m_SymbolTable == m_SymbolTable)",
                    !m_Owner || OwnerInTable(m_Owner, m_SymbolTable), u"Owner not is same work area.");
    // The creator is set by the first owner and does not follow later owner changes. SetOwner
    // fills it in the same way when the data started without an owner.
    if (!m_Creator) {
        m_Creator = m_Owner;
        m_CreatorIdentity = m_OwnerIdentity;
    }
    CoCreateGuid(&m_Id);
    DoSetDataGroup(dataGroup, false, -1);
    m_Label = name;
    // While the owner's update runs, this step is left out and m_InSymbolTable stays false, so a
    // later AddToSymbolTable call still does its full work.
    if (!m_Owner || !OwnerInUpdate(m_Owner))
        AddToSymbolTable();
    m_SymbolTable->AddData(this);
    InitSubclasses();
    RegisterLiveObject();
    // Comes last, so FromLiveDataAddress can find only data whose binding has finished. If an
    // earlier step throws, no entry is made.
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
        // A registration that cannot make its object is skipped, and the data goes on without that
        // subclass.
        if (FAILED(registration->CreateNew(GetUnknown(), &object, u"")) || !object)
            continue;
        CvxwDataSubclass entry;
        // Only this member owns the subclass object. The interface pointers below are uncounted
        // views of it and are valid just as long as the entry holds the object.
        entry.object.Attach(object);
        entry.base2 = vxwAggregatedInterface<IvxwBase2>(object);
        entry.data = vxwAggregatedInterface<IvxwData>(object);
        entry.data2 = vxwAggregatedInterface<IvxwData2>(object);
        entry.data3 = vxwAggregatedInterface<IvxwData3>(object);
        entry.data4 = vxwAggregatedInterface<IvxwData4>(object);
        entry.data5 = vxwAggregatedInterface<IvxwData5>(object);
        entry.data6 = vxwAggregatedInterface<IvxwData6>(object);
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
    // Members are filed even when this data is already in the table, because one may have joined
    // the group since. The early return below concerns this data alone.
    for (const auto& member : grouped)
        member->AddToSymbolTable();
    if (m_InSymbolTable)
        return;
    m_InSymbolTable = true;
    if (!m_SymbolTable)
        return;
    // The old entry is taken out before the data is filed again, so that the table does not keep
    // it under an outdated place.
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
    // The address goes first, before anything is torn down. A lookup running at the same time
    // holds the table's lock, so this call waits until that lookup has finished with the entry.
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
    // m_TypeAliasSource is uncounted, and a consumer's reference can keep a converted data beyond
    // this one's end. Only links that point here are cleared; one that names another source is
    // left alone.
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
    // Climbs from a converted or view data to the data it stems from, looking at the conversion
    // link before the view link. For a view of X converted to another type, the first step leads
    // to the view and the second to X. The depth limit ends the walk should the links ever form a
    // ring.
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
    // Converted data is created without an owner and so has no creator of its own; the answer
    // comes from the data at the top of the chain.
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
    // Losing the owner deletes the data, unless the task lists it as external input. Passing the
    // change as force matters when a data moves from block A to block B: it was not deleted before
    // and is not now, yet it must be entered into its group and symbol table again. With an
    // unchanged owner and state the call does nothing.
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
    // Groups and conversions can lead back to data already visited, so the depth is bounded.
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
        // The related data is collected under this data's lock but visited after it is left, so no
        // two data locks are nested along the walk.
        AppendConvertedLocked(related);
        related.insert(related.end(), m_GroupedData.begin(), m_GroupedData.end());
    }
    for (const auto& data : related)
        data->ForgetBlockRecursive(block, depth + 1);
}

void CvxwEData::SetIsDeleted(bool deleted, bool force)
{
    // Repeating a state does nothing unless forced. With force, the whole branch runs again, which
    // SetOwner uses to refile a data whose owner changed.
    if (m_IsDeleted == deleted && !force)
        return;
    m_IsDeleted = deleted;
    // Leaving its group may drop the group's reference, which can be the last one.
    const CtqComPtr<CvxwEData> keep(this);
    const bool tracking = TracksInvalidData();
    if (deleted) {
        // Offline data drops its replacement here, so undeleting it finds none and exchanges no
        // ids. The question is asked before the data leaves its group, because the answer is
        // searched for up the m_DataGroup links.
        if (GetOfflineSource(nullptr, nullptr) == S_OK) {
            CtqSingleLock lock(m_DataLock);
            m_ReplacementData = nullptr;
        }
        if (CvxwEData* group = m_DataGroup)
            group->RemoveGroupedData(static_cast<IvxwEData8*>(this));
        if (m_SymbolTable)
            m_SymbolTable->RemoveData(this);
        if (tracking) {
            RecordAccumulateUsers(false, true);
            m_Task->AddInvalidDataConsumers(this);
        }
        // One data's lock at a time: the domain's, then the range's.
        if (CvxwEData* domain = m_AccumulateDataDomain) {
            CtqSingleLock lock(domain->m_DataLock);
            domain->m_AccumulateDomainUsers.erase(this);
        }
        if (CvxwEData* range = m_AccumulateDataRange) {
            CtqSingleLock lock(range->m_DataLock);
            range->m_AccumulateRangeUsers.erase(this);
        }
        // A user data group's plain members are links to data of other blocks: they stay.
        const std::vector<CtqComPtr<CvxwEData>> members = GroupedDataCopy();
        for (const auto& member : members)
            if (!m_IsUserDataGroup || member->IsGroupData(1) == S_OK)
                member->SetIsDeleted(true, force);
        VXW_ASSERT_EXPR(u"m_IsUserDataGroup || m_GroupedData.size() == 0",
                        m_IsUserDataGroup || GroupedDataCopy().empty(), u"Data Group not deleted correctly.");
        // The deleted members stay linked to their group, so that undeleting finds them.
        if (!m_IsUserDataGroup)
            for (const auto& member : members)
                member->SetDataGroup(static_cast<IvxwEData8*>(this));
        // Paired with ReBindProgrammaticParameters at the end of the undelete branch.
        UnBindProgrammaticParameters();
        TrimData();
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
        if (CvxwEData* group = m_DataGroup)
            group->AddGroupedData(static_cast<IvxwEData8*>(this));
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
        // The members come back in the order they had; undeleting one puts it into the list anew.
        std::vector<CtqComPtr<CvxwEData>> members;
        {
            CtqSingleLock lock(m_DataLock);
            // The list is emptied first, since each undeleted member adds itself to the group
            // again through AddGroupedData.
            members.swap(m_GroupedData);
        }
        for (const auto& member : members)
            if (!m_IsUserDataGroup || member->IsGroupData(1) == S_OK)
                member->SetIsDeleted(false, force);
        {
            CtqSingleLock lock(m_DataLock);
            // Overwrites what the members added during the loop with the saved list. This restores
            // the order and keeps a member from being listed twice.
            m_GroupedData = members;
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
    // Hands this data's id to the replacement and takes a fresh one, so the two never share an id.
    // If D has id 1 and is replaced by R, R gets 1 and D gets a new id 2. When D is undeleted, the
    // call runs on R with D as the argument: D gets 1 back and R gets a new id 3.
    const CtqComPtr<CvxwEData> next = FromUnknown(replacement);
    {
        CtqSingleLock lock(m_DataLock);
        m_ReplacementData = next;
        // The accumulate domain and range follow with the accumulation.
        if (next)
            next->m_Id = m_Id;
        CoCreateGuid(&m_Id);
    }
    // Entered after the data lock is left: naming the entry takes its group's lock, and a group
    // takes its data's locks while it holds its own.
    if (next && next->m_SymbolTable)
        next->m_SymbolTable->AddData(next);
    if (notify && next)
        next->MatchGroupStructure(static_cast<IvxwEData8*>(this));
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Consumers

void CvxwEData::AddConsumer(IUnknown* consumer)
{
    // The set holds each consumer once: adding the same one twice still needs only a single
    // removal.
    CtqSingleLock lock(m_DataLock);
    m_Consumers.insert(consumer);
}

bool CvxwEData::ThisThreadHoldsTaskLock()
{
    uint32_t owner = 0;
    {
        // Needs a task; the caller has checked m_Task. The thread id is copied under its guard and
        // compared afterwards, and an id of 0 means that no thread is inside a command.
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
        // The decision is made under the same lock as the removal, so exactly the call that
        // empties the set sees it empty. During undo or redo nothing is deleted, because consumers
        // come and go while the task is being rebuilt.
        deleteNow = m_DeleteWhenUnused && m_Consumers.empty() && m_Task && !m_Task->IsInUndoRedo();
    }
    // The task lock is the outermost lock: the deletion runs once the data lock is left.
    if (!deleteNow)
        return;
    // Deleting takes the data out of its group and table, which may drop the last outside
    // reference while this method is still running.
    const CtqComPtr<CvxwEData> keep(this);
    const bool held = ThisThreadHoldsTaskLock();
    // A thread already inside the task's modification must not enter a second time, and then must
    // not leave it either. If entering fails, the data stays undeleted.
    if (!held && !m_Task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, true))
        return;
    SetIsDeleted(true, false);
    if (!held)
        m_Task->DoModifyExit(0, 0, true);
}

STDMETHODIMP CvxwEData::SetDeleteWhenUnused()
{
    CtqSingleLock lock(m_DataLock);
    // Only sets the flag. The test is made when a consumer is removed, so a data that has no
    // consumers at this moment is not deleted by this call.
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
    // GUID_NULL in the set accepts any type, so the data itself is the answer. Returned pointers
    // carry no added reference.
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
    // Types are tried in the order of the set, not by length of path. A type without a path, or
    // whose conversion cannot be made, is passed over for the next one.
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
    // An existing conversion is preferred to a new one, so consumers asking for the same type
    // share one data.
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
    // Read before the first step is taken off; for a path of one step the deque is empty
    // afterwards. The caller's path is used up by this method.
    const GUID finalType = path.back().destType;
    const ConversionInfo step = path.front();
    path.pop_front();
    // The two maps record which side does the converting. In the first, this data writes into the
    // other; in the second, the other reads from this one. PropagateToTypeAliasedData depends on
    // that split.
    auto& map = step.isConvertTo ? m_ConvertToData : m_ConvertFromData;
    CvxwEData* next = nullptr;
    {
        CtqSingleLock lock(m_DataLock);
        const auto at = map.find(step.destType);
        if (at != map.end()) {
            VXW_ASSERT_EXPR(u"newData", at->second != nullptr, u"NULL data in conversion list");
            next = at->second;
            // An empty entry is removed, so that the step below can create the data and file it
            // under the same type.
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
        // The factory reports failure by throwing. Here a failure only means that this conversion
        // is not available, so it becomes null and GetTypeAliasedData can try another type.
        try {
            made.Attach(vxwCreateDataObject(info, m_SymbolTable, GetNameText(), nullptr, nullptr, nullptr, false));
        } catch (HRESULT) {
            return nullptr;
        } catch (...) {
            return nullptr;
        }
        if (!made)
            return nullptr;
        // The factory was told not to set a first value, because the link to the source and the
        // map entry must exist before InitNew runs below.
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
    // Each data makes only its own next step. With the path B, C on data A, A creates B and files
    // it in its map, then B is called with the path C and creates C in its own map. C is returned,
    // and B remains as the link between them.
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
    // A missing conversion is reported as S_FALSE with a null result, not as an error. A data that
    // is found is returned with a reference for the caller.
    CvxwEData* hit = FindTypeAliasedData(*type, create != 0);
    if (!hit)
        return S_FALSE;
    *data = static_cast<IvxwEData8*>(hit);
    (*data)->AddRef();
    return S_OK;
}

void CvxwEData::ConvertedDataCopy(std::vector<CtqComPtr<CvxwEData>>& to, std::vector<CtqComPtr<CvxwEData>>& from)
{
    CtqSingleLock lock(m_DataLock);
    for (auto& entry : m_ConvertToData)
        if (entry.second)
            to.push_back(entry.second);
    for (auto& entry : m_ConvertFromData)
        if (entry.second)
            from.push_back(entry.second);
}

void CvxwEData::PropagateToTypeAliasedData()
{
    std::vector<CtqComPtr<CvxwEData>> to;
    std::vector<CtqComPtr<CvxwEData>> from;
    ConvertedDataCopy(to, from);
    for (const auto& data : to) {
        // A converted data without consumers is not brought up to date, and neither is anything
        // converted from it.
        if (!data->HasConsumers(false))
            continue;
        ConvertTo(static_cast<IvxwEData8*>(data.get()));
        data->PropagateToTypeAliasedData();
    }
    for (const auto& data : from) {
        if (!data->HasConsumers(false))
            continue;
        // For this direction the target does the converting, so the call is made on it with this
        // data as the source.
        data->ConvertFrom(static_cast<IvxwEData8*>(this));
        data->PropagateToTypeAliasedData();
    }
}

// ---------------------------------------------------------------------------------------------
// Offline data

void CvxwEData::SetOfflineDataGroup(IUnknown* group, CvxwEData* original, bool copyValues, bool syncView)
{
    m_OfflineDataGroup = group;
    if (original)
        m_OriginalDataId = original->m_Id;
    // Runs after the group is recorded and before CopyFrom; the other way round, the first value
    // would overwrite the copied one.
    InitNew();
    if (copyValues && original) {
        CopyFrom(static_cast<IvxwEData8*>(original));
        if (syncView)
            SynchronizeViewData(1, nullptr, true);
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
    // Answers with the outermost group's setting, even when a group in between has one of its own;
    // GetOfflineSource takes the nearest instead. The pointer is returned without a reference.
    for (int depth = 0; data->m_DataGroup && depth < kMaxDepth; ++depth)
        data = data->m_DataGroup;
    return data->m_OfflineDataGroup;
}

CvxwEData* CvxwEData::FindByOriginalId(const GUID& id)
{
    return FindBySourceId(id);
}

STDMETHODIMP CvxwEData::GetOfflineSource(IUnknown** group, GUID* originalId)
{
    if (group)
        *group = nullptr;
    if (originalId)
        *originalId = GUID_NULL;
    // A view copy answers for the data it mirrors.
    CtqComPtr<CvxwEData> source;
    {
        CtqSingleLock lock(m_SecondLock);
        source = m_ViewDataSource;
    }
    CvxwEData* data = source && source.get() != this ? source.get() : this;
    // The nearest offline group up the data groups; the id is always the asked data's own.
    IUnknown* offline = nullptr;
    CvxwEData* at = data;
    // Starts with the data itself. If d lies in g1, g1 lies in g2 and only g2 has an offline
    // group, the third round finds it, while the id returned below is still d's.
    for (int depth = 0; at && !offline && depth <= kMaxDepth; ++depth, at = at->m_DataGroup)
        offline = at->m_OfflineDataGroup;
    if (!offline)
        return S_FALSE;
    if (group) {
        // The group's offline-group interface; an object that lacks it is handed out as it is.
        if (FAILED(offline->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(group))) ||
            !*group) {
            *group = offline;
            offline->AddRef();
        }
    }
    if (originalId)
        *originalId = data->m_OriginalDataId;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Change counts and marks

STDMETHODIMP CvxwEData::IncrementChangeCount()
{
    // A view copy or a deleted data does not count, and so does not make its groups look changed
    // either.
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
    // Reads the root's own counter through the base class. Changes climb to the root, so one
    // number covers the whole group, whichever member is asked.
    return data->CvxwEBase::GetChangeCount();
}

void CvxwEData::ResetChangeCounts()
{
    // Clears the counter at each level up to the root, since GetChangeCount reads only the root's.
    // Other members of the groups keep their counters.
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
    // Without recursion, a group can be marked while its members stay unmarked, and
    // UpdateInUseData then takes those members out.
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
    // A group also needs the package for data groups, besides the one of its own type.
    if (grouped)
        list.AddInUsePackage(kDataGroupPackage);
}

// ---------------------------------------------------------------------------------------------
// Identity, keys, names

STDMETHODIMP CvxwEData::GetTypeID(GUID* type)
{
    if (!type)
        return E_POINTER;
    // A data without a descriptor fails here, whereas GetPackageID answers GUID_NULL with S_OK in
    // the same case.
    if (!m_Info)
        return E_FAIL;
    return static_cast<IvxwBaseInfo*>(m_Info)->GetType(type);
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

STDMETHODIMP CvxwEData::IsViewData()
{
    return m_ViewDataSource ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEData::GetViewDataOrSelf(IvxwEData** data)
{
    if (!data)
        return E_POINTER;
    CtqSingleLock lock(m_DataLock);
    // The caller gets a referenced data in either case; only the result tells a view, S_OK, from
    // the data itself, S_FALSE. The reference is added under the lock, so the view cannot be
    // exchanged and released in between.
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
    // A user data group counts as a group even when it is empty. A plain data with members answers
    // S_OK for 0 and S_FALSE for 1, which is how SetIsDeleted tells nested groups' plain members
    // apart.
    if (m_IsUserDataGroup)
        return S_OK;
    return !userGroupsOnly && !m_GroupedData.empty() ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEData::GetDataGroup(LONG root, IvxwEData** group)
{
    if (!group)
        return E_POINTER;
    CtqSingleLock lock(m_DataLock);
    CvxwEData* found = m_DataGroup;
    // With root set, climbs to the outermost group; otherwise the direct group is returned. A data
    // outside any group gives null with S_OK, so callers must test the pointer.
    for (int depth = 0; root && found && found->m_DataGroup && depth < kMaxDepth; ++depth)
        found = found->m_DataGroup;
    *group = found ? static_cast<IvxwEData8*>(found) : nullptr;
    if (*group)
        (*group)->AddRef();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Element base

STDMETHODIMP CvxwEData::GetTaskInterface(IvxwTask** task)
{
    const HRESULT hr = CvxwEBase::GetTaskInterface(task);
    // Turns success with a null task into S_FALSE, so callers can tell from the result alone that
    // there is none.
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
    // The creator is asked, not the current owner, so the work area stays known after the data has
    // lost its owner. Without a creator the result is null with S_OK.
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

STDMETHODIMP CvxwEData::NotifyPluginBase3()
{
    // The interface is optional, and a plug-in object without it is passed over silently.
    if (IvxwBase3* base3 = vxwAggregatedInterface<IvxwBase3>(m_PluginObject))
        base3->NotifyPluginBase3();
    return S_OK;
}

STDMETHODIMP CvxwEData::GetPluginXml(BSTR* xml)
{
    return GetPluginObjectXml(xml);
}

STDMETHODIMP CvxwEData::PassToPluginXml(ULONG_PTR value, ULONG second)
{
    PassToPluginObjectXml(value, second);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Item glue

namespace {

template <class I>
void OfferToSubclasses(const std::vector<CvxwDataSubclass>& subclasses, uint32_t flags, IUnknown* sink,
                       HRESULT (I::*add)(uint32_t, IUnknown*))
{
    // Each subclass object that implements the interface is offered the sink. Return values are
    // ignored, so one that fails does not keep the others from adding their items.
    for (const CvxwDataSubclass& entry : subclasses)
        if (I* target = vxwAggregatedInterface<I>(entry.object))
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
    // The list belongs to one popup and is started anew each time, because Execute and UpdateState
    // go through the same list afterwards. Contributors left from an earlier popup would otherwise
    // receive commands.
    m_PopupContributors.clear();
    CvxItemUISimple::PopupMenuAddItems(flags, sink);
    // The contributors of the task's tools, sessions and style join once the task holds them.
    for (const auto& contributor : m_PopupContributors)
        if (IvxPopupMenu* menu = vxwAggregatedInterface<IvxPopupMenu>(contributor))
            menu->PopupMenuAddItems(flags, sink);
    OfferToSubclasses<IvxPopupMenu>(m_Subclasses, flags, sink, &IvxPopupMenu::PopupMenuAddItems);
    return S_OK;
}

STDMETHODIMP CvxwEData::Execute(vxwCommandKey key)
{
    // Contributors come first, then the subclass objects, then the data's own commands. Only S_OK
    // ends the search; S_FALSE or an error passes the key on to the next one.
    for (const auto& contributor : m_PopupContributors)
        if (IvxCommand* command = vxwAggregatedInterface<IvxCommand>(contributor))
            if (command->Execute(key) == S_OK)
                return S_OK;
    for (const CvxwDataSubclass& entry : m_Subclasses)
        if (IvxCommand* command = vxwAggregatedInterface<IvxCommand>(entry.object))
            if (command->Execute(key) == S_OK)
                return S_OK;
    return CvxCommand::Execute(key);
}

STDMETHODIMP CvxwEData::UpdateState(vxCommandState* state)
{
    // Must follow the same order as Execute, so that the object which reports a command's state is
    // also the first to be offered the command.
    for (const auto& contributor : m_PopupContributors)
        if (IvxCommand* command = vxwAggregatedInterface<IvxCommand>(contributor))
            if (command->UpdateState(state) == S_OK)
                return S_OK;
    for (const CvxwDataSubclass& entry : m_Subclasses)
        if (IvxCommand* command = vxwAggregatedInterface<IvxCommand>(entry.object))
            if (command->UpdateState(state) == S_OK)
                return S_OK;
    return CvxCommand::UpdateState(state);
}

// ---------------------------------------------------------------------------------------------
// What blocks ask of their outputs

CtqComPtr<IvxwData> CvxwEData::FromLiveDataAddress(uint64_t address) noexcept
{
    CtqComPtr<IvxwData> result;
    // The address is only a key and is never dereferenced. Zero and unknown values give an empty
    // result.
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
    // The object found must still have its IvxwData part at the address asked for; otherwise
    // nothing is returned.
    if (data && DataAddress(data) == address)
        result = static_cast<IvxwData*>(data.get());
    return result;
}

STDMETHODIMP CvxwEData::IsOfType(const GUID* type)
{
    if (!type)
        return E_POINTER;
    // GUID_NULL stands for any type. Otherwise the type must be equal or a base of this data's
    // type; without a plug-in manager only equality can be tested.
    if (IsEqualGUID(*type, GUID_NULL))
        return S_OK;
    const GUID own = GetTypeGuid();
    if (IsEqualGUID(own, *type))
        return S_OK;
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    return manager && manager->IsSubclassOf(&own, type) == S_OK ? S_OK : S_FALSE;
}

void CvxwEData::UpdateInUseData()
{
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        CtqSingleLock lock(m_DataLock);
        grouped = m_GroupedData;
    }
    // Members go first. Each may leave its block here, but this data is judged by the copy taken
    // above, so a group that had members at the start is not itself removed in this call.
    for (const auto& member : grouped)
        member->UpdateInUseData();
    if (!grouped.empty() || m_InUseMark || m_IsUserDataGroup)
        return;
    // Leaving the containing groups comes with the data groups; data outside groups is only
    // taken from its block.
    CvxwEData* top = GetTopParent();
    // A converted or view data has its block at the top of its chain, so that block is asked to
    // drop it.
    CvxwEBlock* owner = top->m_Owner;
    if (owner)
        owner->RemoveOutputData(this);
}

void CvxwEData::AppendConverted(const std::vector<CtqComPtr<CvxwEData>>& source, const GUID& type,
                                std::vector<CvxwEData*>& out)
{
    for (const auto& data : source) {
        if (!data)
            continue;
        // GUID_NULL takes the data as it is; any other type may create a conversion. Data that
        // cannot be converted is left out, so three sources can give two results and positions
        // need not match. The pointers are uncounted, so the sources must outlive the list.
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
    // No data is a success with a null array and a count of 0, and then there is nothing to free.
    if (data.empty())
        return S_OK;
    auto** out = static_cast<IvxwEData**>(CoTaskMemAlloc(data.size() * sizeof(IvxwEData*)));
    if (!out)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < data.size(); ++i) {
        out[i] = static_cast<IvxwEData8*>(data[i]);
        // Each entry gets its own reference. For three data the caller has three references to
        // release and then one block to free with CoTaskMemFree.
        out[i]->AddRef();
    }
    *array = out;
    *count = static_cast<ULONG>(data.size());
    return S_OK;
}

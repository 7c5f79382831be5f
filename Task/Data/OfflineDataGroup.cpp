// The common part of the offline data groups: identity and texts, the data list and its copies of
// live data, the walks the work area and the engine ask for, the group record of the stream and
// the undoable removal of a data.
#include <Task/Data/OfflineDataGroup.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>
#include <tqstream/tqtypedstream.h>
#include <tqundo/tqaction.h>

#include <Task/Core/Language.h>
#include <Task/Core/ServiceExports.h>
#include <Task/Core/ValidUnknowns.h>
#include <Task/Data/EData.h>
#include <Task/Data/EnumData.h>
#include <Task/Data/OfflinePlayback.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/EBase.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/InUseInfoList.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

// Keeps a named set of data copies for a task and lets a work area list, add, remove, play and
// store them. Init must run first: it sets the manager, from which the task is reached, and the
// identity and symbol table that new copies are given. Copies made from live data go into a list
// guarded by the group lock, while a copied member hangs under its parent copy. Walks that run the
// data work on a copy of that list with the lock released; queries and notices hold the lock.
// Removal goes through an action that works on the same list in both directions, and Write and
// Read share one fixed field order.
const IID CvxwOfflineDataGroup::kSelfIid = {0x3E0B7C42, 0x91D5, 0x4F6A, {0xB8, 0x27, 0x5C, 0x1E, 0xA4, 0x63, 0x0D, 0x98}};

namespace {

// String resource id of the text that RemoveData gives its transaction.
constexpr UINT kRemoveDataText = 565;
// RemoveData returns this when the group has no task or DoModifyEnter refuses.
constexpr HRESULT kLockNotObtained = static_cast<HRESULT>(0x80040101);

// The length is passed explicitly, so embedded nulls survive. An empty text gives a valid
// zero-length BSTR and not null, which is why HandOut can read null as out of memory.
BSTR ToBstr(const tq::wstring& text)
{
    return SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
}

// A null BSTR is a legal way to write an empty string, so it becomes an empty text here.
tq::wstring FromBstr(BSTR text)
{
    return text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
}

// The caller owns the string put in *out and frees it with SysFreeString.
HRESULT HandOut(const tq::wstring& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = ToBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The removal action keeps its group alive while the undo history names it.
class CvxwRemoveOfflineDataAction
    : public CtqGenericActionSingleDataPtr<CvxwOfflineDataGroup, CvxwOfflineDataGroup::ActionAddRemoveOfflineDataInfo> {
public:
    using Base =
        CtqGenericActionSingleDataPtr<CvxwOfflineDataGroup, CvxwOfflineDataGroup::ActionAddRemoveOfflineDataInfo>;
    // The base gets the plain info and group pointers together with the member function that
    // carries out both directions. The group's identity is held separately in m_Keep.
    CvxwRemoveOfflineDataAction(CvxwOfflineDataGroup::ActionAddRemoveOfflineDataInfo* info, CvxwOfflineDataGroup* group)
        : Base(tq::wstring(), info, group, &CvxwOfflineDataGroup::ActionAddRemoveOfflineData), m_Keep(group->GetIdentity())
    {
    }

private:
    CtqComPtr<IUnknown> m_Keep;
};

}  // namespace

// Tells whether nothing consumes the data. A null data gives false, so walks that use this test
// need no null check of their own.
bool vxwIsUnconsumedOfflineData(CvxwEData* data)
{
    if (!data)
        return false;
    // An alias or view is judged by the consumers of its source, with the alias source preferred.
    // For example, a view without consumers of its own counts as consumed when its source has one.
    CvxwEData* source = nullptr;
    {
        // The data lock covers just the two source pointers and is released before consumers are
        // gathered.
        CtqSingleLock lock(data->m_DataLock);
        source = data->m_TypeAliasSource ? data->m_TypeAliasSource : data->m_ViewDataSource;
    }
    std::set<IUnknown*> consumers;
    if (source)
        source->GetConsumers(consumers, true);
    else
        data->DoGetConsumers(consumers, true);
    return consumers.empty();
}

// ---------------------------------------------------------------------------------------------
// Life cycle

CvxwOfflineDataGroup::CvxwOfflineDataGroup()
{
    // A fresh id for a new group; Read replaces it with the stored one.
    CoCreateGuid(&m_Id);
    m_DataList.reserve(10);
    // Default name, kept when Init is given an empty one.
    m_Name = tqGetLocalTimeString(tqTimeForm::LocaleTime);
}

CvxwOfflineDataGroup::~CvxwOfflineDataGroup()
{
    // The data go before the symbol table, because the copies were created with a pointer to it.
    // After Cleanup both are already gone and these lines do nothing.
    m_DataList.clear();
    delete m_SymbolTable;
    m_SymbolTable = nullptr;
}

// Gets the implementation class back from any interface by asking for the private kSelfIid. Null
// or an object that does not answer that IID gives an empty pointer. Attach takes over the
// reference that AnswerSelf added, so no further AddRef may be made here.
CtqComPtr<CvxwOfflineDataGroup> CvxwOfflineDataGroup::FromUnknown(IUnknown* object) noexcept
{
    CtqComPtr<CvxwOfflineDataGroup> group;
    void* self = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(kSelfIid, &self)) && self)
        group.Attach(static_cast<CvxwOfflineDataGroup*>(self));
    return group;
}

// The interface maps of both kinds hand their own `this` here; the common base comes first in
// both, so the pointer is the base's as well.
HRESULT CvxwOfflineDataGroup::AnswerSelf(void* self, REFIID, void** out, DWORD_PTR)
{
    auto* group = static_cast<CvxwOfflineDataGroup*>(self);
    // The cast names one base, as the AddRef goes through that interface. This count belongs to
    // whoever asked.
    static_cast<IvxwOfflineDataGroup*>(group)->AddRef();
    *out = group;
    return S_OK;
}

// May run more than once: identity, registration and symbol table are made the first time and
// kept, while manager, creation details and initial name are set again on each call.
void CvxwOfflineDataGroup::Init(CvxwOfflineDataManager* manager, const tq::wstring& name,
                                const tq::wstring& creationDetails)
{
    if (!m_Identity) {
        IUnknown* identity = nullptr;
        if (SUCCEEDED(static_cast<IvxwOfflineDataGroup*>(this)->QueryInterface(
                tq::uuidof<IUnknown>(), reinterpret_cast<void**>(&identity))) &&
            identity) {
            m_Identity = identity;
            identity->Release();
        }
    }
    if (!m_Registered && m_Identity) {
        vxwAddValidUnknown(m_Identity);
        m_Registered = true;
    }
    CtqSingleLock lock(m_Lock);
    // Must come before the symbol table is made, since GetTaskObject reads the manager.
    m_Manager = manager;
    m_CreationDetails = creationDetails;
    // An empty name leaves the current one, which on a new group is the time text from the
    // constructor. The initial name then follows whichever name is in force.
    if (!name.empty())
        m_Name = name;
    m_InitialName = m_Name;
    if (!m_SymbolTable)
        m_SymbolTable = new CvxwSymbolTable(GetTaskObject(), true);
}

// Hands the count, the identity and both state flags to the shared release helper. The lambda
// captures nothing and gets the group back through the void pointer, so it must be passed exactly
// this.
ULONG CvxwOfflineDataGroup::InternalRelease() noexcept
{
    return vxwElementFinalRelease(
        &m_lRefs, m_Identity, &m_Registered, &m_CleanedUp,
        [](void* self) { static_cast<CvxwOfflineDataGroup*>(self)->Cleanup(); }, this);
}

// Empties the group. The members are moved into locals first, so a second call finds nothing left
// to do, and a walk that starts meanwhile sees an empty list.
STDMETHODIMP CvxwOfflineDataGroup::Cleanup()
{
    CvxwSymbolTable* table = nullptr;
    vxwDataList list;
    // A contributor that holds its subject would otherwise keep the group alive.
    std::vector<CtqComPtr<IUnknown>> contributors;
    contributors.swap(m_PopupContributors);
    {
        CtqSingleLock lock(m_Lock);
        table = m_SymbolTable;
        m_SymbolTable = nullptr;
        list.swap(m_DataList);
    }
    // Outside the group lock: the data take their own locks and the table's.
    if (table) {
        table->Clear();
        delete table;
    }
    for (const auto& data : list)
        if (data)
            data->Cleanup();
    return S_OK;
}

// Null until Init has set a manager, so callers must test the result.
CvxwTask* CvxwOfflineDataGroup::GetTaskObject() const
{
    return m_Manager ? m_Manager->GetTaskObject() : nullptr;
}

// The entries of the returned list hold their data, so a caller can walk it without the lock even
// if the group drops a data meanwhile. Data added later are not in it.
vxwDataList CvxwOfflineDataGroup::CopyDataList()
{
    CtqSingleLock lock(m_Lock);
    return m_DataList;
}

// ---------------------------------------------------------------------------------------------
// Identity and texts

STDMETHODIMP CvxwOfflineDataGroup::GetTask(IvxwTask** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    return m_Manager ? m_Manager->GetTask(task) : E_FAIL;
}

STDMETHODIMP CvxwOfflineDataGroup::GetID(GUID* id)
{
    if (!id)
        return E_POINTER;
    CtqSingleLock lock(m_Lock);
    *id = m_Id;
    return S_OK;
}

tq::wstring CvxwOfflineDataGroup::GetName()
{
    CtqSingleLock lock(m_Lock);
    return m_Name;
}

STDMETHODIMP CvxwOfflineDataGroup::GetName(BSTR* name)
{
    return HandOut(GetName(), name);
}

// Joins description and creation details with a blank line between them: "A" and "B" give "A", an
// empty line, then "B". With an empty description the text starts directly with the details.
STDMETHODIMP CvxwOfflineDataGroup::GetFullDescription(BSTR* text)
{
    tq::wstring full;
    {
        CtqSingleLock lock(m_Lock);
        full = m_Description;
        if (!m_Description.empty())
            full += u"\n\n";
        full += m_CreationDetails;
    }
    return HandOut(full, text);
}

STDMETHODIMP CvxwOfflineDataGroup::GetDescription(BSTR* text)
{
    tq::wstring copy;
    {
        CtqSingleLock lock(m_Lock);
        copy = m_Description;
    }
    return HandOut(copy, text);
}

STDMETHODIMP CvxwOfflineDataGroup::GetCreationDetails(BSTR* text)
{
    tq::wstring copy;
    {
        CtqSingleLock lock(m_Lock);
        copy = m_CreationDetails;
    }
    return HandOut(copy, text);
}

STDMETHODIMP CvxwOfflineDataGroup::GetInitialName(BSTR* name)
{
    tq::wstring copy;
    {
        CtqSingleLock lock(m_Lock);
        copy = m_InitialName;
    }
    return HandOut(copy, name);
}

// Unlike the other text setters, this one sends no changed hint.
STDMETHODIMP CvxwOfflineDataGroup::SetInitialName(BSTR name)
{
    CtqSingleLock lock(m_Lock);
    m_InitialName = FromBstr(name);
    return S_OK;
}

STDMETHODIMP CvxwOfflineDataGroup::GetIcons(HICON* small, HICON* large)
{
    return DoGetIcons(small, large);
}

// The setters call this after their lock scope has closed, so the hint is not sent with the group
// lock held. Without a task the hint is dropped.
void CvxwOfflineDataGroup::SendChangedHint()
{
    const auto hint = vxwCreateUpdateHint();
    hint->m_ForAllWorkAreas = true;
    hint->m_Changed = true;
    hint->SetChangedDataGroup(m_Identity);
    if (CvxwTask* task = GetTaskObject())
        task->SendUpdateHint(hint);
}

STDMETHODIMP CvxwOfflineDataGroup::SetName(BSTR name)
{
    const tq::wstring text = FromBstr(name);
    {
        CtqSingleLock lock(m_Lock);
        // An empty or unchanged name gives S_FALSE, changes nothing and sends no hint.
        if (text.empty() || text == m_Name)
            return S_FALSE;
        m_Name = text;
        // A group that has no initial name yet takes its first real name as one; later renames
        // leave it alone.
        if (m_InitialName.empty())
            m_InitialName = text;
    }
    SendChangedHint();
    return S_OK;
}

STDMETHODIMP CvxwOfflineDataGroup::SetDescription(BSTR text)
{
    {
        CtqSingleLock lock(m_Lock);
        m_Description = FromBstr(text);
    }
    SendChangedHint();
    return S_OK;
}

STDMETHODIMP CvxwOfflineDataGroup::SetCreationDetails(BSTR text)
{
    {
        CtqSingleLock lock(m_Lock);
        m_CreationDetails = FromBstr(text);
    }
    SendChangedHint();
    return S_OK;
}

STDMETHODIMP CvxwOfflineDataGroup::IsDeleted()
{
    CtqSingleLock lock(m_Lock);
    return m_IsDeleted ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// The data

STDMETHODIMP CvxwOfflineDataGroup::EnumData(const vxwDataQuery* query, IvxwEnumData** data)
{
    if (!data)
        return E_POINTER;
    *data = nullptr;
    CtqSingleLock lock(m_Lock);
    CTQComObject<CvxwEnumData>* made = nullptr;
    const HRESULT hr = CTQComObject<CvxwEnumData>::CreateInstance(&made);
    if (FAILED(hr) || !made)
        tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
    // Holds the new enumerator until QueryInterface has given the caller a reference, and frees it
    // if that fails.
    CtqComPtr<CvxwEnumData> held(made);
    // A null query is treated as a default-initialised one.
    const vxwDataQuery fallback{};
    vxwAppendDataOfType(m_DataList, made->m_DataList, query ? query : &fallback, true);
    return made->QueryInterface(tq::uuidof<IvxwEnumData>(), reinterpret_cast<void**>(data));
}

// Makes an offline copy of source, at top level or under dataGroup. Returns a borrowed pointer, or
// null when there is no source or no copy was made.
CvxwEData* CvxwOfflineDataGroup::DoAddData(CvxwEData* source, CvxwEData* dataGroup, bool copyMembers)
{
    if (!source)
        return nullptr;
    CtqSingleLock lock(m_Lock);
    if (dataGroup) {
        // Ownership is checked on the root of the tree, so a nested member is accepted as a parent
        // too. A parent from another group is dropped after the assert, and the copy then lands at
        // top level.
        CvxwEData* root = dataGroup->GetGroupRoot();
        const bool ours = root->m_OfflineDataGroup == m_Identity;
        VXW_ASSERT_EXPR(u"dataGroup->GetOfflineDataGroup() == this", ours, u"Data Group is not part if this offline group.");
        if (!ours)
            dataGroup = nullptr;
    }
    const bool copies = CopiesValues();
    const CtqComPtr<CvxwEData> copy =
        source->CreateOfflineCopy(m_Identity, m_SymbolTable, dataGroup, copies, copies, copyMembers);
    // Members stay out of the list; adding one here would make the walks meet it at top level as
    // well as under its parent.
    if (copy && !dataGroup)
        m_DataList.push_back(copy);
    // A member is held by its parent copy, a top-level copy by the list.
    return copy.get();
}

// S_OK does not promise a copy: *copy stays null when none was made, so callers must test it.
// Otherwise the caller receives its own reference.
STDMETHODIMP CvxwOfflineDataGroup::AddData(IvxwEData* source, IvxwEData* dataGroup, LONG copyMembers, IvxwEData** copy)
{
    if (copy)
        *copy = nullptr;
    const CtqComPtr<CvxwEData> from = CvxwEData::FromUnknown(source);
    if (!from)
        return E_INVALIDARG;
    const CtqComPtr<CvxwEData> group = CvxwEData::FromUnknown(dataGroup);
    CvxwEData* made = DoAddData(from, group, copyMembers != 0);
    if (copy && made) {
        *copy = static_cast<IvxwEData8*>(made);
        (*copy)->AddRef();
    }
    return S_OK;
}

// Each listed data does its own search through FindBySourceId, and the first hit in list order
// wins. The pointer is borrowed.
CvxwEData* CvxwOfflineDataGroup::FindDataBySourceId(const GUID& id)
{
    CtqSingleLock lock(m_Lock);
    for (const auto& data : m_DataList)
        if (data)
            if (CvxwEData* hit = data->FindBySourceId(id))
                return hit;
    return nullptr;
}

// Finds the copy of a live data or makes it, parents first. For a live C inside B inside A, the
// calls go up to A, then copy A, B into A's copy and C into B's copy, skipping those already
// there. Siblings are not copied, as copyMembers is false.
CvxwEData* CvxwOfflineDataGroup::GetOrAddCopy(CvxwEData* live)
{
    if (!live)
        return nullptr;
    // Held across search and add, so two threads cannot both miss and add the same copy. The
    // recursion, FindDataBySourceId and DoAddData take this lock again, so it must be re-entrant.
    CtqSingleLock lock(m_Lock);
    CvxwEData* parentCopy = nullptr;
    if (CvxwEData* parent = live->m_DataGroup) {
        parentCopy = GetOrAddCopy(parent);
        // If the parent cannot be copied the member is not either; going on would place it at top
        // level.
        if (!parentCopy)
            return nullptr;
    }
    GUID id = GUID_NULL;
    {
        CtqSingleLock dataLock(live->m_DataLock);
        id = live->m_Id;
    }
    if (CvxwEData* found = FindDataBySourceId(id))
        return found;
    return DoAddData(live, parentCopy, false);
}

// S_OK when at least one data has consumers, else S_FALSE. Both are success codes, so test against
// S_OK and not with SUCCEEDED. IsUsedBy passes a null work area.
HRESULT CvxwOfflineDataGroup::IsConsumed(CvxwWorkArea* workArea)
{
    CtqSingleLock lock(m_Lock);
    for (const auto& data : m_DataList)
        if (data && data->HasConsumers(workArea, true))
            return S_OK;
    return S_FALSE;
}

// A null consumer asks whether anything at all uses the group. Otherwise the object is reduced to
// its IUnknown, the pointer COM guarantees to be the same for one object, before it is compared.
STDMETHODIMP CvxwOfflineDataGroup::IsUsedBy(IUnknown* consumer)
{
    if (!consumer)
        return IsConsumed(nullptr);
    CtqComPtr<IUnknown> identity;
    if (FAILED(consumer->QueryInterface(tq::uuidof<IUnknown>(), reinterpret_cast<void**>(&identity))) || !identity)
        return S_FALSE;
    CtqSingleLock lock(m_Lock);
    for (const auto& data : m_DataList) {
        if (!data)
            continue;
        // The set holds a reference to each consumer while it is compared.
        std::set<CtqComPtr<IUnknown>, vxwComPtrLess> consumers;
        data->DoGetConsumerInterfaces(consumers, true);
        for (const auto& entry : consumers)
            if (tqIsSameComObject(entry.get(), identity.get()))
                return S_OK;
    }
    return S_FALSE;
}

void CvxwOfflineDataGroup::MarkConsumersInvalid()
{
    CvxwTask* task = GetTaskObject();
    if (!task)
        return;
    CtqSingleLock lock(m_Lock);
    for (const auto& data : m_DataList)
        if (data)
            task->AddInvalidDataConsumers(data);
}

void CvxwOfflineDataGroup::NotifyDataAdded(CvxwUpdateHint* hint, bool keepScope)
{
    CtqSingleLock lock(m_Lock);
    for (const auto& data : m_DataList)
        if (data)
            data->NotifyDataAdded(hint, keepScope);
}

void CvxwOfflineDataGroup::NotifyDataRemoved(CvxwUpdateHint* hint, bool keepScope)
{
    CtqSingleLock lock(m_Lock);
    for (const auto& data : m_DataList)
        if (data)
            data->NotifyDataRemoved(hint, keepScope);
}

// The flag is set under the lock, but the data are told through a copy of the list once it is
// released.
void CvxwOfflineDataGroup::SetIsDeleted(bool deleted)
{
    {
        CtqSingleLock lock(m_Lock);
        m_IsDeleted = deleted;
    }
    for (const auto& data : CopyDataList())
        if (data)
            data->SetIsDeleted(deleted, false);
}

// Records where the data stands and puts a removal action on the task's current stack; the list
// itself is changed in ActionAddRemoveOfflineData.
STDMETHODIMP CvxwOfflineDataGroup::RemoveData(IvxwEData* data)
{
    CvxwTask* task = GetTaskObject();
    if (!task || !task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false))
        return kLockNotObtained;
    // The task lock is left on every way out, after the transaction is closed.
    struct Exit {
        CvxwTask* task;
        ~Exit() { task->DoModifyExit(4, 0, true); }
    } exit{task};

    const CtqComPtr<CvxwEData> target = CvxwEData::FromUnknown(data);
    if (!target)
        return E_INVALIDARG;
    auto info = std::make_unique<ActionAddRemoveOfflineDataInfo>();
    {
        CtqSingleLock lock(m_Lock);
        const auto found = std::find(m_DataList.begin(), m_DataList.end(), target);
        info->m_Data = target;
        info->m_InList = found != m_DataList.end();
        // The following data marks the place for undo. In a list A, B, C, removing B records C;
        // removing C records nothing, which later means the end.
        if (info->m_InList && found + 1 != m_DataList.end())
            info->m_NextData = *(found + 1);
    }
    // Only the group's own data leave it: a live data, or another group's, is not marked deleted.
    if (!info->m_InList && target->GetOfflineDataGroup() != m_Identity)
        return E_INVALIDARG;
    // False asks for removal first; the action turns the flag over each time it runs.
    info->m_Add = false;
    // Declared after exit and therefore destroyed before it, as locals go in reverse order.
    // Swapping the two would leave the task lock with the transaction still open.
    CvxwActionTransaction transaction(task, tqLoadString(g_ResourceModule, kRemoveDataText));
    task->GetCurrentActionStack()->AddAction(new CvxwRemoveOfflineDataAction(info.release(), this));
    return S_OK;
}

// One routine serves removal, undo and redo: it does what m_Add says and then flips it, so calls
// on the same info must alternate. A data that was not in the list itself, such as a member, just
// gets its deleted mark and notices.
void CvxwOfflineDataGroup::ActionAddRemoveOfflineData(ActionAddRemoveOfflineDataInfo& info)
{
    const auto hint = vxwCreateUpdateHint();
    if (info.m_Add) {
        if (info.m_InList) {
            CtqSingleLock lock(m_Lock);
            auto at = m_DataList.end();
            if (info.m_NextData) {
                // Insertion before the recorded neighbour restores the old order. This relies on
                // undo running in reverse, so that the neighbour is back in the list by then.
                at = std::find(m_DataList.begin(), m_DataList.end(), info.m_NextData);
                VXW_ASSERT_EXPR(u"it != m_DataList.end()", at != m_DataList.end(), u"Data Not found in list.");
            }
            m_DataList.insert(at, info.m_Data);
        }
        // The mark is cleared before the added notice, and on removal it is set after the removed
        // notice. Either way the notice goes out while the data is not marked deleted.
        info.m_Data->SetIsDeleted(false, false);
        info.m_Data->NotifyDataAdded(hint, false);
        info.m_Add = false;
    } else {
        if (info.m_InList) {
            CtqSingleLock lock(m_Lock);
            const auto at = std::find(m_DataList.begin(), m_DataList.end(), info.m_Data);
            VXW_ASSERT_EXPR(u"it != m_DataList.end()", at != m_DataList.end(), u"Data Not found in list.");
            if (at != m_DataList.end())
                m_DataList.erase(at);
        }
        info.m_Data->NotifyDataRemoved(hint, false);
        info.m_Data->SetIsDeleted(true, false);
        info.m_Add = true;
    }
    if (CvxwTask* task = GetTaskObject())
        task->SendUpdateHint(hint);
}

// ---------------------------------------------------------------------------------------------
// The explorer item

STDMETHODIMP CvxwOfflineDataGroup::PopupMenuAddItems(uint32_t flags, IUnknown* sink)
{
    // The contributors are collected afresh for each menu and kept, because Execute offers the
    // chosen command to the same objects.
    m_PopupContributors.clear();
    vxwCollectPopupMenuContributors(GetTaskObject(), m_Identity, m_PopupContributors);
    for (const auto& contributor : m_PopupContributors) {
        CtqComPtr<IvxPopupMenu> menu;
        if (SUCCEEDED(contributor->QueryInterface(tq::uuidof<IvxPopupMenu>(), reinterpret_cast<void**>(&menu.p))) &&
            menu)
            menu->PopupMenuAddItems(flags, sink);
    }
    return CvxItemUISimple::PopupMenuAddItems(flags, sink);
}

STDMETHODIMP CvxwOfflineDataGroup::Execute(vxwCommandKey key)
{
    // A copy: a contributor's command may build the menu again.
    const std::vector<CtqComPtr<IUnknown>> contributors = m_PopupContributors;
    // The first contributor that answers S_OK ends the search; any other result passes the key on,
    // at last to the group's own command.
    for (const auto& contributor : contributors) {
        CtqComPtr<IvxCommand> command;
        if (SUCCEEDED(contributor->QueryInterface(tq::uuidof<IvxCommand>(), reinterpret_cast<void**>(&command.p))) &&
            command && command->Execute(key) == S_OK)
            return S_OK;
    }
    return CvxCommand::Execute(key);
}

// ---------------------------------------------------------------------------------------------
// The walks of the work area and the engine

STDMETHODIMP CvxwOfflineDataGroup::PreExecute(ULONG flags)
{
    // Data with consumers are passed over. The list is copied so that the data do not run under
    // the group lock, and their results are not passed on.
    for (const auto& data : CopyDataList())
        if (vxwIsUnconsumedOfflineData(data))
            data->PreExecute(flags);
    return S_OK;
}

STDMETHODIMP CvxwOfflineDataGroup::ExecutePass(ULONG flags)
{
    for (const auto& data : CopyDataList())
        if (vxwIsUnconsumedOfflineData(data))
            data->ExecutePass(flags);
    return S_OK;
}

void CvxwOfflineDataGroup::CompleteDataIteration(uint32_t mode)
{
    for (const auto& data : CopyDataList()) {
        if (!vxwIsUnconsumedOfflineData(data))
            continue;
        // Both passes run for one data before the next data is begun.
        data->ClusterExecutionCompletePass1(false, mode);
        data->ClusterExecutionCompletePass2(false, mode);
    }
}

// Goes to every data, consumed or not, unlike the playback queries below.
void CvxwOfflineDataGroup::SetNextPlaybackPosition(double position)
{
    CtqSingleLock lock(m_Lock);
    for (const auto& data : m_DataList)
        if (data)
            data->SetNextPlaybackPosition(position);
}

bool CvxwOfflineDataGroup::DidUserSetPlaybackPosition()
{
    CtqSingleLock lock(m_Lock);
    for (const auto& data : m_DataList)
        if (vxwIsUnconsumedOfflineData(data) && data->DidUserSetPlaybackPosition())
            return true;
    return false;
}

// Earliest next time among unconsumed data that are not out of data. Zero means no time: 0, 5 and
// 3 give 3, and a group with nothing to offer gives 0.
double CvxwOfflineDataGroup::GetMinNextIterationTime()
{
    CtqSingleLock lock(m_Lock);
    double result = 0.0;
    for (const auto& data : m_DataList) {
        if (!data || data->IsOutOfData() || !vxwIsUnconsumedOfflineData(data))
            continue;
        const double t = data->GetNextIterationTime();
        if (t != 0.0 && (result == 0.0 || result > t))
            result = t;
    }
    return result;
}

// Latest playback time among unconsumed data, again with zero as no time: 0, 4 and 9 give 9.
double CvxwOfflineDataGroup::GetMaxPlaybackTime()
{
    CtqSingleLock lock(m_Lock);
    double result = 0.0;
    for (const auto& data : m_DataList) {
        if (!vxwIsUnconsumedOfflineData(data))
            continue;
        const double t = data->GetMaxPlaybackTime();
        if (t != 0.0 && (result == 0.0 || result < t))
            result = t;
    }
    return result;
}

// Latest previous iteration time that differs from the group's maximum playback time. With a
// maximum of 10 and previous times 10, 4 and 7, the 10 is skipped, 4 is taken and 7 replaces it.
// If all of them equal the maximum, the maximum is returned.
double CvxwOfflineDataGroup::GetMaxPrevIterationTime()
{
    CtqSingleLock lock(m_Lock);
    const double maximum = GetMaxPlaybackTime();
    // The maximum doubles as the mark for nothing found yet, which the test in the loop relies on.
    double result = maximum;
    for (const auto& data : m_DataList) {
        if (!vxwIsUnconsumedOfflineData(data))
            continue;
        const double t = data->GetPrevIterationTime();
        if (t != maximum && (result == maximum || t > result))
            result = t;
    }
    return result;
}

// True when every data is unconsumed and out of data, and also for an empty group. One consumed
// data makes the answer false at once.
bool CvxwOfflineDataGroup::IsOutOfData()
{
    CtqSingleLock lock(m_Lock);
    bool out = true;
    for (const auto& data : m_DataList) {
        // Needed before the consumer test, which gives false for null and would end the walk with
        // the wrong answer.
        if (!data)
            continue;
        if (!vxwIsUnconsumedOfflineData(data))
            return false;
        if (!data->IsOutOfData())
            out = false;
    }
    return out;
}

bool CvxwOfflineDataGroup::AdvancePlayback(IvxwBlockEngine*, uint32_t)
{
    return false;
}

bool CvxwOfflineDataGroup::HandleMemoryCheck()
{
    return false;
}

void CvxwOfflineDataGroup::RequestMemoryCheck() {}

// ---------------------------------------------------------------------------------------------
// The stream

HRESULT CvxwOfflineDataGroup::Write(CvxwOutStream& out)
{
    CtqSingleLock lock(m_Lock);
    tqWriteGuid(out, m_Id);
    out << m_Name << m_Description << m_CreationDetails << m_InitialName;
    return WriteDataList(m_DataList, out, false);
}

HRESULT CvxwOfflineDataGroup::Read(CvxwInStream& in)
{
    CtqSingleLock lock(m_Lock);
    GUID id = GUID_NULL;
    tqReadGuid(in, id);
    tq::wstring name;
    tq::wstring description;
    tq::wstring details;
    in >> name >> description >> details;
    // Streams older than 5.0.12 carry no initial name, so the name stands in for it.
    tq::wstring initial = name;
    if (in.IsVersionAtLeast(5, 0, 12))
        in >> initial;
    m_Id = id;
    m_Name = name;
    m_Description = description;
    m_CreationDetails = details;
    m_InitialName = initial;
    // The data are read into a local list and then appended, so data already in the group stay.
    // Whatever was read is kept even when the result is a failure.
    vxwDataList read;
    const HRESULT hr = ReadDataList(read, in, GetTaskObject(), m_SymbolTable, nullptr, nullptr, m_Identity);
    for (const auto& data : read) {
        if (!data)
            continue;
        // Each data is in the group's list before its user groups are fixed up.
        m_DataList.push_back(data);
        data->FixUpUserGroups();
    }
    return hr;
}

// A failure does not stop the walk, so each data gets its pass. The last failure is returned:
// failure, success, success still reports the failure.
HRESULT CvxwOfflineDataGroup::PostLoad(ULONG pass, ItqStream* stream, ULONG flags)
{
    HRESULT result = S_OK;
    for (const auto& data : CopyDataList()) {
        if (!data)
            continue;
        const HRESULT hr = data->PostLoadFromStorage2(pass, stream, flags);
        if (FAILED(hr))
            result = hr;
    }
    return result;
}

HRESULT CvxwOfflineDataGroup::AddInUseInfos(CvxwInUseInfoList* list)
{
    if (!list)
        return E_POINTER;
    CtqSingleLock lock(m_Lock);
    for (const auto& data : m_DataList)
        if (data)
            data->AddInUseInfo(*list);
    return S_OK;
}

// Both outputs are cleared first, so they are null on failure, and either may be left out. The
// handles belong to a cache shared by all groups; callers must not destroy them.
HRESULT CvxwOfflineDataGroup::LoadGroupIcons(int32_t id, HICON* small, HICON* large)
{
    if (small)
        *small = nullptr;
    if (large)
        *large = nullptr;
    struct Pair {
        HICON small = nullptr;
        HICON large = nullptr;
    };
    static std::mutex s_Lock;
    static std::map<int32_t, Pair> s_Icons;
    Pair pair;
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        Pair& cached = s_Icons[id];
        // Shared images: the system keeps them, so the first pair loaded serves every later call.
        if (!cached.small || !cached.large) {
            HICON s = nullptr;
            HICON l = nullptr;
            vxwLoadFrameworkIcon(id, 16, &s);
            vxwLoadFrameworkIcon(id, 32, &l);
            // A pair is stored when both sizes loaded. Otherwise the entry stays empty and the
            // next call tries again.
            if (s && l) {
                cached.small = s;
                cached.large = l;
            }
        }
        pair = cached;
    }
    if (!pair.small || !pair.large)
        return E_FAIL;
    if (small)
        *small = pair.small;
    if (large)
        *large = pair.large;
    return S_OK;
}

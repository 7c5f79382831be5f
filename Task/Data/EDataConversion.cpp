// The data element: copying and converting its value through the plug-in, its identity as views
// and plug-ins see it (names, key, owner, icons, visibility, enabled state), whether it may be a
// block's input, the arrays of its consumers and accumulate users, and what it registers with a
// code-generation target.
#include <Task/Data/EData.h>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>

#include <PluginInterface/vxwEBlockInterfaces.h>
#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <Task/CodeGen/CodeGenerationSink.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// The length is passed explicitly, so a null character inside the text survives, and empty text
// gives a zero-length string, not a null pointer. The result is null only when the allocation
// fails. Whoever receives it frees it with SysFreeString.
BSTR CopyToBstr(const tq::wstring& text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// The outcome of QueryInterface is dropped: a null block and a block that refuses the interface
// both end as S_OK with a null pointer. Callers must therefore test the pointer, not the result. A
// pointer that is returned carries a reference the caller releases.
HRESULT BlockInterface(CvxwEBlock* block, IvxwEBlock** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (block)
        static_cast<CvxwEBase*>(block)->GetElementIdentity()->QueryInterface(tq::uuidof<IvxwEBlock>(),
                                                                              reinterpret_cast<void**>(out));
    return S_OK;
}

// The name of an offline data group; empty for an object that is none.
tq::wstring OfflineGroupName(IUnknown* group)
{
    CtqComPtr<IvxwOfflineDataGroup> offline;
    if (!group || FAILED(group->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(&offline))) ||
        !offline)
        return tq::wstring();
    BSTR name = nullptr;
    tq::wstring text;
    // The text is taken by its stored length, and the string is freed on every path from here,
    // since SysFreeString accepts null.
    if (SUCCEEDED(offline->GetName(&name)) && name)
        text.assign(name, SysStringLen(name));
    SysFreeString(name);
    return text;
}

// Membership is decided by whether the object answers for the interface; the reference gained by
// asking is dropped again on return.
bool IsSnapshotGroup(IUnknown* group)
{
    CtqComPtr<IvxwSnapshotDataGroup> snapshot;
    return group &&
           SUCCEEDED(group->QueryInterface(tq::uuidof<IvxwSnapshotDataGroup>(), reinterpret_cast<void**>(&snapshot))) &&
           snapshot;
}

// The set as an array of the COM task allocator, a reference each; 1 with null and 0 when empty.
HRESULT UserArray(const std::set<CvxwEData*>& users, IvxwEData*** array, ULONG* count)
{
    if (users.empty()) {
        *array = nullptr;
        *count = 0;
        // S_FALSE passes SUCCEEDED, so a caller has to look at the count before touching the
        // array.
        return S_FALSE;
    }
    // The set is ordered by pointer value, so the order of the resulting array means nothing and
    // can differ from run to run.
    const std::vector<CvxwEData*> list(users.begin(), users.end());
    return CvxwEData::ToInterfaceArray(list, array, count);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Copy and conversion

HRESULT CvxwEData::ForwardCopy(HRESULT (IvxwData3::*operation)(IvxwData*), IvxwData* other, const char16_t* failure)
{
    const HRESULT hr = Forward(&CvxwDataSubclass::data3, m_PluginData3, kvxwDataNotHandled,
                               [&](IvxwData3* p) { return (p->*operation)(other); });
    // The failure text is reported only when the data has no plug-in interface and nothing else
    // took the call. A plug-in that itself answers kvxwDataNotHandled has that result passed on
    // unchanged, so callers can still meet it.
    if (!m_PluginData3 && hr == kvxwDataNotHandled) {
        VXW_FAILURE(failure);
        return E_FAIL;
    }
    return hr;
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

// Operations 5 to 7 hand their arguments on as they are, with E_FAIL as the result when nobody
// takes the call. Unlike the copy and conversion calls, they report no failure text.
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

// The fallback here is S_OK, so data without this plug-in interface counts as having succeeded.
STDMETHODIMP CvxwEData::Data4Operation7(ULONG value, ULONGLONG first, ULONGLONG second)
{
    return Forward(&CvxwDataSubclass::data4, m_PluginData4, S_OK,
                   [&](IvxwData4* p) { return p->Data4Operation7(value, first, second); });
}

// ---------------------------------------------------------------------------------------------
// Names

tq::wstring CvxwEData::GetNamePrefix()
{
    // A data group takes precedence over an offline group. Its qualified name already contains its
    // own prefix, which is how nested groups add up.
    if (CvxwEData* group = m_DataGroup)
        return group->GetQualifiedName();
    return OfflineGroupName(m_OfflineDataGroup);
}

// Works recursively with GetNamePrefix, outermost name first. Data "Mass" in group "Log", itself
// in offline group "Run1": the prefix of "Log" is "Run1", its qualified name "Run1 - Log", and the
// result "Run1 - Log - Mass".
tq::wstring CvxwEData::GetQualifiedName()
{
    const tq::wstring prefix = GetNamePrefix();
    return prefix.empty() ? GetNameText() : prefix + u" - " + GetNameText();
}

STDMETHODIMP CvxwEData::GetName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    // After cleanup the caller gets a null name with S_FALSE, which is still a success code, so
    // the pointer has to be checked.
    if (m_CleanupDone.load(std::memory_order_acquire))
        return S_FALSE;
    *name = CopyToBstr(GetTopParent()->GetQualifiedName());
    return S_OK;
}

STDMETHODIMP CvxwEData::SetName(BSTR name)
{
    // Views see a part under the name of its top parent, so a rename is made there too; otherwise
    // GetName would not show the change.
    CvxwEData* top = GetTopParent();
    if (top != this)
        return top->SetName(name);
    // Data outside a task has no undo to record into, so the name is set directly. A null name is
    // taken as an empty one.
    if (!m_Task) {
        const tq::wstring text = name ? tq::wstring(name, SysStringLen(name)) : tq::wstring();
        return SetNameRaw(text.c_str());
    }
    // The task's undoable rename, as an explicit one.
    return CvxwEBase::SetName(name);
}

// Gives the bare name of the top parent, without the group prefix that GetName adds, and also
// answers after cleanup.
STDMETHODIMP CvxwEData::GetTopParentName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = CopyToBstr(GetTopParent()->GetNameText());
    return S_OK;
}

// Gives the same chain as GetQualifiedName, but as separate strings and starting from this data,
// not its top parent. The names are gathered from the inside out and written in reverse: "Mass",
// "Log", "Run1" become an array of three beginning with "Run1".
STDMETHODIMP CvxwEData::GetNamePath(BSTR** names, ULONG* count)
{
    if (!names || !count)
        return E_POINTER;
    *names = nullptr;
    *count = 0;
    std::vector<tq::wstring> path;
    path.push_back(GetNameText());
    CvxwEData* data = this;
    // The depth limit ends the walk even if groups were linked in a circle; a longer chain is cut
    // at its outer end.
    for (int depth = 0; data->m_DataGroup && depth < kMaxDepth; ++depth) {
        data = data->m_DataGroup;
        path.push_back(data->GetNameText());
    }
    // At this point data is the outermost group reached, or this object when it has no group, and
    // only its offline group is asked for.
    if (data->m_OfflineDataGroup) {
        const tq::wstring offline = OfflineGroupName(data->m_OfflineDataGroup);
        if (!offline.empty())
            path.push_back(offline);
    }
    // The path holds at least this data's own name, so the size is never zero. The caller frees
    // each string with SysFreeString and the array with CoTaskMemFree.
    BSTR* array = static_cast<BSTR*>(CoTaskMemAlloc(sizeof(BSTR) * path.size()));
    if (!array)
        return E_OUTOFMEMORY;
    ULONG n = 0;
    for (auto at = path.rbegin(); at != path.rend(); ++at)
        array[n++] = CopyToBstr(*at);
    *names = array;
    *count = n;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Identity, icons, visibility, enabled state

STDMETHODIMP CvxwEData::GetDataId(GUID* id)
{
    // Parts share the id of their top parent, so the id alone can't tell them apart.
    if (!id)
        return E_POINTER;
    *id = GetTopParent()->m_Id;
    return S_OK;
}

STDMETHODIMP CvxwEData::GetOwnerInterface(IvxwEBlock** owner)
{
    return BlockInterface(GetTopParent()->m_Owner, owner);
}

STDMETHODIMP CvxwEData::GetCreatorInterface(IvxwEBlock** creator)
{
    return BlockInterface(GetTopParent()->m_Creator, creator);
}

// The sources are tried in a fixed order: the override of the top parent, then for group data the
// icon pair of its info, then the info's general icon. With neither an override nor an info the
// icon stays null and the result is still S_OK.
STDMETHODIMP CvxwEData::GetLargeIcon(HICON* icon)
{
    if (!icon)
        return E_POINTER;
    CvxwEData* top = GetTopParent();
    if (top != this)
        return top->GetLargeIcon(icon);
    *icon = m_LargeIconOverride;
    if (*icon || !m_Info)
        return S_OK;
    if (IsGroupData(0) == S_OK) {
        HICON small = nullptr;
        HICON large = nullptr;
        // Both icons come from one call, but only the large one decides here; without it the
        // general icon below is used.
        if (SUCCEEDED(static_cast<CvxwEDataInfo*>(m_Info)->GetIcons(&small, &large)) && large) {
            *icon = large;
            return S_OK;
        }
    }
    static_cast<IvxwBaseInfo*>(m_Info)->GetLargeIcon(icon);
    return S_OK;
}

// Follows the order of GetLargeIcon, with the small icon deciding at each step.
STDMETHODIMP CvxwEData::GetSmallIcon(HICON* icon)
{
    if (!icon)
        return E_POINTER;
    CvxwEData* top = GetTopParent();
    if (top != this)
        return top->GetSmallIcon(icon);
    *icon = m_SmallIconOverride;
    if (*icon || !m_Info)
        return S_OK;
    if (IsGroupData(0) == S_OK) {
        HICON small = nullptr;
        HICON large = nullptr;
        if (SUCCEEDED(static_cast<CvxwEDataInfo*>(m_Info)->GetIcons(&small, &large)) && small) {
            *icon = small;
            return S_OK;
        }
    }
    static_cast<IvxwBaseInfo*>(m_Info)->GetSmallIcon(icon);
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
    // An external input reports itself as disabled whatever m_Enabled holds. The task is asked
    // before the lock is taken, so the call into it doesn't run under m_DataLock.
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
        // Comparing with FALSE reduces any non-zero value to true, so 1 and -1 are the same state
        // and switching between them is no change.
        changed = m_Enabled != (enabled != FALSE);
        m_Enabled = enabled != FALSE;
    }
    // The hint goes out after the lock is released, so receivers can call back into this data.
    // Setting the current value again sends nothing and leaves the task unmodified.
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

STDMETHODIMP CvxwEData::SetVisible(BOOL visible)
{
    CvxwEData* top = GetTopParent();
    if (top != this)
        return top->SetVisible(visible);
    const bool wanted = visible != FALSE;
    {
        CtqSingleLock lock(m_DataLock);
        // Stopping here on an unchanged value keeps the hint, the renaming and the marking of
        // readers below from being repeated.
        if (m_Visible == wanted)
            return S_OK;
        m_Visible = wanted;
    }
    SendDataChangedHint();
    if (!m_Task)
        return S_OK;
    // While undo or redo is replaying, nothing is recorded, so neither the re-registration of the
    // name nor the removal from the symbol table takes place.
    const bool recording = m_Task->IsTransactionOpen() && !m_Task->IsInUndoRedo();
    if (wanted) {
        // The transaction's record of replaced data holds the data that became visible as its own.
        m_Task->AddDataCache(GetElementIdentity(), GetElementIdentity());
        // Given back through the rename, the name is made unique and registered again.
        if (recording) {
            // The name must be copied before the next line clears it, as the copy is what the
            // rename gives back.
            const tq::wstring name = GetNameText();
            SetNameRaw(u"");
            m_Task->DoSetDescription(static_cast<IvxwTaskElement*>(this), name, false);
        }
        return S_OK;
    }
    if (recording && m_SymbolTable)
        m_SymbolTable->RemoveData(this);
    // Only a table that mirrors its data into the task tells the task's users.
    if (!m_SymbolTable || !m_SymbolTable->m_Mirror)
        return S_OK;
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    if (hint) {
        NotifyDataRemoved(hint, false);
        m_Task->SendUpdateHint(hint);
    }
    // Whoever reads the data now reads something it can no longer choose.
    std::set<IUnknown*> consumers;
    // Reached only for data of a mirroring table; in the other cases the return above leaves the
    // readers unmarked.
    DoGetConsumers(consumers, false);
    for (IUnknown* consumer : consumers)
        m_Task->AddInvalidDataUser(consumer);
    RecordAccumulateUsers(true, false);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Valid input

STDMETHODIMP CvxwEData::IsValidInput(IvxwEBlock* blockInterface, ULONG anyVisibility)
{
    // With no block there is nothing to check against, so the answer is yes, even for deleted
    // data, since this test comes first.
    if (!blockInterface)
        return S_OK;
    if (m_IsDeleted)
        return S_FALSE;
    const CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(blockInterface);
    if (!block)
        return S_FALSE;
    // Offline data is decided entirely in this branch; the tests of visibility, block order and
    // loops below don't apply to it.
    if (GetOfflineSource(nullptr, nullptr) == S_OK) {
        if (block->m_WorkArea && block->m_WorkArea->ProcessesLoggedData() == S_OK)
            return S_OK;
        // A snapshot holds fixed values any block may read; a log only plays back where logs do.
        return !IsInLoggedDataGroup() && IsSnapshotGroup(GetOfflineDataGroup()) ? S_OK : S_FALSE;
    }
    // Data of a task that no block created has no position in a block list, so every block may
    // read it.
    if (!GetCreator() && m_Task)
        return S_OK;
    CvxwEBlock* owner = GetTopLevelOwner(this);
    if (!owner || !m_Task)
        return S_FALSE;
    // The plug-in's stream is being read: the data it names are taken as they were saved.
    if (block->m_InPluginCall)
        return S_OK;
    // The flag lifts this one test only. Hidden data still has to pass the checks of order and
    // loop below.
    if (!anyVisibility && IsVisible() != S_OK)
        return S_FALSE;
    if (owner == block.get())
        return S_FALSE;
    // The owner must stand in its work area's list, and before the reading block. With blocks A,
    // B, C in that order, data of B can go to C but not to A. An owner without a work area or list
    // is refused.
    CvxwBlockList* list = owner->m_WorkArea ? owner->m_WorkArea->m_BlockList : nullptr;
    if (!list || !list->ContainsBlock(owner) || !list->IsBefore(owner, block))
        return S_FALSE;
    // Applies only if the flags can be read and the bit is set; then blocks controlled by the
    // owner's loop can't take its data, though they come later in the list.
    ULONG flags = 0;
    if (SUCCEEDED(owner->GetLoopControllerFlags(&flags)) && (flags & 0x10000) && block->IsLoopControlledBy(owner))
        return S_FALSE;
    // The block itself has the last word, once every general rule has been met.
    return block->UsesDataAsInput(this) ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEData::IsValidInputAnyVisibility(IvxwEBlock* block)
{
    return IsValidInput(block, 1);
}

// ---------------------------------------------------------------------------------------------
// Consumers, accumulate users, view copies

STDMETHODIMP CvxwEData::GetConsumerBlocks(IvxwEBlock*** blocks, ULONG* count)
{
    if (!blocks || !count)
        return E_POINTER;
    *blocks = nullptr;
    *count = 0;
    std::set<CtqComPtr<IUnknown>, vxwComPtrLess> identities;
    GetTopParent()->DoGetConsumerInterfaces(identities, false);
    // These references keep the blocks alive while found and ordered hold plain pointers to them,
    // up to the end of the method.
    std::vector<CtqComPtr<CvxwEBlock>> held;
    std::set<CvxwEBlock*> found;
    for (const auto& identity : identities)
        if (CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(identity)) {
            found.insert(block.get());
            held.push_back(block);
        }
    // Starts in pointer order, which is kept only if no block list can be found below to sort by.
    std::vector<CvxwEBlock*> ordered(found.begin(), found.end());
    if (m_Task) {
        CvxwEBlock* creator = GetCreator();
        // The creator's work area supplies the order; the active one stands in only for data
        // without a creator.
        CvxwWorkArea* area = creator ? creator->m_WorkArea : m_Task->GetActiveWorkAreaObject();
        if (area && area->m_BlockList) {
            ordered.clear();
            area->m_BlockList->GetBlocksInListOrder(found, ordered);
        }
    }
    // Having no consumers gives S_OK with null and 0, whereas the accumulate user arrays below
    // answer S_FALSE.
    if (ordered.empty())
        return S_OK;
    auto* array = static_cast<IvxwEBlock**>(CoTaskMemAlloc(sizeof(IvxwEBlock*) * ordered.size()));
    if (!array)
        return E_OUTOFMEMORY;
    ULONG n = 0;
    for (CvxwEBlock* block : ordered) {
        IvxwEBlock* item = nullptr;
        BlockInterface(block, &item);
        // Blocks without the interface are skipped, so the count can be smaller than the space
        // allocated. Each entry holds a reference the caller releases before freeing the array
        // with CoTaskMemFree.
        if (item)
            array[n++] = item;
    }
    // Freeing the array here means a caller with a count of 0 never has memory to release.
    if (!n) {
        CoTaskMemFree(array);
        return S_OK;
    }
    *blocks = array;
    *count = n;
    return S_OK;
}

STDMETHODIMP CvxwEData::GetAccumulateDomainUserArray(IvxwEData*** users, ULONG* count)
{
    if (!users || !count)
        return E_POINTER;
    // Held until the array is built, so the set can't change while its members are being turned
    // into interfaces.
    CtqSingleLock lock(m_DataLock);
    return UserArray(m_AccumulateDomainUsers, users, count);
}

STDMETHODIMP CvxwEData::GetAccumulateRangeUserArray(IvxwEData*** users, ULONG* count)
{
    if (!users || !count)
        return E_POINTER;
    CtqSingleLock lock(m_DataLock);
    return UserArray(m_AccumulateRangeUsers, users, count);
}

bool CvxwEData::HasConsumers(bool recurse)
{
    return HasConsumers(nullptr, recurse);
}

bool CvxwEData::HasConsumers(CvxwWorkArea* workArea, bool recurse)
{
    std::vector<IUnknown*> consumers;
    std::vector<CtqComPtr<CvxwEData>> related;
    {
        CtqSingleLock lock(m_DataLock);
        // Without a work area any direct consumer settles the question, and there is no need to
        // resolve it to a block.
        if (!workArea && !m_Consumers.empty())
            return true;
        if (workArea)
            consumers.assign(m_Consumers.begin(), m_Consumers.end());
        // This assignment replaces the whole vector, so it must come before the converted data are
        // appended. The recurse flag governs group members only; converted data are searched
        // either way.
        if (recurse)
            related = m_GroupedData;
        AppendConvertedLocked(related);
    }
    // Consumers are left before they end, so each identity still names a live block.
    for (IUnknown* consumer : consumers) {
        const CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(consumer);
        if (block && block->m_WorkArea == workArea)
            return true;
    }
    // Runs on the copies with the lock released, so this data's lock isn't held while another
    // object takes its own.
    for (const auto& data : related)
        if (data->HasConsumers(workArea, recurse))
            return true;
    return false;
}

bool CvxwEData::HasViewCopies(bool recurse)
{
    std::vector<CtqComPtr<CvxwEData>> related;
    {
        CtqSingleLock lock(m_DataLock);
        {
            // Taken inside m_DataLock. Code that needs both locks has to keep this order, or two
            // threads could block each other.
            CtqSingleLock second(m_SecondLock);
            if (!m_AdditionalViewCopies.empty())
                return true;
        }
        if (recurse)
            related = m_GroupedData;
        AppendConvertedLocked(related);
    }
    for (const auto& data : related)
        if (data->HasViewCopies(recurse))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Keys

tq::wstring CvxwEData::GetKey()
{
    // The returned copy is made before the lock is released, so a concurrent SetKey can't change
    // it halfway.
    CtqSingleLock lock(m_DataLock);
    return m_Key;
}

void CvxwEData::SetKey(const tq::wstring& key)
{
    CtqSingleLock lock(m_DataLock);
    m_Key = key;
}

CvxwEData* CvxwEData::FindByKey(const tq::wstring& key)
{
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        CtqSingleLock lock(m_DataLock);
        // This data is tested before its members, and each member searches its own members before
        // the next is tried, so with duplicate keys the first match in that order wins.
        if (m_Key == key)
            return this;
        grouped = m_GroupedData;
    }
    // The match is returned as a plain pointer without a reference of its own. The copies held
    // here end with the method, so the caller depends on the group keeping the member alive.
    for (const auto& member : grouped)
        if (CvxwEData* hit = member->FindByKey(key))
            return hit;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Code generation

void CvxwEData::AddToCodeGeneration(IvxwCodeGenerationSink* target)
{
    if (!target)
        return;
    std::vector<CtqComPtr<CvxwEData>> to;
    std::vector<CtqComPtr<CvxwEData>> from;
    ConvertedDataCopy(to, from);
    for (const auto& data : to) {
        // Passing no work area accepts a consumer anywhere, including one that reads a further
        // conversion of this data. Conversions nobody reads are left out with everything below
        // them.
        if (!data->HasConsumers(nullptr, false))
            continue;
        // The last argument tells the two lists apart: true for entries of the first list, false
        // for those of the second. Each pair is registered before the call descends into the
        // converted data, so a chain is reported from its source outwards.
        target->FillDataItemInfo(this, data.get(), true);
        data->AddToCodeGeneration(target);
    }
    for (const auto& data : from) {
        if (!data->HasConsumers(nullptr, false))
            continue;
        target->FillDataItemInfo(this, data.get(), false);
        data->AddToCodeGeneration(target);
    }
}

void CvxwEData::AddReferencesToCodeGeneration(IvxwCodeGenerationSink* target)
{
    if (!target)
        return;
    std::vector<CtqComPtr<CvxwEData>> grouped;
    bool used = false;
    {
        CtqSingleLock lock(m_DataLock);
        // Accumulate users count as use too, so data read only through them is still registered.
        // The state and the members are copied under one lock and so belong together.
        used = !m_Consumers.empty() || !m_AccumulateRangeUsers.empty() || !m_AccumulateDomainUsers.empty();
        grouped = m_GroupedData;
    }
    // Only data inside a data group is registered here. Data that is unused or has no group adds
    // nothing itself, but its members are still visited below.
    if (m_DataGroup && used)
        target->FillItemInfo(this);
    // The members of a user data group belong to other blocks, which register them themselves.
    if (IsGroupData(1) == S_OK)
        return;
    for (const auto& member : grouped)
        member->AddReferencesToCodeGeneration(target);
}

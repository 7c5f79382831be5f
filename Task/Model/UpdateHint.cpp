/*
 * Fills a change record through setters and answers receivers' queries about it through COM-style
 * getters. A kind of change counts as present either by its own flag or because its object, GUID,
 * number or list is not empty, and the getters turn that into S_OK or S_FALSE. Small templates do
 * the handing out: they skip null out pointers, give objects through QueryInterface so the
 * receiver owns a reference, and build task-allocator arrays for lists. Nothing here takes a lock,
 * and a few queries write to the record, so filling and reading must not overlap.
 */
#include <Task/Model/UpdateHint.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>

#include <PluginInterface/vxwBlockletInterfaces.h>
#include <PluginInterface/vxwEBlockInterfaces.h>
#include <PluginInterface/vxwEDataInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// The length comes from the BSTR's own prefix, so embedded null characters survive. Null stays
// null, and a failed allocation also gives null.
BSTR CopyBstr(BSTR text)
{
    return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
}

// Overwrites the text pointers without freeing them, so it fits only a record that owns no texts
// yet. A record in use goes through vxwClearMsgInfo, which frees the texts and keeps cbSize.
void EmptyMsgInfo(vxwMsgInfo& record)
{
    record = vxwMsgInfo{};
    record.cbSize = sizeof(vxwMsgInfo);
    record.severity = 1;
}

}  // namespace

bool tqIsSameComObject(IUnknown* first, IUnknown* second)
{
    if (!first && !second)
        return true;
    if (!first || !second)
        return false;
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    // Pointers to two interfaces of one object may differ, but COM guarantees a single IUnknown
    // pointer per object, so only these are compared. If the first query fails the second is not
    // made and b stays null, which is why both are tested before Release.
    const bool asked = SUCCEEDED(first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a))) &&
                       SUCCEEDED(second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)));
    const bool same = asked && a && a == b;
    if (a)
        a->Release();
    if (b)
        b->Release();
    return same;
}

void vxwClearMsgInfo(vxwMsgInfo* record)
{
    if (!record)
        return;
    // SysFreeString accepts null, so a record without texts needs no test. Nulling the pointers
    // afterwards lets the record be cleared twice or refilled.
    SysFreeString(record->message);
    SysFreeString(record->caption);
    record->message = nullptr;
    record->caption = nullptr;
    record->kind = 0;
    record->context = 0;
    record->severity = 1;
}

CtqComPtr<CTQComObject<CvxwUpdateHint>> vxwCreateUpdateHint()
{
    CTQComObject<CvxwUpdateHint>* made = nullptr;
    const HRESULT hr = CTQComObject<CvxwUpdateHint>::CreateInstance(&made);
    if (FAILED(hr))
        tq::ThrowHr(hr);
    return CtqComPtr<CTQComObject<CvxwUpdateHint>>(made);
}

namespace {

// The stored object through the interface the query hands out; null when there is none or it does
// not answer. A null out pointer is skipped.
template <class T>
void HandOut(IUnknown* stored, T** out)
{
    if (!out)
        return;
    *out = nullptr;
    // The result of the query is dropped: an object without the interface leaves null in the out
    // pointer. The getters' S_OK therefore says that the change is present, not that the pointer
    // is set, and receivers must test both.
    if (stored)
        stored->QueryInterface(tq::uuidof<T>(), reinterpret_cast<void**>(out));
}

// Writes the given value, or the type's zero value when none is given, so the getters use it both
// to blank an out parameter and to fill it. Naming T explicitly, as in Clear<DWORD>, lets a
// uint32_t member convert; deduction from both arguments would find two different types.
template <class T>
void Clear(T* out, T value = T())
{
    if (out)
        *out = value;
}

// A COM task allocator array of the entries through the interface T, in the container's order;
// entries that do not answer are left out. S_FALSE with null and 0 when nothing is listed.
template <class T, class Container>
HRESULT HandOutArray(const Container& entries, T*** array, DWORD* count)
{
    if (array)
        *array = nullptr;
    if (count)
        *count = 0;
    if (entries.empty())
        return S_FALSE;
    // A caller that leaves out either pointer only asks whether something is listed, so no array
    // is allocated that could not be handed back.
    if (!array || !count)
        return S_OK;
    // Sized for every entry, although some may drop out below. With three entries of which one
    // refuses the interface, there is room for three pointers but the count is 2. The receiver
    // releases the counted pointers and frees the array with CoTaskMemFree.
    T** made = static_cast<T**>(CoTaskMemAlloc(entries.size() * sizeof(T*)));
    if (!made)
        return E_OUTOFMEMORY;
    DWORD filled = 0;
    for (const auto& entry : entries) {
        T* item = nullptr;
        if (entry && SUCCEEDED(entry->QueryInterface(tq::uuidof<T>(), reinterpret_cast<void**>(&item))) && item)
            made[filled++] = item;
    }
    *array = made;
    *count = filled;
    return S_OK;
}

// Copies the record's fields into the caller's; caption and severity only when its cbSize has
// room for them. The caller's texts are new BSTRs.
void CopyMsgInfoOut(const vxwMsgInfo& from, vxwMsgInfo* to)
{
    // The caller must set cbSize beforehand, since it decides how much is written. Texts already
    // in the caller's record are overwritten, not freed.
    if (!to)
        return;
    to->kind = from.kind;
    to->message = CopyBstr(from.message);
    to->context = from.context;
    // In a shorter record these two fields would lie past its end, so they are left untouched.
    if (to->cbSize >= kvxwFullRecordSize) {
        to->caption = CopyBstr(from.caption);
        to->severity = from.severity;
    }
}

// An empty text becomes an empty, non-null BSTR; null therefore means that the allocation failed.
// The caller frees the result.
BSTR TextToBstr(const tq::wstring& text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// The owning block of a blocklet, referenced; null when it has none.
void BlockletBlock(IUnknown* blocklet, IvxwEBlock** block)
{
    if (!block)
        return;
    *block = nullptr;
    // The record stores only the blocklet, so the owner is looked up at the time of the query, not
    // when the change was recorded.
    CtqComPtr<IvxwEBlocklet> element;
    if (blocklet && SUCCEEDED(blocklet->QueryInterface(tq::uuidof<IvxwEBlocklet>(), reinterpret_cast<void**>(&element))) &&
        element)
        element->GetOwnerBlock(block);
}

}  // namespace

CvxwUpdateHint::CvxwUpdateHint()
{
    // Gives both message records null texts and their full size before anything can copy into them
    // or free them.
    EmptyMsgInfo(m_ErrorMessage);
    EmptyMsgInfo(m_Message);
    ResetChanges();
}

CvxwUpdateHint::~CvxwUpdateHint()
{
    // The message texts are plain BSTR pointers that no member destructor frees. The object
    // pointers, lists and strings release themselves.
    vxwClearMsgInfo(&m_ErrorMessage);
    vxwClearMsgInfo(&m_Message);
}

// Covers only the members named below. Among those that keep their contents are m_Changed, the
// scope and work area, both message records, the changed-element sets, the tools and the data
// groups. In the constructor these still have their initial values, so the record starts empty; a
// later call on a filled record would leave them in place.
void CvxwUpdateHint::ResetChanges()
{
    m_ExecuteRequested = m_ExecutionNotice = m_ExecutionStateChanged = m_ExecutingChanged = m_Executing = false;
    m_RunStarted = m_RunEnded = m_StopRequested = m_LoggedEventsChanged = m_RunConfigurationChanged = false;
    m_ExecuteReasons = m_NoticeValue1 = m_NoticeValue2 = m_RunReasons = m_RunStartReasons = m_RunEndReasons = 0;
    m_RunConfiguration = vxwRunConfiguration{};
    m_ErrorStateChanged = false;
    m_ErrorId = GUID_NULL;
    m_ErrorCode = 0;
    m_CodeGenerationStarted = m_CodeGenerationEnded = m_BusyChanged = m_ProgressChanged = false;
    m_GeneratorName.clear();
    m_Progress = 0;
    m_TriggerBlock = m_AddedBlock = m_AddedBlockNeighbour = m_RemovedBlock = m_MovedBlock = nullptr;
    m_MovedBlockReference = m_CurrentBlock = m_CurrentBlocklet = m_AddedBlocklet = m_RemovedBlocklet = nullptr;
    m_ReorderedBlock = m_UnlockedBlock = m_ValueBlock = m_ViewRequestBlock = m_ViewRequestKey = nullptr;
    m_BlockRemoved = m_CurrentBlockChanged = m_CurrentBlockletChanged = m_BlockUnlocked = false;
    m_ViewRequestId = GUID_NULL;
    m_ViewRequestValue = 0;
    m_AddedData.clear();
    m_RemovedData.clear();
    // Room for ten entries in each list, so the first ten objects are added without a
    // reallocation.
    m_AddedData.reserve(10);
    m_RemovedData.reserve(10);
    m_InUseData.clear();
    m_SelectedDataChanged = false;
    m_SelectedData = nullptr;
    m_Source = nullptr;
    m_StatusTextChanged = m_TaskReplaced = m_DocumentNameChanged = m_TransactionStart = m_TransactionEnd = false;
    m_StatusText.clear();
    m_DocumentName.clear();
    m_StateFlags = 0;
    m_Undone = m_Redone = m_Refresh = m_CommandNotice = m_AppPersonalityChanged = m_ElementTypesChanged = false;
    m_UserStepsChanged = m_PageSetupChanged = m_OfflineValueChanged = m_ActiveLogChanged = false;
    m_RegistryNoticeName.clear();
    m_RegistryNoticeId = m_CustomNoticeId = m_HintId = GUID_NULL;
    m_CustomNoticeText.clear();
    m_OfflineValue = 0.0;
}

// ---- queries

HRESULT CvxwUpdateHint::GetExecuteRequest(DWORD* reasons, IUnknown** source)
{
    // The out parameters are blanked before the presence test, so a receiver that gets S_FALSE
    // still reads zero and null. Several getters below follow the same order.
    Clear(reasons);
    Clear<IUnknown*>(source);
    if (!m_ExecuteRequested)
        return S_FALSE;
    Clear<DWORD>(reasons, m_ExecuteReasons);
    // m_Source is shared by the execute request, the execution notice and the execution state. A
    // record that carries more than one of these reports the same source for each.
    HandOut(m_Source, source);
    return S_OK;
}

HRESULT CvxwUpdateHint::GetExecutionNotice(DWORD* second, DWORD* first, IUnknown** source)
{
    Clear(second);
    Clear(first);
    Clear<IUnknown*>(source);
    if (!m_ExecutionNotice)
        return S_FALSE;
    // The second value goes to the first parameter. With m_NoticeValue1 at 5 and m_NoticeValue2 at
    // 9, the caller's first argument receives 9 and its second 5.
    Clear<DWORD>(second, m_NoticeValue2);
    Clear<DWORD>(first, m_NoticeValue1);
    HandOut(m_Source, source);
    return S_OK;
}

HRESULT CvxwUpdateHint::GetExecutionState(DWORD* reasons, IUnknown** source, IvxwEBlock*** blocks, DWORD* count)
{
    Clear(reasons);
    Clear<IUnknown*>(source);
    Clear<IvxwEBlock**>(blocks);
    Clear(count);
    if (!m_ExecutionStateChanged)
        return S_FALSE;
    Clear<DWORD>(reasons, m_RunReasons);
    HandOut(m_Source, source);
    if (m_TriggerBlock) {
        // The single trigger block is wrapped in a list so that HandOutArray can allocate the
        // result; the count is at most 1. Without a trigger the answer is still S_OK, with a null
        // array and count 0.
        std::vector<CtqComPtr<IUnknown>> trigger{m_TriggerBlock};
        const HRESULT hr = HandOutArray<IvxwEBlock>(trigger, blocks, count);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CvxwUpdateHint::GetCodeGenerationStart(BSTR* name)
{
    Clear<BSTR>(name);
    if (!m_CodeGenerationStarted)
        return S_FALSE;
    if (name)
        *name = TextToBstr(m_GeneratorName);
    return S_OK;
}

HRESULT CvxwUpdateHint::GetErrorState(GUID* errorId, DWORD* code, vxwMsgInfo* message)
{
    Clear(errorId, GUID_NULL);
    Clear(code);
    if (!m_ErrorStateChanged)
        return S_FALSE;
    Clear(errorId, m_ErrorId);
    Clear<DWORD>(code, m_ErrorCode);
    // The caller's message record is written only on this path; after S_FALSE it holds whatever
    // the caller put there.
    CopyMsgInfoOut(m_ErrorMessage, message);
    return S_OK;
}

HRESULT CvxwUpdateHint::GetAddedBlock(IvxwEBlock** block, IvxwEBlock** neighbour)
{
    HandOut(m_AddedBlock, block);
    // The neighbour has meaning only next to an added block, so it is withheld when there is none.
    HandOut(m_AddedBlock ? m_AddedBlockNeighbour.get() : nullptr, neighbour);
    return Answer(m_AddedBlock != nullptr);
}

HRESULT CvxwUpdateHint::GetAddedBlocklet(IvxwEBlocklet** blocklet, IvxwEBlock** block)
{
    HandOut(m_AddedBlocklet, blocklet);
    BlockletBlock(m_AddedBlocklet, block);
    return Answer(m_AddedBlocklet != nullptr);
}

HRESULT CvxwUpdateHint::GetRemovedBlock(IvxwEBlock** block)
{
    HandOut(m_BlockRemoved ? m_RemovedBlock.get() : nullptr, block);
    return Answer(m_BlockRemoved);
}

HRESULT CvxwUpdateHint::GetRemovedBlocklet(IvxwEBlocklet** blocklet, IvxwEBlock** block)
{
    HandOut(m_RemovedBlocklet, blocklet);
    BlockletBlock(m_RemovedBlocklet, block);
    return Answer(m_RemovedBlocklet != nullptr);
}

HRESULT CvxwUpdateHint::GetCurrentBlock(IvxwEBlock** block)
{
    // The flag is separate from the pointer because a change to no current block is also a change:
    // that answers S_OK with a null block, while S_FALSE means the current block did not change.
    HandOut(m_CurrentBlockChanged ? m_CurrentBlock.get() : nullptr, block);
    return Answer(m_CurrentBlockChanged);
}

HRESULT CvxwUpdateHint::GetCurrentBlocklet(IvxwEBlocklet** blocklet)
{
    HandOut(m_CurrentBlockletChanged ? m_CurrentBlocklet.get() : nullptr, blocklet);
    return Answer(m_CurrentBlockletChanged);
}

HRESULT CvxwUpdateHint::GetMovedBlock(IvxwEBlock** block, IvxwEBlock** reference)
{
    HandOut(m_MovedBlock, block);
    HandOut(m_MovedBlock ? m_MovedBlockReference.get() : nullptr, reference);
    return Answer(m_MovedBlock != nullptr);
}

HRESULT CvxwUpdateHint::GetAddedData(IvxwEData*** data, DWORD* count)
{
    // Lists have no flag of their own: an empty one is reported as S_FALSE by HandOutArray.
    return HandOutArray<IvxwEData>(m_AddedData, data, count);
}

HRESULT CvxwUpdateHint::GetRemovedData(IvxwEData*** data, DWORD* count)
{
    return HandOutArray<IvxwEData>(m_RemovedData, data, count);
}

HRESULT CvxwUpdateHint::GetInUseDataChanges(IvxwEData*** data, DWORD* count)
{
    return HandOutArray<IvxwEData>(m_InUseData, data, count);
}

HRESULT CvxwUpdateHint::GetSelectedData(IvxwEData** data)
{
    // Here the out pointer is required, unlike in most getters, which skip a null one.
    if (!data)
        return E_POINTER;
    // A cleared selection is reported as S_OK with null, since the flag alone decides presence.
    HandOut(m_SelectedDataChanged ? m_SelectedData.get() : nullptr, data);
    return Answer(m_SelectedDataChanged);
}

HRESULT CvxwUpdateHint::GetHeldObject(IUnknown** object)
{
    HandOut(m_HeldObject, object);
    return Answer(m_HeldObject != nullptr);
}

HRESULT CvxwUpdateHint::GetHintId(GUID* id)
{
    Clear(id, m_HintId);
    return Answer(!IsEqualGUID(m_HintId, GUID_NULL));
}

HRESULT CvxwUpdateHint::GetStatusText(BSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = m_StatusTextChanged ? TextToBstr(m_StatusText) : nullptr;
    return Answer(m_StatusTextChanged);
}

HRESULT CvxwUpdateHint::GetBlockValueChange(IvxwEBlock** block)
{
    HandOut(m_ValueBlock, block);
    return Answer(m_ValueBlock != nullptr);
}

HRESULT CvxwUpdateHint::GetFirstChangedElement(IvxwBase** element)
{
    m_ChangedElementsAsked = true;
    // The set is ordered by pointer value, so this is an arbitrary member, not the element that
    // changed first. Receivers that need all of them call GetChangedElements.
    HandOut(m_ChangedElements.empty() ? nullptr : m_ChangedElements.begin()->get(), element);
    return Answer(!m_ChangedElements.empty());
}

HRESULT CvxwUpdateHint::GetFirstChangedDataElement(IvxwBase** element)
{
    m_ChangedDataElementsAsked = true;
    HandOut(m_ChangedDataElements.empty() ? nullptr : m_ChangedDataElements.begin()->get(), element);
    return Answer(!m_ChangedDataElements.empty());
}

HRESULT CvxwUpdateHint::HandOutViewRequest(IvxwEBlock** block, GUID* viewId, DWORD* value)
{
    Clear<IvxwEBlock*>(block);
    Clear(viewId, GUID_NULL);
    Clear(value);
    if (!m_ViewRequestBlock)
        return S_FALSE;
    HandOut(m_ViewRequestBlock, block);
    Clear(viewId, m_ViewRequestId);
    Clear<DWORD>(value, m_ViewRequestValue);
    // Dropping the block marks the request as taken, so the next call answers S_FALSE. This
    // happens even if the caller passed a null block pointer.
    m_ViewRequestBlock = nullptr;
    return S_OK;
}

HRESULT CvxwUpdateHint::TakeViewRequest(IvxwEBlock** block, GUID* viewId, DWORD* value)
{
    // Does not look at the requesting key, so whichever receiver calls first gets the request.
    return HandOutViewRequest(block, viewId, value);
}

HRESULT CvxwUpdateHint::TakeViewRequestFor(IUnknown* key, IvxwEBlock** block, GUID* viewId, DWORD* value)
{
    // A request with a stored key waits for its own container. If the key is A, a call with B gets
    // S_FALSE and leaves the request in place, a later call with A gets S_OK, and a second one
    // with A gets S_FALSE. Without a stored key the first caller takes it.
    if (m_ViewRequestKey && !tqIsSameComObject(key, m_ViewRequestKey)) {
        Clear<IvxwEBlock*>(block);
        Clear(viewId, GUID_NULL);
        Clear(value);
        return S_FALSE;
    }
    const HRESULT hr = HandOutViewRequest(block, viewId, value);
    // The key is released only once the request has been handed out.
    if (hr == S_OK)
        m_ViewRequestKey = nullptr;
    return hr;
}

HRESULT CvxwUpdateHint::GetReorderedBlock(IvxwEBlock** block)
{
    HandOut(m_ReorderedBlock, block);
    return Answer(m_ReorderedBlock != nullptr);
}

HRESULT CvxwUpdateHint::GetUnsupportedPair(IUnknown** first, IUnknown** second)
{
    if (first) {
        *first = nullptr;
        Clear<IUnknown*>(second);
    }
    return S_FALSE;
}

HRESULT CvxwUpdateHint::GetProgress(DWORD* percent)
{
    Clear<DWORD>(percent, m_ProgressChanged ? m_Progress : 0);
    return Answer(m_ProgressChanged);
}

HRESULT CvxwUpdateHint::GetErrorMessage(IUnknown** source, vxwMsgInfo* message, ULONG_PTR* data)
{
    Clear<IUnknown*>(source);
    Clear<ULONG_PTR>(data);
    // The source marks the message as present: a message stored with a null source is not
    // reported.
    if (!m_MessageSource)
        return S_FALSE;
    HandOut(m_MessageSource, source);
    CopyMsgInfoOut(m_Message, message);
    Clear<ULONG_PTR>(data, m_MessageData);
    return S_OK;
}

HRESULT CvxwUpdateHint::GetClearedMessageSource(IUnknown** source)
{
    HandOut(m_ClearedMessageSource, source);
    return Answer(m_ClearedMessageSource != nullptr);
}

HRESULT CvxwUpdateHint::GetExecuting(DWORD* executing)
{
    // A 0 has two meanings that only the return value separates: with S_OK execution has stopped,
    // with S_FALSE nothing is said about it.
    Clear<DWORD>(executing, m_ExecutingChanged && m_Executing ? 1 : 0);
    return Answer(m_ExecutingChanged);
}

HRESULT CvxwUpdateHint::GetCreatedTool(IvxwETool** tool)
{
    HandOut(m_CreatedTool, tool);
    return Answer(m_CreatedTool != nullptr);
}

HRESULT CvxwUpdateHint::GetDestroyedTool(IvxwETool** tool)
{
    HandOut(m_DestroyedTool, tool);
    return Answer(m_DestroyedTool != nullptr);
}

HRESULT CvxwUpdateHint::GetAddedDataGroup(IvxwOfflineDataGroup** group)
{
    HandOut(m_AddedDataGroup, group);
    return Answer(m_AddedDataGroup != nullptr);
}

HRESULT CvxwUpdateHint::GetRemovedDataGroup(IvxwOfflineDataGroup** group)
{
    HandOut(m_RemovedDataGroup, group);
    return Answer(m_RemovedDataGroup != nullptr);
}

HRESULT CvxwUpdateHint::GetChangedDataGroup(IvxwOfflineDataGroup** group)
{
    HandOut(m_ChangedDataGroup, group);
    return Answer(m_ChangedDataGroup != nullptr);
}

HRESULT CvxwUpdateHint::GetActiveLogChange(IvxwOfflineDataGroup** oldLog, IvxwOfflineDataGroup** newLog)
{
    HandOut(m_ActiveLogChanged ? m_OldActiveLog.get() : nullptr, oldLog);
    HandOut(m_ActiveLogChanged ? m_NewActiveLog.get() : nullptr, newLog);
    return Answer(m_ActiveLogChanged);
}

HRESULT CvxwUpdateHint::GetAddedWorkArea(IUnknown** workArea)
{
    HandOut(m_AddedWorkArea, workArea);
    return Answer(m_AddedWorkArea != nullptr);
}

// The new work area comes first here, whereas GetActiveLogChange takes the old log first. The old
// one is given only together with a new one.
HRESULT CvxwUpdateHint::GetActiveWorkAreaChange(IUnknown** newWorkArea, IUnknown** oldWorkArea)
{
    HandOut(m_NewActiveWorkArea, newWorkArea);
    HandOut(m_NewActiveWorkArea ? m_OldActiveWorkArea.get() : nullptr, oldWorkArea);
    return Answer(m_NewActiveWorkArea != nullptr);
}

HRESULT CvxwUpdateHint::GetRemovedWorkArea(IUnknown** workArea)
{
    HandOut(m_RemovedWorkArea, workArea);
    return Answer(m_RemovedWorkArea != nullptr);
}

HRESULT CvxwUpdateHint::GetChangedWorkArea(IUnknown** workArea)
{
    HandOut(m_ChangedWorkArea, workArea);
    return Answer(m_ChangedWorkArea != nullptr);
}

HRESULT CvxwUpdateHint::GetCustomNotice(GUID* id, BSTR* text, IUnknown** object1, IUnknown** object2)
{
    Clear(id, m_CustomNoticeId);
    // The text is allocated whether or not a notice is present, so the caller must free it after
    // S_FALSE as well.
    if (text)
        *text = TextToBstr(m_CustomNoticeText);
    HandOut(m_CustomNoticeObject1, object1);
    HandOut(m_CustomNoticeObject2, object2);
    return Answer(!IsEqualGUID(m_CustomNoticeId, GUID_NULL));
}

HRESULT CvxwUpdateHint::GetUnlockedBlock(IvxwEBlock** block)
{
    HandOut(m_BlockUnlocked ? m_UnlockedBlock.get() : nullptr, block);
    return Answer(m_BlockUnlocked);
}

HRESULT CvxwUpdateHint::GetWorkArea(IUnknown** workArea)
{
    // The outer test and the macro's condition together form the rule in the text: a record needs
    // a work area unless it is for all of them.
    if (!m_WorkArea)
        VXW_ASSERT_TEXT_(1, u"m_ForAllWorkAreas || m_WorkArea", m_ForAllWorkAreas, u"Hint does not have a work area.");
    HandOut(m_WorkArea, workArea);
    return Answer(m_WorkArea != nullptr);
}

HRESULT CvxwUpdateHint::GetTransaction(ULONG_PTR* transaction)
{
    // The transaction is kept as a plain number, so no reference is held or handed out with it.
    Clear<ULONG_PTR>(transaction, m_Transaction);
    return Answer(m_Transaction != 0);
}

HRESULT CvxwUpdateHint::GetRunStartReasons(DWORD* reasons)
{
    Clear<DWORD>(reasons, m_RunStarted ? m_RunStartReasons : 0);
    return Answer(m_RunStarted);
}

HRESULT CvxwUpdateHint::GetRunEndReasons(DWORD* reasons)
{
    Clear<DWORD>(reasons, m_RunEnded ? m_RunEndReasons : 0);
    return Answer(m_RunEnded);
}

HRESULT CvxwUpdateHint::GetRegistryNotice(BSTR* name, GUID* id)
{
    if (name) {
        *name = TextToBstr(m_RegistryNoticeName);
        // An empty name still yields a non-null BSTR, so null can only mean a failed allocation.
        // In that case the GUID is not written.
        if (!*name)
            return E_OUTOFMEMORY;
    }
    Clear(id, m_RegistryNoticeId);
    return Answer(!IsEqualGUID(m_RegistryNoticeId, GUID_NULL));
}

HRESULT CvxwUpdateHint::GetUpdatedLog(IvxwOfflineDataGroup** log)
{
    HandOut(m_UpdatedLog, log);
    return Answer(m_UpdatedLog != nullptr);
}

HRESULT CvxwUpdateHint::GetDocumentNameChange(BSTR* name)
{
    Clear<BSTR>(name);
    if (!m_DocumentNameChanged)
        return S_FALSE;
    if (name)
        *name = TextToBstr(m_DocumentName);
    return S_OK;
}

HRESULT CvxwUpdateHint::GetToolViewChange(IUnknown** tool, IUnknown** view, DWORD* values)
{
    HandOut(m_ToolViewTool, tool);
    HandOut(m_ToolViewTool ? m_ToolViewObject.get() : nullptr, view);
    // The caller's array must have room for five values; without a tool all five are set to 0.
    if (values)
        for (size_t i = 0; i < 5; ++i)
            values[i] = m_ToolViewTool ? m_ToolViewValues[i] : 0;
    return Answer(m_ToolViewTool != nullptr);
}

HRESULT CvxwUpdateHint::GetStateFlags(DWORD* flags)
{
    if (!flags)
        return E_POINTER;
    *flags = m_StateFlags;
    return Answer(m_StateFlags != 0);
}

HRESULT CvxwUpdateHint::GetChangedElements(IvxwBase*** elements, DWORD* count)
{
    // Unlike GetFirstChangedElement, this does not set the asked flag.
    return HandOutArray<IvxwBase>(m_ChangedElements, elements, count);
}

HRESULT CvxwUpdateHint::GetChangedDataElements(IvxwBase*** elements, DWORD* count)
{
    return HandOutArray<IvxwBase>(m_ChangedDataElements, elements, count);
}

HRESULT CvxwUpdateHint::GetOfflineValue(double* value)
{
    Clear(value, m_OfflineValueChanged ? m_OfflineValue : 0.0);
    return Answer(m_OfflineValueChanged);
}

HRESULT CvxwUpdateHint::GetRunConfiguration(vxwRunConfiguration* configuration)
{
    Clear(configuration, m_RunConfigurationChanged ? m_RunConfiguration : vxwRunConfiguration{});
    return Answer(m_RunConfigurationChanged);
}

// ---- producers

void CvxwUpdateHint::SetExecutionState(DWORD reasons, IUnknown* source, IUnknown* triggerBlock)
{
    m_Changed = true;
    // The scope is one flag for the whole record, so this also replaces a wider scope that an
    // earlier setter chose. Callers that combine kinds must mind the order.
    m_ForAllWorkAreas = false;
    m_RunReasons = reasons;
    // Compared by identity, so the same object arriving through another interface keeps the
    // pointer already stored.
    if (!tqIsSameComObject(m_Source, source))
        m_Source = source;
    m_TriggerBlock = triggerBlock;
    m_ExecutionStateChanged = true;
}

// Shared by both element sets. The scope is only ever widened here, never narrowed, and an element
// without the IvxwBase interface still marks the record changed although it is not listed.
void CvxwUpdateHint::InsertElement(std::set<CtqComPtr<IvxwBase>, vxwComPtrLess>& set, IUnknown* element)
{
    if (!element)
        return;
    m_Changed = true;
    // An element that belongs to a work area is shown in every view of the task (the opposite of
    // data, which a work area owns). One such element is enough: the others' views must not miss it.
    if (vxwElementWorkArea(element) != nullptr)
        m_ForAllWorkAreas = true;
    IvxwBase* base = nullptr;
    if (SUCCEEDED(element->QueryInterface(tq::uuidof<IvxwBase>(), reinterpret_cast<void**>(&base))) && base) {
        CtqComPtr<IvxwBase> held;
        // Attach takes over the reference that QueryInterface returned; an ordinary assignment
        // would add a second one and leak the object.
        held.Attach(base);
        // An element already in the set is not added again, and its extra reference is released.
        set.insert(std::move(held));
    }
}

void CvxwUpdateHint::SetElement(IUnknown* element)
{
    InsertElement(m_ChangedElements, element);
}

void CvxwUpdateHint::SetDataElement(IUnknown* element)
{
    InsertElement(m_ChangedDataElements, element);
}

void CvxwUpdateHint::AddData(std::vector<CtqComPtr<IUnknown>>& list, IUnknown* data, bool keepScope)
{
    m_Changed = true;
    // The flag is assigned anew on every call, so the last datum decides. Data without a work area
    // gives true and data with one gives false; null data or keepScope gives false whatever was
    // set before.
    m_ForAllWorkAreas = keepScope ? false : (data != nullptr && vxwElementWorkArea(data) == nullptr);
    if (!data)
        return;
    // The entries may be pointers to different interfaces of one object, so each is compared by
    // identity rather than by address. The list keeps the order of adding, and a repeat has
    // already updated the scope above.
    for (const auto& entry : list)
        if (tqIsSameComObject(entry, data))
            return;
    list.emplace_back(data);
}

void CvxwUpdateHint::AddChangedData(IUnknown* data, bool keepScope)
{
    AddData(m_AddedData, data, keepScope);
}

void CvxwUpdateHint::AddChangedData2(IUnknown* data, bool keepScope)
{
    // The two lists are not compared with each other, so an object added and then removed appears
    // in both.
    AddData(m_RemovedData, data, keepScope);
}

void CvxwUpdateHint::SetErrorMessage(const vxwMsgInfo* message, uintptr_t data, IUnknown* source)
{
    m_Changed = true;
    m_ForAllWorkAreas = false;
    m_MessageSource = source;
    // Frees the texts of an earlier message before new ones replace them. With a null message the
    // record stays empty, and GetErrorMessage then reports the source with null texts.
    vxwClearMsgInfo(&m_Message);
    if (message) {
        m_Message.kind = message->kind;
        m_Message.message = CopyBstr(message->message);
        m_Message.context = message->context;
        // The sender's cbSize is tested before the later fields are read, since a short record
        // ends before them. It is not copied, so m_Message keeps its own full size.
        if (message->cbSize >= kvxwFullRecordSize) {
            m_Message.caption = CopyBstr(message->caption);
            m_Message.severity = message->severity;
        }
    }
    m_MessageData = data;
}

void CvxwUpdateHint::SetActiveLogChange(IUnknown* oldLog, IUnknown* newLog)
{
    m_Changed = true;
    m_ForAllWorkAreas = false;
    // Both logs may be null, so only this flag can tell a change from none.
    m_ActiveLogChanged = true;
    m_OldActiveLog = oldLog;
    m_NewActiveLog = newLog;
}

// Leaves the scope and work area as they are, as do the setters that follow, so the producer sets
// them separately. The value is stored as given, without a range check.
void CvxwUpdateHint::SetProgress(uint32_t percent)
{
    m_Changed = true;
    m_ProgressChanged = true;
    m_BusyChanged = true;
    m_Progress = percent;
}

void CvxwUpdateHint::SetStatusText(const tq::wstring& text)
{
    m_Changed = true;
    // The flag makes an empty text a valid change: the receiver gets S_OK and an empty BSTR.
    m_StatusTextChanged = true;
    m_StatusText = text;
}

void CvxwUpdateHint::SetCustomNotice(const GUID& id, const tq::wstring& text, IUnknown* object1, IUnknown* object2)
{
    m_Changed = true;
    // The id must not be GUID_NULL, because GetCustomNotice takes that value as no notice and
    // answers S_FALSE.
    m_CustomNoticeId = id;
    m_CustomNoticeText = text;
    m_CustomNoticeObject1 = object1;
    m_CustomNoticeObject2 = object2;
}

void CvxwUpdateHint::SetChangedDataGroup(IUnknown* group)
{
    m_Changed = true;
    // A null group marks the record changed but leaves GetChangedDataGroup answering S_FALSE.
    m_ChangedDataGroup = group;
}


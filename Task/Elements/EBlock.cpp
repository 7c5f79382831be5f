// The framework block: binding, the container, identity answers, the debug name, the execution
// lock, the cleanup and the last release.
#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBlocklet.h>

#include <algorithm>
#include <string>

#include <objbase.h>
#include <tq/hresult.h>
#include <tqstream/tqstream.h>

#include <PluginInterface/vxwInfoInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Core/ValidUnknowns.h>
#include <Task/Data/DataObject.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/OwnedData.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Plugins/PackageInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/BlockViewsContainer.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

// Answered by the framework's blocks only; in no plug-in header.
const IID CvxwEBlock::kSelfIid = {0x2B7C94E0, 0x51A8, 0x4D3F, {0x8E, 0x62, 0x0C, 0xA9, 0x17, 0xD4, 0x5B, 0x36}};

// Hands out the class pointer itself rather than an interface pointer, so the caller must already
// know the type. The reference is taken through the block's IUnknown, and the receiver owes one
// release for it, which FromUnknown covers by attaching.
HRESULT CvxwEBlock::AnswerSelf(void* self, REFIID, void** out, DWORD_PTR)
{
    auto* block = static_cast<CvxwEBlock*>(self);
    block->GetUnknown()->AddRef();
    *out = block;
    return S_OK;
}

// Turns an interface pointer into the framework block behind it, or null when the object is null
// or does not answer kSelfIid. Attach takes over the reference that AnswerSelf added; a plain
// assignment would add a second one and the block would never end.
CtqComPtr<CvxwEBlock> CvxwEBlock::FromUnknown(IUnknown* object) noexcept
{
    CtqComPtr<CvxwEBlock> block;
    void* self = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(kSelfIid, &self)) && self)
        block.Attach(static_cast<CvxwEBlock*>(self));
    return block;
}

CvxwEBlock::CvxwEBlock()
{
    m_Outputs.reserve(10);
    m_Inputs.reserve(10);
    m_BlockMessage.cbSize = sizeof(vxwMsgInfo);
    m_BlockMessage.severity = 1;
    m_StageEvent.SetPumpMessages(true);
}

// The message structure owns its two strings as BSTRs and has no destructor use here, so they are
// freed by hand. SysFreeString accepts null, so a block that never had a message needs no test.
CvxwEBlock::~CvxwEBlock()
{
    SysFreeString(m_BlockMessage.message);
    SysFreeString(m_BlockMessage.caption);
}

// Binds the block to its plug-in object, and must run before the other operations. It reports
// failure by throwing: E_INVALIDARG without a work area, E_NOINTERFACE when the object lacks
// IvxwBlock. The later interface versions are optional and their members stay null when absent, so
// code that uses them has to test first.
void CvxwEBlock::Init(IUnknown* pluginObject, CvxwEBlockInfo* info, CvxwTask* task, CvxwWorkArea* workArea,
                      const tq::wstring& name)
{
    m_WorkArea = workArea;
    VXW_ASSERT_EXPR(u"m_WorkArea", m_WorkArea != nullptr, u"No WorkArea specified for block");
    // The object is the block's from here on (given back in FinalRelease), also when refused.
    InitBase(pluginObject, info, task, name);
    // The debug name and every other operation reach the block list through the work area.
    if (!m_WorkArea)
        tq::ThrowHr(E_INVALIDARG);
    CoCreateGuid(&m_BlockID);
    m_PluginBlock = vxwAggregatedInterface<IvxwBlock>(pluginObject);
    if (!m_PluginBlock)
        tq::ThrowHr(E_NOINTERFACE);
    // Older plug-ins implement only IvxwBlock.
    m_PluginBlock2 = vxwAggregatedInterface<IvxwBlock2>(pluginObject);
    m_PluginBlock3 = vxwAggregatedInterface<IvxwBlock3>(pluginObject);
    m_PluginBlock4 = vxwAggregatedInterface<IvxwBlock4>(pluginObject);
    m_PluginBlock5 = vxwAggregatedInterface<IvxwBlock5>(pluginObject);

    IUnknown* const area = m_WorkArea->GetUnknown();
    // One completion event per stage, stored at stage - 1, so stage 1 would be entry 0. The events
    // know the block's identity, the work area and the task, and Cleanup has to detach them again
    // before these go away.
    for (uint32_t stage = kvxwStageCommitDevices; stage <= kvxwStageExecute; ++stage)
        m_StageCompleteEvents[stage - 1] =
            CvxwBlockExecutionStageEvent::CreateForBlock(GetElementIdentity(), stage, area,
                                                         task ? task->GetUnknown() : nullptr);
    // Comes last, so that a block whose binding threw further up is not registered here.
    RegisterLiveObject();
}

// Runs the cleanup for a bound block that nobody cleaned up before; m_CleanedUp keeps this from
// happening twice. A block whose Init failed before the plug-in block was found skips it. The
// outputs are walked in a copy, so ForgetBlock may touch the block's own list.
void CvxwEBlock::OnLastRelease() noexcept
{
    if (!m_CleanedUp && m_PluginBlock)
        Cleanup();
    // Consumers may keep the outputs past the block: they forget it now.
    const std::vector<CtqComPtr<CvxwEData>> outputs = CopyOutputs();
    for (const auto& output : outputs)
        if (output)
            output->ForgetBlock(this);
}

tq::wstring CvxwEBlock::GetDebugName()
{
    tq::wstring name = GetNameText() + u", index: ";
    // The deleted flag is looked at before the block list, since a deleted block has no position
    // worth showing.
    if (m_Deleted.load(std::memory_order_acquire))
        return name + u" Deleted Block";
    // Without a work area or block list the index reads 0, the same text a block at position 0
    // gives. A block named "Load" at position 3 yields "Load, index: 3".
    const uint32_t index = m_WorkArea && m_WorkArea->m_BlockList ? m_WorkArea->m_BlockList->GetBlockIndex(this) : 0;
    const std::string digits = std::to_string(index);
    return name + tq::wstring(digits.begin(), digits.end());
}

// The stage event doubles as the execution lock. True means the lock was gained within the
// timeout, and such a call must be paired with ReleaseExecutionLock; after false there is nothing
// to release.
bool CvxwEBlock::TakeExecutionLock(DWORD timeout)
{
    return m_StageEvent.Lock(timeout);
}

void CvxwEBlock::ReleaseExecutionLock()
{
    m_StageEvent.Unlock();
}

// Busy means an asynchronous execute or an asynchronous stage is under way. The two flags are read
// one after the other, not as one snapshot, so the answer can be out of date by the time the
// caller acts on it.
bool CvxwEBlock::IsAsyncBusy() const
{
    return m_AsyncExecuteBusy.load(std::memory_order_acquire) || m_AsyncStageBusy.load(std::memory_order_acquire);
}

void CvxwEBlock::NotifyExecutionWait(uint32_t failedTries)
{
    CancelPendingWaits(failedTries);
}

// ---------------------------------------------------------------------------------------------
// Element base, block versions

STDMETHODIMP CvxwEBlock::GetWorkArea(CtqComPtr<IUnknown>& workArea)
{
    // Unlike an element outside every work area, a block does not fall back to the task's active
    // one: both methods give its own work area, or null before Init.
    return GetOwnWorkArea(workArea);
}

STDMETHODIMP CvxwEBlock::GetOwnWorkArea(CtqComPtr<IUnknown>& workArea)
{
    workArea = m_WorkArea ? m_WorkArea->GetUnknown() : nullptr;
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetTypeName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = SysAllocString(u"Block");
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetPluginDataChunkName(tq::wstring& name, bool inlineMode)
{
    name = inlineMode ? tq::wstring() : tq::wstring(kvxwPluginDataChunk);
    return S_OK;
}

// The table is borrowed from the work area without a reference, so it must not be kept longer than
// the work area lives.
CvxwSymbolTable* CvxwEBlock::GetWorkAreaSymbolTable()
{
    return m_WorkArea ? m_WorkArea->m_SymbolTable : nullptr;
}

STDMETHODIMP CvxwEBlock::GetBlockID(GUID* id)
{
    if (!id)
        return E_POINTER;
    *id = m_BlockID;
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetName(BSTR* name)
{
    return CvxwEBase::GetName(name);
}

// A null BSTR is the usual form of an empty string and becomes an empty name.
STDMETHODIMP CvxwEBlock::SetName(BSTR name)
{
    // A block's rename is no undoable action and takes no task lock.
    const tq::wstring text = name ? tq::wstring(name, SysStringLen(name)) : tq::wstring();
    return SetNameRaw(text.c_str());
}

STDMETHODIMP CvxwEBlock::GetTaskInterface(IvxwTask** task)
{
    return CvxwEBase::GetTaskInterface(task);
}

// The task makes the change in its lock as one undo entry (its loop-controller operation over a
// range of this block alone); only a lock it could not take is reported.
STDMETHODIMP CvxwEBlock::SetLoopControllerUndoable(IvxwEBlock* controller)
{
    CtqComPtr<IvxwTask> task;
    if (FAILED(GetTaskInterface(&task)) || !task)
        return E_FAIL;
    const HRESULT hr = task->SetLoopController(controller, this, nullptr);
    return hr == static_cast<HRESULT>(0x80040101) ? hr : S_OK;
}

STDMETHODIMP CvxwEBlock::GetListCopy(IvxwEProgrammaticParameter*** parameters, ULONG* count)
{
    return CvxwEBase::GetListCopy(parameters, count);
}

// ---------------------------------------------------------------------------------------------
// IvxwBase, IvxwBlock: the block's own slots

STDMETHODIMP CvxwEBlock::SetContainer(IvxwContainer* container)
{
    CtqComPtr<IUnknown> blockContainer;
    if (container)
        static_cast<IUnknown*>(container)->QueryInterface(IID_IvxwBlockContainer, reinterpret_cast<void**>(&blockContainer));
    // Stored before the plug-in is told, so a plug-in that calls back during SetContainer finds
    // the new container. A container that does not answer IID_IvxwBlockContainer leaves this
    // member null, yet the plug-in still receives it; a null container clears the member.
    m_BlockContainer = blockContainer;
    return m_PluginBlock ? m_PluginBlock->SetContainer(container) : E_UNEXPECTED;
}

// The framework block makes no view itself; CreateViews asks the plug-in's block instead. The out
// pointer is still cleared, so a caller that ignores the result does not use a stale one.
STDMETHODIMP CvxwEBlock::CreateView(IUnknown*, IUnknown*, IUnknown** view)
{
    if (view)
        *view = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CvxwEBlock::CreateViewOfType(const GUID*, IUnknown*, IUnknown*, IUnknown** view)
{
    if (view)
        *view = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CvxwEBlock::Reserved10()
{
    return E_FAIL;
}

STDMETHODIMP CvxwEBlock::ForwardPluginBlock()
{
    if (!m_PluginBlock)
        return E_UNEXPECTED;
    // The plug-in block goes first: when it fails, no blocklet is touched and its code is
    // returned. The loop afterwards runs over a copy of the blocklet list, so SetBlock may lead to
    // changes in the list itself.
    const HRESULT hr = m_PluginBlock->ForwardPluginBlock();
    if (FAILED(hr))
        return hr;
    // Each blocklet learns the plug-in block; the plug-in block answers for its framework block,
    // so the blocklet's owner stays the same.
    for (const auto& blocklet : CopyBlocklets())
        blocklet->SetBlock(m_PluginBlock);
    return hr;
}

// Cuts the block loose from everything that refers to it: blocklets, stage events, dependency maps
// and data bindings, and then passes the call on to the plug-in. It can be called explicitly or
// come from OnLastRelease; a repeated call answers S_OK and does not reach the plug-in again.
STDMETHODIMP CvxwEBlock::Cleanup()
{
    if (m_CleanedUp)
        return S_OK;
    // Set before any work is done, because the releases below can lead back into Cleanup, which
    // must then return at once.
    m_CleanedUp = true;
    ReleaseBlocklets();
    ClearExecutionStageDependencies();
    // Other blocks and plug-ins may still hold this block's events: the events forget their
    // block, task and work area so that nobody reaches them through the events once they are gone.
    for (auto& event : m_StageCompleteEvents) {
        if (!event)
            continue;
        event->Detach();
        if (m_Task)
            m_Task->UnregisterObject(event->GetUnknown());
        event = nullptr;
    }
    // Nor through the dependency maps: both directions are dropped.
    ClearExecuteDependencies();
    // Takes one dependent per pass and calls it with the lock released, since forgetting is mutual
    // and changes this same map. The loop ends when the map is empty, so ForgetExecuteDependency
    // has to remove this block's entry; with two dependents there are three passes, the third one
    // breaking out.
    for (;;) {
        CvxwEBlock* dependent = nullptr;
        {
            CtqSingleLock lock(m_DependencyLock);
            if (m_ExecuteDependents.empty())
                break;
            dependent = m_ExecuteDependents.begin()->first;
        }
        dependent->ForgetExecuteDependency(this);
    }
    // The data's binding entries hold this block: they go, so that the block, its parameters and
    // the data they hold can end. A data it holds may also remember an entry from before it was
    // deleted.
    for (const auto& [parameter, data] : BoundParameters())
        data->RemoveBindingParameter(static_cast<IvxwEProgrammaticParameter2*>(parameter.get()));
    // Outputs and inputs are gathered into one list with references, so a data stays alive while
    // its bindings go, even when dropping them releases other holders.
    std::vector<CtqComPtr<CvxwEData>> held = CopyOutputs();
    held.insert(held.end(), m_Inputs.begin(), m_Inputs.end());
    for (const auto& data : held)
        if (data)
            data->DropBindingsOf(GetElementIdentity());
    // The plug-in's cleanup comes last, when the framework side no longer leads to the block, and
    // its result is the answer.
    return m_PluginBlock ? m_PluginBlock->Cleanup() : S_OK;
}

STDMETHODIMP CvxwEBlock::OnEvent(ULONG)
{
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetTypeID(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = GUID_NULL;
    CtqComPtr<IvxwBaseInfo> info;
    // The result needs no check: a missing descriptor shows as a null pointer, which the next line
    // turns into E_FAIL with GUID_NULL left in the output.
    GetInfo(&info);
    return info ? info->GetType(type) : E_FAIL;
}

STDMETHODIMP CvxwEBlock::GetPackageID(GUID* package)
{
    if (!package)
        return E_POINTER;
    *package = m_Info ? m_Info->m_Package : GUID_NULL;
    return m_Info ? S_OK : E_FAIL;
}

STDMETHODIMP CvxwEBlock::Reserved50()
{
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetPackageInfo(IvxwPackageInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    // Success does not mean that there is a package: without a descriptor or package the answer is
    // S_OK with a null pointer, so callers have to test the pointer.
    if (CvxwPackageInfo* package = m_Info ? m_Info->GetPackage() : nullptr)
        static_cast<IvxwPackageInfo*>(package)->QueryInterface(tq::uuidof<IvxwPackageInfo>(), reinterpret_cast<void**>(info));
    return S_OK;
}

STDMETHODIMP CvxwEBlock::IsDeleted()
{
    // Both answers are success codes, so the result must be compared with S_OK; SUCCEEDED would be
    // true for a live block too.
    return m_Deleted.load(std::memory_order_acquire) ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEBlock::Reserved111()
{
    return E_NOTIMPL;
}

// ---------------------------------------------------------------------------------------------
// Inputs, outputs and in-use data

namespace {

// The block type's flag that makes the in-use bracket clear and renew the in-use marks of the
// outputs.
bool UpdatesOutputUse(CvxwEBaseInfo* info)
{
    // The cast gives null for a missing descriptor and for one of another element kind; both count
    // as not having the flag.
    auto* blockInfo = dynamic_cast<CvxwEBlockInfo*>(info);
    return blockInfo && static_cast<IvxwBlockInfo4*>(blockInfo)->QueryUpdatesOutputUse() == S_OK;
}

bool SameData(CvxwEData* a, CvxwEData* b)
{
    // Compares the COM identities instead of the class pointers, because identity is what COM
    // guarantees to be the same for one object whichever interface it was reached by.
    return tqIsSameComObject(a ? a->GetElementIdentity() : nullptr, b ? b->GetElementIdentity() : nullptr);
}

// The producing block of a data: that of the data it was converted from, else of the data it
// copies, else its own.
CvxwEBlock* ProducerOf(CvxwEData* data)
{
    if (!data)
        return nullptr;
    if (data->m_TypeAliasSource)
        return data->m_TypeAliasSource->GetCreator();
    if (data->m_ViewDataSource)
        return data->m_ViewDataSource->GetCreator();
    return data->m_Creator;
}

// Does not return null: running out of memory is thrown as an HRESULT in a long, so the callers
// use the hint without a test but must be ready for the exception.
CtqComPtr<CvxwUpdateHint> NewHint()
{
    CtqComPtr<CTQComObject<CvxwUpdateHint>> made = vxwCreateUpdateHint();
    if (!made)
        throw static_cast<long>(E_OUTOFMEMORY);
    return CtqComPtr<CvxwUpdateHint>(made.get());
}

}  // namespace

// Opens the bracket in which the plug-in declares what it uses. Until EndUpdateInUseData,
// DataIsInput collects inputs in the pending lists, AddInUseData collects marks, and CreateData
// records outputs; the end compares the pending inputs with the old ones and commits them.
// Brackets do not nest, and leftovers of an earlier one are cleared here.
void CvxwEBlock::BeginUpdateInUseData()
{
    VXW_ASSERT_EXPR(u"!m_InUpdateInUseData", !m_InUpdateInUseData, u"Already in UpdateInUseData");
    m_InUpdateInUseData = true;
    m_InUseChanged = false;
    m_OutputsChanged = false;
    // For block types with this flag the marks of the outputs are wiped first. CreateData sets the
    // mark again on each data it reuses or makes, so at the end of the bracket UpdateInUseData can
    // tell which outputs were asked for this time.
    if (UpdatesOutputUse(m_Info)) {
        const std::vector<CtqComPtr<CvxwEData>> outputs = CopyOutputs();
        for (const auto& output : outputs)
            if (output)
                output->ClearMarkRecursive();
    }
    m_PendingInputData.clear();
    m_PendingInputFlags.clear();
    m_PendingInputsInfo.clear();
    m_MarkedInUseData.clear();
    VXW_ASSERT_EXPR(u"!m_UpdateDataHint", !m_UpdateDataHint, u"Data updating hinting is broken.");
    // While this hint exists, CreateData and RemoveOutputData put their notices into it instead of
    // sending one each, so that the bracket ends with a single hint for all the changes.
    m_UpdateDataHint = NewHint();
}

// Declares one input of the running bracket. The data, its threshold and its description go into
// three parallel lists, so entry i of each belongs to the same input. An input with no data yet is
// stored as null and keeps its place; the producer check lets it pass.
void CvxwEBlock::DataIsInput(CvxwEData* data, const GUID& enumType, bool ignoresDataGroups, ULONG typeCount,
                             const GUID* types, bool queryFlag, const tq::wstring& tipDescription,
                             const tq::wstring& label, int32_t threshold)
{
    m_PendingInputData.emplace_back(data);
    m_PendingInputFlags.push_back(threshold);
    CvxwBlockInputInfo info;
    info.label = label;
    info.enumType = enumType;
    info.ignoresDataGroups = ignoresDataGroups;
    if (types)
        info.types.assign(types, types + typeCount);
    info.queryFlag = queryFlag;
    info.tipDescription = tipDescription;
    m_PendingInputsInfo.push_back(std::move(info));
    CvxwEBlock* producer = ProducerOf(data);
    VXW_ASSERT_EXPR(u"!eData || !eData->GetCreator() || eData->GetCreator()->m_WorkArea == m_WorkArea",
                    !producer || producer->m_WorkArea == m_WorkArea, u"Data is from a different work area.");
}

void CvxwEBlock::EndUpdateInUseData(bool registerAsConsumer)
{
    VXW_ASSERT_EXPR(u"m_InUpdateInUseData", m_InUpdateInUseData, u"Not in UpdateInUseData");
    VXW_ASSERT_EXPR(u"m_UpdateDataHint", m_UpdateDataHint, u"Data updating hinting is broken.");
    if (!m_UpdateDataHint)
        m_UpdateDataHint = NewHint();
    CtqComPtr<IUnknown> activeArea = m_Task ? m_Task->GetActiveWorkArea() : CtqComPtr<IUnknown>();
    // The hint is marked only when the block's work area is the one the task has active. Changes
    // in another work area still update the lists and m_InUseChanged, but the hint does not name
    // this block for them.
    const bool active = m_WorkArea && activeArea && activeArea.get() == m_WorkArea->GetUnknown();
    IUnknown* const self = GetElementIdentity();
    const auto markHint = [&] {
        if (!active)
            return;
        m_UpdateDataHint->m_Changed = true;
        m_UpdateDataHint->m_ForAllWorkAreas = false;
        m_UpdateDataHint->m_ChangedBlocks.emplace(self);
    };

    // Inputs declared again are taken out of the old list; what stays there was dropped.
    for (const auto& input : m_PendingInputData) {
        // Matching removes the kept inputs from the old list. With old inputs A, B and declared B,
        // C: B is found and erased, C is new and gets this block as consumer, and A is left over
        // for the next loop, which drops it. The same inputs in another order count as no change
        // here.
        const auto found = std::find_if(m_Inputs.begin(), m_Inputs.end(),
                                        [&](const CtqComPtr<CvxwEData>& old) { return SameData(old, input); });
        if (found != m_Inputs.end()) {
            m_Inputs.erase(found);
            continue;
        }
        // With registerAsConsumer false, new inputs are still stored and reported as a change; the
        // data just does not learn of this block.
        if (input && registerAsConsumer)
            input->AddConsumer(self);
        markHint();
        m_InUseChanged = true;
    }
    for (const auto& dropped : m_Inputs) {
        markHint();
        if (dropped)
            dropped->EraseEntryLocked(self);
        m_InUseChanged = true;
    }
    // Taken over as declared, with null entries and in the declared order, so m_Inputs,
    // m_InputFlags and m_InputsInfo keep matching positions.
    m_Inputs = m_PendingInputData;
    m_InputFlags = m_PendingInputFlags;
    m_PendingInputData.clear();

    // Compares the descriptions too, so that a changed label or type list marks the hint even when
    // the data stayed the same.
    if (m_PendingInputsInfo != m_InputsInfo)
        markHint();
    // Must run before m_InputsInfo is overwritten, as it compares the old count with the new.
    // Going from one input to two outside loading lowers m_PendingInputs; the test further down
    // raises it again at once if both inputs have data, while a null second input leaves it false.
    // A block without inputs passes that test.
    if (m_Task && m_Task->IsLoading() != S_OK && m_PendingInputsInfo.size() > m_InputsInfo.size()) {
        m_PendingInputs = false;
        m_JustLoaded = false;
    }
    m_InputsInfo = m_PendingInputsInfo;
    m_PendingInputsInfo.clear();
    if (!m_PendingInputs &&
        std::none_of(m_Inputs.begin(), m_Inputs.end(), [](const CtqComPtr<CvxwEData>& input) { return !input; }))
        m_PendingInputs = true;

    if (UpdatesOutputUse(m_Info)) {
        const std::vector<CtqComPtr<CvxwEData>> outputs = CopyOutputs();
        for (const auto& output : outputs)
            if (output)
                output->UpdateInUseData();
    }
    // An order the plug-in asked for explicitly wins. Otherwise the order of the CreateData calls
    // is applied, but only when the plug-in offered existing data in this bracket; without that,
    // outputs stay as they are.
    if (!m_RequestedOutputOrder.empty())
        DoReorderOutputData(m_RequestedOutputOrder);
    else if (m_ExistingDataOffered && !m_InUseData.empty())
        DoReorderOutputData(m_InUseData);
    m_ExistingDataOffered = false;
    m_RequestedOutputOrder.clear();
    m_InUseData.clear();

    // Copied afresh, because the in-use update and the reordering above may have changed the
    // output list since the earlier copy.
    const std::vector<CtqComPtr<CvxwEData>> outputs = CopyOutputs();
    for (const auto& output : outputs) {
        if (!output)
            continue;
        output->AddToSymbolTable();
        {
            CtqSingleLock lock(output->m_DataLock);
            output->m_PendingGroupOrder.clear();
        }
        output->FixUpUserGroups();
    }
    // The hint is moved to a local and the bracket closed before sending. A receiver that starts
    // another update from inside the hint would otherwise run into the assertions in
    // BeginUpdateInUseData.
    CtqComPtr<CvxwUpdateHint> hint = m_UpdateDataHint;
    m_UpdateDataHint = nullptr;
    m_InUpdateInUseData = false;
    if (m_Task && hint)
        m_Task->SendUpdateHint(hint);
}

void CvxwEBlock::AddInUseData(CvxwEData* data)
{
    if (!data)
        return;
    // A data that sits in a group marks the group in its place; a data outside any group marks
    // itself. Its own members are looked at below either way.
    CvxwEData* marked = data->m_DataGroup ? data->m_DataGroup : data;
    m_MarkedInUseData.emplace_back(marked);
    std::vector<CtqComPtr<CvxwEData>> grouped;
    {
        // The members are copied so that the queries on them run without the data's lock.
        CtqSingleLock lock(data->m_DataLock);
        grouped = data->m_GroupedData;
    }
    const auto listed = [&](CvxwEData* member) {
        return std::find_if(m_MarkedInUseData.begin(), m_MarkedInUseData.end(),
                            [&](const CtqComPtr<CvxwEData>& entry) { return entry.get() == member; }) !=
               m_MarkedInUseData.end();
    };
    for (const auto& member : grouped) {
        if (!member)
            continue;
        if (member->IsVisible() == S_OK && !listed(member))
            m_MarkedInUseData.push_back(member);
        // A nested group also adds what CollectGroupedData finds below it, without asking those
        // entries for visibility. The listed test keeps an entry from being added twice when it is
        // reachable by more than one way.
        if (member->IsGroupData(0) == S_OK) {
            std::vector<CtqComPtr<CvxwEData>> below;
            member->CollectGroupedData(below);
            for (const auto& entry : below)
                if (!listed(entry))
                    m_MarkedInUseData.push_back(entry);
        }
    }
}

// Looks at the inputs declared so far in the running bracket, including data found inside an
// input's tree, and not at the committed m_Inputs. After the bracket ends the pending list is
// empty and the answer is false. The index that FindDataIndex works out is of no interest here.
bool CvxwEBlock::PendingInputsContain(CvxwEData* data)
{
    if (!data)
        return false;
    for (const auto& input : m_PendingInputData) {
        uint32_t index = 0;
        if (input && input->FindDataIndex(data, index))
            return true;
    }
    return false;
}

void CvxwEBlock::ReorderOutputData(IvxwEData* const* array, ULONG count)
{
    m_RequestedOutputOrder.clear();
    for (ULONG i = 0; array && i < count; ++i)
        m_RequestedOutputOrder.push_back(CvxwEData::FromUnknown(array[i]));
    // Inside a bracket the order is just remembered, since more outputs may still be made;
    // EndUpdateInUseData applies it. Outside one it takes effect at once, with a hint of its own
    // for the call.
    if (m_InUpdateInUseData)
        return;
    VXW_ASSERT_EXPR(u"!m_UpdateDataHint", !m_UpdateDataHint, u"Data updating hinting is broken.");
    m_UpdateDataHint = NewHint();
    DoReorderOutputData(m_RequestedOutputOrder);
    CtqComPtr<CvxwUpdateHint> hint = m_UpdateDataHint;
    m_UpdateDataHint = nullptr;
    if (m_Task)
        m_Task->SendUpdateHint(hint);
}

// Brings the outputs into the requested order and empties the request. Entries that are null or
// not outputs of this block are skipped, so a request cannot add data, and outputs it does not
// name are kept behind the named ones.
void CvxwEBlock::DoReorderOutputData(std::vector<CtqComPtr<CvxwEData>>& requested)
{
    bool changed = false;
    std::vector<CtqComPtr<CvxwEData>> outputs;
    {
        CtqSingleLock lock(m_BlockLock);
        const bool same = requested.size() == m_Outputs.size() &&
                          std::equal(requested.begin(), requested.end(), m_Outputs.begin(),
                                     [](const CtqComPtr<CvxwEData>& a, const CtqComPtr<CvxwEData>& b) {
                                         return SameData(a, b);
                                     });
        if (!same) {
            std::vector<CtqComPtr<CvxwEData>> ordered;
            ordered.reserve(10);
            for (const auto& wanted : requested) {
                if (!wanted)
                    continue;
                // Each match moves from the old list to the new one. Outputs A, B, C with the
                // request C, A give C, A, and the remaining B is appended: C, A, B. A second C in
                // the request is no longer found and does nothing.
                const auto found = std::find_if(m_Outputs.begin(), m_Outputs.end(),
                                                [&](const CtqComPtr<CvxwEData>& o) { return SameData(o, wanted); });
                if (found == m_Outputs.end())
                    continue;
                ordered.push_back(*found);
                m_Outputs.erase(found);
                changed = true;
            }
            ordered.insert(ordered.end(), m_Outputs.begin(), m_Outputs.end());
            m_Outputs.swap(ordered);
        }
        requested.clear();
        outputs = m_Outputs;
    }
    // Works on the copy after the block lock is released, as the groups reorder their own members.
    // A change in a group alone is enough to name this block in the hint.
    for (const auto& output : outputs)
        if (output && output->ReorderGroupedData())
            changed = true;
    if (!changed)
        return;
    VXW_ASSERT_EXPR(u"m_UpdateDataHint", m_UpdateDataHint, u"Data updating hinting is broken.");
    if (m_UpdateDataHint)
        m_UpdateDataHint->SetElement(GetElementIdentity());
}

void CvxwEBlock::CollectOutputData(std::vector<CtqComPtr<CvxwEData>>& list)
{
    std::set<CvxwEBlock*> visited;
    CollectOutputData(list, visited);
}

void CvxwEBlock::CollectOutputData(std::vector<CtqComPtr<CvxwEData>>& list, std::set<CvxwEBlock*>& visited)
{
    // The visited set is shared with GetConsumersWithParents, which carries the walk on to
    // consuming blocks. A block met again adds nothing, so the walk ends even when blocks feed
    // each other in a ring.
    if (!visited.insert(this).second)
        return;
    const std::vector<CtqComPtr<CvxwEData>> outputs = CopyOutputs();
    for (const auto& output : outputs) {
        if (!output)
            continue;
        list.push_back(output);
        output->GetConsumersWithParents(list, visited);
    }
}

bool CvxwEBlock::HasInputFrom(const std::vector<CtqComPtr<CvxwEData>>& data)
{
    std::set<CvxwEBlock*> visited;
    return HasInputFrom(data, visited);
}

bool CvxwEBlock::HasInputFrom(const std::vector<CtqComPtr<CvxwEData>>& data, std::set<CvxwEBlock*>& visited)
{
    // A block seen before answers false: its inputs were already compared, and a match would have
    // ended the search. This also stops loop controllers that lead back to each other.
    if (!visited.insert(this).second)
        return false;
    for (const auto& input : m_Inputs)
        if (input && std::any_of(data.begin(), data.end(),
                                 [&](const CtqComPtr<CvxwEData>& entry) { return SameData(entry, input); }))
            return true;
    // The direct inputs did not match, so the search goes on through the blocks this one loops,
    // but only when the controller flags can be read and have this bit set.
    ULONG flags = 0;
    if (FAILED(GetLoopControllerFlags(&flags)) || !(flags & 0x20000))
        return false;
    for (CvxwEBlock* looped : m_LoopedBlocks)
        if (looped && looped->HasInputFrom(data, visited))
            return true;
    return false;
}

// Reports this block to the task for an input that has an offline source and has been deleted.
// Nothing is changed in the input list, and without a task nothing is reported.
void CvxwEBlock::CheckInputsValid()
{
    for (const auto& input : m_Inputs)
        if (input && input->GetOfflineSource(nullptr, nullptr) == S_OK && !input->IsNotDeleted() && m_Task)
            m_Task->AddInvalidDataUser(GetElementIdentity());
}

// Records the outputs and their users in a tree that TransferOutputData can read back. The null
// key stands for the block's own top-level outputs; the outputs add the entries below them.
void CvxwEBlock::GetOutputDataUsers(vxwOutputDataTree& tree)
{
    CtqSingleLock lock(m_BlockLock);
    tree.children[nullptr] = m_Outputs;
    for (const auto& output : m_Outputs)
        if (output)
            output->AddToBlockSet(tree);
}

void CvxwEBlock::TransferOutputData(vxwOutputDataTree& tree)
{
    CtqComPtr<CvxwUpdateHint> hint = NewHint();
    if (m_Task)
        m_Task->SendUpdateHint(hint);
    CtqSingleLock lock(m_BlockLock);
    const auto entry = tree.children.find(nullptr);
    // A copy, because MoveToBlock is handed the tree while the loop is running. A tree without the
    // null entry gives an empty list, and then all present outputs are dropped.
    std::vector<CtqComPtr<CvxwEData>> next = entry == tree.children.end() ? std::vector<CtqComPtr<CvxwEData>>()
                                                                           : entry->second;
    for (const auto& output : next) {
        if (!output)
            continue;
        output->MoveToBlock(tree, this, hint);
        output->DoSetDataGroup(nullptr, false, -1);
        // An output the block already has needs no added notice and no new owner. Erasing it
        // leaves in m_Outputs just those the tree does not name, which the next loop removes. With
        // outputs A, B and a tree of B, C, C is added and A is dropped.
        const auto found = std::find_if(m_Outputs.begin(), m_Outputs.end(),
                                        [&](const CtqComPtr<CvxwEData>& o) { return SameData(o, output); });
        if (found != m_Outputs.end()) {
            m_Outputs.erase(found);
            continue;
        }
        if (m_SendDataHints)
            output->NotifyDataAdded(hint, false);
        output->SetOwner(this, false);
    }
    for (const auto& dropped : m_Outputs) {
        if (!dropped || dropped->m_DataGroup)
            continue;
        dropped->NotifyDataRemoved(hint, false);
        // Read before the owner is cleared, as it could not be told afterwards. A data that the
        // task also uses as an external input loses its owner but is not marked deleted.
        const bool hadOwner = dropped->GetOwner() != nullptr;
        dropped->SetOwner(nullptr, true);
        const bool external = m_Task && m_Task->IsExternalInputData(dropped->GetElementIdentity());
        dropped->SetIsDeleted(!external, hadOwner);
    }
    m_Outputs = next;
}

STDMETHODIMP CvxwEBlock::GetInputs(IvxwEData*** inputs, ULONG* count)
{
    if (!inputs || !count)
        return E_POINTER;
    *inputs = nullptr;
    *count = 0;
    if (m_Inputs.empty())
        return S_OK;
    // The array comes from the task allocator and holds one reference per data, so the caller
    // releases the entries and frees the array with CoTaskMemFree. Inputs without data stay in as
    // null to keep the positions, so the caller must test each entry. No inputs at all gives S_OK
    // with a null array.
    auto** array = static_cast<IvxwEData**>(CoTaskMemAlloc(m_Inputs.size() * sizeof(IvxwEData*)));
    if (!array)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < m_Inputs.size(); ++i) {
        array[i] = m_Inputs[i] ? static_cast<IvxwEData8*>(m_Inputs[i].get()) : nullptr;
        if (array[i])
            array[i]->AddRef();
    }
    *inputs = array;
    *count = static_cast<ULONG>(m_Inputs.size());
    return S_OK;
}

STDMETHODIMP CvxwEBlock::GetOutputs(IvxwEData*** outputs, ULONG* count)
{
    if (!m_Task) {
        if (outputs)
            *outputs = nullptr;
        if (count)
            *count = 0;
        return E_UNEXPECTED;
    }
    return m_Task->GetBlockOutputs(&GUID_NULL, GetElementIdentity(), outputs, count);
}

// The option of the data query is handed on by the containers' query record; the block's own
// queries ask for the type alone.
STDMETHODIMP CvxwEBlock::GetInputsOfType(const GUID* type, ULONG, IvxwEData*** inputs, ULONG* count)
{
    std::vector<CvxwEData*> found;
    // The found list holds plain pointers without references, so the lock stays until the result
    // array has been built from them. A null type is treated as GUID_NULL.
    CtqSingleLock lock(m_BlockLock);
    CvxwEData::AppendConverted(m_Inputs, type ? *type : GUID_NULL, found);
    return CvxwEData::ToInterfaceArray(found, inputs, count);
}

STDMETHODIMP CvxwEBlock::GetOutputsOfType(const GUID* type, ULONG, IvxwEData*** outputs, ULONG* count)
{
    std::vector<CvxwEData*> found;
    CtqSingleLock lock(m_BlockLock);
    CvxwEData::AppendConverted(m_Outputs, type ? *type : GUID_NULL, found);
    return CvxwEData::ToInterfaceArray(found, outputs, count);
}

// ---------------------------------------------------------------------------------------------
// Owned data and data references

namespace {

// The data reference's child of ids of external inputs, one segment per reference.
constexpr char16_t kExternalInputIds[] = u"vxwSeralizeData56";

}  // namespace

// Gives the plug-in a data of the wanted type by one of three ways: an offered data of this block
// with the right type is reused; one with the wrong type is replaced by a new data; otherwise a
// new one is made. The result is a borrowed pointer, kept alive by the output list or the parent
// group, and null on failure.
CvxwEData* CvxwEBlock::CreateData(IUnknown* offered, const GUID* type, const tq::wstring& name, const tq::wstring& key,
                                  IUnknown* parentGroup)
{
    const GUID wanted = type ? *type : GUID_NULL;
    VXW_ASSERT_TEXT_(2, u"m_Task->IsLocked()", !m_Task || m_Task->IsLocked(), u"Task not locked");
    VXW_ASSERT_EXPR(u"type != GUID_NULL", !IsEqualGUID(wanted, GUID_NULL), u"NULL type passed to create data");
    bool tookLock = false;
    // The task lock is taken only when nobody holds it and no command is running, and tookLock
    // makes sure that only this call's own lock is given back. The catch-all below lets every
    // failure reach that point.
    if (m_Task && !m_Task->IsLocked() && !m_Task->InCommand()) {
        m_Task->LockTask();
        tookLock = true;
    }
    CvxwEData* result = nullptr;
    if (!IsEqualGUID(wanted, GUID_NULL)) {
        try {
            if (offered)
                m_ExistingDataOffered = true;
            const CtqComPtr<CvxwEData> parent = CvxwEData::FromUnknown(parentGroup);
            const CtqComPtr<CvxwEData> existing = CvxwEData::FromUnknown(offered);
            CtqComPtr<CvxwEData> replaced;
            int32_t position = -1;
            bool keepUserName = false;
            tq::wstring oldName;
            // An offered data that belongs to another block is not touched: existing is ignored
            // and a new data is made.
            if (existing && CvxwEData::GetTopLevelOwner(existing) == this) {
                if (existing->IsOfType(&wanted) == S_OK) {
                    if (parent)
                        parent->AddReferencingObject(existing);
                    else
                        m_InUseData.push_back(existing);
                    existing->DoSetDataGroup(parent, true, -1);
                    existing->SetLabel(name.c_str());
                    existing->m_InUseMark = true;
                    existing->SetKey(key);
                    CtqSingleLock lock(m_BlockLock);
                    // m_Outputs lists top-level data only. A reused data that went into a group
                    // therefore leaves the list, and one that came out of a group joins it at the
                    // end; if its standing did not change, its position stays.
                    const auto found = std::find(m_Outputs.begin(), m_Outputs.end(), existing);
                    if (parent && found != m_Outputs.end())
                        m_Outputs.erase(found);
                    else if (!parent && found == m_Outputs.end())
                        m_Outputs.push_back(existing);
                    result = existing;
                } else {
                    replaced = existing;
                    {
                        // Position and name are noted before RemoveOutputData takes the old data
                        // out of the list. A data that sat in a group is not in the list and
                        // leaves position at -1.
                        CtqSingleLock lock(m_BlockLock);
                        const auto found = std::find(m_Outputs.begin(), m_Outputs.end(), existing);
                        position = found == m_Outputs.end() ? -1 : static_cast<int32_t>(found - m_Outputs.begin());
                    }
                    oldName = existing->GetNameText();
                    keepUserName = existing->GetTopParentFlag();
                    RemoveOutputData(existing);
                }
            }
            if (!result) {
                CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
                CvxwEDataInfo* info = nullptr;
                if (manager) {
                    CtqSingleLock lock(manager->m_Lock);
                    info = dynamic_cast<CvxwEDataInfo*>(manager->GetInfoByType(wanted, false, false));
                }
                if (!info || !m_WorkArea)
                    throw static_cast<long>(E_FAIL);
                // A longer name that begins with the requested one stays; the request becomes the label.
                tq::wstring dataName = name;
                bool labelOnly = false;
                // Asking for "Mass" when the replaced data was called "Mass 2" keeps "Mass 2" as
                // the name and makes "Mass" the label. An equal or shorter old name, or one that
                // begins differently, gives way to the requested name.
                if (replaced && oldName.size() > name.size() && oldName.compare(0, name.size(), name) == 0) {
                    dataName = oldName;
                    labelOnly = true;
                }
                CtqComPtr<CvxwEData> made;
                made.Attach(vxwCreateDataObject(info, m_WorkArea->m_SymbolTable, dataName, this, parent, nullptr, true));
                if (!made)
                    throw static_cast<long>(E_FAIL);
                if (labelOnly) {
                    CtqSingleLock lock(made->m_DataLock);
                    made->m_Label = name;
                }
                if (replaced) {
                    // Leaves a trail from the old data to the new one, for those who still hold
                    // the old.
                    replaced->SetReplacement(static_cast<IvxwEData8*>(made.get()), 0);
                    if (keepUserName)
                        made->SetUserName(oldName.c_str());
                }
                if (!parent) {
                    CtqSingleLock lock(m_BlockLock);
                    // Puts the new data where the old one was: with A, B, C and B replaced,
                    // removal leaves A, C and the insert at 1 gives A, new, C. A position equal to
                    // the size is allowed and means the end; -1 appends.
                    if (position >= 0 && static_cast<size_t>(position) <= m_Outputs.size())
                        m_Outputs.insert(m_Outputs.begin() + position, made);
                    else
                        m_Outputs.push_back(made);
                }
                made->m_InUseMark = true;
                if (m_SendDataHints) {
                    if (m_UpdateDataHint) {
                        made->NotifyDataAdded(m_UpdateDataHint, false);
                    } else {
                        CtqComPtr<CvxwUpdateHint> hint = NewHint();
                        made->NotifyDataAdded(hint, false);
                        if (m_Task)
                            m_Task->SendUpdateHint(hint);
                    }
                }
                if (replaced && m_Task)
                    m_Task->AddDataCache(replaced->GetElementIdentity(), made->GetElementIdentity());
                if (parent)
                    parent->AddReferencingObject(made);
                else
                    m_InUseData.push_back(made);
                m_OutputsChanged = true;
                made->SetKey(key);
                result = made;
            }
        } catch (...) {
            // Whatever was thrown stops here and the caller sees a null result, so no exception
            // passes into the plug-in that asked for the data.
            VXW_FAILURE(u"Failed to create data");
            result = nullptr;
        }
    }
    if (tookLock)
        m_Task->DoModifyExit(0, 0, false);
    return result;
}

void CvxwEBlock::RemoveOutputData(CvxwEData* data)
{
    // The container hands in whatever the plug-in names: only this block's own data is given up.
    if (!data || CvxwEData::GetTopLevelOwner(data) != this)
        return;
    // Erasing the list entry may release the last reference, and data is used until the end of
    // this method.
    const CtqComPtr<CvxwEData> keep(data);
    {
        CtqSingleLock lock(m_BlockLock);
        const auto found = std::find(m_Outputs.begin(), m_Outputs.end(), keep);
        if (found != m_Outputs.end())
            m_Outputs.erase(found);
    }
    m_OutputsChanged = true;
    // Has to be asked before SetOwner clears it, since SetIsDeleted is told whether the data was
    // owned. Data that the task lists as external input is kept undeleted.
    const bool hadOwner = data->GetOwner() != nullptr;
    data->SetOwner(nullptr, true);
    const bool external = m_Task && m_Task->IsExternalInputData(data->GetElementIdentity());
    data->SetIsDeleted(!external, hadOwner);
    if (m_UpdateDataHint) {
        data->NotifyDataRemoved(m_UpdateDataHint, false);
    } else {
        CtqComPtr<CvxwUpdateHint> hint = NewHint();
        data->NotifyDataRemoved(hint, false);
        if (m_Task)
            m_Task->SendUpdateHint(hint);
    }
}

// Treats the outputs and the data grouped in them as one flat sequence. For plain outputs A, B, C
// and index 2, A and B each lower the remaining count by one and C is hit at 0. Null outputs are
// not counted. GetDataIndex must number the same way, because SerializeData writes with one and
// reads with the other.
CvxwEData* CvxwEBlock::GetDataFromIndex(uint32_t index)
{
    CtqSingleLock lock(m_BlockLock);
    uint32_t remaining = index;
    for (const auto& output : m_Outputs) {
        if (!output)
            continue;
        if (CvxwEData* hit = output->GetDataAtIndex(remaining))
            return hit;
        --remaining;
    }
    return nullptr;
}

int32_t CvxwEBlock::GetDataIndex(CvxwEData* data)
{
    {
        CtqSingleLock lock(m_BlockLock);
        uint32_t running = 0;
        for (const auto& output : m_Outputs) {
            if (!output)
                continue;
            if (data && output->FindDataIndex(data, running))
                return static_cast<int32_t>(running);
            ++running;
        }
    }
    // Reported after the lock is released. Callers must check for -1, which SerializeData writes
    // as no data or takes as a reason not to name the producer.
    VXW_FAILURE(u"Cound not find data.");
    return -1;
}

// Writes or reads a reference to a data, not its contents. The block index tells the kind: 0 and
// up is a position in the work area's block list, -1 an output of this block (or none, when the
// data index is -1 too), -2 an external input of the task, -3 a data named by its id. The context
// GUID follows the two indices.
HRESULT CvxwEBlock::SerializeData(IvxwData** data, ItqStream* stream, ULONG flags)
{
    if (!data || !stream)
        return E_POINTER;
    try {
        // Names the surroundings in which the reference holds: the work area for a new copy, the
        // task otherwise. Reading compares it with the value written and drops references to other
        // blocks, external inputs or ids when they differ, as the same index would mean another
        // data there.
        const GUID context = (flags & kvxwStreamNewCopy) ? (m_WorkArea ? m_WorkArea->GetID() : GUID_NULL)
                                                          : (m_Task ? m_Task->m_TaskGuid : GUID_NULL);
        if (flags & kvxwStreamReading) {
            CvxwInStream in(stream, nullptr, flags);
            if (flags & kvxwStreamSnapshot) {
                uint64_t address = 0;
                in >> address;
                // Only the address of a live data is taken; any other value is no data.
                *data = CvxwEData::FromLiveDataAddress(address).Detach();
                return S_OK;
            }
            int32_t blockIndex = -1;
            int32_t dataIndex = -1;
            GUID written = GUID_NULL;
            GUID id = GUID_NULL;
            in >> blockIndex >> dataIndex >> written;
            // The id is in the stream for -3 alone, as the writing side adds it under the same
            // condition. The two tests must stay alike, or all that follows is read at the wrong
            // place.
            if (blockIndex == -3)
                in >> id;
            const bool sameContext = IsEqualGUID(written, context);
            CtqComPtr<IUnknown> found;
            if (blockIndex == -3) {
                if (sameContext && m_Task)
                    found = m_Task->FindDataById(id);
            } else if (blockIndex == -2) {
                if (sameContext && m_Task) {
                    // The id is preferred because an index shifts when external inputs are added
                    // or removed. Streams without this chunk fall back to the index.
                    CvxwInChunk ids(in, kExternalInputIds);
                    if (ids) {
                        GUID inputId = GUID_NULL;
                        ids.In() >> inputId;
                        found = m_Task->FindExternalInputById(inputId);
                    } else {
                        found = m_Task->GetExternalInputFromIndex(dataIndex);
                    }
                }
            } else if (blockIndex >= 0) {
                if (sameContext && m_WorkArea && m_WorkArea->m_BlockList) {
                    CvxwBlockList* list = m_WorkArea->m_BlockList;
                    // The count is checked first, so a block index beyond the list, as from a
                    // stream written with more blocks, yields no producer instead of a bad access.
                    CvxwEBlock* producer =
                        static_cast<size_t>(blockIndex) < list->GetCount() ? list->GetBlockFromIndex(blockIndex) : nullptr;
                    if (!producer)
                        VXW_FAILURE(u"Data was not created.");
                    else if (dataIndex >= 0)
                        if (CvxwEData* hit = producer->GetDataFromIndex(static_cast<uint32_t>(dataIndex)))
                            found = hit->GetElementIdentity();
                }
            } else if (blockIndex == -1) {
                // The block's own outputs are resolved without comparing the context: the index
                // counts within this block, so it holds after a copy to another place as well. A
                // data index of -1 is the written form of no data and raises no assertion.
                if (dataIndex != -1) {
                    CvxwEData* hit = dataIndex >= 0 ? GetDataFromIndex(static_cast<uint32_t>(dataIndex)) : nullptr;
                    VXW_ASSERT_EXPR(u"eData", hit != nullptr, u"There is something wrong with reading data objects.");
                    if (hit)
                        found = hit->GetElementIdentity();
                }
            }
            // Anything below -3 names nothing a writer produces: no data.
            IvxwData* answer = nullptr;
            // A reference that cannot be resolved is no error: the caller gets S_OK with a null
            // data and has to test for it.
            if (found)
                found->QueryInterface(tq::uuidof<IvxwData>(), reinterpret_cast<void**>(&answer));
            *data = answer;
            return S_OK;
        }

        CvxwOutStream out(stream, nullptr, flags);
        if (flags & kvxwStreamSnapshot) {
            // The bare address, without a reference, so the snapshot does not keep the data alive.
            // It has meaning only in this process and while the data lives.
            out << static_cast<uint64_t>(reinterpret_cast<uintptr_t>(*data));
            return S_OK;
        }
        int32_t blockIndex = -1;
        int32_t dataIndex = -1;
        GUID id = GUID_NULL;
        const CtqComPtr<CvxwEData> eData = CvxwEData::FromUnknown(*data);
        if (eData) {
            // A grouped data is looked up through its group's creator and a copying data through
            // its source's, before its own creator is considered.
            CvxwEBlock* producer = eData->m_DataGroup ? eData->m_DataGroup->GetCreator()
                                   : eData->m_ViewDataSource ? eData->m_ViewDataSource->GetCreator()
                                                             : eData->GetCreator();
            if (producer) {
                // Tested before the block list, so own data are written with block index -1 and
                // remain readable wherever this block is pasted.
                if (CvxwEData::GetTopLevelOwner(eData) == this) {
                    dataIndex = GetDataIndex(eData);
                } else if (m_WorkArea && m_WorkArea->m_BlockList && m_WorkArea->m_BlockList->ContainsBlock(producer)) {
                    // A producer outside this list (deleted, or of another work area) has no
                    // position here: its data is written as none rather than under another block.
                    const int32_t index = producer->GetDataIndex(eData);
                    if (index >= 0) {
                        blockIndex = static_cast<int32_t>(m_WorkArea->m_BlockList->GetBlockIndex(producer));
                        dataIndex = index;
                    }
                }
            } else if (eData->GetOfflineSource(nullptr, nullptr) == S_FALSE) {
                blockIndex = -2;
                dataIndex = m_Task ? m_Task->GetExternalInputIndex(eData->GetElementIdentity()) : -1;
                CvxwOutChunk ids(out, kExternalInputIds);
                ids.Out() << eData->m_Id;
            } else {
                blockIndex = -3;
                id = eData->m_Id;
            }
        }
        out << blockIndex << dataIndex << context;
        if (blockIndex == -3)
            out << id;
        return S_OK;
    } catch (...) {
        // Stream and chunk operations may throw; nothing may cross to the caller but an HRESULT,
        // so all of them end as E_FAIL.
        VXW_TRACE(u"Block Serialization failed!");
        return E_FAIL;
    }
}

HRESULT CvxwEBlock::MovingDataToGroup(IvxwEData* data)
{
    const CtqComPtr<CvxwEData> eData = CvxwEData::FromUnknown(data);
    if (!eData)
        return S_FALSE;
    VXW_ASSERT_EXPR(u"eData->GetOwner() == this", CvxwEData::GetTopLevelOwner(eData) == this,
                    u"Data is not from this block");
    // The label and key that CreateData gave the data as an output of its own are cleared. A data
    // that is not the framework's is left alone with S_FALSE.
    eData->SetLabel(u"");
    eData->SetKey(tq::wstring());
    return S_OK;
}

HRESULT CvxwEBlock::RemovingGroup(IvxwEData* group)
{
    const CtqComPtr<CvxwEData> eData = CvxwEData::FromUnknown(group);
    if (!eData)
        return S_FALSE;
    VXW_ASSERT_EXPR(u"eData->GetOwner() == this", CvxwEData::GetTopLevelOwner(eData) == this,
                    u"Data is not from this block");
    eData->SetLabel(u"");
    CtqComPtr<CvxwEData> first;
    {
        CtqSingleLock lock(eData->m_DataLock);
        if (!eData->m_GroupedData.empty())
            first = eData->m_GroupedData.front();
    }
    // The first member is paired with the group in the task's data cache, the way CreateData pairs
    // a replaced data with its successor. An empty group has no successor and adds no entry.
    if (first && m_Task)
        m_Task->AddDataCache(eData->GetElementIdentity(), first->GetElementIdentity());
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Views

namespace {

// The task's views-creation counter, raised for the length of a CreateViews on every path.
class ViewsCreation {
public:
    // A null task is accepted and counts nothing. The pointer is plain, so the task must outlive
    // the object, which holds for a local in a method of a block bound to it.
    explicit ViewsCreation(CvxwTask* task) : m_Task(task)
    {
        if (m_Task)
            ++m_Task->m_ViewsCreationCount;
    }
    ~ViewsCreation()
    {
        if (m_Task)
            --m_Task->m_ViewsCreationCount;
    }
    // A copy would lower the counter a second time in its destructor.
    ViewsCreation(const ViewsCreation&) = delete;
    ViewsCreation& operator=(const ViewsCreation&) = delete;

private:
    CvxwTask* m_Task;
};

}  // namespace

// Makes a views object with its container, lets the plug-in create the view for it, and lists it
// with the block once it is complete. With a type the plug-in's CreateViewOfType is asked, without
// one (null or GUID_NULL) its CreateView. Any failure leaves the list and the current views as
// they were.
STDMETHODIMP CvxwEBlock::CreateViews(const GUID* viewType, BOOL makeCurrent, IUnknown** views)
{
    if (!views)
        return E_POINTER;
    *views = nullptr;
    ViewsCreation counting(m_Task);
    CtqComPtr<CTQComObject<CvxwEBlockViews>> made;
    made.Attach(tqCreateObject<CvxwEBlockViews>());
    CtqComPtr<CTQComObject<CvxwBlockViewsContainer>> container;
    container.Attach(tqCreateObject<CvxwBlockViewsContainer>());
    container->Init(m_Task, made);

    // No operation names a views blocklet to ask first, so the plug-in's block makes the view.
    IUnknown* view = nullptr;
    HRESULT hr = E_FAIL;
    if (m_PluginBlock) {
        IUnknown* identity = made->GetUnknown();
        hr = viewType && !IsEqualGUID(*viewType, GUID_NULL)
                 ? m_PluginBlock->CreateViewOfType(viewType, identity, identity, &view)
                 : m_PluginBlock->CreateView(container->GetUnknown(), identity, &view);
    }
    if (!view)
        // A factory that answers success without a view made none.
        return FAILED(hr) ? hr : E_FAIL;
    hr = made->Init(view, container, static_cast<IvxwBlockViewsOwner*>(this), m_Task, viewType);
    if (FAILED(hr))
        return hr;
    {
        // Entered only after Init succeeded, so a half-made views object is not found by
        // NotifyViews or SendViewMessage. Those that use the list go through Hold, as an entry may
        // be ending.
        CtqSingleLock lock(m_BlockLock);
        m_Views.push_back(made);
        if (makeCurrent)
            m_CurrentViews = made;
    }
    return made->QueryInterface(tq::uuidof<IvxwEBlockViews>(), reinterpret_cast<void**>(views));
}

STDMETHODIMP CvxwEBlock::SetCurrentViews(IUnknown* views)
{
    IvxwEBlockViews* asked = nullptr;
    if (views) {
        if (FAILED(views->QueryInterface(tq::uuidof<IvxwEBlockViews>(), reinterpret_cast<void**>(&asked))) || !asked)
            return E_NOINTERFACE;
        // Released at once because from here on the pointer serves only as a value to compare
        // with; it is not called through again. Null views skip the query and clear the current
        // ones.
        asked->Release();
    }
    bool changed = false;
    {
        CtqSingleLock lock(m_BlockLock);
        // Only a views object of this block can be its current one: the pointer is matched
        // against the list, never cast.
        CvxwEBlockViews* chosen = nullptr;
        for (CvxwEBlockViews* own : m_Views)
            if (static_cast<IvxwEBlockViews*>(own) == asked)
                chosen = own;
        if (asked && !chosen)
            return E_INVALIDARG;
        changed = m_CurrentViews != chosen;
        m_CurrentViews = chosen;
    }
    // Told outside the block lock, and only for a real change, so setting the same views again
    // sends nothing.
    if (changed && m_Task)
        m_Task->NotifyHostChanged(0x400);
    return S_OK;
}

STDMETHODIMP_(void) CvxwEBlock::RemoveViews(CvxwEBlockViews* views)
{
    CtqSingleLock lock(m_BlockLock);
    // The current views must go together with the list entry, otherwise the next notification
    // would reach for an object that has ended. Views that were not listed are ignored without an
    // error.
    if (m_CurrentViews == views)
        m_CurrentViews = nullptr;
    const auto it = std::find(m_Views.begin(), m_Views.end(), views);
    if (it != m_Views.end())
        m_Views.erase(it);
}

namespace {

// A views object with a reference for a call, or null when it is ending.
CtqComPtr<CvxwEBlockViews> Hold(CvxwEBlockViews* views)
{
    CtqComPtr<CvxwEBlockViews> held;
    // TryAddRef may refuse when the last release is already under way. When it succeeds the
    // reference is taken, hence Attach instead of an assignment that would add another.
    if (views && views->TryAddRef())
        held.Attach(views);
    return held;
}

}  // namespace

void CvxwEBlock::NotifyViews()
{
    CtqComPtr<CvxwEBlockViews> current;
    {
        CtqSingleLock lock(m_BlockLock);
        // The reference is taken under the lock and the call made after it is released. The views
        // may call back into the block or wait for another thread that needs this lock, and the
        // reference keeps them alive meanwhile.
        current = Hold(m_CurrentViews);
    }
    if (current)
        static_cast<IvxwEBlockViews4*>(current.get())->OnViewNotification(4);
}

HRESULT CvxwEBlock::ViewsApplyFeatureCall(CvxwEBlockViews* views)
{
    CtqComPtr<CvxwEBlockViews> held;
    {
        CtqSingleLock lock(m_BlockLock);
        // Null asks for the current views. When there are none, or they are ending, there is
        // nothing to apply and the answer is S_OK.
        held = Hold(views ? views : m_CurrentViews);
    }
    return held ? static_cast<CvxwApplyFeature*>(held.get())->ApplyFeatureCall0() : S_OK;
}

bool CvxwEBlock::ViewsApplyFeatureTest(CvxwEBlockViews* views)
{
    CtqComPtr<CvxwEBlockViews> held;
    {
        CtqSingleLock lock(m_BlockLock);
        held = Hold(views ? views : m_CurrentViews);
    }
    // Without views the test counts as passed, in line with the S_OK of ViewsApplyFeatureCall; of
    // the answers the views give, only S_OK is a pass.
    return held ? static_cast<CvxwApplyFeature*>(held.get())->ApplyFeatureCall1() == S_OK : true;
}

void CvxwEBlock::SendViewMessage(uint32_t message, int64_t parameter)
{
    std::vector<CtqComPtr<CvxwEBlockViews>> copy;
    {
        CtqSingleLock lock(m_BlockLock);
        // Collects a reference to each views object that is still alive, then sends with the lock
        // released. Views that end during the sending stay valid through the copy, and views added
        // meanwhile do not get this message.
        for (CvxwEBlockViews* views : m_Views)
            if (CtqComPtr<CvxwEBlockViews> held = Hold(views))
                copy.push_back(std::move(held));
    }
    for (const auto& views : copy)
        static_cast<IvxwEBlockViews4*>(views.get())->OnViewMessage(message, parameter);
}

// The block container's own slots.
#include <Task/Elements/BlockContainer.h>

#include <tq/hresult.h>

#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Workspace/WorkArea.h>

namespace {

CtqComPtr<IvxwData> AsData(CvxwEData* data)
{
    CtqComPtr<IvxwData> out;
    if (data)
        data->GetElementIdentity()->QueryInterface(tq::uuidof<IvxwData>(), reinterpret_cast<void**>(&out));
    return out;
}

}  // namespace

CtqComPtr<CvxwEBlock> CvxwBlockContainer::GetBlock(const Owner& owner)
{
    return owner.element ? CvxwEBlock::FromUnknown(owner.element->GetElementIdentity()) : CtqComPtr<CvxwEBlock>();
}

// Every slot below needs the block: without it (the block has gone) E_UNEXPECTED.
#define VXW_BLOCK_OR_UNEXPECTED(owner, block) \
    Owner owner = TakeOwner();               \
    const CtqComPtr<CvxwEBlock> block = GetBlock(owner); \
    if (!block)                              \
        return E_UNEXPECTED;

STDMETHODIMP CvxwBlockContainer::SerializeData(IvxwData** data, ItqStream* stream, ULONG flags)
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    block->SerializeData(data, stream, flags);
    return S_OK;
}

// The new block goes next to this one through the task's insertion (under the task lock).
HRESULT CvxwBlockContainer::InsertNextTo(bool before, const GUID* type, ULONG_PTR value, int flag,
                                         IvxwEBlock** block)
{
    if (block)
        *block = nullptr;
    const Owner owner = TakeOwner();
    const CtqComPtr<CvxwEBlock> self = GetBlock(owner);
    if (!owner.task || !self || m_Kind != Kind::Block)
        return E_FAIL;
    CvxwEBlock* predecessor = self.get();
    if (before) {
        CvxwWorkArea* area = owner.task->GetActiveWorkAreaObject();
        predecessor = area && area->m_BlockList ? area->m_BlockList->GetPreviousBlock(self.get()) : nullptr;
    }
    IvxwEBlock* made = nullptr;
    const HRESULT result = owner.task->InsertBlock(type, value, predecessor ? static_cast<IvxwEBlock*>(predecessor) : nullptr,
                                                   flag, &made);
    if (block)
        *block = made;
    else if (made)
        made->Release();
    return result;
}

STDMETHODIMP CvxwBlockContainer::InsertBlockBefore(const GUID* type, ULONG_PTR value, int flag, IvxwEBlock** block)
{
    return InsertNextTo(true, type, value, flag, block);
}

STDMETHODIMP CvxwBlockContainer::InsertBlockAfter(const GUID* type, ULONG_PTR value, int flag, IvxwEBlock** block)
{
    return InsertNextTo(false, type, value, flag, block);
}

HRESULT CvxwBlockContainer::CreateDataFor(CvxwEBlock* block, const GUID* type, BSTR name, const tq::wstring& key,
                                          ULONG, IvxwData** data)
{
    if (!data)
        return E_POINTER;
    const Owner owner = TakeOwner();
    if (!owner.task)
        return E_FAIL;
    const tq::wstring text = name ? tq::wstring(name, SysStringLen(name)) : tq::wstring();
    CvxwEData* made = block->CreateData(*data, type, text, key, nullptr);
    if (*data) {
        (*data)->Release();
        *data = nullptr;
    }
    *data = AsData(made).Detach();
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::CreateData(const GUID* type, BSTR name, void*, IvxwData** data)
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    return CreateDataFor(block.get(), type, name, tq::wstring(), 0, data);
}

STDMETHODIMP CvxwBlockContainer::CreateData2(const GUID* type, BSTR name, void*, ULONG option, IvxwData** data)
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    return CreateDataFor(block.get(), type, name, tq::wstring(), option, data);
}

STDMETHODIMP CvxwBlockContainer::CreateData3(const GUID* type, BSTR name, void*, ULONG option, BSTR key,
                                             IvxwData** data)
{
    if (!data)
        return E_POINTER;
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    const tq::wstring keyText = key ? tq::wstring(key, SysStringLen(key)) : tq::wstring();
    CtqComPtr<IvxwEData> existing;
    block->FindOutputDataByKey(keyText.c_str(), &existing);
    if (*data)
        (*data)->Release();
    *data = existing ? AsData(CvxwEData::FromUnknown(existing.get()).get()).Detach() : nullptr;
    return CreateDataFor(block.get(), type, name, keyText, option, data);
}

STDMETHODIMP CvxwBlockContainer::RemoveData(IvxwData* data)
{
    if (!data)
        return S_OK;
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    if (const CtqComPtr<CvxwEData> own = CvxwEData::FromUnknown(data))
        block->RemoveOutputData(own.get());
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::CopyData(IvxwData* source, IvxwData** copy)
{
    return CvxwBaseContainer::CopyData(source, copy);
}

STDMETHODIMP CvxwBlockContainer::SetDataName(IvxwData* data, BSTR name)
{
    const Owner owner = TakeOwner();
    if (!owner.task || !data)
        return S_OK;
    if (const CtqComPtr<CvxwEData> named = CvxwEData::FromUnknown(data))
        named->SetName(name);
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::SendStatusText(BSTR text)
{
    const Owner owner = TakeOwner();
    if (!owner.task)
        return S_OK;
    CtqComPtr<CvxwUpdateHint> hint;
    hint.Attach(tqCreateObject<CvxwUpdateHint>());
    if (hint) {
        hint->SetStatusText(text ? tq::wstring(text, SysStringLen(text)) : tq::wstring());
        owner.task->DispatchUpdateHint(hint.get());
    }
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::SendViewMessage(ULONG message, LONGLONG parameter)
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    block->SendViewMessage(message, parameter);
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::SetBlockValue(int index, ULONGLONG value)
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    if (index < 0 || index >= CvxwEBlock::kBlockValueCount)
        return E_INVALIDARG;
    {
        CtqSingleLock lock(block->m_BlockLock);
        block->m_BlockValues[static_cast<size_t>(index)] = value;
    }
    if (owner.task) {
        CtqComPtr<CvxwUpdateHint> hint;
        hint.Attach(tqCreateObject<CvxwUpdateHint>());
        if (hint) {
            hint->SetElement(block->GetElementIdentity());
            owner.task->DispatchUpdateHint(hint.get());
        }
    }
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::ReorderOutputData(IvxwData** array, ULONG count)
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    std::vector<CtqComPtr<IvxwEData>> held;
    std::vector<IvxwEData*> order;
    for (ULONG i = 0; array && i < count; ++i) {
        CtqComPtr<IvxwEData> entry;
        if (array[i])
            array[i]->QueryInterface(IID_IvxwEData, reinterpret_cast<void**>(&entry));
        order.push_back(entry.get());
        held.push_back(entry);
    }
    block->ReorderOutputData(order.data(), static_cast<ULONG>(order.size()));
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::AsyncExecuteComplete(int result)
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    if (IvxwBlockEngine* engine = block->Engine())
        engine->BlockAsyncExecuteComplete(block->GetElementIdentity(), result != 0);
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::RequestLoopComplete()
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    block->m_LoopContinue = true;
    block->m_LoopContinuePropagates = false;
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::AddLoopParameters(const CvxwLoopParameters* parameters)
{
    if (!parameters)
        return E_POINTER;
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    CtqSingleLock lock(block->m_BlockLock);
    block->m_LoopParameters += *parameters;
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::SetStatus(const vxwMsgInfo* status)
{
    return SetStatus2(&GUID_NULL, 0, status);
}

STDMETHODIMP CvxwBlockContainer::SetStatus2(const GUID* source, ULONG code, const vxwMsgInfo* status)
{
    if (!status)
        return E_POINTER;
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    block->m_ExecutionStatus.SetError(source ? *source : GUID_NULL, code,
                                      reinterpret_cast<const vxwExecutionStatusInfo*>(status));
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::ResetStatus(const vxwMsgInfo* status)
{
    if (!status)
        return E_POINTER;
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    block->m_ExecutionStatus.Reset(reinterpret_cast<const vxwExecutionStatusInfo*>(status));
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::SignalBlockEvent(ULONG flags, IvxwEBlock** blocks, ULONG count)
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    // Outside a run there is nothing to reconfigure.
    if (IvxwBlockEngine* engine = block->Engine()) {
        CtqSingleLock lock(engine->GetEngineLock());
        if (engine->IsInExecution()) {
            engine->UpdateBlockInCluster(2, block->GetElementIdentity(), flags,
                                         reinterpret_cast<IUnknown* const*>(blocks), count);
            engine->SetEventQueuedEvent();
        }
    }
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::AddInUseData(IvxwData* data)
{
    if (!data)
        return E_FAIL;
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    if (const CtqComPtr<CvxwEData> own = CvxwEData::FromUnknown(data))
        block->AddInUseData(own.get());
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::SetProgrammaticParameters(IUnknown** parameters, ULONG count)
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    std::vector<CtqComPtr<IvxwProgrammaticParameter>> held;
    std::vector<IvxwProgrammaticParameter*> list;
    for (ULONG i = 0; parameters && i < count; ++i) {
        CtqComPtr<IvxwProgrammaticParameter> p;
        if (parameters[i])
            parameters[i]->QueryInterface(tq::uuidof<IvxwProgrammaticParameter>(), reinterpret_cast<void**>(&p));
        if (p) {
            list.push_back(p.get());
            held.push_back(p);
        }
    }
    block->UpdateBindableParameters(list.data(), static_cast<ULONG>(list.size()));
    return S_OK;
}

// Data watches come with the block's watch list.
STDMETHODIMP CvxwBlockContainer::WatchData(IvxwData*, ULONG, IUnknown*) { return E_NOTIMPL; }
STDMETHODIMP CvxwBlockContainer::UnwatchData(IUnknown*) { return E_NOTIMPL; }

STDMETHODIMP CvxwBlockContainer::RequestCommitDevices(int flag)
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    block->m_BlockHasCommittedDevices = false;
    block->m_RecommitRequested = flag != 0;
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::RequestInitiateDevices(int flag)
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    block->m_BlockHasInitiatedDevices = false;
    block->m_ReinitiateRequested = flag != 0;
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::ReportBlockMessage(const vxwMsgInfo* message, ULONG code)
{
    if (!message)
        return E_POINTER;
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    block->SetBlockMessage(message, static_cast<BOOL>(code));
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::ClearBlockMessage()
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    block->ClearBlockMessage();
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::NoteBlockChange()
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    if (owner.task)
        if (IvxwBlockEngine* engine = block->Engine())
            engine->NoteBlockChange(block->GetElementIdentity(), nullptr);
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::AsyncExecutionStageComplete()
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    if (IvxwBlockEngine* engine = block->Engine())
        engine->BlockAsyncExecutionStageComplete(block->GetElementIdentity());
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::MovingDataToGroup(IvxwData* data)
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    CtqComPtr<IvxwEData> entry;
    if (data)
        data->QueryInterface(IID_IvxwEData, reinterpret_cast<void**>(&entry));
    return block->MovingDataToGroup(entry.get());
}

STDMETHODIMP CvxwBlockContainer::RemovingGroup(IvxwData* data)
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    CtqComPtr<IvxwEData> entry;
    if (data)
        data->QueryInterface(IID_IvxwEData, reinterpret_cast<void**>(&entry));
    return block->RemovingGroup(entry.get());
}

STDMETHODIMP CvxwBlockContainer::SetLoopComplete(int value)
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    block->m_LoopContinue = true;
    block->m_LoopContinuePropagates = value != 0;
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::ClusterIterationIsLate()
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    if (IvxwBlockEngine* engine = block->Engine())
        engine->ClusterIterationIsLate(block->m_ExecutionClusterID);
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::ClearFirstRunFlag()
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    block->m_ExecuteOutstanding = false;
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::SetIterationValue(ULONG value)
{
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    block->m_StageClusterMode = value;
    return S_OK;
}

STDMETHODIMP CvxwBlockContainer::GetDataByKey(BSTR key, BSTR tip, const GUID* type, const GUID* list, ULONG count,
                                              ULONG queryFlag, ULONG recordAlways, IvxwData** data)
{
    return GetDataByKey2(key, tip, type, list, count, queryFlag, recordAlways, -1, data);
}

STDMETHODIMP CvxwBlockContainer::GetDataByKey2(BSTR key, BSTR tip, const GUID* type, const GUID* list, ULONG count,
                                               ULONG queryFlag, ULONG recordAlways, int index, IvxwData** data)
{
    if (!data)
        return E_POINTER;
    VXW_BLOCK_OR_UNEXPECTED(owner, block)
    const tq::wstring keyText = key ? tq::wstring(key, SysStringLen(key)) : tq::wstring();
    CtqComPtr<IvxwEData> existing;
    block->FindInputDataByName(keyText.c_str(), &existing);
    if (*data)
        (*data)->Release();
    *data = existing ? AsData(CvxwEData::FromUnknown(existing.get()).get()).Detach() : nullptr;
    return CvxwBaseContainer::GetData5(block.get(), data, tip, 0, type, list, count, queryFlag, recordAlways, 0, true,
                                       keyText, false, index);
}

STDMETHODIMP CvxwBlockContainer::GetData5(IvxwData** data, BSTR tip, const GUID* type, const GUID* list, ULONG count,
                                          ULONG queryFlag, ULONG recordAlways, ULONG includeHidden, int ignoresGroups,
                                          int index)
{
    return CommonGetData(data, tip, type, list, count, queryFlag, recordAlways, includeHidden, ignoresGroups != 0,
                         index, true);
}

// The task services the containers call: the data search by query record, external inputs made
// for missing inputs, the copy of an element through a stream, the save flag, the GUID set and the
// context value, and the item look-ups.
#include <Task/Model/Task.h>

#include <objbase.h>
#include <tq/hresult.h>
#include <tqstream/tqstreamobj.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Data/DataList.h>
#include <Task/Execution/BlockExecutionStageEvent.h>
#include <Task/Data/DataObject.h>
#include <Task/Data/EData.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

void CvxwTask::FindData(const vxwDataQuery& query, vxwDataList& results)
{
    vxwDataList workArea;
    if (m_WorkAreaManager) {
        if (const auto area = m_WorkAreaManager->GetActiveWorkArea()) {
            CvxwBlockList::Blocks blocks;
            if (area->m_BlockList) {
                CtqSingleLock lock(*area->m_BlockList);
                blocks = area->m_BlockList->m_Blocks;
            }
            for (const auto& block : blocks)
                for (const auto& output : block->CopyOutputs())
                    workArea.push_back(output);
        }
    }
    vxwDataList external;
    if (m_SymbolTable2)
        for (const auto& item : m_SymbolTable2->GetItems())
            if (const CtqComPtr<CvxwEData> data = CvxwEData::FromUnknown(item.get()))
                external.push_back(data);
    // The record's search order: the active work area first, or the external inputs first.
    const vxwDataList& first = query.searchWorkAreaFirst ? workArea : external;
    const vxwDataList& second = query.searchWorkAreaFirst ? external : workArea;
    vxwAppendDataOfType(first, results, &query, false);
    vxwAppendDataOfType(second, results, &query, true);
}

CtqComPtr<CvxwEData> CvxwTask::DoCreateExternalInputData(const GUID& type, const tq::wstring& name)
{
    CtqComPtr<CvxwEData> made;
    if (!m_SymbolTable2)
        return made;
    CvxwEDataInfo* info = vxwFindDataInfo(type);
    if (!info)
        return made;
    if (!DoModifyEnter(true, true, INFINITE, false, true, true, 0, true))
        return made;
    try {
        made.Attach(vxwCreateDataObject(info, m_SymbolTable2, name, nullptr, nullptr, nullptr, true));
        if (made) {
            GUID id = GUID_NULL;
            made->GetDataId(&id);
            AddExternalInput(id, made->GetElementIdentity());
        }
    } catch (HRESULT) {
        made = nullptr;
    }
    DoModifyExit(0, 0, true);
    return made;
}

CtqComPtr<CvxwEData> CvxwTask::CopyElementViaStream(CvxwEData* data)
{
    CtqComPtr<CvxwEData> result;
    if (!data)
        return result;
    try {
        // The copy is a temporary data of the same type, filed in this task's temporary table.
        const CtqComPtr<IvxwEData> made = vxwCreateTemporaryData(this, data->GetTypeGuid());
        const CtqComPtr<CvxwEData> copy = made ? CvxwEData::FromUnknown(made.get()) : CtqComPtr<CvxwEData>();
        if (!copy)
            return result;
        CtqComPtr<ItqStream> stream;
        stream.Attach(tqCreateMemoryStream(false));
        if (!stream)
            return result;
        {
            CvxwOutStream out(stream.get(), nullptr, kvxwStreamWriting);
            if (FAILED(data->Write(out)))
                return result;
        }
        CtqStreamBase::RewindAll(stream.get());
        CvxwInStream in(stream.get(), nullptr, kvxwStreamReading);
        if (FAILED(copy->Read(in)))
            return result;
        result = copy;
    } catch (const CtqStreamException&) {
    } catch (HRESULT) {
    }
    return result;
}

bool CvxwTask::IsNotSavingCopy() const
{
    return !m_SavingWithFlag.load(std::memory_order_acquire);
}

void CvxwTask::AddTaskGuid(const GUID& guid)
{
    CtqSingleLock lock(m_ServicesLock);
    m_TaskGuids.insert(guid);
}

bool CvxwTask::HasTaskGuid(const GUID& guid)
{
    CtqSingleLock lock(m_ServicesLock);
    return m_TaskGuids.count(guid) != 0;
}

HRESULT CvxwTask::GetContextValue(ULONG* value)
{
    CtqSingleLock lock(m_ServicesLock);
    if (m_ContextCount > 0) {
        *value = m_ContextValue;
        return S_OK;
    }
    *value = 0;
    return S_FALSE;
}

void CvxwTask::SetItemLookup(IvxwTaskItemLookup* lookup)
{
    CtqSingleLock lock(m_ServicesLock);
    m_ItemLookup = lookup;
}

CtqComPtr<IvxwTaskItemLookup> CvxwTask::GetItemLookup()
{
    CtqSingleLock lock(m_ServicesLock);
    return m_ItemLookup;
}

HRESULT CvxwTask::CreateExecutionEvent(IUnknown* workArea, ULONG_PTR, const tq::wstring& name,
                                       const tq::wstring& text, const GUID& id, IUnknown** event)
{
    if (!event)
        return E_POINTER;
    *event = nullptr;
    CTQComObject<CvxwExecutionEvent>* created = nullptr;
    const HRESULT hr = CTQComObject<CvxwExecutionEvent>::CreateInstance(&created);
    if (FAILED(hr) || !created)
        throw static_cast<long>(FAILED(hr) ? hr : E_OUTOFMEMORY);
    CtqComPtr<CvxwExecutionEvent> made(created);
    made->SetTask(GetUnknown());
    made->SetWorkArea(workArea);
    made->SetID(id);
    made->SetName(name);
    made->SetText(text);
    // The task keeps its live events; a signal of the task reaches them all.
    RegisterObject(made->GetUnknown());
    *event = static_cast<IvxwExecutionEvent*>(made.get());
    (*event)->AddRef();
    return S_OK;
}

// What the task records for the data edits: the users whose input data became invalid, and the
// undoable accumulate-data edit.
#include <Task/Model/Task.h>

#include <set>

#include <tqundo/tqaction.h>

#include <Task/Data/EData.h>
#include <Utility/vxwDiagnostics.h>

// The data and the pair it is given; counted, so that an undo after the data left its block still
// finds all three.
struct CvxwTask::ActionSetAccumulateDataInfo {
    CtqComPtr<CvxwEData> data;
    CtqComPtr<CvxwEData> domain;
    CtqComPtr<CvxwEData> range;
};

void CvxwTask::AddInvalidDataConsumers(CvxwEData* data)
{
    if (!data)
        return;
    std::set<IUnknown*> consumers;
    data->DoGetConsumers(consumers, true);
    for (IUnknown* consumer : consumers)
        AddInvalidDataUser(consumer);
}

HRESULT CvxwTask::SetAccumulateData(CvxwEData* data, CvxwEData* domain, CvxwEData* range)
{
    if (!data)
        return E_POINTER;
    if (!DoModifyEnter(false, false, INFINITE, false, true, true, 0, false))
        return static_cast<HRESULT>(0x80040101);
    const bool opened = StartActionTransaction(tq::wstring());
    auto* doInfo = new ActionSetAccumulateDataInfo{data, domain, range};
    auto* undoInfo = new ActionSetAccumulateDataInfo{data, data->m_AccumulateDataDomain, data->m_AccumulateDataRange};
    // Linking the producing blocks for looping comes with the task's block editing.
    data->SetAccumulateData(domain, range);
    auto* action = new CtqGenericActionPtr<CvxwTask, ActionSetAccumulateDataInfo>(
        tq::wstring(), doInfo, undoInfo, this, &CvxwTask::ActionSetAccumulateData);
    action->SetDoneFlag(true);
    GetCurrentActionStack()->AddAction(action);
    SetModified();
    if (opened)
        EndActionTransaction(true);
    DoModifyExit(0, 0, true);
    return S_OK;
}

void CvxwTask::ActionSetAccumulateData(ActionSetAccumulateDataInfo& info)
{
    VXW_ASSERT(InCommand(), u"Actions should only be performed in a command.");
    if (info.data)
        info.data->SetAccumulateData(info.domain, info.range);
    SetModified();
}

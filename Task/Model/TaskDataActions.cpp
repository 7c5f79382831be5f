// The task's undoable accumulate-data edit.
#include <Task/Model/Task.h>

#include <tqundo/tqaction.h>

#include <Task/Data/EData.h>
#include <Task/Model/ActionTransaction.h>
#include <Utility/vxwDiagnostics.h>

// The data and the pair it is given; counted, so that an undo after the data left its block still
// finds all three.
struct CvxwTask::ActionSetAccumulateDataInfo {
    CtqComPtr<CvxwEData> data;
    CtqComPtr<CvxwEData> domain;
    CtqComPtr<CvxwEData> range;
};

HRESULT CvxwTask::SetAccumulateData(CvxwEData* data, CvxwEData* domain, CvxwEData* range)
{
    if (!data)
        return E_POINTER;
    if (!DoModifyEnter(false, false, INFINITE, false, true, true, 0, false))
        return static_cast<HRESULT>(0x80040101);
    {
        CvxwActionTransaction transaction(this, tq::wstring());
        auto* doInfo = new ActionSetAccumulateDataInfo{data, domain, range};
        auto* undoInfo =
            new ActionSetAccumulateDataInfo{data, data->m_AccumulateDataDomain, data->m_AccumulateDataRange};
        // Linking the producing blocks for looping comes with the task's block editing.
        data->SetAccumulateData(domain, range);
        auto* action = new CtqGenericActionPtr<CvxwTask, ActionSetAccumulateDataInfo>(
            tq::wstring(), doInfo, undoInfo, this, &CvxwTask::ActionSetAccumulateData);
        action->SetDoneFlag(true);
        GetCurrentActionStack()->AddAction(action);
        SetModified();
        transaction.Close();
    }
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

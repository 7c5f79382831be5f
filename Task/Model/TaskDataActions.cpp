// The task's undoable accumulate-data edit: the data's accumulation over a loop under the task lock.
#include <Task/Model/Task.h>

#include <Task/Data/EData.h>

HRESULT CvxwTask::SetAccumulateData(CvxwEData* data, CvxwEData* domain, CvxwEData* range)
{
    if (!data)
        return E_POINTER;
    if (!DoModifyEnter(false, false, INFINITE, false, true, true, 0, false))
        return static_cast<HRESULT>(0x80040101);
    HRESULT result = S_OK;
    try {
        DoSetLoopAccumulator(data, domain, range);
    } catch (HRESULT code) {
        result = FAILED(code) ? code : E_FAIL;
    } catch (...) {
        result = E_FAIL;
    }
    DoModifyExit(0, 0, true);
    return result;
}

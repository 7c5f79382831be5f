// The engine a work area has until the execution engine is built: it never runs.
#include <Task/Execution/BlockEngine.h>

#include <Task/Elements/EBlock.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Execution/CreateBlockletJob.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Workspace/WorkArea.h>

CvxwLeastEngine::CvxwLeastEngine(IUnknown* workArea)
    : m_WorkArea(workArea),
      // Manual-reset and signalled for good: nothing ever runs.
      m_ContinuousRunEvent(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      m_ExecuteCompleteEvent(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      m_StopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

CvxwLeastEngine::~CvxwLeastEngine()
{
    for (HANDLE event : {m_ContinuousRunEvent, m_ExecuteCompleteEvent, m_StopEvent})
        if (event)
            CloseHandle(event);
}

DWORD CvxwLeastEngine::ExecuteReasons()
{
    CtqSingleLock lock(m_Lock);
    return m_ExecuteReasons;
}

std::vector<DWORD> CvxwLeastEngine::Requests()
{
    CtqSingleLock lock(m_Lock);
    return m_Requests;
}

std::vector<CvxwLeastEngine::Change> CvxwLeastEngine::Changes()
{
    CtqSingleLock lock(m_Lock);
    return m_Changes;
}

bool CvxwLeastEngine::IsStopRequested()
{
    CtqSingleLock lock(m_Lock);
    return m_StopRequested;
}

uint32_t CvxwLeastEngine::NextStageDependencyClusterID()
{
    CtqSingleLock lock(m_Lock);
    return ++m_ClusterIDs;
}

void CvxwLeastEngine::RequestStop()
{
    CtqSingleLock lock(m_Lock);
    m_StopRequested = true;
    SetEvent(m_StopEvent);
}

void CvxwLeastEngine::ClearStopRequest()
{
    CtqSingleLock lock(m_Lock);
    m_StopRequested = false;
    ResetEvent(m_StopEvent);
}

CtqComPtr<IUnknown> CvxwLeastEngine::GetLastRunSnapshot()
{
    CtqSingleLock lock(m_Lock);
    return m_LastRunSnapshot;
}

void CvxwLeastEngine::SetLastRunSnapshot(IUnknown* group)
{
    CtqComPtr<IUnknown> previous;
    CtqSingleLock lock(m_Lock);
    previous = std::move(m_LastRunSnapshot);
    m_LastRunSnapshot = group;
}

void CvxwLeastEngine::AddExecuteReason(DWORD reasons)
{
    CtqSingleLock lock(m_Lock);
    m_ExecuteReasons |= reasons;
}

void CvxwLeastEngine::ClearExecuteReasons()
{
    CtqSingleLock lock(m_Lock);
    m_ExecuteReasons = 0;
}

void CvxwLeastEngine::Execute(DWORD reasons)
{
    CtqSingleLock lock(m_Lock);
    m_Requests.push_back(reasons);
}

void CvxwLeastEngine::ExecuteIfNeeded(DWORD reasons)
{
    CtqSingleLock lock(m_Lock);
    m_Requests.push_back(reasons);
}

void CvxwLeastEngine::NeedToExecute(IUnknown* block, DWORD change, DWORD flag)
{
    CtqSingleLock lock(m_Lock);
    m_Changes.push_back(Change{block, change, flag});
}

HRESULT CvxwLeastEngine::CreateBlocklet(IUnknown* block, CvxwEBaseInfo* type, IUnknown** blocklet)
{
    if (!blocklet)
        return E_POINTER;
    *blocklet = nullptr;
    const CtqComPtr<CvxwEBlock> owner = CvxwEBlock::FromUnknown(block);
    if (!owner)
        return E_INVALIDARG;
    const CtqComPtr<CTQComObject<CvxwEBlocklet>> made = vxwRunCreateBlockletJob(owner.get(), type);
    if (!made)
        return E_FAIL;
    *blocklet = made->GetUnknown();
    (*blocklet)->AddRef();
    return S_OK;
}

HRESULT CvxwLeastEngine::CreateBlock(CvxwEBaseInfo* type, CvxwWorkArea* workArea, IUnknown** block)
{
    if (!block)
        return E_POINTER;
    *block = nullptr;
    auto* info = dynamic_cast<CvxwEBlockInfo*>(type);
    if (!info || !workArea)
        return E_INVALIDARG;
    const CtqComPtr<CTQComObject<CvxwEBlock>> made = vxwRunCreateBlockJob(info, workArea);
    if (!made)
        return E_FAIL;
    *block = made->GetUnknown();
    (*block)->AddRef();
    return S_OK;
}

HRESULT CvxwLeastEngine::GenerateCode(const GUID&, IUnknown*, uint32_t, IUnknown** recipe)
{
    if (recipe)
        *recipe = nullptr;
    return E_NOTIMPL;
}

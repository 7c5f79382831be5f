#include <Task/Workspace/WorkAreaManager.h>

#include <Task/Data/SymbolTable.h>
#include <Task/Workspace/WorkArea.h>

CvxwWorkAreaManager::~CvxwWorkAreaManager()
{
    Clear();
}

CtqComPtr<CTQComObject<CvxwWorkArea>> CvxwWorkAreaManager::AddWorkArea(const tq::wstring& name,
                                                                       const tq::wstring& description,
                                                                       bool processesLoggedData)
{
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
    area.Attach(tqCreateObject<CvxwWorkArea>());
    area->Init(m_Task, name, description, processesLoggedData);
    CtqSingleLock lock(m_Lock);
    m_WorkAreas.push_back(area);
    if (!m_ActiveWorkArea)
        m_ActiveWorkArea = area;
    return area;
}

void CvxwWorkAreaManager::Clear()
{
    std::vector<CtqComPtr<CTQComObject<CvxwWorkArea>>> areas;
    {
        CtqSingleLock lock(m_Lock);
        areas.swap(m_WorkAreas);
        m_ActiveWorkArea = nullptr;
    }
    // Emptied without the manager's lock: blocks end here and tell their data.
    for (const auto& area : areas)
        area->Cleanup();
}

CtqComPtr<CTQComObject<CvxwWorkArea>> CvxwWorkAreaManager::GetActiveWorkArea()
{
    CtqSingleLock lock(m_Lock);
    return CtqComPtr<CTQComObject<CvxwWorkArea>>(static_cast<CTQComObject<CvxwWorkArea>*>(m_ActiveWorkArea));
}

void CvxwWorkAreaManager::SetActiveWorkArea(CvxwWorkArea* workArea)
{
    CtqSingleLock lock(m_Lock);
    for (const auto& area : m_WorkAreas)
        if (area.get() == workArea)
            m_ActiveWorkArea = workArea;
}

CvxwEBlock* CvxwWorkAreaManager::GetActiveBlock()
{
    CtqSingleLock lock(m_Lock);
    return m_ActiveWorkArea ? m_ActiveWorkArea->m_ActiveBlock : nullptr;
}

size_t CvxwWorkAreaManager::GetWorkAreaCount()
{
    CtqSingleLock lock(m_Lock);
    return m_WorkAreas.size();
}

CtqComPtr<CTQComObject<CvxwWorkArea>> CvxwWorkAreaManager::GetWorkArea(size_t index)
{
    CtqSingleLock lock(m_Lock);
    return index < m_WorkAreas.size() ? m_WorkAreas[index] : CtqComPtr<CTQComObject<CvxwWorkArea>>();
}

CtqComPtr<IUnknown> CvxwWorkAreaManager::FindData(REFGUID id)
{
    std::vector<CtqComPtr<CTQComObject<CvxwWorkArea>>> order;
    {
        CtqSingleLock lock(m_Lock);
        if (m_ActiveWorkArea)
            order.emplace_back(static_cast<CTQComObject<CvxwWorkArea>*>(m_ActiveWorkArea));
        for (const auto& area : m_WorkAreas)
            if (area.get() != m_ActiveWorkArea)
                order.push_back(area);
    }
    for (const auto& area : order) {
        if (!area->m_SymbolTable)
            continue;
        if (auto* data = area->m_SymbolTable->FindDataById(id))
            return CtqComPtr<IUnknown>(data->GetElementIdentity());
    }
    return CtqComPtr<IUnknown>();
}

#include <Task/Styles/ToolManager.h>

CvxwToolManager::CvxwToolManager(CvxwTask* task, CvxwWorkArea* workArea) : m_Task(task), m_WorkArea(workArea)
{
    m_ActiveTools.reserve(1);
}

CvxwToolManager::~CvxwToolManager()
{
    RemoveAllTools();
}

bool CvxwToolManager::HasActiveTools()
{
    CtqSingleLock lock(m_Lock);
    return !m_ActiveTools.empty();
}

void CvxwToolManager::RemoveAllTools()
{
    std::map<uint32_t, CtqComPtr<IUnknown>> tools;
    std::vector<CtqComPtr<IUnknown>> active;
    {
        CtqSingleLock lock(m_Lock);
        tools.swap(m_Tools);
        active.swap(m_ActiveTools);
    }
}

void CvxwToolManager::NotifyModifyEnter(CvxwTask*)
{
    // The tools' hand-over of pending edits comes with the tools.
}

size_t CvxwToolManager::GetToolCount()
{
    CtqSingleLock lock(m_Lock);
    return m_Tools.size();
}

bool CvxwToolManager::CreateTool(const GUID&, const vxwToolCreateOptions&, CtqComPtr<IUnknown>& tool)
{
    tool = nullptr;
    return false;
}

bool CvxwToolManager::ShowTool(IUnknown*, bool, bool)
{
    return false;
}

void CvxwToolManager::AnnounceTool(IUnknown*)
{
}

#include <Task/Commands/CommandManager.h>

void CvxwCommandManager::Init(CvxwTask* task)
{
    std::map<uint32_t, CtqComPtr<IUnknown>> commands;
    CtqSingleLock lock(m_Lock);
    m_Task = task;
    commands.swap(m_Commands);
    lock.Unlock();
}

CvxwTask* CvxwCommandManager::GetTask()
{
    CtqSingleLock lock(m_Lock);
    return m_Task;
}

size_t CvxwCommandManager::GetCommandCount()
{
    CtqSingleLock lock(m_Lock);
    return m_Commands.size();
}

#include <Task/Styles/SessionManager.h>

CvxwSessionManager::~CvxwSessionManager()
{
    ShutdownItems();
}

void CvxwSessionManager::ShutdownItems()
{
    std::map<uint32_t, CtqComPtr<IUnknown>> items;
    CtqSingleLock lock(m_Lock);
    items.swap(m_Items);
    lock.Unlock();
}

size_t CvxwSessionManager::GetItemCount()
{
    CtqSingleLock lock(m_Lock);
    return m_Items.size();
}

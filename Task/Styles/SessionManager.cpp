#include <Task/Styles/SessionManager.h>

#include <Task/Styles/CodeGenerationItem.h>
#include <Task/Styles/RunNotificationItem.h>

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

void CvxwSessionManager::NotifyExecutionClustersRebuilt()
{
    // A snapshot: an item may reach back into the manager while it is told.
    std::map<uint32_t, CtqComPtr<IUnknown>> items;
    {
        CtqSingleLock lock(m_Lock);
        items = m_Items;
    }
    // The items' own notification (their third plug-in interface version) comes with the session
    // item element; until then the items are only walked.
    (void)items;
}

// ---------------------------------------------------------------------------------------------
// What a run tells the items.

namespace {

std::vector<CtqComPtr<IvxwRunNotificationItem>> RunItemsOf(CvxwSessionManager& manager)
{
    std::map<uint32_t, CtqComPtr<IUnknown>> items;
    {
        CtqSingleLock lock(manager.m_Lock);
        items = manager.m_Items;
    }
    return vxwRunNotificationItems(items);
}

}  // namespace

HRESULT CvxwSessionManager::NotifyPreExecuteQuery(uint32_t reasons)
{
    for (const auto& item : RunItemsOf(*this))
        if (const HRESULT hr = item->NotifyPreExecuteQuery(reasons))
            return hr;
    return S_OK;
}

HRESULT CvxwSessionManager::NotifyBlockPreExecuteQuery(uint32_t reasons, IUnknown* block)
{
    for (const auto& item : RunItemsOf(*this))
        if (const HRESULT hr = item->NotifyBlockPreExecuteQuery(reasons, block))
            return hr;
    return S_OK;
}

HRESULT CvxwSessionManager::NotifyPreExecute(uint32_t reasons)
{
    HRESULT result = S_OK;
    for (const auto& item : RunItemsOf(*this)) {
        const HRESULT hr = item->NotifyPreExecute(reasons);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}

void CvxwSessionManager::NotifyExecutePass(uint32_t reasons)
{
    for (const auto& item : RunItemsOf(*this))
        item->NotifyExecutePass(reasons);
}

void CvxwSessionManager::NotifyExecutionStarting(uint32_t reasons)
{
    for (const auto& item : RunItemsOf(*this))
        item->NotifyExecutionStarting(reasons);
}

void CvxwSessionManager::NotifyExecutionStopped(uint32_t reasons)
{
    for (const auto& item : RunItemsOf(*this))
        item->NotifyExecutionStopped(reasons);
}

// ---------------------------------------------------------------------------------------------
// Code generation

std::vector<CtqComPtr<IvxwCodeGenerationItem>> CvxwSessionManager::GetCodeGenerationItems()
{
    std::map<uint32_t, CtqComPtr<IUnknown>> items;
    {
        CtqSingleLock lock(m_Lock);
        items = m_Items;
    }
    return vxwCodeGenerationItems(items);
}

HRESULT CvxwSessionManager::ForwardCodeGeneration(IvxwEBlock** blocks, ULONG count)
{
    for (const auto& item : GetCodeGenerationItems()) {
        const HRESULT hr = item->OrderBlocksForCodeGeneration(blocks, count);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

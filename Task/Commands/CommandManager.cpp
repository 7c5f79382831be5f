#include <Task/Commands/CommandManager.h>

#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Model/Task.h>
#include <Task/Styles/ViewsContainer.h>

CvxwCommandManager::~CvxwCommandManager() = default;

void CvxwCommandManager::Init(CvxwTask* task)
{
    std::map<vxwCommandKey, ULONG, vxwCommandKeyLess> commands;
    CtqSingleLock lock(m_Lock);
    m_Task = task;
    commands.swap(m_Commands);
}

void CvxwCommandManager::SetTask(CvxwTask* task)
{
    CtqSingleLock lock(m_Lock);
    m_Task = task;
}

ULONG CvxwCommandManager::ReleaseTaskReference(ULONG* refs) noexcept
{
    // The count of a live task drops without the lock; only its last drop waits for a GetTask
    // that is referencing it.
    return vxwReleaseListedViews(refs, &m_Lock, [this] { m_Task = nullptr; });
}

ULONG CvxwCommandManager::GetUseCount(const vxwCommandKey& key)
{
    CtqSingleLock lock(m_Lock);
    const auto found = m_Commands.find(key);
    return found == m_Commands.end() ? 0 : found->second;
}

STDMETHODIMP CvxwCommandManager::GetTask(IvxwTask** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    // Referenced under the lock: the task's last release waits for it and then unbinds the
    // manager. A bound task that nobody holds (count 0) is not handed out: the plug-in's release
    // would end it.
    CtqSingleLock lock(m_Lock);
    if (m_Task && vxwTryAddRef(&m_Task->m_lRefs)) {
        IUnknown* identity = m_Task->GetUnknown();
        identity->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(task));
        // Not the last reference: the query holds one more.
        identity->Release();
    }
    return S_OK;
}

STDMETHODIMP CvxwCommandManager::SetCommandRegistered(const vxwCommandKey* key, LONG unregister)
{
    if (!key)
        return E_POINTER;
    CtqSingleLock lock(m_Lock);
    if (unregister == 0) {
        try {
            ULONG& uses = m_Commands[*key];
            // A count at its limit stays there rather than wrapping to 0.
            if (uses != 0xFFFFFFFFu)
                ++uses;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    const auto found = m_Commands.find(*key);
    if (found != m_Commands.end() && --found->second == 0)
        m_Commands.erase(found);
    return S_OK;
}

STDMETHODIMP CvxwCommandManager::IsCommandRegistered(const vxwCommandKey* key)
{
    if (!key)
        return E_POINTER;
    CtqSingleLock lock(m_Lock);
    return m_Commands.count(*key) ? S_OK : S_FALSE;
}

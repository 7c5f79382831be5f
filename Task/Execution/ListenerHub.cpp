#include <Task/Execution/ListenerHub.h>

#include <algorithm>
#include <utility>

#include <Utility/vxwDiagnostics.h>

void CvxwListenerHub::AddListener(IvxwHintListener* listener)
{
    if (!listener)
        return;
    CtqComPtr<IvxwHintListener> held(listener);
    CtqSingleLock lock(m_Lock);
    m_Listeners.push_back(std::move(held));
}

void CvxwListenerHub::RemoveListener(IvxwHintListener* listener)
{
    // The listener's last reference may go here: it is released after the lock.
    CtqComPtr<IvxwHintListener> leaving;
    CtqSingleLock lock(m_Lock);
    const auto at = std::find_if(m_Listeners.begin(), m_Listeners.end(),
                                 [&](const CtqComPtr<IvxwHintListener>& entry) { return entry.get() == listener; });
    if (at == m_Listeners.end())
        return;
    leaving = std::move(*at);
    m_Listeners.erase(at);
    lock.Unlock();
}

void CvxwListenerHub::NotifyListeners(CvxwUpdateHint* hint)
{
    std::vector<CtqComPtr<IvxwHintListener>> listeners;
    {
        CtqSingleLock lock(m_Lock);
        listeners = m_Listeners;
    }
    for (const auto& listener : listeners) {
        // Listeners are plug-ins: what one throws must not keep the hint from the others.
        try {
            listener->OnUpdateHint(hint);
        } catch (...) {
            VXW_ASSERT_TEXT_(1, u"OnUpdateHint", false, u"A hint listener failed.");
        }
    }
}

void CvxwListenerHub::Clear()
{
    std::vector<CtqComPtr<IvxwHintListener>> leaving;
    CtqSingleLock lock(m_Lock);
    leaving.swap(m_Listeners);
    lock.Unlock();
}

size_t CvxwListenerHub::GetListenerCount()
{
    CtqSingleLock lock(m_Lock);
    return m_Listeners.size();
}

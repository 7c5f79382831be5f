#include <Task/Execution/ListenerHub.h>

#include <algorithm>
#include <utility>

#include <Task/Elements/EBaseInterfaces.h>
#include <Task/Model/UpdateHint.h>
#include <Utility/vxwDiagnostics.h>

namespace {

template <class I>
CtqComPtr<I> Query(IUnknown* object)
{
    CtqComPtr<I> result;
    if (object && FAILED(object->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&result))))
        result = nullptr;
    return result;
}

// Takes the first entry that is the same object out of the list; the entry is handed back so that
// its reference goes after the hub's lock.
template <class P>
P TakeFirstSame(std::vector<P>& list, IUnknown* object)
{
    const auto at = std::find_if(list.begin(), list.end(), [&](const P& entry) { return tqIsSameComObject(entry, object); });
    if (at == list.end())
        return P();
    P taken = std::move(*at);
    list.erase(at);
    return taken;
}

// Listeners are plug-ins: what one throws must not keep the notification from the others.
template <class Call>
bool CallListener(const char16_t* where, const char16_t* text, Call&& call)
{
    try {
        call();
        return true;
    } catch (...) {
        VXW_ASSERT_TEXT_(1, where, false, text);
        return false;
    }
}

bool TellHint(IUnknown* listener, CvxwUpdateHint* hint)
{
    return CallListener(u"OnUpdateHint", u"A hint listener failed.", [&] {
        // The registered pointer is called through its first operation.
        static_cast<IvxwHintListener*>(listener)->OnUpdateHint(static_cast<IvxwUpdateHint*>(hint));
    });
}

// A listener that read only the first entry of a set of several hears of each further entry in a
// companion hint of its own, one element at a time. A companion that cannot be made throws.
bool TellEachFurtherElement(IUnknown* listener, CvxwUpdateHint* hint, bool data)
{
    const auto& set = data ? hint->m_ChangedDataElements : hint->m_ChangedElements;
    if (!(data ? hint->m_ChangedDataElementsAsked : hint->m_ChangedElementsAsked) || set.size() < 2)
        return true;
    // The delivered hint's set as it is now: the listener is told while the loop runs.
    const std::vector<CtqComPtr<IvxwBase>> entries(std::next(set.begin()), set.end());
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> companion = vxwCreateUpdateHint();
    companion->m_WorkArea = hint->m_WorkArea;
    auto& target = data ? companion->m_ChangedDataElements : companion->m_ChangedElements;
    for (const auto& entry : entries) {
        if (!Query<IvxwEBase5>(entry))
            continue;
        const CtqComPtr<IvxwBase> base = Query<IvxwBase>(entry);
        if (!base)
            continue;
        companion->m_Changed = true;
        companion->m_ForAllWorkAreas = hint->m_ForAllWorkAreas;
        target.insert(base);
        const bool told = TellHint(listener, companion.get());
        target.clear();
        if (!told)
            return false;
    }
    return true;
}

}  // namespace

CvxwListenerHub::~CvxwListenerHub()
{
    Clear();
}

void CvxwListenerHub::AddListener(IUnknown* listener)
{
    if (!listener)
        return;
    CtqComPtr<IUnknown> held(listener);
    const CtqComPtr<IvxwTaskListener> first = Query<IvxwTaskListener>(listener);
    const CtqComPtr<IvxwTaskListener2> second = Query<IvxwTaskListener2>(listener);
    CtqSingleLock lock(*this);
    // Adding twice keeps one registration.
    RemoveListener(listener);
    m_Listeners.push_back(std::move(held));
    if (second)
        m_Listeners2.push_back(second);
    else if (first)
        m_Listeners1.push_back(first);
}

void CvxwListenerHub::RemoveListener(IUnknown* listener)
{
    if (!listener)
        return;
    // The listener's last references may go here: they are released after the lock.
    CtqComPtr<IUnknown> leaving;
    CtqComPtr<IvxwTaskListener> leaving1;
    CtqComPtr<IvxwTaskListener2> leaving2;
    const bool first = Query<IvxwTaskListener>(listener) != nullptr;
    const bool second = Query<IvxwTaskListener2>(listener) != nullptr;
    CtqSingleLock lock(*this);
    leaving = TakeFirstSame(m_Listeners, listener);
    if (first)
        leaving1 = TakeFirstSame(m_Listeners1, listener);
    if (second)
        leaving2 = TakeFirstSame(m_Listeners2, listener);
    lock.Unlock();
}

void CvxwListenerHub::NotifyListeners(CvxwUpdateHint* hint)
{
    if (!hint)
        return;
    // Those added or removed while the hub tells its listeners do not change this notification.
    std::vector<CtqComPtr<IUnknown>> listeners;
    {
        CtqSingleLock lock(*this);
        listeners = m_Listeners;
    }
    for (const auto& listener : listeners) {
        if (!TellHint(listener, hint))
            continue;
        if (TellEachFurtherElement(listener, hint, true))
            TellEachFurtherElement(listener, hint, false);
    }
}

void CvxwListenerHub::NotifyTaskExecuted(uint32_t cluster, uint32_t reasons)
{
    std::vector<CtqComPtr<IvxwTaskListener2>> second;
    std::vector<CtqComPtr<IvxwTaskListener>> first;
    {
        CtqSingleLock lock(*this);
        second = m_Listeners2;
        first = m_Listeners1;
    }
    for (const auto& listener : second)
        CallListener(u"OnTaskExecuted2", u"A task listener failed.", [&] { listener->OnTaskExecuted2(cluster, reasons); });
    for (const auto& listener : first)
        CallListener(u"OnTaskExecuted", u"A task listener failed.", [&] { listener->OnTaskExecuted(reasons); });
}

void CvxwListenerHub::Clear()
{
    std::vector<CtqComPtr<IUnknown>> leaving;
    std::vector<CtqComPtr<IvxwTaskListener>> leaving1;
    std::vector<CtqComPtr<IvxwTaskListener2>> leaving2;
    CtqSingleLock lock(*this);
    leaving.swap(m_Listeners);
    leaving1.swap(m_Listeners1);
    leaving2.swap(m_Listeners2);
    lock.Unlock();
}

size_t CvxwListenerHub::GetListenerCount()
{
    CtqSingleLock lock(*this);
    return m_Listeners.size();
}

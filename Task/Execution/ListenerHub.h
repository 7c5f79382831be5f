// Where views hear of update hints: the work-area manager and every work area keep one hub, and the
// task's delivery tells the hubs each hint in turn (Task/Workspace/WorkAreaManager.h).
//
// The hub keeps its listeners in the order they joined. It tells them with no lock held, so a
// listener may send hints, take the task lock or leave the hub while it is told; a listener that
// throws is reported and the others are still told.
#pragma once

#include <vector>

#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>

class CvxwUpdateHint;

// Who is told of delivered hints. Called with no lock of the task or the hub held.
TQ_INTERFACE(IvxwHintListener, IUnknown, "0B9F4D36-7A21-4C88-A5E3-2F61C07D9B4E")
{
    STDMETHOD(OnUpdateHint)(CvxwUpdateHint* hint) PURE;
};

class VXW_INTERNAL CvxwListenerHub {
public:
    CvxwListenerHub() = default;
    CvxwListenerHub(const CvxwListenerHub&) = delete;
    CvxwListenerHub& operator=(const CvxwListenerHub&) = delete;

    // A listener joins at the end (held by reference); null is ignored.
    void AddListener(IvxwHintListener* listener);
    // The first entry that is this listener leaves; nothing when it is not there.
    void RemoveListener(IvxwHintListener* listener);
    // Every listener that belongs to the hub when the call starts, in order.
    void NotifyListeners(CvxwUpdateHint* hint);
    // Every listener leaves.
    void Clear();
    size_t GetListenerCount();

private:
    Bramble::CtqCS m_Lock;
    std::vector<CtqComPtr<IvxwHintListener>> m_Listeners;
};

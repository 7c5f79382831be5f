// Where views and other observers hear of a task: the work-area manager (task-level listeners) and
// every work area keep one hub, and the task's delivery tells the hubs each hint in turn
// (Task/Workspace/WorkAreaManager.h); the run tells them that the task executed.
//
// The hub keeps its listeners in the order they joined, and beside them the ones that answer a
// task-listener interface. It tells them with no lock held, so a listener may send hints, take the
// task lock or leave the hub while it is told; a listener that throws is reported and the others
// are still told.
#pragma once

#include <vector>

#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>

struct IvxwUpdateHint;
class CvxwUpdateHint;

// A listener as it is registered: its first operation receives the hints. Called with no lock of
// the task or the hub held.
TQ_INTERFACE(IvxwHintListener, IUnknown, "0B9F4D36-7A21-4C88-A5E3-2F61C07D9B4E")
{
    STDMETHOD(OnUpdateHint)(IvxwUpdateHint* hint) PURE;  // 3
};

// A listener that also hears of runs: the reasons of an execution that refreshed views.
TQ_INTERFACE(IvxwTaskListener, IvxwHintListener, "012CCC25-DA11-40A6-BEA5-0D1421D51147")
{
    STDMETHOD(OnTaskExecuted)(ULONG reasons) PURE;  // 4
};

// The same with the execution cluster (0xFFFFFFFF for none). A listener answering it is told
// through it alone.
TQ_INTERFACE(IvxwTaskListener2, IvxwTaskListener, "C56538E8-CBEC-45AC-8A8F-E2A03CA65C70")
{
    STDMETHOD(OnTaskExecuted2)(ULONG cluster, ULONG reasons) PURE;  // 5
};

class VXW_INTERNAL CvxwListenerHub : public Bramble::CtqCS {
public:
    CvxwListenerHub() = default;
    ~CvxwListenerHub() override;
    CvxwListenerHub(const CvxwListenerHub&) = delete;
    CvxwListenerHub& operator=(const CvxwListenerHub&) = delete;

    // The listener joins at the end (held by reference), once: a listener already there leaves
    // first. Null is ignored.
    void AddListener(IUnknown* listener);
    // The first entry that is the same object leaves each list; nothing when it is not there.
    void RemoveListener(IUnknown* listener);
    // Every listener that belongs to the hub when the call starts, in order. A listener that asks
    // only for the first changed (data) element of a hint of several is told of each further one
    // in a companion hint of its own, right after; a companion that cannot be made is thrown as its
    // code once the hub has let go of its copies.
    void NotifyListeners(CvxwUpdateHint* hint);
    // The run's notification: first every IvxwTaskListener2 (cluster, reasons), then every
    // IvxwTaskListener (reasons), as registered when the call starts.
    void NotifyTaskExecuted(uint32_t cluster, uint32_t reasons);
    // Every listener leaves.
    void Clear();
    size_t GetListenerCount();

private:
    // The hub's lock is its base.
    std::vector<CtqComPtr<IUnknown>> m_Listeners;
    std::vector<CtqComPtr<IvxwTaskListener>> m_Listeners1;
    std::vector<CtqComPtr<IvxwTaskListener2>> m_Listeners2;
};

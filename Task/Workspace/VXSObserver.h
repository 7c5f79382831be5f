// The observer of one configuration of the explorer's store: it hears the store's batches of
// committed changes, picks out the blob changes of tasks loaded here, and reloads those tasks on a
// thread of its own (one at a time, under the task manager's load lock), so that the store's
// notifying thread never waits for a reload. The batches of this process's own client of the
// configuration (the task manager's commits) are not heard.
#pragma once

#include <memory>

#include <tqcom/tqcom.h>

#include <Hosts/Include/vxs.h>

class VXW_INTERNAL CvxwVXSObserver : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                     public IvxsStorageObserver3 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwVXSObserver)
        TQ_INTERFACE_ENTRY(IvxsStorageObserver3)
        TQ_INTERFACE_ENTRY(IvxsStorageObserver2)
        TQ_INTERFACE_ENTRY(IvxsStorageObserver)
    TQ_END_INTERFACE_MAP()

    CvxwVXSObserver();
    // Stops the thread and waits for its end (a reload in progress included), except on the
    // thread itself, which ends on its own once this returns.
    virtual ~CvxwVXSObserver();
    CvxwVXSObserver(const CvxwVXSObserver&) = delete;
    CvxwVXSObserver& operator=(const CvxwVXSObserver&) = delete;

    // Run by the object template: starts the thread; E_OUTOFMEMORY when it cannot.
    HRESULT FinalConstruct();

    // The identifier the store gave this observer's client at the registration: its batches are
    // this process's own commits.
    void SetOwnIdentifier(const GUID& identifier);
    // The library is being unloaded while the observer is still held: its thread ends (after a
    // reload in progress) so that none of the library's code runs past the unload. Nothing is
    // released: what the observer holds may belong to modules that are gone already.
    void StopAtUnload();

    // ---- IvxsStorageObserver: only the batch is heard; the other notifications are not sent
    STDMETHOD(OnNotification1)(IUnknown* item) override;
    STDMETHOD(OnNotification2)(IUnknown* item) override;
    STDMETHOD(OnNotification3)(IUnknown* item) override;
    STDMETHOD(OnNotification4)(IUnknown* item) override;
    STDMETHOD(OnNotification5)(IUnknown* item) override;
    // While enabled, each blob change of a task that is loaded queues the task for a reload (once,
    // however many changes came). Never loads a task. S_OK.
    STDMETHOD(OnStorageEvents)(DWORD reserved, IvxsObject* object, ULONG count, const DWORD* codes) override;
    // ---- IvxsStorageObserver2
    STDMETHOD(OnNotification7)(IUnknown* item) override;
    STDMETHOD(OnNotification8)(IUnknown* item) override;
    STDMETHOD(OnNotification9)(IUnknown* item) override;
    // ---- IvxsStorageObserver3
    // A batch of another client enables the observer (a null client counts as another); one of
    // the own client leaves it as it is. S_OK.
    STDMETHOD(BeginNotifications)(const GUID* client) override;
    // Disables it. S_OK.
    STDMETHOD(EndNotifications)() override;

    // What the thread uses: kept apart from the observer, so that the thread may outlive it when
    // the observer ends on the thread itself (the last task it held took the last reference).
    struct State;

private:
    std::shared_ptr<State> m_State;
    HANDLE m_Thread = nullptr;
    unsigned m_ThreadId = 0;
};

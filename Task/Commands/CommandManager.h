// The task's command manager: the registry of the command keys in use, each with its number of
// uses. The commands themselves (run, undo, debugging) are the task's command-table handlers.
//
// The task pointer is a back pointer without a reference. The task's last reference is given back
// under the manager lock (ReleaseTaskReference), where the manager forgets the task; GetTask
// references the task under the same lock, so it never reaches a task on its way out.
#pragma once

#include <cstdint>
#include <map>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqexport.h>
#include <tqcom/tqlock.h>

#include <PluginInterface/vxwCommandManager.h>

class CvxwTask;

// Command keys ordered by the GUID's first, second and third field, its eight last bytes one by
// one, then the id; all unsigned.
struct vxwCommandKeyLess {
    bool operator()(const vxwCommandKey& a, const vxwCommandKey& b) const noexcept
    {
        if (!IsEqualGUID(a.Guid, b.Guid))
            return a.Guid < b.Guid;
        return a.ID < b.ID;
    }
};

class VXW_INTERNAL CvxwCommandManager : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                        public IvxwCommandManager {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwCommandManager)
        TQ_INTERFACE_ENTRY(IvxwCommandManager)
    TQ_END_INTERFACE_MAP()

    CvxwCommandManager() = default;
    CvxwCommandManager(const CvxwCommandManager&) = delete;
    CvxwCommandManager& operator=(const CvxwCommandManager&) = delete;

    // ---- IvxwCommandManager
    STDMETHOD(GetTask)(IvxwTask** task) override;
    STDMETHOD(SetCommandRegistered)(const vxwCommandKey* key, LONG unregister) override;
    STDMETHOD(IsCommandRegistered)(const vxwCommandKey* key) override;

    virtual ~CvxwCommandManager();

    // Binds the manager to the task and empties its command map.
    void Init(CvxwTask* task);
    // Binds the manager to the task (null: forgets it); the map stays.
    void SetTask(CvxwTask* task);
    // The task's release step: the count drops by one, and the drop to 0 happens under the
    // manager lock, where the manager forgets the task. The count left.
    ULONG ReleaseTaskReference(ULONG* refs) noexcept;
    // The key's number of uses (0 when it is not registered).
    ULONG GetUseCount(const vxwCommandKey& key);

    Bramble::CtqCS m_Lock;
    // Every key listed has at least one use.
    std::map<vxwCommandKey, ULONG, vxwCommandKeyLess> m_Commands;
    CvxwTask* m_Task = nullptr;
};

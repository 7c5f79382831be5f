// A listener of a task's update hints for tests: records every hint it is told of, with how deep
// deliveries were nested when it came, and can run a reaction for each (on the delivering thread).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include <objbase.h>

#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Workspace/TaskManager.h>

namespace tqkit {

class RecordingListener : public IvxwHintListener {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwHintListener>()))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    STDMETHOD(OnUpdateHint)(IvxwUpdateHint* told) override
    {
        // The task's hubs deliver the framework's own records.
        CvxwUpdateHint* hint = static_cast<CvxwUpdateHint*>(static_cast<IvxwUpdateHint9*>(told));
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Hints.emplace_back(hint);
            m_Depth.push_back(++m_Inside);
        }
        if (m_Reaction)
            m_Reaction(hint);
        std::lock_guard<std::mutex> guard(m_Lock);
        --m_Inside;
        return S_OK;
    }
    std::vector<CtqComPtr<CvxwUpdateHint>> Hints()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Hints;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Hints.clear();
        m_Depth.clear();
    }

    std::mutex m_Lock;
    std::vector<CtqComPtr<CvxwUpdateHint>> m_Hints;
    std::vector<int> m_Depth;
    int m_Inside = 0;
    std::function<void(CvxwUpdateHint*)> m_Reaction;
    std::atomic<ULONG> m_Refs{1};
};

// What the process's broadcasts bring: a registered task in no store, whose listener runs the
// reaction for every hint it hears. It counts as a user of the library, so that its task's end
// leaves the process-wide objects alone.
class BroadcastTap {
public:
    explicit BroadcastTap(std::function<void(CvxwUpdateHint*)> reaction)
    {
        ++vxwInUseCount();
        m_Listener.m_Reaction = std::move(reaction);
        TQIM identity{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, kvxwUnstoredTaskKind, 0, nullptr, 0, 0};
        CoCreateGuid(&identity.ObjectID);
        m_Task = CvxwTaskManager::GetManager().GetTask(&identity);
        if (m_Task)
            m_Task->AddHintListener(&m_Listener);
    }
    ~BroadcastTap()
    {
        if (m_Task)
            m_Task->RemoveHintListener(&m_Listener);
        m_Task = nullptr;
        --vxwInUseCount();
    }
    BroadcastTap(const BroadcastTap&) = delete;
    BroadcastTap& operator=(const BroadcastTap&) = delete;

private:
    RecordingListener m_Listener;
    CtqComPtr<CvxwTask> m_Task;
};

}  // namespace tqkit

// Helpers of the hub tests: listeners of the tests' own that answer the second task-listener
// interface, only the first, or neither, and write what they are told into one shared log.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <Task/Elements/EBaseInterfaces.h>
#include <Task/Execution/ListenerHub.h>

#include "../blocks/common.h"

namespace listenerhub {

struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back(line);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return lines;
    }
};

// Answers IvxwTaskListener2 (level 2), only IvxwTaskListener (1) or only the hint listener (0).
class Listener : public IvxwTaskListener2 {
public:
    Listener(const std::string& name, int level, Log* log = nullptr) : m_Name(name), m_Level(level), m_Log(log) {}

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        const bool answers = IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, tq::uuidof<IvxwHintListener>()) ||
                             (m_Level >= 1 && IsEqualGUID(iid, tq::uuidof<IvxwTaskListener>())) ||
                             (m_Level >= 2 && IsEqualGUID(iid, tq::uuidof<IvxwTaskListener2>()));
        if (!answers)
            return E_NOINTERFACE;
        *out = static_cast<IvxwTaskListener2*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    STDMETHOD(OnUpdateHint)(IvxwUpdateHint* hint) override
    {
        ++m_Hints;
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            CvxwUpdateHint* record = static_cast<CvxwUpdateHint*>(static_cast<IvxwUpdateHint9*>(hint));
            m_Told.emplace_back(record);
            // A companion is emptied again once it was told: what it carried is kept here.
            m_Sets.push_back({{}, {}});
            for (const auto& e : record->m_ChangedElements)
                m_Sets.back().first.push_back(e.get());
            for (const auto& e : record->m_ChangedDataElements)
                m_Sets.back().second.push_back(e.get());
        }
        if (m_Log)
            m_Log->Add(m_Name + ".hint");
        if (m_OnHint)
            m_OnHint(hint);
        return S_OK;
    }
    STDMETHOD(OnTaskExecuted)(ULONG reasons) override
    {
        ++m_Executed;
        if (m_Log)
            m_Log->Add(m_Name + ".executed(" + std::to_string(reasons) + ")");
        return S_OK;
    }
    STDMETHOD(OnTaskExecuted2)(ULONG cluster, ULONG reasons) override
    {
        ++m_Executed2;
        if (m_Log)
            m_Log->Add(m_Name + ".executed2(" + std::to_string(cluster) + "," + std::to_string(reasons) + ")");
        return S_OK;
    }
    std::vector<CtqComPtr<CvxwUpdateHint>> Told()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Told;
    }
    IUnknown* Unknown() { return static_cast<IvxwTaskListener2*>(this); }

    std::string m_Name;
    int m_Level;
    Log* m_Log;
    std::function<void(IvxwUpdateHint*)> m_OnHint;
    std::atomic<ULONG> m_Refs{1};
    std::atomic<int> m_Hints{0}, m_Executed{0}, m_Executed2{0};
    std::mutex m_Mutex;
    std::vector<CtqComPtr<CvxwUpdateHint>> m_Told;
    // Per call: the changed elements and the changed data elements the hint carried.
    std::vector<std::pair<std::vector<IvxwBase*>, std::vector<IvxwBase*>>> m_Sets;
};

inline CtqComPtr<CTQComObject<CvxwUpdateHint>> Marked()
{
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_Changed = true;
    return hint;
}

}  // namespace listenerhub

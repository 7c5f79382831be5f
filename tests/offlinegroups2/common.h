// The fixture of the offline group tests: the run tests' task, work area and data, groups of the
// test's offline data manager, the hints delivered so far, and an engine that paces the playback of
// logs as a test scripts it.
#pragma once

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Data/OfflinePlayback.h>

#include "../datarun/common.h"

namespace offlinegroups {

using datarun::kRequested;

// Scripted pacing: a data without a wait is due; one with a wait is not, and the engine answers
// that wait. The asks, the timers armed and the pass times are recorded.
class PacingEngine : public tqkit::QuietEngine, public IvxwOfflinePlaybackEngine {
public:
    void SetPlaybackPassTime(double seconds) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        passTimes.push_back(seconds);
    }
    bool IsOfflineDataReadyForNextIteration(IUnknown* data, uint32_t* waitMilliseconds) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        asked.push_back(data);
        const auto found = waits.find(data);
        if (found == waits.end())
            return true;
        *waitMilliseconds = static_cast<uint32_t>(found->second);
        return false;
    }
    void AddExecutionTimer(IUnknown* data, uint32_t milliseconds) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        timers.emplace_back(data, milliseconds);
    }

    std::mutex m_Lock;
    std::map<IUnknown*, int32_t> waits;
    std::vector<IUnknown*> asked;
    std::vector<std::pair<IUnknown*, uint32_t>> timers;
    std::vector<double> passTimes;
};

class GroupTest : public datarun::RunTest {
protected:
    CvxwOfflineDataManager* Owner() { return task->GetOfflineDataManager(); }

    template <class T>
    CtqComPtr<CTQComObject<T>> Make(const tq::wstring& name = u"Group")
    {
        CtqComPtr<CTQComObject<T>> group;
        group.Attach(tqCreateObject<T>());
        group->Init(Owner(), name, u"");
        return group;
    }

    // A new item of the log (type A), no reference of the caller's: the log holds it.
    static CvxwEData* Item(CvxwLoggedDataGroup& log, const char16_t* name, IvxwData* parent = nullptr)
    {
        BSTR text = SysAllocString(name);
        CtqComPtr<IvxwData> made;
        const HRESULT hr = log.CreateData(&datakit::kTypeA, text, parent, &made);
        SysFreeString(text);
        EXPECT_EQ(hr, S_OK);
        return CvxwEData::FromUnknown(made).get();
    }

    static GUID SourceOf(CvxwEData* copy)
    {
        CtqSingleLock lock(copy->m_DataLock);
        return copy->m_OriginalDataId;
    }

    // The hints delivered so far (the task lock is left and taken again to let them go).
    std::vector<CtqComPtr<CvxwUpdateHint>> Delivered()
    {
        Exit();
        EXPECT_TRUE(Enter());
        std::vector<CtqComPtr<CvxwUpdateHint>> hints = listener.Hints();
        listener.Clear();
        return hints;
    }
};

}  // namespace offlinegroups

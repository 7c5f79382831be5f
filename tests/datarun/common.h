// The fixture of the run tests: kit blocks and data of the data-element tests' module in a work
// area driven by the kit's cluster engine, with every operation that the module's data and subclass
// objects pass on recorded per data ("<tag>:<operation>") and answers a test chooses; a logged data
// group and a snapshot group of the test's task; the logged group is the pending log.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Workspace/WorkArea.h>

#include "../blockloops/common.h"

namespace datarun {

using blockloops::kRequested;

// A real logged group of the test's task. As the pending log it hands out the copies it was given
// by the id of their live data: each copy joins the group's list with that id as its source id.
class TestLog : public CvxwLoggedDataGroup {
public:
    struct Copies {
        TestLog* owner;
        void emplace_back(const GUID& id, const CtqComPtr<CvxwEData>& copy)
        {
            {
                CtqSingleLock lock(copy->m_DataLock);
                copy->m_OriginalDataId = id;
            }
            CtqSingleLock lock(owner->m_Lock);
            owner->m_DataList.push_back(copy);
        }
        void clear()
        {
            CtqSingleLock lock(owner->m_Lock);
            owner->m_DataList.clear();
        }
    };
    Copies copies{this};
};

// A snapshot group of the test's task (an offline group that is not a logged one).
using TestSnapshot = CvxwSnapshotDataGroup;

class RunTest : public blockloops::LoopTest {
protected:
    void SetUp() override
    {
        blockloops::LoopTest::SetUp();
        ASSERT_TRUE(setHook);
        setHook(&RunHook, this);
        CvxwOfflineDataManager* owner = task->GetOfflineDataManager();
        ASSERT_TRUE(owner);
        log.Attach(tqCreateObject<TestLog>());
        log->Init(owner, u"Log", u"");
        snapshot.Attach(tqCreateObject<TestSnapshot>());
        snapshot->Init(owner, u"Snapshot", u"");
    }
    void TearDown() override
    {
        if (setHook)
            setHook(nullptr, nullptr);
        area->SetRunCreatedLog(nullptr);
        log->copies.clear();
        log = nullptr;
        snapshot = nullptr;
        blockloops::LoopTest::TearDown();
    }

    // A data of the log (its offline group is the test log, which outlives it).
    CtqComPtr<CvxwEData> Logged(const tq::wstring& name)
    {
        CtqComPtr<CvxwEData> data = Free(name);
        if (data)
            data->m_OfflineDataGroup = static_cast<IvxwLoggedDataGroup*>(log.get());
        return data;
    }
    // The operations the module's objects of this data were asked, in order, since the last Clear.
    std::vector<std::string> Asked(CvxwEData* data)
    {
        std::lock_guard<std::mutex> lock(callLock);
        std::vector<std::string> out;
        for (const auto& call : calls)
            if (call.first == data->GetUnknown())
                out.push_back(call.second);
        return out;
    }
    static IvxwEData* AsEData(CvxwEData* data) { return static_cast<IvxwEData8*>(data); }
    static GUID IdOf(CvxwEData* data)
    {
        CtqSingleLock lock(data->m_DataLock);
        return data->m_Id;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(callLock);
        calls.clear();
    }
    // The answer the object of that tag gives to the operation ("sub1:op7").
    void Answer(const std::string& line, HRESULT answer)
    {
        std::lock_guard<std::mutex> lock(callLock);
        answers[line] = answer;
    }
    void ClearAnswers()
    {
        std::lock_guard<std::mutex> lock(callLock);
        answers.clear();
    }

    CtqComPtr<CTQComObject<TestLog>> log;
    CtqComPtr<CTQComObject<TestSnapshot>> snapshot;
    std::mutex callLock;
    std::vector<std::pair<IUnknown*, std::string>> calls;
    std::map<std::string, HRESULT> answers;

private:
    static void RunHook(void* context, const char* tag, const char* operation, IUnknown* outer, HRESULT* answer)
    {
        auto* test = static_cast<RunTest*>(context);
        const std::string line = std::string(tag) + ":" + operation;
        std::lock_guard<std::mutex> lock(test->callLock);
        test->calls.emplace_back(outer, line);
        const auto found = test->answers.find(line);
        if (found != test->answers.end())
            *answer = found->second;
    }
};

}  // namespace datarun

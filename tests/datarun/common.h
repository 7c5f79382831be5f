// The fixture of the run tests: kit blocks and data of the data-element tests' module in a work
// area driven by the kit's cluster engine, with every operation that the module's data and subclass
// objects pass on recorded per data ("<tag>:<operation>") and answers a test chooses; a logged data
// group and a pending log that stand in for the offline data groups.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <Task/Workspace/WorkArea.h>

#include "../blockloops/common.h"

namespace datarun {

using blockloops::kRequested;

// A logged data group as the data ask it: only whether it is one. As a pending log it hands out
// the copies it was given, by the id of their live data.
class TestLog : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                public IvxwLoggedDataGroup,
                public IvxwPendingLog {
public:
    TQ_BEGIN_INTERFACE_MAP(TestLog)
        TQ_INTERFACE_ENTRY(IvxwLoggedDataGroup)
        TQ_INTERFACE_ENTRY(IvxwPendingLog)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(CreateData)(const GUID*, BSTR, IvxwData*, IvxwData** data) override
    {
        if (data)
            *data = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(GetMinDataValue)(double* value) override { return Zero(value); }
    STDMETHOD(GetMaxDataValue)(double* value) override { return Zero(value); }
    STDMETHOD(SetActive)(LONG) override { return S_OK; }
    STDMETHOD(IsActive)() override { return S_FALSE; }
    STDMETHOD(IsStored)() override { return S_FALSE; }
    STDMETHOD(SetLogParameterFlag)(LONG) override { return S_OK; }
    STDMETHOD(SetLogParameterValue)(double) override { return S_OK; }
    STDMETHOD(GetLogParameterValue)(double* value) override { return Zero(value); }
    STDMETHOD(FindDataBySourceId)(const GUID* id, IUnknown** data) override
    {
        *data = nullptr;
        for (const auto& entry : copies)
            if (entry.first == *id) {
                *data = entry.second->GetUnknown();
                (*data)->AddRef();
                return S_OK;
            }
        return S_FALSE;
    }

    std::vector<std::pair<GUID, CtqComPtr<CvxwEData>>> copies;

private:
    static HRESULT Zero(double* value)
    {
        if (value)
            *value = 0.0;
        return S_OK;
    }
};

// An offline group that is not a logged one (a snapshot's).
class TestSnapshot : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwSnapshotDataGroup {
public:
    TQ_BEGIN_INTERFACE_MAP(TestSnapshot)
        TQ_INTERFACE_ENTRY(IvxwSnapshotDataGroup)
    TQ_END_INTERFACE_MAP()
};

class RunTest : public blockloops::LoopTest {
protected:
    void SetUp() override
    {
        blockloops::LoopTest::SetUp();
        ASSERT_TRUE(setHook);
        setHook(&RunHook, this);
        log.Attach(tqCreateObject<TestLog>());
        snapshot.Attach(tqCreateObject<TestSnapshot>());
    }
    void TearDown() override
    {
        if (setHook)
            setHook(nullptr, nullptr);
        area->SetPendingLog(nullptr);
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

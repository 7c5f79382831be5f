// Helpers of the status-record tests: a scripted engine for the block's work area, and records
// of an exact size in memory of that size (so that a read or write past cbSize is caught).
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <PluginInterface/LoggedEvent.h>
#include <Task/Core/Language.h>
#include <Task/Elements/BlockExecutionStatus.h>
#include <Task/Execution/ExecutionEventQueue.h>

#include "../blocks/common.h"
#include "kit/engine.h"

namespace blockstatus {

class ScriptedEngine : public tqkit::QuietEngine {
public:
    struct Stop {
        uint32_t kind, grace, reason;
    };
    bool IsExecuting() override { return executing; }
    bool IsContinuousRun() override { return continuous; }
    uint32_t GetErrorHandlingMode() override { return mode; }
    bool IsStopRequested() override { return stopRequested; }
    bool IsStopping() override { return stopping; }
    void StopExecution(uint32_t kind, uint32_t grace, uint32_t reason) override { stops.push_back({kind, grace, reason}); }
    void SetErrorSeen() override { errorSeen = true; }
    void RequestStop() override
    {
        stopRequested = true;
        ++stopSignals;
    }

    // Back to the state of a new engine.
    void Reset(bool continuousRun, uint32_t errorMode)
    {
        executing = stopRequested = stopping = errorSeen = false;
        stopSignals = 0;
        stops.clear();
        continuous = continuousRun;
        mode = errorMode;
    }

    bool executing = false;
    bool continuous = false;
    uint32_t mode = 0;
    bool stopRequested = false;
    bool stopping = false;
    bool errorSeen = false;
    int stopSignals = 0;
    std::vector<Stop> stops;
};

// A caller's record of `size` bytes in memory of exactly that size.
class SizedRecord {
public:
    explicit SizedRecord(DWORD size) : m_Size(size), m_Bytes(static_cast<unsigned char*>(std::calloc(1, size)))
    {
        std::memcpy(m_Bytes, &size, sizeof(size));
    }
    ~SizedRecord() { std::free(m_Bytes); }
    vxwExecutionStatusInfo* get() { return reinterpret_cast<vxwExecutionStatusInfo*>(m_Bytes); }
    vxwExecutionStatusInfo* operator->() { return get(); }

private:
    DWORD m_Size;
    unsigned char* m_Bytes;
};

inline tq::wstring W(BSTR text)
{
    return text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
}

// A full record with its own texts.
struct StatusInfo {
    StatusInfo(DWORD code, const char16_t* message, DWORD kind = 1, const char16_t* source = nullptr, DWORD value = 0)
    {
        record = vxwExecutionStatusInfo{kvxwFullRecordSize, code, message ? SysAllocString(message) : nullptr, value,
                                        source ? SysAllocString(source) : nullptr, kind};
    }
    ~StatusInfo()
    {
        SysFreeString(record.message);
        SysFreeString(record.source);
    }
    vxwExecutionStatusInfo* operator&() { return &record; }
    vxwExecutionStatusInfo record;
};

class StatusTest : public blocks::BlockTest {
protected:
    void SetUp() override
    {
        blocks::BlockTest::SetUp();
        area->SetExecutionEngine(&engine);
        task->GetWorkAreaManager()->SetActiveWorkArea(area.get());
        block = Append();
        ASSERT_NE(block, nullptr);
        // The record the block embeds, the one its task and its engine reach.
        status = &block->m_ExecutionStatus;
    }
    void TearDown() override
    {
        status = nullptr;
        area->SetExecutionEngine(nullptr);
        blocks::BlockTest::TearDown();
    }
    uint32_t Logged() { return task->GetLoggedEventQueue()->GetCount(); }

    ScriptedEngine engine;
    CvxwEBlock* block = nullptr;
    CvxwBlockExecutionStatus* status = nullptr;
};

}  // namespace blockstatus

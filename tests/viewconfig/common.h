// The fixture of the custom view configuration tests: the run tests' blocks, data and cluster
// engine, a producing block with one output and an additional view copy of it, and what a test
// reads of the copies (how often the data type copied into one, its synchronised count, its
// update event).
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../datarun/common.h"

namespace viewconfig {

using namespace datarun;

constexpr ULONG kNoWait = 0xFFFFFFFF;
constexpr HRESULT kDeferred = 0x40206;

class ViewConfigTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        if (HasFatalFailure())
            return;
        setHook(&ConfigHook, this);
        // The type's object leaves the completion to the data, which then synchronises the copies.
        Answer("A:ClusterExecutionComplete", E_NOTIMPL);
        producer = Add("Producer");
        ASSERT_TRUE(producer);
        output = Output(producer, u"Out");
        ASSERT_TRUE(output);
        Structure({producer});
        // The output has a value the copy does not show yet.
        output->IncrementChangeCount();
    }
    void TearDown() override
    {
        vxwSetTraceLevel(1);
        RunTest::TearDown();
    }

    // An additional view copy of the data, made through the interface.
    static CtqComPtr<CvxwEData> CopyOf(CvxwEData* data)
    {
        CtqComPtr<IvxwEData> made;
        EXPECT_EQ(data->CreateViewDataCopy(&made), S_OK);
        return CvxwEData::FromUnknown(made);
    }
    // How often the data type copied a source into the copy.
    size_t CopiesInto(CvxwEData* copy)
    {
        const std::vector<std::string> asked = Asked(copy);
        return static_cast<size_t>(std::count(asked.begin(), asked.end(), "A:CopyAsViewDataFrom"));
    }
    static uint32_t Synchronised(CvxwEData* copy)
    {
        CtqSingleLock lock(copy->m_SecondLock);
        return copy->m_SynchronizedCount;
    }
    static bool HasUpdateEvent(CvxwEData* copy)
    {
        CtqSingleLock lock(copy->m_SecondLock);
        return copy->m_UpdateEvent != INVALID_HANDLE_VALUE;
    }
    static uint32_t Waiters(CvxwEData* copy)
    {
        CtqSingleLock lock(copy->m_SecondLock);
        return copy->m_UpdateWaiters;
    }
    bool ForcedCopyTraced() { return Reported(u"Forcing unsynchronized viewing data update"); }
    // The producing block's cluster brought up to date, as the engine does after its execution.
    void CompleteProducerCluster() { engine.UpdateClusterViewers(producer->m_ExecutionClusterID, false); }

    CvxwEBlock* producer = nullptr;
    CvxwEData* output = nullptr;
    // Runs while a module object passes "<tag>:<operation>" on, after it was recorded.
    std::function<void(const std::string& call, CvxwEData* data)> during;

private:
    // The run tests' record and answers, and the test's look inside the call.
    static void ConfigHook(void* context, const char* tag, const char* operation, IUnknown* outer, HRESULT* answer)
    {
        auto* test = static_cast<ViewConfigTest*>(context);
        const std::string line = std::string(tag) + ":" + operation;
        {
            std::lock_guard<std::mutex> lock(test->callLock);
            test->calls.emplace_back(outer, line);
            const auto found = test->answers.find(line);
            if (found != test->answers.end())
                *answer = found->second;
        }
        if (test->during)
            test->during(line, CvxwEData::FromUnknown(outer).get());
    }
};

}  // namespace viewconfig

// The waits plug-ins register with a block through its container: answered at once when the data
// changed already, else kept under the data's owner block until it completes or the waits are
// cancelled. Every answer is given with the block's lock free, so that a requester may call into
// the block from another thread while it answers.
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "common.h"

using namespace blockparameters;

namespace {

using namespace std::chrono_literals;

// Records its answers and, for each, whether another thread could take the block's lock while it
// answered; a reaction may run inside the answer.
class WaitRequest : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwPendingWaitRequest {
public:
    TQ_BEGIN_INTERFACE_MAP(WaitRequest)
        TQ_INTERFACE_ENTRY(IvxwPendingWaitRequest)
    TQ_END_INTERFACE_MAP()

    ~WaitRequest()
    {
        for (auto& probe : probes)
            probe.wait();
    }

    STDMETHOD(Complete)(ULONG code) override
    {
        codes.push_back(code);
        // A probe that is stuck on the lock finishes once the answer's caller lets it go.
        probes.push_back(std::async(std::launch::async, [block = this->block] {
            CtqSingleLock lock(block->m_BlockLock);
        }));
        lockWasFree.push_back(probes.back().wait_for(5s) == std::future_status::ready);
        if (reaction)
            reaction();
        return S_OK;
    }

    CvxwEBlock* block = nullptr;
    std::vector<ULONG> codes;
    std::vector<bool> lockWasFree;
    std::vector<std::future<void>> probes;
    std::function<void()> reaction;
};

using Request = CtqComPtr<CTQComObject<WaitRequest>>;

class PendingWaits : public ParameterTest {
protected:
    Request NewRequest(CvxwEBlock* block)
    {
        Request request;
        request.Attach(tqCreateObject<WaitRequest>());
        request->block = block;
        return request;
    }
    static ULONG CountOf(CvxwEData* data)
    {
        ULONG count = 0;
        data->GetChangeCount(&count);
        return count;
    }
};

TEST_F(PendingWaits, AChangedDataIsAnsweredAtOnceWithTheLockFree)
{
    CvxwEBlock* producer = Append();
    CvxwEBlock* waiting = Append();
    CvxwEData* data = Output(producer, u"Out");
    ASSERT_TRUE(data);
    Request request = NewRequest(waiting);
    ASSERT_EQ(waiting->AddPendingWait(data, CountOf(data) + 1, request->GetUnknown()), S_OK);
    EXPECT_EQ(request->codes, (std::vector<ULONG>{1}));
    EXPECT_EQ(request->lockWasFree, (std::vector<bool>{true}));
    EXPECT_TRUE(waiting->m_PendingWaits.empty());
}

TEST_F(PendingWaits, AnUnchangedDataWaitsUnderItsOwnerUntilRemoved)
{
    CvxwEBlock* producer = Append();
    CvxwEBlock* waiting = Append();
    CvxwEData* data = Output(producer, u"Out");
    ASSERT_TRUE(data);
    Request first = NewRequest(waiting), second = NewRequest(waiting);
    ASSERT_EQ(waiting->AddPendingWait(data, CountOf(data), first->GetUnknown()), S_OK);
    ASSERT_EQ(waiting->AddPendingWait(data, CountOf(data), second->GetUnknown()), S_OK);
    EXPECT_TRUE(first->codes.empty());
    ASSERT_EQ(waiting->m_PendingWaits.count(producer), 2u);
    EXPECT_EQ(waiting->m_PendingWaits.find(producer)->second.data.get(), data);

    EXPECT_EQ(waiting->RemovePendingWait(first->GetUnknown()), S_OK);
    EXPECT_EQ(waiting->RemovePendingWait(first->GetUnknown()), S_FALSE);
    ASSERT_EQ(waiting->m_PendingWaits.size(), 1u);
    EXPECT_EQ(waiting->m_PendingWaits.begin()->second.request.get(), second->GetUnknown());

    // The owner's completion with the data changed answers what is left.
    data->IncrementChangeCount();
    waiting->PropagateExecuteComplete(producer, false, nullptr);
    EXPECT_EQ(second->codes, (std::vector<ULONG>{1}));
    EXPECT_TRUE(first->codes.empty());
    EXPECT_TRUE(waiting->m_PendingWaits.empty());
}

TEST_F(PendingWaits, ARequestRegisteringAgainFromAnotherThreadInItsAnswerIsNotHeldUp)
{
    CvxwEBlock* producer = Append();
    CvxwEBlock* waiting = Append();
    CvxwEData* data = Output(producer, u"Out");
    ASSERT_TRUE(data);
    Request request = NewRequest(waiting);
    Request next = NewRequest(waiting);
    bool registered = false;
    // The plug-in hands the new registration to its pool thread and waits for it.
    request->reaction = [&] {
        auto again = std::async(std::launch::async, [&] {
            return waiting->AddPendingWait(data, CountOf(data), next->GetUnknown());
        });
        registered = again.wait_for(5s) == std::future_status::ready && again.get() == S_OK;
    };
    ASSERT_EQ(waiting->AddPendingWait(data, CountOf(data) + 1, request->GetUnknown()), S_OK);
    EXPECT_TRUE(registered);
    ASSERT_EQ(waiting->m_PendingWaits.size(), 1u);
    EXPECT_EQ(waiting->m_PendingWaits.begin()->second.request.get(), next->GetUnknown());
    EXPECT_TRUE(next->codes.empty());
    // Cancelling answers it with 4, again with the lock free.
    waiting->CancelPendingWaits(0);
    EXPECT_EQ(next->codes, (std::vector<ULONG>{4}));
    EXPECT_EQ(next->lockWasFree, (std::vector<bool>{true}));
}

TEST_F(PendingWaits, BadArgumentsStoreNothing)
{
    CvxwEBlock* producer = Append();
    CvxwEBlock* waiting = Append();
    CvxwEData* data = Output(producer, u"Out");
    ASSERT_TRUE(data);
    Request request = NewRequest(waiting);
    EXPECT_EQ(waiting->AddPendingWait(nullptr, 0, request->GetUnknown()), E_POINTER);
    EXPECT_EQ(waiting->AddPendingWait(data, 0, nullptr), E_POINTER);
    // An object that cannot be answered: the parameter of the element-base tests.
    CtqComPtr<TestParameter> notARequest = elementbase::NewParameter(u"P");
    EXPECT_EQ(waiting->AddPendingWait(data, CountOf(data), notARequest->GetUnknown()), E_NOINTERFACE);
    EXPECT_TRUE(waiting->m_PendingWaits.empty());
    EXPECT_EQ(waiting->RemovePendingWait(nullptr), S_FALSE);
}

}  // namespace

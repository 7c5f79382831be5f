// A command transaction opened through the interface keeps the task lock on its thread: a
// modifying call from another thread waits until the transaction ends. Without the command flag
// the lock is left at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Model/Task.h>
#include <tqsim/kernel.h>
#include "kit/fixture.h"

namespace {

class TaskTransactionThreadTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        task = tqCreateObject<CvxwTask>();
        task->Release();
        chain = &task->m_TaskInterface;
    }
    void TearDown() override
    {
        chain = nullptr;
        task = nullptr;
        tqkit::PluginKitTest::TearDown();
    }
    CtqComPtr<CTQComObject<CvxwTask>> task;
    IvxwTask12* chain = nullptr;
};

TEST_F(TaskTransactionThreadTest, ACommandKeepsOtherThreadsOutUntilItEnds)
{
    const struct {
        LONG command;
        bool othersWait;
    } rows[] = {{1, true}, {0, false}};
    for (const auto& row : rows) {
        ASSERT_EQ(chain->StartTransaction3(INFINITE, nullptr, row.command, 1, 0), S_OK);
        EXPECT_EQ(task->IsLocked(), row.othersWait) << row.command;
        std::atomic<bool> done{false};
        std::atomic<DWORD> threadId{0};
        HRESULT other = E_FAIL;
        std::thread modifier([&] {
            threadId = GetCurrentThreadId();
            // A modifying call without a time-out: it waits for the lock.
            other = chain->ValidateState();
            done = true;
        });
        while (threadId == 0)
            std::this_thread::yield();
        if (row.othersWait) {
            ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(threadId, 5000));
            EXPECT_FALSE(done.load()) << "the other thread waits while the command is open";
        }
        EXPECT_EQ(chain->EndTransaction(0), S_OK);
        modifier.join();
        EXPECT_TRUE(done.load());
        EXPECT_EQ(other, S_OK) << row.command;
        EXPECT_FALSE(task->InCommand());
        EXPECT_FALSE(task->IsTransactionOpen());
    }
}

}  // namespace

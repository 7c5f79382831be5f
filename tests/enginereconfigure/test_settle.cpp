// The settle wait of a reconfiguration: the processing runs on a thread of its own (it holds the
// task lock there), and the wait before the ready blocks are queued again passes on the movable
// clock only.
#include <thread>

#include <tqsim/kernel.h>

#include "common.h"

using namespace enginereconfigure;

namespace {

class Settle : public ReconfigureTest {};

TEST_F(Settle, TheSettleFlagDelaysTheRequeueByAHundredMillisecondsOfTheClock)
{
    CvxwEBlock* a = Add("A");
    Structure();
    Run(0x2, false);
    Prepare();
    const struct {
        const char* name;
        uint32_t requested;
        ULONG answered;
        bool settles;
    } rows[] = {
        {"requested", 0x80, 0, true},
        {"answered by the block", 0, 0x80, true},
        {"no settle flag", 0, 0, false},
    };
    for (const auto& row : rows) {
        {
            CtqSingleLock lock(engine->m_ScheduleLock);
            engine->m_RunQueue.clear();
            ResetEvent(engine->m_BlockReadyEvent);
        }
        tqkit::ClearCalls();
        AnswerFlags(a, row.answered);
        Request(2, a, row.requested);

        std::atomic<DWORD> worker{0};
        std::atomic<bool> done{false};
        std::thread processing([&] {
            worker = GetCurrentThreadId();
            Process();
            done = true;
        });
        // Whatever a failed check leaves, the thread gets past its wait and is joined.
        struct Joiner {
            std::thread& thread;
            ~Joiner()
            {
                if (!thread.joinable())
                    return;
                tqsim::AdvanceClock(1000);
                thread.join();
            }
        } joiner{processing};

        if (row.settles) {
            // The block has been asked; what is left before the queueing is the wait.
            ASSERT_TRUE(WaitForCall("A", "Reconfigure(2)")) << row.name;
            ASSERT_TRUE(tqsim::WaitUntilThreadBlocks(worker.load(), 10000)) << row.name;
            EXPECT_FALSE(done.load()) << row.name;
            EXPECT_TRUE(Queue().empty()) << row.name;
            tqsim::AdvanceClock(100);
        }
        // Without the flag the call ends by itself.
        processing.join();
        EXPECT_TRUE(done.load()) << row.name;
        EXPECT_EQ(Queue(), (std::vector<CvxwEBlock*>{a})) << row.name;
        EXPECT_TRUE(Signalled(engine->m_BlockReadyEvent)) << row.name;
    }
}

}  // namespace

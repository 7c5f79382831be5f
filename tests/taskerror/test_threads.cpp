// The error state between threads: an execution thread reports errors (new texts, forced, and
// resets) while a host thread copies the state through the task interface; every copy is one
// whole state, never a freed or half-written text.
#include "common.h"

#include <thread>

namespace taskerror {
namespace {

TEST_F(TaskErrorTest, OneThreadReportsWhileAnotherCopiesTheState)
{
    task->RemoveHintListener(&listener);
    constexpr int kReports = 2000;
    std::atomic<bool> done{false};
    std::thread reporter([&] {
        for (int i = 0; i < kReports; ++i) {
            const tq::wstring text = u"error " + tq::FromUtf8(std::to_string(i));
            Report(text, 1 + (i % 2), true, u"", 0x80040000u + static_cast<uint32_t>(i));
            if (i % 7 == 0)
                task->ResetErrorState();
        }
        done = true;
    });
    IvxwTask12* api = task->GetTaskInterface();
    int copies = 0;
    int withError = 0;
    while (!done.load() || copies < 100) {
        ULONG phase = 0;
        HRESULT code = 0;
        vxwMsgInfo record{kvxwFullRecordSize, 0, nullptr, 0, nullptr, 1};
        const HRESULT hr = api->GetCurrentErrorState(&phase, nullptr, &code, &record);
        ++copies;
        if (hr == S_OK) {
            ++withError;
            // The text and the code belong to one report.
            const uint32_t number = static_cast<uint32_t>(code) - 0x80040000u;
            EXPECT_EQ(W(record.message), u"error " + tq::FromUtf8(std::to_string(number)));
            EXPECT_EQ(record.severity, 1u + number % 2);
            EXPECT_EQ(W(record.caption), Res(record.severity == 1 ? 176 : 179));
        } else {
            EXPECT_EQ(phase, 0u);
            EXPECT_EQ(record.message, nullptr);
        }
        vxwClearMsgInfo(&record);
    }
    reporter.join();
    EXPECT_GT(copies, 0);
    EXPECT_EQ(State().m_Phase, 3u);
    (void)withError;
}

}  // namespace
}  // namespace taskerror

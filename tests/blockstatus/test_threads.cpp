// A plug-in thread reports statuses and logged events through the record while the engine thread
// ends executions and a view thread reads the status and the latest logged event: the texts and
// events are copied under the record's lock, so nothing is read after it was freed or freed twice
// (the case runs under ThreadSanitizer, and under AddressSanitizer with the other tests).
#include <thread>

#include "common.h"

namespace blockstatus {
namespace {

const GUID kKey = {0x44444444, 0x5555, 0x6666, {1, 2, 3, 4, 5, 6, 7, 8}};

CtqComPtr<CTQComObject<CvxwLoggedEvent>> NewEvent(const tq::wstring& message)
{
    CTQComObject<CvxwLoggedEvent>* p = nullptr;
    EXPECT_EQ(CTQComObject<CvxwLoggedEvent>::CreateInstance(&p), S_OK);
    CtqComPtr<CTQComObject<CvxwLoggedEvent>> event(p);
    event->InitWithMessage(3, message.c_str(), u"plug-in");
    return event;
}

TEST_F(StatusTest, PluginEngineAndViewThreads)
{
    constexpr int kRounds = 400;
    std::atomic<bool> done{false};

    std::thread plugin([&] {
        for (int i = 0; i < kRounds; ++i) {
            const tq::wstring text = tq::FromUtf8("failure " + std::to_string(i % 7));
            vxwExecutionStatusInfo info{kvxwFullRecordSize, 5, SysAllocString(text.c_str()), static_cast<DWORD>(i),
                                        SysAllocString(u"title"), static_cast<DWORD>(1 + i % 2)};
            status->SetError(kKey, static_cast<uint32_t>(i), &info);
            SysFreeString(info.message);
            SysFreeString(info.source);
            status->SetStatusCallback(NewEvent(tq::FromUtf8("event " + std::to_string(i % 5))));
            if (i % 3 == 0)
                status->SetStatusCallback(nullptr);
        }
        done = true;
    });
    std::thread engineThread([&] {
        int i = 0;
        while (!done) {
            status->StartRun();
            status->SetInStageCall(i % 2 == 0);
            status->BeginExecute();
            status->Finish(i % 4 == 0);
            if (i % 16 == 0)
                status->ResetExecutionStatus();
            ++i;
            std::this_thread::yield();
        }
    });
    std::thread view([&] {
        while (!done) {
            vxwExecutionStatusInfo out{kvxwFullRecordSize, 0, nullptr, 0, nullptr, 0};
            status->GetStatus(&out);
            SysFreeString(out.message);
            SysFreeString(out.source);
            ULONG kind = 0;
            BSTR message = nullptr;
            BSTR source = nullptr;
            status->GetLastLoggedEventInfo(&kind, &message, &source);
            SysFreeString(message);
            SysFreeString(source);
            std::this_thread::yield();
        }
    });
    plugin.join();
    engineThread.join();
    view.join();

    EXPECT_GT(Logged(), 0u);
    status->ResetExecutionStatus();
    EXPECT_EQ(status->GetStatus(nullptr), S_FALSE);
}

}  // namespace
}  // namespace blockstatus

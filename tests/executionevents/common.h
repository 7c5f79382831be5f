// Helpers of the execution-event tests: a task with a page and a block of the kit, its interface
// chain, listeners of the tests' own and logged events.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include <PluginInterface/LoggedEvent.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Execution/ExecutionEventQueue.h>

#include "../blocks/common.h"
#include "../stageevent/common.h"

namespace executionevents {

using stageevent::NewCallback;
using stageevent::TestCallback;

class EventTest : public blocks::BlockTest {
protected:
    void SetUp() override
    {
        blocks::BlockTest::SetUp();
        ASSERT_EQ(task->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask12>(), reinterpret_cast<void**>(&chain)),
                  S_OK);
    }
    void TearDown() override
    {
        if (chain)
            chain->Release();
        chain = nullptr;
        blocks::BlockTest::TearDown();
    }

    // An event the task makes for its page (or for no work area), as a plug-in gets it.
    CtqComPtr<IvxwExecutionEvent> MakeEvent(IUnknown* workArea)
    {
        const GUID id = {0x5D1C7F0A, 0x2B3E, 0x4C5D, {0x8E, 0x9F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}};
        IUnknown* made = nullptr;
        EXPECT_EQ(chain->CreateExecutionEvent(workArea, 0, nullptr, nullptr, &id, &made), S_OK);
        CtqComPtr<IvxwExecutionEvent> event;
        if (made)
            made->QueryInterface(tq::uuidof<IvxwExecutionEvent>(), reinterpret_cast<void**>(&event));
        if (made)
            made->Release();
        return event;
    }
    CvxwExecutionEngine* Engine() { return area->GetExecutionEngine(); }

    IvxwTask12* chain = nullptr;
};

inline CtqComPtr<CTQComObject<CvxwLoggedEvent>> NewLoggedEvent()
{
    CtqComPtr<CTQComObject<CvxwLoggedEvent>> event = tqCreateObject<CvxwLoggedEvent>();
    event->Release();  // tqCreateObject's reference now belongs to the holder
    event->Init(1);
    return event;
}

inline ULONG SequenceOf(IUnknown* event)
{
    CtqComPtr<IvxwLoggedEvent> logged;
    ULONG id = 0;
    if (SUCCEEDED(event->QueryInterface(tq::uuidof<IvxwLoggedEvent>(), reinterpret_cast<void**>(&logged))) && logged)
        logged->GetID(&id);
    return id;
}

// What GetEvents handed out, released and freed: each event's sequence number.
struct Read {
    ULONG position = 0;
    ULONG reset = 0;
    std::vector<ULONG> sequence;
    bool nullArray = false;
};

inline Read ReadEvents(IvxwTask12* chain, ULONG from)
{
    Read read;
    read.position = from;
    read.reset = 77;
    IUnknown** events = reinterpret_cast<IUnknown**>(1);
    ULONG count = 99;
    EXPECT_EQ(chain->GetLoggedEvents(&read.position, &read.reset, &events, &count), S_OK);
    read.nullArray = events == nullptr;
    for (ULONG i = 0; i < count; ++i) {
        read.sequence.push_back(SequenceOf(events[i]));
        events[i]->Release();
    }
    CoTaskMemFree(events);
    return read;
}

}  // namespace executionevents

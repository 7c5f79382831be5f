// The task's logged-event queue: its bounded list of the logged events that plug-ins, blocks and
// the task log while the task works, oldest first, numbered from one process-wide counter and read
// incrementally by the task interface. Each change of it is announced to the views with an update
// hint (m_LoggedEventsChanged) while the engine of the task's active work area is not executing.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>

class CvxwTask;

class VXW_INTERNAL CvxwLoggedEventQueue {
public:
    static constexpr uint32_t kDefaultCapacity = 1024;

    explicit CvxwLoggedEventQueue(CvxwTask* task) : m_Task(task) {}
    ~CvxwLoggedEventQueue();
    CvxwLoggedEventQueue(const CvxwLoggedEventQueue&) = delete;
    CvxwLoggedEventQueue& operator=(const CvxwLoggedEventQueue&) = delete;

    // Appends the event (referenced) with the next process-wide sequence number (its SetID), the
    // oldest dropped when the queue is full; nothing with capacity 0 or a null event. S_OK. A
    // failing hint creation is thrown as its code.
    HRESULT Push(IUnknown* loggedEvent);
    // The events from the caller's next position on, in a task-memory array of referenced
    // IvxwLoggedEvent pointers (null and 0 when none); the position becomes the queue's next
    // position. The reset flag is set when continuity was lost (the caller then takes the events
    // as the whole content). A disabled queue (capacity 0) touches neither.
    HRESULT GetEvents(uint32_t* nextPosition, uint32_t* reset, IUnknown*** events, uint32_t* count);
    HRESULT Clear();
    HRESULT SetCapacity(uint32_t capacity);
    uint32_t GetCapacity();
    uint32_t GetCount();

private:
    // The hint of a change, unless the engine of the task's active work area is executing.
    void AnnounceChange();

    CvxwTask* m_Task;
    Bramble::CtqCS m_Lock;
    uint32_t m_Capacity = kDefaultCapacity;
    uint32_t m_Removed = 0;
    uint32_t m_Dropped = 0;
    std::deque<CtqComPtr<IUnknown>> m_Events;
};

// The process-wide counter, starting at 1: the number the next pushed event gets, in any task's
// queue. Taken under the pushing queue's lock, so numbers increase in push order.
VXW_INTERNAL extern std::atomic<uint32_t> g_LoggedEventCounter;

// True when the three-part version the stream reader holds (major, minor, build) is at least the
// one given, compared major first, then minor, then build.
class CvxwInStream;
VXW_INTERNAL bool PackageVersionIsAtLeast(CvxwInStream& reader, uint32_t major, uint32_t minor, uint32_t build);

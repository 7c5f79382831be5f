// Helpers of the thread-pool tests: an asynchronous job scripted by the test, and a fixture that
// gives every test a fresh pool and destroys it at the end.
#pragma once

#include <atomic>
#include <functional>

#include <tqsim/tqsim.h>

#include <PluginInterface/vxwSupportInterfaces.h>
#include <Task/Execution/ExecutionThreadPool.h>

#include "kit/fixture.h"

namespace threadpool {

// A counted job: Execute and GetRepeat run the test's functions; without a repeat function the
// job is no IvxwAsyncJob2 and runs once. Made with one reference for the test.
class ScriptedJob : public IvxwAsyncJob2 {
public:
    virtual ~ScriptedJob() = default;
    std::function<void()> work;
    std::function<HRESULT(ULONG*)> repeat;
    std::atomic<int> executed{0};
    std::atomic<bool>* released = nullptr;

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IvxwAsyncJob || (iid == IID_IvxwAsyncJob2 && repeat)) {
            *out = static_cast<IvxwAsyncJob2*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = --m_Refs;
        if (left == 0) {
            if (released)
                released->store(true);
            delete this;
        }
        return left;
    }
    STDMETHOD(Placeholder3)() override { return S_OK; }
    STDMETHOD(Placeholder4)() override { return S_OK; }
    STDMETHOD(Execute)() override
    {
        if (work)
            work();
        ++executed;
        return S_OK;
    }
    STDMETHOD(GetRepeat)(ULONG* delay) override { return repeat(delay); }

    ULONG References() const { return m_Refs.load(); }

private:
    std::atomic<ULONG> m_Refs{1};
};

class PoolTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        CvxwExecutionThreadPool::DestroyPool();
        m_InitializedThreads = tqsim::ComInitializedThreadCount();
    }
    void TearDown() override
    {
        CvxwExecutionThreadPool::DestroyPool();
        // Every pool thread undid its OLE initialisation before it ended.
        EXPECT_EQ(tqsim::ComInitializedThreadCount(), m_InitializedThreads);
        tqkit::PluginKitTest::TearDown();
    }
    static CvxwExecutionThreadPool* Pool() { return CvxwExecutionThreadPool::GetPool(); }
    // A pool thread signals a job's completion just before it goes back to the idle set; it is
    // there once it waits again.
    static bool BackInIdleWait(DWORD thread) { return tqsim::WaitUntilThreadBlocks(thread, 10000); }

    long m_InitializedThreads = 0;
};

// A manual-reset event closed with its holder.
class Event {
public:
    explicit Event(bool manual = true, bool set = false) : m_Handle(CreateEventW(nullptr, manual, set, nullptr)) {}
    ~Event() { CloseHandle(m_Handle); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    operator HANDLE() const { return m_Handle; }
    bool IsSet() const { return WaitForSingleObject(m_Handle, 0) == WAIT_OBJECT_0; }
    bool Wait(DWORD ms = 10000) const { return WaitForSingleObject(m_Handle, ms) == WAIT_OBJECT_0; }

private:
    HANDLE m_Handle;
};

}  // namespace threadpool

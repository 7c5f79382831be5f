// While a task generates code, the stage events its blocks fire reach their listeners at once on
// the generating thread, and an event a plug-in thread signals meanwhile reaches its own listeners
// on that thread without disturbing the run.
#include "common.h"

#include <mutex>
#include <thread>

namespace {

using namespace codegenrun;

// An execution-event listener that notes the threads it is told on.
class ThreadListener : public IvxwExecutionEventCallback2 {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwExecutionEventCallback>()) &&
            !IsEqualGUID(iid, tq::uuidof<IvxwExecutionEventCallback2>()))
            return E_NOINTERFACE;
        *out = static_cast<IvxwExecutionEventCallback2*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    STDMETHOD(OnEvent)(ULONG) override { return Note(); }
    STDMETHOD(OnExecutionEvent)(IUnknown*, ULONG) override { return Note(); }
    std::set<DWORD> Threads()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Threads;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Count;
    }

private:
    HRESULT Note()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Threads.insert(GetCurrentThreadId());
        ++m_Count;
        return S_OK;
    }
    std::mutex m_Lock;
    std::set<DWORD> m_Threads;
    size_t m_Count = 0;
    std::atomic<ULONG> m_Refs{1};
};

class CodeGenThreads : public CodeGenTest {};

TEST_F(CodeGenThreads, StageEventsAreToldOnTheGeneratingThreadWhileAPluginThreadSignalsAnother)
{
    CodeGenItem& item = AddCodeGenItem("I1");
    ASSERT_TRUE(item.control);
    CvxwEBlock* a = Place("A", 0);
    CvxwEBlock* b = Place("B", 0);
    Depend(b, kvxwStageCommitDevices, a, kvxwStageCommitDevices);
    CtqComPtr<IvxwExecutionEvent> stage;
    ASSERT_EQ(a->GetStageCompleteExecutionEvent(kvxwStageCommitDevices, &stage), S_OK);
    ThreadListener stageListener;
    ASSERT_EQ(stage->AddListener(&stageListener), S_OK);

    CtqComPtr<IUnknown> made;
    ASSERT_EQ(task->CreateExecutionEvent(area->GetUnknown(), 0, u"Other", u"", GUID_NULL, &made), S_OK);
    CtqComPtr<IvxwExecutionEvent> other;
    ASSERT_EQ(made->QueryInterface(tq::uuidof<IvxwExecutionEvent>(), reinterpret_cast<void**>(&other)), S_OK);
    ThreadListener otherListener;
    ASSERT_EQ(other->AddListener(&otherListener), S_OK);

    std::atomic<bool> done{false};
    std::atomic<DWORD> signaller{0};
    std::thread plugin([&] {
        signaller = GetCurrentThreadId();
        while (!done) {
            // Told also while nothing runs, so the listener hears of it before the runs start.
            other->Signal(0, kvxwSignalNotifyWhenIdle);
            std::this_thread::yield();
        }
    });
    while (otherListener.Count() == 0)
        std::this_thread::yield();
    // Each run may take another thread of the pool.
    HRESULT results[4] = {};
    std::set<DWORD> generating;
    for (HRESULT& result : results) {
        RecipeHolder recipe;
        result = Generate(&recipe.recipe);
        generating.insert(item.thread.load());
    }
    done = true;
    plugin.join();

    for (const HRESULT result : results)
        EXPECT_EQ(result, S_OK);
    EXPECT_EQ(tqkit::Count("B", "GenerateCode(19)"), 4u) << "B's dependency on A dropped in every run";
    EXPECT_EQ(generating.count(GetCurrentThreadId()), 0u);
    const std::set<DWORD> told = stageListener.Threads();
    EXPECT_FALSE(told.empty());
    for (const DWORD thread : told)
        EXPECT_EQ(generating.count(thread), 1u) << "told on a thread that did not generate";
    EXPECT_EQ(otherListener.Threads(), (std::set<DWORD>{signaller.load()}));
    stage->RemoveListener(&stageListener);
    other->RemoveListener(&otherListener);
    b->ClearExecutionStageDependencies();
}

}  // namespace

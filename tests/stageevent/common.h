// Helpers of the stage-event tests: callback objects of the tests' own (answering the second
// callback interface, only the first one, or neither), and an engine stand-in that records the
// signals it is handed and notifies the event's listeners at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include <objbase.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Execution/BlockExecutionStageEvent.h>

#include "../plugins/kit/engine.h"

namespace stageevent {

struct Call {
    IUnknown* event;  // null for a call of slot 3
    ULONG flags;
    int slot;
};

// A listener answering IvxwExecutionEventCallback2 (and 1), or only IvxwExecutionEventCallback
// when `second` is false, or no callback interface at all when `answers` is false.
class TestCallback : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwExecutionEventCallback2 {
public:
    TQ_BEGIN_INTERFACE_MAP(TestCallback)
        TQ_INTERFACE_ENTRY(IUnknown)
        TQ_INTERFACE_ENTRY_FUNC_BLIND(0, Answer)
    TQ_END_INTERFACE_MAP()

    static HRESULT Answer(void* self, REFIID iid, void** out, DWORD_PTR)
    {
        auto* c = static_cast<TestCallback*>(self);
        const bool first = IsEqualGUID(iid, tq::uuidof<IvxwExecutionEventCallback>());
        const bool second = IsEqualGUID(iid, tq::uuidof<IvxwExecutionEventCallback2>());
        if (c->answers && (first || (second && c->second))) {
            c->GetUnknown()->AddRef();
            *out = static_cast<IvxwExecutionEventCallback2*>(c);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    STDMETHOD(OnEvent)(ULONG flags) override
    {
        Record({nullptr, flags, 3});
        return S_OK;
    }
    STDMETHOD(OnExecutionEvent)(IUnknown* event, ULONG flags) override
    {
        Record({event, flags, 4});
        return S_OK;
    }

    void Record(const Call& call)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            calls.push_back(call);
        }
        count.fetch_add(1, std::memory_order_relaxed);
        if (onCall)
            onCall();
    }
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return calls;
    }
    IvxwExecutionEventCallback* Callback() { return static_cast<IvxwExecutionEventCallback2*>(this); }

    bool second = true;
    bool answers = true;
    std::function<void()> onCall;
    std::mutex mutex;
    std::vector<Call> calls;
    std::atomic<int> count{0};
};

inline CtqComPtr<CTQComObject<TestCallback>> NewCallback(bool second = true, bool answers = true)
{
    CTQComObject<TestCallback>* p = nullptr;
    EXPECT_EQ(CTQComObject<TestCallback>::CreateInstance(&p), S_OK);
    p->second = second;
    p->answers = answers;
    return CtqComPtr<CTQComObject<TestCallback>>(p);
}

// Hands every signal straight to the event's notification, as an engine does while the task
// generates code, and records what it was handed.
class TestEngine : public tqkit::QuietEngine {
public:
    struct Signalled {
        IUnknown* event;
        bool queueOnly;
        uint32_t kind;
    };
    void SignalExecutionEvent(IUnknown* event, uint32_t kind, bool queueOnly) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            signals.push_back({event, queueOnly, kind});
        }
        if (auto e = CvxwExecutionEvent::FromUnknown(event))
            e->NotifyListeners(kind);
    }
    std::vector<Signalled> Signals()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return signals;
    }

    std::mutex mutex;
    std::vector<Signalled> signals;
};

// A work area (or task) of the tests' own whose engine is `engine`: records that it was asked.
class EngineOwner : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwEngineOwner {
public:
    TQ_BEGIN_INTERFACE_MAP(EngineOwner)
        TQ_INTERFACE_ENTRY(IvxwEngineOwner)
    TQ_END_INTERFACE_MAP()
    STDMETHOD_(IvxwBlockEngine*, GetBlockEngine)() override
    {
        ++asked;
        return engine;
    }
    IvxwBlockEngine* engine = nullptr;
    std::atomic<int> asked{0};
};

// Events made without a work area of their own (NewEvent's default) signal through this scope's
// work area, whose engine is `engine`.
struct EngineScope {
    explicit EngineScope(TestEngine* engine)
    {
        CTQComObject<EngineOwner>* p = nullptr;
        EXPECT_EQ(CTQComObject<EngineOwner>::CreateInstance(&p), S_OK);
        owner = p;
        owner->engine = engine;
        Current() = owner.get();
    }
    ~EngineScope() { Current() = nullptr; }
    static EngineOwner*& Current()
    {
        static EngineOwner* current = nullptr;
        return current;
    }
    IUnknown* WorkArea() { return owner->GetUnknown(); }
    CtqComPtr<CTQComObject<EngineOwner>> owner;
};

inline CtqComPtr<CvxwBlockExecutionStageEvent> NewEvent(uint32_t stage = kvxwStageCommitDevices,
                                                        IUnknown* block = nullptr, IUnknown* workArea = nullptr,
                                                        IUnknown* task = nullptr)
{
    if (!workArea && !task && EngineScope::Current())
        workArea = EngineScope::Current()->GetUnknown();
    return CvxwBlockExecutionStageEvent::CreateForBlock(block, stage, workArea, task);
}

inline IvxwExecutionEvent* AsEvent(CvxwBlockExecutionStageEvent* e) { return static_cast<IvxwExecutionEvent*>(e); }

}  // namespace stageevent

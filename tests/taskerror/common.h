// Helpers of the error-state tests: a task with one work area whose engine a test scripts, a
// listener of the task's hints, styles that rewrite error texts, and records of an exact size.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>

#include <Task/Core/Language.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "kit/engine.h"
#include "kit/fixture.h"
#include "kit/hints.h"

namespace taskerror {

inline tq::wstring W(BSTR text)
{
    return text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
}

inline tq::wstring Res(UINT id)
{
    return vxwLoadResourceString(id);
}

// The engine's lock, telling whether someone holds it.
class CountingLock : public Bramble::CtqSyncObject {
public:
    bool Lock(DWORD timeout = INFINITE) override
    {
        inner.Lock(timeout);
        ++depth;
        return true;
    }
    void Unlock() override
    {
        --depth;
        inner.Unlock();
    }
    Bramble::CtqCS inner;
    std::atomic<int> depth{0};
};

// An engine that plays a run: executing while the test says so, counting the stops it is asked
// for (and whether they came under its lock).
class RunningEngine : public tqkit::QuietEngine {
public:
    Bramble::CtqSyncObject& GetEngineLock() override { return engineLock; }
    bool IsExecuting() override { return executing.load(); }
    bool IsStopping() override { return stopping.load(); }
    void RequestStop() override
    {
        if (engineLock.depth.load() > 0)
            ++stopsUnderLock;
        CtqSingleLock guard(lock);
        stopRequested = true;
        ++stopRequests;
    }
    void ResetStop()
    {
        CtqSingleLock guard(lock);
        stopRequested = false;
    }

    std::atomic<bool> executing{false};
    std::atomic<bool> stopping{false};
    std::atomic<int> stopRequests{0};
    std::atomic<int> stopsUnderLock{0};
    CountingLock engineLock;
};

// A style whose plug-in supplies error texts: it prefixes the message and replaces the caption.
class RewritingStyle : public CvxwEStyle {
public:
    HRESULT TranslateErrorText(const GUID*, HRESULT code, BSTR* message, BSTR* caption) override
    {
        ++asked;
        lastCode = code;
        const tq::wstring rewritten = u"Style: " + W(*message);
        SysFreeString(*message);
        *message = SysAllocString(rewritten.c_str());
        SysFreeString(*caption);
        *caption = SysAllocString(u"Style Caption");
        return S_OK;
    }
    int asked = 0;
    HRESULT lastCode = 0;
};

class TaskErrorTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        task = tqCreateObject<CvxwTask>();
        task->Release();  // the holder owns tqCreateObject's reference
        area = task->GetWorkAreaManager()->GetWorkArea(0);
        ASSERT_TRUE(area);
        area->SetExecutionEngine(&engine);
        task->GetWorkAreaManager()->SetActiveWorkArea(area.get());
        task->AddHintListener(&listener);
    }
    void TearDown() override
    {
        task->RemoveHintListener(&listener);
        area->SetExecutionEngine(nullptr);
        listener.Clear();
        area = nullptr;
        task = nullptr;
        // Hints of the task's end may name its blocks: they go before the plug-ins do.
        listener.Clear();
        tqkit::PluginKitTest::TearDown();
    }

    // The error-state hints delivered since the last Clear.
    std::vector<CtqComPtr<CvxwUpdateHint>> StateHints()
    {
        std::vector<CtqComPtr<CvxwUpdateHint>> out;
        for (const auto& hint : listener.Hints())
            if (hint->m_ErrorStateChanged)
                out.push_back(hint);
        return out;
    }
    void Report(const tq::wstring& text, uint32_t severity = 1, bool force = false, const tq::wstring& title = u"",
                uint32_t code = 0x80040103)
    {
        tq::wstring message = text;
        tq::wstring caption = title;
        task->ReportError(&kSource, static_cast<HRESULT>(code), 5, message, 0, caption, severity, force);
    }
    CvxwTaskError& State() { return *task->m_ErrorState; }
    tq::wstring StoredMessage() { return W(State().m_Message.message); }
    tq::wstring StoredCaption() { return W(State().m_Message.caption); }

    static constexpr GUID kSource = {0x5E5E0001, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 1}};
    static constexpr GUID kOther = {0x5E5E0002, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 2}};

    RunningEngine engine;
    tqkit::RecordingListener listener;
    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
};

}  // namespace taskerror

// What the diagnostics tests share: a monitor that records what reaches it, and a fixture that
// puts the reporter's process-wide state back as it found it.
#pragma once

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <tqsim/tqsim.h>

#include <Utility/vxwDebugMsgDlg.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwEntryState.h>

namespace diagtest {

inline std::string U8(const tq::wstring& s)
{
    return tq::ToUtf8(s);
}

struct TraceCall {
    double time = 0;
    bool hasFile = false;
    tq::wstring file;
    int32_t line = 0;
    tq::wstring function;
    tq::wstring message;
};

// A monitor on the stack: no reference counting, every trace recorded; `order` (when given)
// receives the monitor's number at each call, to show the order between monitors.
class RecordingMonitor : public IvxwDebugMonitor {
public:
    explicit RecordingMonitor(int number = 0, std::vector<int>* order = nullptr) : m_Number(number), m_Order(order) {}

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IvxwDebugMonitor)) {
            *out = static_cast<IvxwDebugMonitor*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(Trace)(double time, LPCWSTR file, int32_t line, LPCWSTR function, LPCWSTR message) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        TraceCall call;
        call.time = time;
        call.hasFile = file != nullptr;
        call.file = file ? file : u"";
        call.line = line;
        call.function = function;
        call.message = message;
        m_Calls.push_back(call);
        if (m_Order)
            m_Order->push_back(m_Number);
        return E_FAIL;  // ignored
    }
    STDMETHOD(ObjectAdded)(double, IUnknown*) override { return S_OK; }
    STDMETHOD(ObjectRemoved)(double, IUnknown*) override { return S_OK; }

    std::vector<TraceCall> Calls()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Calls;
    }

private:
    std::mutex m_Lock;
    std::vector<TraceCall> m_Calls;
    int m_Number;
    std::vector<int>* m_Order;
};

// Every case starts with reporting off, logging on (so that nothing waits for a dialog), an empty
// log, no dialog script and outside the entry point, and leaves it so.
class DiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        for (IvxwDebugMonitor* m : m_Registered)
            vxwUnregisterDebugMonitor(m);
        Reset();
    }
    static void Reset()
    {
        vxwSetSuppressAsserts(0);
        vxwSetLogAsserts(1);
        vxwSetTraceLevel(0);
        vxwSetEnableDebugCommands(0);
        vxwClearAssertStatus();
        vxwSetDebugDialogScript(nullptr, nullptr);
        g_InDllEntry = false;
        tqsim::SimulateDebugger(false);
    }
    void Register(IvxwDebugMonitor* m)
    {
        ASSERT_EQ(S_OK, vxwRegisterDebugMonitor(m));
        m_Registered.push_back(m);
    }
    static std::vector<tq::wstring> Log(bool clear = false)
    {
        BSTR* texts = nullptr;
        uint32_t count = 0;
        std::vector<tq::wstring> out;
        if (vxwGetAssertLogStatus(clear ? 1 : 0, &texts, &count) == S_OK) {
            for (uint32_t i = 0; i < count; ++i) {
                out.emplace_back(texts[i], SysStringLen(texts[i]));
                SysFreeString(texts[i]);
            }
            CoTaskMemFree(texts);
        }
        return out;
    }

    std::vector<IvxwDebugMonitor*> m_Registered;
};

}  // namespace diagtest

// The broker stand-in. A program is known by the path it was opened with; running it starts a
// thread that, when the script says so, reads the request through the program's callback handle,
// writes a reply and tells the framework that it has finished, as a callback program would.
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include <windows.h>
#include <oleauto.h>
#include <tqcom/tqcom.h>

#include <Hosts/Include/StandInScripts.h>
#include <Hosts/Include/ZEZudade.h>
#include <Task/Core/HostHelpers.h>

#define BROKER_API TQ_EXTERN_C __attribute__((visibility("default")))

namespace {

std::mutex g_Lock;
ZEZudadeScript g_Script = {0, S_OK, 0, S_OK, 0, S_OK, 0, 0, 0, 1, 0x2080};
ZEZudadeRecord g_Record = {};
std::thread g_Program;

template <size_t N>
void CopyText(WCHAR (&to)[N], LPCWSTR from)
{
    size_t length = 0;
    if (from)
        while (length < N - 1 && from[length])
            ++length;
    std::memcpy(to, from ? from : u"", length * sizeof(WCHAR));
    to[length] = 0;
}

void JoinProgram()
{
    if (g_Program.joinable())
        g_Program.join();
}

// What the callback program does with its handle.
void RunProgram(DWORD handle)
{
    BSTR request = nullptr;
    vxwGetCallbackRequestText(handle, &request);
    tq::wstring reply = u"done: ";
    if (request)
        reply.append(request, SysStringLen(request));
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        CopyText(g_Record.requestSeen, request ? request : u"");
    }
    SysFreeString(request);
    vxwSetCallbackReplyText(handle, reply.c_str());
    vxwSignalCallbackDone(handle);
}

class Broker : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IZEZudade, public IZEZudadeProgram {
public:
    TQ_BEGIN_INTERFACE_MAP(Broker)
        TQ_INTERFACE_ENTRY(IZEZudade)
        TQ_INTERFACE_ENTRY(IZEZudadeProgram)
    TQ_END_INTERFACE_MAP()

    virtual ~Broker()
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        --g_Record.liveBrokers;
    }

    // IZEZudade: the data services are not used with callback programs.
    STDMETHOD(SetSignal)(FBSignal, int32_t) override { return S_OK; }
    STDMETHOD(ResizeArray)(int32_t, int32_t, void*, int32_t, int32_t* error) override
    {
        if (error)
            *error = 1;
        return E_NOTIMPL;
    }
    STDMETHOD(GetInputValues)(uint32_t, int32_t, int32_t*, BSTR**, VARIANT**, const void*, int32_t) override
    {
        return E_NOTIMPL;
    }

    // IZEZudadeProgram
    STDMETHOD(OpenProgram)(LPCWSTR path, uint32_t* reference, const FBCallOptions* options, int32_t* error) override
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        ++g_Record.opens;
        CopyText(g_Record.lastPath, path);
        if (options)
            g_Record.openOptions = *options;
        *reference = 7;
        *error = g_Script.openError;
        m_Polls = 0;
        return g_Script.openResult;
    }
    STDMETHOD(SetControlValue)(uint32_t, LPCWSTR control, uint32_t value, const FBCallOptions*,
                               int32_t* error) override
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        CopyText(g_Record.lastControl, control);
        g_Record.callbackHandle = value;
        m_Handle = value;
        *error = g_Script.setError;
        return g_Script.setResult;
    }
    STDMETHOD(Run)(uint32_t, int32_t wait, const FBCallOptions*, int32_t* error) override
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        ++g_Record.runs;
        g_Record.runWait = wait;
        *error = g_Script.runError;
        if (SUCCEEDED(g_Script.runResult) && g_Script.runError == 0 && g_Script.finish) {
            JoinProgram();
            g_Program = std::thread(RunProgram, m_Handle);
        }
        return g_Script.runResult;
    }
    STDMETHOD(GetExecutionState)(uint32_t, int32_t* state, const FBCallOptions*, int32_t* error) override
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        ++g_Record.polls;
        const int32_t poll = m_Polls++;
        *error = poll < g_Script.failingPolls ? 5 : 0;
        *state = poll < g_Script.failingPolls + g_Script.busyPolls ? 0 : 1;
        return S_OK;
    }
    STDMETHOD(CloseProgram)(uint32_t, const FBCallOptions*, int32_t* error) override
    {
        {
            std::lock_guard<std::mutex> lock(g_Lock);
            ++g_Record.closes;
            *error = 0;
        }
        JoinProgram();
        // The handle names nothing once the request is over; the framework finishes it after the
        // close, so the look-up is made later, from the test's record reader.
        return S_OK;
    }
    STDMETHOD(GetEnvironmentVersion)(uint32_t* version) override
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        *version = g_Script.environmentVersion;
        return S_OK;
    }

private:
    uint32_t m_Handle = 0;
    int32_t m_Polls = 0;
};

}  // namespace

BROKER_API HRESULT GetZEZudade(IZEZudade** broker, DWORD version, DWORD)
{
    if (!broker)
        return E_POINTER;
    *broker = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        g_Record.lastVersion = version;
        if (g_Script.version != 0 && g_Script.version != version)
            return E_FAIL;
        ++g_Record.brokers;
        ++g_Record.liveBrokers;
    }
    auto* object = tqCreateObject<Broker>();
    *broker = static_cast<IZEZudade*>(object);
    return S_OK;
}

BROKER_API void ZEZudadeSetScript(const ZEZudadeScript* script)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    if (script)
        g_Script = *script;
}

BROKER_API void ZEZudadeGetRecord(ZEZudadeRecord* record)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    if (!record)
        return;
    *record = g_Record;
    BSTR text = nullptr;
    record->lateLookup = g_Record.callbackHandle ? vxwGetCallbackRequestText(g_Record.callbackHandle, &text) : S_OK;
    SysFreeString(text);
}

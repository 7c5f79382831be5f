/*
 * Gates, formats and delivers trace lines, assertions and failure reports. Four atomic switches,
 * read from the registry at start-up and changed by exported setters, decide what gets through. An
 * assertion or failure first goes out as a trace line, to the registered monitors or else to the
 * debugger's output, and then as a full report to the dialog or the assert log. The monitor list
 * and the log are used under the debug lock and only while they are built. The dialog has a lock
 * of its own, so other threads can still trace while a dialog is open.
 */
#include <Utility/vxwDiagnostics.h>
#include <Utility/tqUtilities.h>

#include <cstdlib>
#include <vector>

#include <strsafe.h>
#include <tq/codepage.h>

#include <Utility/vxwDebugMsgDlg.h>
#include <Utility/vxwEntryState.h>
#include <Utility/vxwHelpers.h>
#include <Utility/vxwStackWalker.h>

// The gates read these switches without a lock, so a change takes effect at the next test, and a
// report already under way still finishes. A nonzero g_SuppressAsserts overrides the other three
// in the gates.
std::atomic<uint8_t> g_SuppressAsserts{0};
std::atomic<uint8_t> g_LogAsserts{0};
std::atomic<int32_t> g_TraceLevel{0};
std::atomic<uint32_t> g_EnableDebugCommands{0};

CvxwStatic<Bramble::CtqCS> g_DebugLock;
// Plain pointers without a reference: a monitor must unregister before it is destroyed.
CvxwStatic<std::vector<IvxwDebugMonitor*>> g_DebugMonitors;
CvxwStatic<std::vector<tq::wstring>> g_AssertLog;
// Held by the dialog thread, not by the reporting one. When two threads fail together, the second
// dialog waits until the first has closed, and its reporting thread waits with it.
CvxwStatic<Bramble::CtqCS> g_DebugDialogLock;

namespace {

constexpr size_t kReportUnits = 2048;
// Smaller than a report: a long assertion line is cut at 1023 characters in the debugger's output,
// while monitors receive all of it.
constexpr size_t kTraceUnits = 1024;

// g_DebugLock for the length of a scope, while it exists: a report made before the start-up has
// built it or after the unload has destroyed it goes on without it (the loading or unloading
// thread is the only one then).
class DebugLockHolder {
public:
    // Whether to lock is decided once and kept in m_Lock, so the destructor unlocks exactly when
    // the constructor locked.
    DebugLockHolder() : m_Lock(g_DebugLock.IsBuilt() ? &g_DebugLock.Get() : nullptr)
    {
        if (m_Lock)
            m_Lock->Lock();
    }
    ~DebugLockHolder()
    {
        if (m_Lock)
            m_Lock->Unlock();
    }
    DebugLockHolder(const DebugLockHolder&) = delete;
    DebugLockHolder& operator=(const DebugLockHolder&) = delete;

private:
    Bramble::CtqCS* m_Lock;
};

LPCWSTR Text(LPCWSTR s)
{
    return s ? s : u"";
}

// Reporting enabled: the gate of level 1.
bool ReportingEnabled()
{
    // Trace level 0 with debug commands on gives true; any trace level with asserts suppressed
    // gives false.
    return g_SuppressAsserts.load(std::memory_order_relaxed) == 0 &&
           (g_TraceLevel.load(std::memory_order_relaxed) >= 1 ||
            g_EnableDebugCommands.load(std::memory_order_relaxed) != 0);
}

// Calls an entry of the event tracer without arguments, loading the module for each call (and
// never unloading it). Nothing happens when the module or the entry is missing.
void CallEventTracer(const char* entry)
{
    tq::wstring path = vxwGetFrameworkFolder();
    if (!path.empty() && path.back() != u'\\')
        path += u'\\';
    path += u"EventTracer\\vxwEventTracer.dll";
    // The altered search path makes the loader look for the module's own dependencies in the
    // EventTracer folder instead of the program's.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return;
    typedef HRESULT (*EntryProc)();
    if (auto proc = reinterpret_cast<EntryProc>(GetProcAddress(module, entry)))
        proc();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start-up

void vxwReadDiagnosticSwitches()
{
    g_SuppressAsserts = vxwReadRegistryDword(u"Assistants", u"vxwSuppressAsserts", 0) != 0 ? 1 : 0;
    g_LogAsserts = vxwReadRegistryDword(u"Assistants", u"vxwLogAsserts", 0) != 0 ? 1 : 0;
    // A stored value of 0x80000000 or more becomes negative and so lies below level 0.
    g_TraceLevel = static_cast<int32_t>(vxwReadRegistryDword(u"Assistants", u"vxwTraceLevel", 0));
    g_EnableDebugCommands = vxwReadRegistryDword(u"Assistants", u"vxwEnableDebugCommands", 0);
}

void vxwInitDiagnostics()
{
    vxwReadDiagnosticSwitches();
}

Bramble::CtqCS& vxwGetDebugLock()
{
    return g_DebugLock.Get();
}

Bramble::CtqCS& vxwGetDebugDialogLock()
{
    return g_DebugDialogLock.Get();
}

// ---------------------------------------------------------------------------------------------
// Trace lines and reports

void vxwTraceOutput(LPCWSTR file, int line, LPCWSTR function, LPCWSTR text)
{
    // With trace level 0, as when debug commands alone enable reporting, the monitors are passed
    // over and the line goes to the debugger's output. The lock is held while monitors run, so a
    // Trace must not wait for another thread that needs the debug lock.
    if (g_TraceLevel.load(std::memory_order_relaxed) != 0 && g_DebugMonitors.IsBuilt()) {
        DebugLockHolder lock;
        std::vector<IvxwDebugMonitor*>& monitors = g_DebugMonitors.Get();
        // By index: a monitor that breaks the rule and changes the list from its Trace cannot
        // leave the loop on a stale element.
        bool called = false;
        for (size_t i = 0; i < monitors.size(); ++i) {
            monitors[i]->Trace(vxwGetTimeSeconds(), file, line, Text(function), Text(text));
            called = true;
        }
        if (called)
            return;
    }
    // Reached only when no monitor was called, and with the lock already released. The thread id
    // is padded to three digits: 42 prints as 042.
    WCHAR buffer[kTraceUnits];
    const DWORD thread = GetCurrentThreadId();
    if (file)
        tqFormatString(buffer, kTraceUnits, u"%s(%d) : %3.3ld :\n     %s - %s\n", file, line, thread, Text(function),
                         Text(text));
    else
        tqFormatString(buffer, kTraceUnits, u"%3.3ld : %s - %s\n", thread, Text(function), Text(text));
    OutputDebugStringW(buffer);
}

// The trace line goes out before the report, so it is already visible while a dialog holds this
// thread. The same buffer then takes the longer report text, which is why the order of the two
// steps matters.
void vxwDebugAssert(LPCWSTR expression, LPCWSTR file, int line, LPCWSTR function, LPCWSTR message)
{
    if (!ReportingEnabled())
        return;
    WCHAR text[kReportUnits];
    tqFormatString(text, kReportUnits, u"Assertion Failed - %s - %s", Text(expression), Text(message));
    vxwTraceOutput(file, line, function, text);
    const DWORD thread = GetCurrentThreadId();
    tqFormatString(text, kReportUnits,
                     u"%s\n\nExpression: %s\n\nFileName: %s:%d\nFramework Version: %s\nThread: %d - 0x%X,",
                     Text(message), Text(expression), Text(file), line, kvxwFrameworkVersionText, thread, thread);
    // While this flag is set only the trace line goes out. The report waits for a new thread, and
    // a new thread cannot start running while a DLL entry point holds the loader lock, so that
    // wait would never end.
    if (!g_InDllEntry)
        vxwDebugFailureReport(text);
    // Keeps this frame on the stack during the report (no tail call), so that the stack trace
    // has its expected shape.
    asm volatile("" ::: "memory");
}

// Works like vxwDebugAssert, but without an expression. The thread id appears in decimal and
// hexadecimal, for example "300 - 0x12C".
void vxwDebugFailure(LPCWSTR file, int line, LPCWSTR function, LPCWSTR message)
{
    if (!ReportingEnabled())
        return;
    WCHAR text[kReportUnits];
    tqFormatString(text, kReportUnits, u"Failure - %s", Text(message));
    vxwTraceOutput(file, line, function, text);
    const DWORD thread = GetCurrentThreadId();
    tqFormatString(text, kReportUnits, u"%s\n\nFileName: %s:%d\nFramework Version: %s\nThread: %d - 0x%X",
                     Text(message), Text(file), line, kvxwFrameworkVersionText, thread, thread);
    if (!g_InDllEntry)
        vxwDebugFailureReport(text);
    asm volatile("" ::: "memory");
}

// The stack is walked in this function's own frame on both paths, so the frames the report
// leaves out are always the walker's, this function's and the reporting entry point's.
__attribute__((noinline)) void vxwDebugFailureReport(LPCWSTR text)
{
    VecStackWalker walker(GetCurrentProcess(), GetCurrentProcessId());
    DWORD answer = 0;
    if (g_LogAsserts.load(std::memory_order_relaxed) == 0) {
        // The dialog, on a thread of its own; this thread walks its stack when the dialog asks.
        vxwDebugReportBlock block;
        block.walker = &walker;
        block.text = Text(text);
        // Auto-reset and not signalled at first: one request releases one walk, and one answer
        // releases one wait in the dialog.
        block.walkRequested = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        block.walkDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        HANDLE thread = nullptr;
        // If an event or the thread cannot be made, the answer stays 0 and the program goes on as
        // after Cancel.
        if (block.walkRequested && block.walkDone)
            thread = CreateThread(nullptr, 0, vxwDebugMsgDlgThread, &block, CREATE_SUSPENDED, nullptr);
        if (thread) {
            ResumeThread(thread);
            // The order fixes the meaning of the result: WAIT_OBJECT_0 is the end of the thread,
            // WAIT_OBJECT_0 + 1 a request for the stack.
            const HANDLE handles[2] = {thread, block.walkRequested};
            for (;;) {
                const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
                if (woken == WAIT_OBJECT_0 + 1) {
                    // The walk must be complete before walkDone is set, because the dialog thread
                    // then reads the walker's frames while this thread goes back to waiting.
                    walker.ShowCallstack();
                    SetEvent(block.walkDone);
                    continue;
                }
                // The block lives in this frame: never leave before the dialog thread has ended.
                if (woken != WAIT_OBJECT_0)
                    WaitForSingleObject(thread, INFINITE);
                break;
            }
            // The exit code is the dialog's answer: 1 for OK, 0 for anything else.
            if (!GetExitCodeThread(thread, &answer))
                answer = 0;
            CloseHandle(thread);
        }
        // The events are closed only after the dialog thread has ended, since it may use them
        // until then.
        if (block.walkRequested)
            CloseHandle(block.walkRequested);
        if (block.walkDone)
            CloseHandle(block.walkDone);
    } else {
        // The log entry is a heading line, the report text, and then one line per frame with
        // function, file and line number separated by tabs.
        walker.ShowCallstack();
        tq::wstring entry = u"DebugFailure:\n";
        entry += Text(text);
        entry += u"\n";
        for (const vxwCallstackEntry* frame : walker.ShownFrames()) {
            entry += tq::FromUtf8(frame->function);
            entry += u'\t';
            entry += tq::FromUtf8(frame->file);
            entry += u'\t';
            entry += tq::FormatString(u"%u", frame->line);
            entry += u'\n';
        }
        // Taken only now, so the slow stack walk and the text building do not hold up other
        // threads. Without a built log the entry is dropped.
        DebugLockHolder lock;
        if (g_AssertLog.IsBuilt())
            g_AssertLog->push_back(std::move(entry));
    }
    // Without a debugger the breakpoint would be an unhandled exception and end the process.
    // Logged reports never break, as their answer stays 0.
    if (answer == 1 && IsDebuggerPresent())
        DebugBreak();
}

// The result is either the format itself, unformatted, when reporting is off, or this thread's
// buffer. The buffer holds until the thread's next call, so two results cannot be used in one
// expression. Text beyond 2047 characters is cut.
const WCHAR* vxwFormatTraceText(const WCHAR* format, ...)
{
    if (!format)
        return u"";
    if (!ReportingEnabled())
        return format;
    // One buffer per thread: traces of several threads never share one.
    thread_local WCHAR buffer[kReportUnits];
    va_list args;
    va_start(args, format);
    StringCchVPrintfW(buffer, kReportUnits, format, args);
    va_end(args);
    return buffer;
}

tq::wstring vxwQualifiedFunctionName(const char* signature)
{
    return tq::FromUtf8(vxwQualifiedName(signature));
}

// ---------------------------------------------------------------------------------------------
// Exports

HRESULT vxwSetSuppressAsserts(int32_t flag)
{
    DebugLockHolder lock;
    g_SuppressAsserts = flag != 0 ? 1 : 0;
    return S_OK;
}

HRESULT vxwSetLogAsserts(int32_t flag)
{
    DebugLockHolder lock;
    g_LogAsserts = flag != 0 ? 1 : 0;
    return S_OK;
}

HRESULT vxwGetLogAsserts(uint32_t* logAsserts)
{
    if (!logAsserts)
        return E_POINTER;
    DebugLockHolder lock;
    *logAsserts = g_LogAsserts.load();
    return S_OK;
}

// Hands out copies: the caller frees each BSTR with SysFreeString and the array with
// CoTaskMemFree. Either pointer may be null; a call with both null and clear set just empties the
// log. The lock is held throughout, so no entry can arrive between the copying and the clearing
// and be lost. An empty log gives S_FALSE.
HRESULT vxwGetAssertLogStatus(int32_t clear, BSTR** texts, uint32_t* count)
{
    DebugLockHolder lock;
    const size_t n = g_AssertLog.IsBuilt() ? g_AssertLog->size() : 0;
    if (n == 0) {
        if (count)
            *count = 0;
        if (texts)
            *texts = nullptr;
        return S_FALSE;
    }
    if (texts) {
        auto* array = static_cast<BSTR*>(CoTaskMemAlloc(n * sizeof(BSTR)));
        if (!array) {
            // The log stays as it was for a later call.
            *texts = nullptr;
            if (count)
                *count = 0;
            return E_OUTOFMEMORY;
        }
        const std::vector<tq::wstring>& log = g_AssertLog.Get();
        // The length is passed along, so an entry is copied whole. An allocation that fails leaves
        // a null in its place, and the count stays n.
        for (size_t i = 0; i < n; ++i)
            array[i] = SysAllocStringLen(log[i].data(), static_cast<UINT>(log[i].size()));
        *texts = array;
    }
    if (count)
        *count = static_cast<uint32_t>(n);
    if (clear)
        g_AssertLog->clear();
    return S_OK;
}

HRESULT vxwClearAssertStatus()
{
    DebugLockHolder lock;
    if (g_AssertLog.IsBuilt())
        g_AssertLog->clear();
    return S_OK;
}

// S_FALSE is a success code too, so callers must compare with S_OK and not use SUCCEEDED. Debug
// commands open level 1 only: with trace level 0 and commands on, level 1 gives S_OK and level 2
// gives S_FALSE.
HRESULT vxwCheckAssertLevel(int32_t level)
{
    if (g_SuppressAsserts.load(std::memory_order_relaxed))
        return S_FALSE;
    if (g_TraceLevel.load(std::memory_order_relaxed) >= level)
        return S_OK;
    return level == 1 && g_EnableDebugCommands.load(std::memory_order_relaxed) != 0 ? S_OK : S_FALSE;
}

// Looks at the trace level alone: with trace level 0 and debug commands on, level 1 gives S_FALSE
// here but S_OK from vxwCheckAssertLevel.
HRESULT vxwCheckTraceLevel(int32_t level)
{
    if (g_SuppressAsserts.load(std::memory_order_relaxed) || g_TraceLevel.load(std::memory_order_relaxed) < level)
        return S_FALSE;
    return S_OK;
}

// Level 0 also cuts the monitors off from trace lines, see vxwTraceOutput.
HRESULT vxwSetTraceLevel(int32_t level)
{
    g_TraceLevel = level;
    return S_OK;
}

HRESULT vxwSetEnableDebugCommands(uint32_t value)
{
    g_EnableDebugCommands = value;
    return S_OK;
}

HRESULT vxwGetEnableDebugCommands()
{
    return g_EnableDebugCommands.load(std::memory_order_relaxed) != 0 ? S_OK : S_FALSE;
}

HRESULT vxwHeapCheck()
{
    // The framework's buffers come from the process heap, whose blocks carry headers and guards:
    // the heap walks every live block and checks them.
    return HeapValidate(GetProcessHeap(), 0, nullptr) ? S_OK : S_FALSE;
}

// Returns S_OK whether or not the line was written, so a caller cannot tell from the result that
// it was filtered.
HRESULT vxwDisplayDebugMsgA(int32_t level, LPCWSTR file, int32_t line, LPCWSTR function, LPCSTR message)
{
    if (g_SuppressAsserts.load(std::memory_order_relaxed))
        return S_OK;
    if (g_TraceLevel.load(std::memory_order_relaxed) >= level ||
        (level == 1 && g_EnableDebugCommands.load(std::memory_order_relaxed) != 0)) {
        // Converted only after the gate, so a filtered message costs no conversion.
        const tq::wstring text = message ? tq::AnsiToWide(message) : tq::wstring();
        vxwTraceOutput(file, line, function, text.c_str());
    }
    return S_OK;
}

HRESULT vxwDisplayDebugMsgW(int32_t level, LPCWSTR file, int32_t line, LPCWSTR function, LPCWSTR message)
{
    if (ReportingEnabled())
        vxwTraceOutput(file, line, function, Text(message));
    return S_OK;
}

HRESULT vxwDisplayDebugFailA(int32_t level, LPCWSTR file, int32_t line, LPCWSTR function, LPCSTR message)
{
    // vxwDebugFailure tests the same gate again; testing it here as well spares the conversion
    // when reporting is off.
    if (ReportingEnabled()) {
        const tq::wstring text = message ? tq::AnsiToWide(message) : tq::wstring();
        vxwDebugFailure(file, line, function, text.c_str());
    }
    return S_OK;
}

HRESULT vxwDisplayDebugFailW(int32_t level, LPCWSTR file, int32_t line, LPCWSTR function, LPCWSTR message)
{
    // Needs no gate or null test of its own, because vxwDebugFailure has both.
    vxwDebugFailure(file, line, function, message);
    return S_OK;
}

HRESULT vxwDisplayDebugAssertA(int32_t level, LPCWSTR expression, LPCWSTR file, int32_t line, LPCWSTR function,
                               LPCSTR message)
{
    if (ReportingEnabled()) {
        const tq::wstring text = message ? tq::AnsiToWide(message) : tq::wstring();
        vxwDebugAssert(expression, file, line, function, text.c_str());
    }
    return S_OK;
}

HRESULT vxwDisplayDebugAssertW(int32_t level, LPCWSTR expression, LPCWSTR file, int32_t line, LPCWSTR function,
                               LPCWSTR message)
{
    if (ReportingEnabled())
        vxwDebugAssert(expression, file, line, function, message);
    return S_OK;
}

HRESULT vxwRegisterDebugMonitor(IvxwDebugMonitor* monitor)
{
    if (!monitor)
        return E_INVALIDARG;
    DebugLockHolder lock;
    if (!g_DebugMonitors.IsBuilt())
        return E_UNEXPECTED;
    // Duplicates are kept: a monitor registered twice is called twice for each event and must be
    // unregistered twice.
    g_DebugMonitors->push_back(monitor);
    return S_OK;
}

HRESULT vxwUnregisterDebugMonitor(IvxwDebugMonitor* monitor)
{
    DebugLockHolder lock;
    if (!g_DebugMonitors.IsBuilt())
        return S_OK;
    std::vector<IvxwDebugMonitor*>& monitors = g_DebugMonitors.Get();
    for (auto it = monitors.begin(); it != monitors.end(); ++it) {
        if (*it == monitor) {
            // Erasing invalidates the iterator, so the loop must stop here. Only the first
            // matching entry goes, and an unknown monitor still gives S_OK.
            monitors.erase(it);
            break;
        }
    }
    return S_OK;
}

void vxwNotifyMonitorsObjectAdded(IUnknown* object)
{
    // Read before the lock is taken, so waiting for another thread does not shift the time the
    // monitors see.
    const double time = vxwGetTimeSeconds();
    DebugLockHolder lock;
    if (!g_DebugMonitors.IsBuilt())
        return;
    // This loop holds iterators into the list, so a monitor must not register or unregister from
    // ObjectAdded. The same holds for ObjectRemoved below.
    for (IvxwDebugMonitor* monitor : g_DebugMonitors.Get())
        monitor->ObjectAdded(time, object);
}

void vxwNotifyMonitorsObjectRemoved(IUnknown* object)
{
    const double time = vxwGetTimeSeconds();
    DebugLockHolder lock;
    if (!g_DebugMonitors.IsBuilt())
        return;
    for (IvxwDebugMonitor* monitor : g_DebugMonitors.Get())
        monitor->ObjectRemoved(time, object);
}

// S_OK says nothing about the tracer: CallEventTracer reports neither a missing module nor the
// entry's own result. That applies to the three functions below as well.
HRESULT vxwInitAllocCheck()
{
    CallEventTracer("_vxwETInitAllocCheck@0");
    return S_OK;
}

HRESULT vxwDeInitAllocCheck()
{
    CallEventTracer("_vxwETDeInitAllocCheck@0");
    return S_OK;
}

HRESULT vxwRunEventTracer()
{
    CallEventTracer("_vxwLaunchEventTracer@0");
    return S_OK;
}

HRESULT vxwCloseEventTracers()
{
    // If the tracer was never loaded, this call loads it first and then asks it to close.
    CallEventTracer("_vxwCloseAllEventTracers@0");
    return S_OK;
}

// Assertion, failure and trace reporting: the one reporter of the framework, its switches, the
// debug monitors, the assertion log and the checks that the rest of the code writes inline.
//
// A report is made only when the gate is open: assertions are not suppressed and the trace level
// is at least 1 or debug commands are on. Its short text goes out as a trace line (to the
// registered monitors while the trace level is not 0, else to the debugger output); its long text
// goes to the assertion log when logging is on, otherwise to a dialog on a thread of its own. No
// dialog and no log entry while the library's entry point runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <windows.h>
#include <oleauto.h>
#include <tq/wstring.h>
#include <tqcom/tqexport.h>
#include <tqcom/tqlock.h>

#include <Task/Core/StaticTables.h>

// The framework version printed in every report.
constexpr const char16_t kvxwFrameworkVersionText[] = u"7.0.0.3002";

// A receiver of trace lines, registered with vxwRegisterDebugMonitor, which also learns of every
// object that joins or leaves the valid-object registry. Results are ignored.
TQ_INTERFACE(IvxwDebugMonitor, IUnknown, "169A6B8A-A68F-4CB7-BE15-4ECA8657A646")
{
    // time: vxwGetTimeSeconds(); file may be null.
    STDMETHOD(Trace)(double time, LPCWSTR file, int32_t line, LPCWSTR function, LPCWSTR message) PURE;
    STDMETHOD(ObjectAdded)(double time, IUnknown* object) PURE;
    STDMETHOD(ObjectRemoved)(double time, IUnknown* object) PURE;
};

// ---------------------------------------------------------------------------------------------
// The switches: read from HKEY_LOCAL_MACHINE "Software\Quorvane\Assistants" when the library
// starts, changed afterwards only through the exports. Plain process-wide values.

VXW_INTERNAL extern std::atomic<uint8_t> g_SuppressAsserts;      // "vxwSuppressAsserts" != 0
VXW_INTERNAL extern std::atomic<uint8_t> g_LogAsserts;           // "vxwLogAsserts" != 0
VXW_INTERNAL extern std::atomic<int32_t> g_TraceLevel;           // "vxwTraceLevel"; 0 is off
VXW_INTERNAL extern std::atomic<uint32_t> g_EnableDebugCommands; // "vxwEnableDebugCommands"

// Reads the four switches from the registry (missing values give 0). The library's start-up
// reads them once, right after it has built the reporter's locks, monitor list and log.
VXW_INTERNAL void vxwReadDiagnosticSwitches();
// The same: reads the switches again.
VXW_INTERNAL void vxwInitDiagnostics();

// The reporter's statics, built by the library's start-up (Task/Core/StaticTables.h) before the task
// manager and destroyed after it, so that its shut-down can still report. Before they are built
// and after they are destroyed, traces go to the debugger output and reports are not logged.
//
// Guards the monitor list, the assertion log and the setters of the two byte switches.
VXW_INTERNAL extern CvxwStatic<Bramble::CtqCS> g_DebugLock;
// The registered monitors in registration order; duplicates allowed, no references held.
VXW_INTERNAL extern CvxwStatic<std::vector<IvxwDebugMonitor*>> g_DebugMonitors;
// One entry per logged report, oldest first.
VXW_INTERNAL extern CvxwStatic<std::vector<tq::wstring>> g_AssertLog;
// Held by the dialog thread for the whole life of a dialog: one dialog at a time.
VXW_INTERNAL extern CvxwStatic<Bramble::CtqCS> g_DebugDialogLock;

VXW_INTERNAL Bramble::CtqCS& vxwGetDebugLock();
VXW_INTERNAL Bramble::CtqCS& vxwGetDebugDialogLock();

// ---------------------------------------------------------------------------------------------
// The entry points behind the inline checks.

// One trace line: to every registered monitor, in registration order, while the trace level is
// not 0 and one is registered; otherwise to the debugger output. The caller has checked the gate.
VXW_INTERNAL void vxwTraceOutput(LPCWSTR file, int line, LPCWSTR function, LPCWSTR text);
// "Assertion Failed - expression - message" as a trace line, then the long report.
VXW_INTERNAL void vxwDebugAssert(LPCWSTR expression, LPCWSTR file, int line, LPCWSTR function, LPCWSTR message);
// "Failure - message" as a trace line, then the long report.
VXW_INTERNAL void vxwDebugFailure(LPCWSTR file, int line, LPCWSTR function, LPCWSTR message);
// Shows a finished report in the dialog (breaking into the debugger afterwards when it was closed
// with OK and one is attached) or, when logging is on, writes it to the log with a stack trace.
VXW_INTERNAL void vxwDebugFailureReport(LPCWSTR text);

// The text of a trace line, formatted printf-style (at most 2047 characters) into a buffer of the
// calling thread, valid until the thread's next call; the format itself while the gate is closed.
VXW_INTERNAL const WCHAR* vxwFormatTraceText(const WCHAR* format, ...);
// "Class::Method" of a compiler signature, as the checks name the function that reports.
VXW_INTERNAL tq::wstring vxwQualifiedFunctionName(const char* signature);

// Tells every registered monitor, in registration order and under the debug lock, that an
// object joined or left the valid-object registry; the time is taken before the lock.
VXW_INTERNAL void vxwNotifyMonitorsObjectAdded(IUnknown* object);
VXW_INTERNAL void vxwNotifyMonitorsObjectRemoved(IUnknown* object);

// ---------------------------------------------------------------------------------------------
// The exports. Strings are wide except the message of the A forms (ANSI code page); a null
// string counts as empty (a null file is reported without one).

VXW_EXTERN_C VXW_API HRESULT vxwSetSuppressAsserts(int32_t flag);
VXW_EXTERN_C VXW_API HRESULT vxwSetLogAsserts(int32_t flag);
VXW_EXTERN_C VXW_API HRESULT vxwGetLogAsserts(uint32_t* logAsserts);
// 0 (S_OK) when the log held entries, 1 when it was empty. texts (may be null) receives an array of
// the entries, oldest first, from the COM task allocator; the caller frees the strings and the
// array. With clear set the log is emptied afterwards.
VXW_EXTERN_C VXW_API HRESULT vxwGetAssertLogStatus(int32_t clear, BSTR** texts, uint32_t* count);
VXW_EXTERN_C VXW_API HRESULT vxwClearAssertStatus();
// 0: report assertions of that level; 1: do not.
VXW_EXTERN_C VXW_API HRESULT vxwCheckAssertLevel(int32_t level);
// 0: trace at that level; 1: do not.
VXW_EXTERN_C VXW_API HRESULT vxwCheckTraceLevel(int32_t level);
VXW_EXTERN_C VXW_API HRESULT vxwSetTraceLevel(int32_t level);
VXW_EXTERN_C VXW_API HRESULT vxwSetEnableDebugCommands(uint32_t value);
// 0 (yes) while debug commands are on, 1 (no) otherwise.
VXW_EXTERN_C VXW_API HRESULT vxwGetEnableDebugCommands();
VXW_EXTERN_C VXW_API HRESULT vxwHeapCheck();
VXW_EXTERN_C VXW_API HRESULT vxwDisplayDebugMsgA(int32_t level, LPCWSTR file, int32_t line, LPCWSTR function,
                                                 LPCSTR message);
VXW_EXTERN_C VXW_API HRESULT vxwDisplayDebugMsgW(int32_t level, LPCWSTR file, int32_t line, LPCWSTR function,
                                                 LPCWSTR message);
VXW_EXTERN_C VXW_API HRESULT vxwDisplayDebugFailA(int32_t level, LPCWSTR file, int32_t line, LPCWSTR function,
                                                  LPCSTR message);
VXW_EXTERN_C VXW_API HRESULT vxwDisplayDebugFailW(int32_t level, LPCWSTR file, int32_t line, LPCWSTR function,
                                                  LPCWSTR message);
VXW_EXTERN_C VXW_API HRESULT vxwDisplayDebugAssertA(int32_t level, LPCWSTR expression, LPCWSTR file, int32_t line,
                                                    LPCWSTR function, LPCSTR message);
VXW_EXTERN_C VXW_API HRESULT vxwDisplayDebugAssertW(int32_t level, LPCWSTR expression, LPCWSTR file, int32_t line,
                                                    LPCWSTR function, LPCWSTR message);
// No reference is taken and duplicates are allowed; a null monitor is refused (E_INVALIDARG). A
// monitor must be unregistered before it is destroyed, and not from inside its own Trace.
VXW_EXTERN_C VXW_API HRESULT vxwRegisterDebugMonitor(IvxwDebugMonitor* monitor);
// Removes the first entry equal to it; 0 also when it was not registered.
VXW_EXTERN_C VXW_API HRESULT vxwUnregisterDebugMonitor(IvxwDebugMonitor* monitor);
// The entries of the event tracer "EventTracer\vxwEventTracer.dll" beside the library; nothing
// when it or the entry is missing.
VXW_EXTERN_C VXW_API HRESULT vxwInitAllocCheck();
VXW_EXTERN_C VXW_API HRESULT vxwDeInitAllocCheck();
VXW_EXTERN_C VXW_API HRESULT vxwRunEventTracer();
VXW_EXTERN_C VXW_API HRESULT vxwCloseEventTracers();

// ---------------------------------------------------------------------------------------------
// The inline checks. Formats and messages are wide (u"..."); the site's file, line and
// "Class::Method" name go with every report. Conditions and arguments are evaluated only while
// the gate of the level is open.

#define VXW_WIDE_FILE (u"" __FILE__)
#define VXW_FUNCTION_NAME() vxwQualifiedFunctionName(__PRETTY_FUNCTION__)

// A trace line, printf-style: VXW_TRACE(u"Loading %s", name).
#define VXW_TRACE(format, ...) VXW_TRACE_LEVEL(1, format, ##__VA_ARGS__)
// A trace line made only from the given trace level up.
#define VXW_TRACE_LEVEL(level, format, ...)                                                               \
    do {                                                                                                  \
        if (vxwCheckAssertLevel(level) == 0) {                                                            \
            const tq::wstring vxwTraceText_(vxwFormatTraceText(format, ##__VA_ARGS__));                   \
            if (vxwCheckAssertLevel(level) == 0)                                                          \
                vxwTraceOutput(VXW_WIDE_FILE, __LINE__, VXW_FUNCTION_NAME().c_str(), vxwTraceText_.c_str()); \
        }                                                                                                 \
    } while (0)

// An assertion with a fixed message: VXW_ASSERT(p != nullptr, u"No target"). The expression is
// reported as written.
#define VXW_ASSERT(expr, message) VXW_ASSERT_TEXT_(1, u"" #expr, expr, message)
#define VXW_ASSERT_LEVEL(level, expr, message) VXW_ASSERT_TEXT_(level, u"" #expr, expr, message)
#define VXW_ASSERT_TEXT_(level, text, expr, message)                                                  \
    do {                                                                                              \
        if (vxwCheckAssertLevel(level) == 0 && !(expr))                                               \
            vxwDebugAssert(text, VXW_WIDE_FILE, __LINE__, VXW_FUNCTION_NAME().c_str(), message);      \
    } while (0)
// An assertion whose message is formatted printf-style.
#define VXW_ASSERT_FMT(expr, format, ...)                                                                   \
    do {                                                                                                    \
        if (vxwCheckAssertLevel(1) == 0 && !(expr)) {                                                       \
            const tq::wstring vxwAssertText_(vxwFormatTraceText(format, ##__VA_ARGS__));                    \
            if (vxwCheckAssertLevel(1) == 0)                                                                \
                vxwDebugAssert(u"" #expr, VXW_WIDE_FILE, __LINE__, VXW_FUNCTION_NAME().c_str(),             \
                               vxwAssertText_.c_str());                                                     \
        }                                                                                                   \
    } while (0)

// An assertion that reports the given expression text instead of the code that checks it, for
// checks whose report names the expression in another form than the code.
#define VXW_ASSERT_EXPR(text, expr, message) VXW_ASSERT_TEXT_(1, text, expr, message)
#define VXW_ASSERT_EXPR_FMT(text, expr, format, ...)                                                         \
    do {                                                                                                    \
        if (vxwCheckAssertLevel(1) == 0 && !(expr)) {                                                       \
            const tq::wstring vxwAssertText_(vxwFormatTraceText(format, ##__VA_ARGS__));                    \
            if (vxwCheckAssertLevel(1) == 0)                                                                \
                vxwDebugAssert(text, VXW_WIDE_FILE, __LINE__, VXW_FUNCTION_NAME().c_str(), vxwAssertText_.c_str()); \
        }                                                                                                   \
    } while (0)

// A failure: VXW_FAILURE(u"Failure opening task.").
#define VXW_FAILURE(message) VXW_FAILURE_LEVEL(1, message)
#define VXW_FAILURE_LEVEL(level, message)                                                    \
    do {                                                                                     \
        if (vxwCheckAssertLevel(level) == 0)                                                 \
            vxwDebugFailure(VXW_WIDE_FILE, __LINE__, VXW_FUNCTION_NAME().c_str(), message);  \
    } while (0)
#define VXW_FAILURE_FMT(format, ...)                                                                       \
    do {                                                                                                   \
        if (vxwCheckAssertLevel(1) == 0) {                                                                 \
            const tq::wstring vxwFailureText_(vxwFormatTraceText(format, ##__VA_ARGS__));                  \
            if (vxwCheckAssertLevel(1) == 0)                                                               \
                vxwDebugFailure(VXW_WIDE_FILE, __LINE__, VXW_FUNCTION_NAME().c_str(), vxwFailureText_.c_str()); \
        }                                                                                                  \
    } while (0)

/*
 * Supplies thread and process ids, the per-thread last error, debugger checks, debug output and
 * the null-tolerant lstr functions. Error code and serial are thread-local, while the simulated
 * debugger state and the output capture are shared by the whole process. The tqsim functions at
 * the end switch that shared state, which then changes how IsDebuggerPresent, DebugBreak and
 * OutputDebugStringW behave.
 */
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <windows.h>
#include <tq/codepage.h>
#include <tqsim/tqsim.h>

#include "lasterror.h"

namespace {

thread_local DWORD t_ThreadId = 0;
thread_local DWORD t_LastError = 0;
thread_local uint32_t t_LastErrorSerial = 0;

std::atomic<int> g_SimulatedDebugger{-1};  // -1: ask the system
std::atomic<unsigned> g_DebugBreaks{0};

struct DebugOutput {
    std::mutex lock;
    bool capturing = false;
    tq::wstring captured;
};

DebugOutput& Output()
{
    static DebugOutput* out = new DebugOutput;  // lives until exit, for output from late destructors
    return *out;
}

bool TracerAttached()
{
    // On Linux the TracerPid line of this file holds the id of the tracing process, or 0 when
    // there is none. If the file cannot be opened, the answer is no tracer.
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            attached = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(f);
    return attached;
}

}  // namespace

DWORD GetCurrentThreadId(void)
{
    // The id is fetched once per thread, which spares a system call on each critical section
    // entry. 0 marks "not fetched yet".
    if (!t_ThreadId)
        t_ThreadId = static_cast<DWORD>(syscall(SYS_gettid));
    return t_ThreadId;
}

DWORD GetCurrentProcessId(void)
{
    return static_cast<DWORD>(getpid());
}

DWORD GetLastError(void)
{
    return t_LastError;
}

void SetLastError(DWORD error)
{
    t_LastError = error;
    // Counts even when the same code is set again, so a serial saved earlier shows that a newer
    // call has happened.
    ++t_LastErrorSerial;
}

uint32_t tqplat::LastErrorSerial()
{
    return t_LastErrorSerial;
}

BOOL IsDebuggerPresent(void)
{
    const int simulated = g_SimulatedDebugger.load();
    // 0 and 1 are simulated answers that override the system; -1 falls through to the real check.
    if (simulated >= 0)
        return simulated;
    return TracerAttached();
}

void DebugBreak(void)
{
    // Under simulation no signal is raised: a break is counted when the debugger is simulated as
    // attached and ignored otherwise.
    if (g_SimulatedDebugger.load() >= 0) {
        if (g_SimulatedDebugger.load() == 1)
            ++g_DebugBreaks;
        return;
    }
    // Without a tracer SIGTRAP would end the process by default, so it is raised only when one is
    // attached.
    if (TracerAttached())
        raise(SIGTRAP);
}

void OutputDebugStringW(LPCWSTR text)
{
    if (!text)
        return;
    DebugOutput& out = Output();
    {
        // The lock covers the capture alone and is released before the slower debugger check and
        // the write to standard error.
        std::lock_guard<std::mutex> guard(out.lock);
        if (out.capturing) {
            out.captured += text;
            return;
        }
    }
    // Without a capture the text goes where a debugger would see it: to standard error, when a
    // debugger is attached or TQ_DEBUG_OUTPUT asks for it.
    if (IsDebuggerPresent() || std::getenv("TQ_DEBUG_OUTPUT")) {
        const std::string utf8 = tq::ToUtf8(text);
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    }
}

void OutputDebugStringA(LPCSTR text)
{
    if (text)
        OutputDebugStringW(tq::AnsiToWide(text).c_str());
}

int lstrlenW(LPCWSTR s)
{
    return s ? static_cast<int>(wcslen(s)) : 0;
}

int lstrlenA(LPCSTR s)
{
    return s ? static_cast<int>(std::strlen(s)) : 0;
}

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src)
{
    if (!dst || !src)
        return nullptr;
    LPWSTR d = dst;
    while ((*d++ = *src++)) {
    }
    return dst;
}

LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max)
{
    // A null source with a usable destination returns dst with its contents unchanged.
    if (!dst || !src || max <= 0)
        return max > 0 && dst ? dst : nullptr;
    int i = 0;
    // Leaves room for the terminator: max = 4 copies "abcdef" as "abc" plus the zero.
    for (; i < max - 1 && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src)
{
    if (!dst || !src)
        return nullptr;
    lstrcpyW(dst + wcslen(dst), src);
    return dst;
}

int lstrcmpW(LPCWSTR a, LPCWSTR b)
{
    // A null string sorts before any non-null one, and two nulls are equal.
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    return wcscmp(a, b);
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b)
{
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    return tq::CompareNoCase(a, b);
}

namespace tqsim {

void BeginDebugCapture()
{
    DebugOutput& out = Output();
    std::lock_guard<std::mutex> guard(out.lock);
    // Starting again while a capture is running discards the text gathered so far.
    out.capturing = true;
    out.captured.clear();
}

tq::wstring DebugCaptureText()
{
    DebugOutput& out = Output();
    std::lock_guard<std::mutex> guard(out.lock);
    return out.captured;
}

tq::wstring EndDebugCapture()
{
    DebugOutput& out = Output();
    std::lock_guard<std::mutex> guard(out.lock);
    out.capturing = false;
    // The text is moved out; BeginDebugCapture clears the moved-from string before it is used
    // again.
    return std::move(out.captured);
}

void SimulateDebugger(bool attached)
{
    g_SimulatedDebugger.store(attached ? 1 : 0);
}

unsigned DebugBreakCount()
{
    return g_DebugBreaks.load();
}

}  // namespace tqsim

// The modules this library loads on first use, and the functions it takes from each. Callers
// use the thunks in namespace tqdelay; a call fails with CtqDelayLoadException while its module
// or function cannot be found (the GDI+ start, for one, is prepared for that).
#pragma once

#include <tqdelay/tqdelayimp.h>

struct IZEZudade;
struct IvxApp;

// The programming environment's broker library: the broker of a version (out, version, 1).
#define TQ_DELAYLOAD_ZEZUDADE(X, m) \
    X(m, HRESULT, GetZEZudade, (IZEZudade * *broker, DWORD version, DWORD flags), (broker, version, flags))

// GDI+ start and end; the start and output records are the platform's, passed by address.
#define TQ_DELAYLOAD_GDIPLUS(X, m)                                                                          \
    X(m, int, GdiplusStartup, (ULONG_PTR * token, const void* input, void* output), (token, input, output)) \
    X(m, void, GdiplusShutdown, (ULONG_PTR token), (token))

// Registry functions that came late to the platform.
#define TQ_DELAYLOAD_ADVAPI32(X, m)                                                                          \
    X(m, LSTATUS, RegDeleteTreeW, (HKEY key, LPCWSTR subKey), (key, subKey))                                 \
    X(m, LSTATUS, RegDeleteKeyExW, (HKEY key, LPCWSTR subKey, REGSAM access, DWORD reserved), (key, subKey, access, reserved))

// The explorer runtime; command lines and paths in the ANSI code page.
#define TQ_DELAYLOAD_TQVEXIMP(X, m)                                                                       \
    X(m, void, TqVexInit, (), ())                                                                         \
    X(m, void, TqVexCleanup, (), ())                                                                      \
    X(m, int, TqVexRun, (LPCSTR commandLine, IvxApp * app), (commandLine, app))                           \
    X(m, BOOL, TqVexIsRunning, (LPCSTR name), (name))                                                     \
    X(m, void, TqVexCreateThread, (LPCSTR commandLine, IvxApp * app), (commandLine, app))                 \
    X(m, HMODULE, TqVexLoadModule, (LPCSTR path), (path))

TQ_DELAYLOAD_RECORD_DECLARE(ZEZudade, TQ_DELAYLOAD_ZEZUDADE)
TQ_DELAYLOAD_RECORD_DECLARE(gdiplus, TQ_DELAYLOAD_GDIPLUS)
TQ_DELAYLOAD_RECORD_DECLARE(advapi32, TQ_DELAYLOAD_ADVAPI32)
TQ_DELAYLOAD_RECORD_DECLARE(tqveximp, TQ_DELAYLOAD_TQVEXIMP)

namespace tqdelay {
TQ_DELAYLOAD_ZEZUDADE(TQ_DELAYLOAD_THUNK_DECLARE, ZEZudade)
TQ_DELAYLOAD_GDIPLUS(TQ_DELAYLOAD_THUNK_DECLARE, gdiplus)
TQ_DELAYLOAD_ADVAPI32(TQ_DELAYLOAD_THUNK_DECLARE, advapi32)
TQ_DELAYLOAD_TQVEXIMP(TQ_DELAYLOAD_THUNK_DECLARE, tqveximp)
}  // namespace tqdelay

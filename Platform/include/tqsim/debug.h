// Test control: debug output, the debugger, the ANSI code page.
#pragma once

#include <windef.h>
#include <tq/wstring.h>

namespace tqsim {

// Debug output (OutputDebugStringW/A): while a capture is active, every text is appended to it.
TQPLAT_API void BeginDebugCapture();
TQPLAT_API tq::wstring DebugCaptureText();
TQPLAT_API tq::wstring EndDebugCapture();

class DebugCapture {
public:
    DebugCapture() { BeginDebugCapture(); }
    ~DebugCapture() { EndDebugCapture(); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    tq::wstring Text() const { return DebugCaptureText(); }
};

// A simulated debugger: IsDebuggerPresent answers true and DebugBreak counts instead of trapping.
TQPLAT_API void SimulateDebugger(bool attached);
TQPLAT_API unsigned DebugBreakCount();

// The ANSI code page used by narrow conversions (1252 by default).
TQPLAT_API bool SetAnsiCodePage(UINT codePage);

}  // namespace tqsim

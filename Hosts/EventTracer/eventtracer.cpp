// The event tracer stand-in: each entry the framework calls writes one line to the debugger output,
// so that a host (or a test) sees which was called.
#include <windows.h>

#define VXW_ET_API TQ_EXTERN_C __attribute__((visibility("default")))

VXW_ET_API HRESULT vxwETInitAllocCheck()
{
    OutputDebugStringW(u"vxwEventTracer: init alloc check\n");
    return S_OK;
}

VXW_ET_API HRESULT vxwETDeInitAllocCheck()
{
    OutputDebugStringW(u"vxwEventTracer: deinit alloc check\n");
    return S_OK;
}

VXW_ET_API HRESULT vxwLaunchEventTracer()
{
    OutputDebugStringW(u"vxwEventTracer: launch\n");
    return S_OK;
}

VXW_ET_API HRESULT vxwCloseAllEventTracers()
{
    OutputDebugStringW(u"vxwEventTracer: close all\n");
    return S_OK;
}

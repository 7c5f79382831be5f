// A module with exports. Built several times: TQ_WHO tells the copies apart.
#include <windows.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int g_Marker;
HMODULE g_AtLoad;

// A library finding its own handle while it starts, as the framework's entry point does.
__attribute__((constructor)) void Start()
{
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&g_Marker), &g_AtLoad);
}

}  // namespace

EXPORT int Who()
{
    return TQ_WHO;
}

EXPORT HMODULE HandleAtLoad()
{
    return g_AtLoad;
}

EXPORT HMODULE OwnHandle()
{
    HMODULE h = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&Who), &h);
    return h;
}

// Asked for under its decorated name, "_vxwDisableCaching@4".
EXPORT int vxwDisableCaching(int flag)
{
    return flag + 100;
}

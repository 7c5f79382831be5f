// The explorer's configuration store, as the framework reaches it: the two getters that the
// store's module "vxs.dll" exports and the configuration interface they hand out. The store
// itself belongs to the explorer; its stand-in lives in Hosts/VexStore.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

// A configuration of the store.
TQ_INTERFACE(IvxsConfiguration, IUnknown, "EC053A20-F639-48D5-96A0-FEEE5E046FBD")
{
    // 3: the configuration's own name, from the COM task allocator; the caller frees it.
    STDMETHOD(GetName)(LPWSTR* name) PURE;
};

// The request for a configuration by name (the task manager fills it): 88 bytes, the size, the
// kind 3 for a name, the name, the capacity of a name (2048), and zeros.
struct vxsConfigurationRequest {
    DWORD cbSize;
    DWORD kind;
    LPCWSTR name;
    DWORD nameCapacity;
    DWORD reserved;
    BYTE zero[64];
};
static_assert(sizeof(vxsConfigurationRequest) == 88, "the configuration request is 88 bytes");
static_assert(offsetof(vxsConfigurationRequest, name) == 8 && offsetof(vxsConfigurationRequest, nameCapacity) == 16,
              "configuration request layout");

// "vxsGetConfiguration"(pointer-sized value, 32-bit value, out configuration): with both 0 the
// local configuration. "vxsGetConfigurationEx"(request, out configuration). Each answers a
// failure code, or success with the configuration (with a reference) or without one.
typedef HRESULT (*vxsGetConfigurationProc)(UINT_PTR value, DWORD value32, IvxsConfiguration** configuration);
typedef HRESULT (*vxsGetConfigurationExProc)(const vxsConfigurationRequest* request,
                                             IvxsConfiguration** configuration);

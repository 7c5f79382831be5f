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

// An object of the store (a task, a folder). Only the operations the framework calls are named;
// the others belong to the store and keep their places.
#define VXS_RESERVED_SLOT(n) STDMETHOD(Reserved##n)() PURE;
TQ_INTERFACE(IvxsObject, IUnknown, "0B5D6E2A-7C41-4F38-9A1D-3E6B2C8F4A57")
{
    VXS_RESERVED_SLOT(3) VXS_RESERVED_SLOT(4) VXS_RESERVED_SLOT(5) VXS_RESERVED_SLOT(6)
    VXS_RESERVED_SLOT(7) VXS_RESERVED_SLOT(8) VXS_RESERVED_SLOT(9) VXS_RESERVED_SLOT(10)
    VXS_RESERVED_SLOT(11) VXS_RESERVED_SLOT(12) VXS_RESERVED_SLOT(13) VXS_RESERVED_SLOT(14)
    VXS_RESERVED_SLOT(15) VXS_RESERVED_SLOT(16) VXS_RESERVED_SLOT(17) VXS_RESERVED_SLOT(18)
    VXS_RESERVED_SLOT(19) VXS_RESERVED_SLOT(20) VXS_RESERVED_SLOT(21) VXS_RESERVED_SLOT(22)
    VXS_RESERVED_SLOT(23) VXS_RESERVED_SLOT(24) VXS_RESERVED_SLOT(25) VXS_RESERVED_SLOT(26)
    VXS_RESERVED_SLOT(27) VXS_RESERVED_SLOT(28) VXS_RESERVED_SLOT(29) VXS_RESERVED_SLOT(30)
    VXS_RESERVED_SLOT(31) VXS_RESERVED_SLOT(32) VXS_RESERVED_SLOT(33) VXS_RESERVED_SLOT(34)
    VXS_RESERVED_SLOT(35) VXS_RESERVED_SLOT(36) VXS_RESERVED_SLOT(37) VXS_RESERVED_SLOT(38)
    VXS_RESERVED_SLOT(39) VXS_RESERVED_SLOT(40) VXS_RESERVED_SLOT(41)
    // 42: the explorer's host object of this store object (with a reference), or null.
    STDMETHOD(GetHostObject)(IUnknown** object) PURE;
};
#undef VXS_RESERVED_SLOT

// The explorer item text of a host object: where the item lives (its location text).
TQ_INTERFACE(IvxItemText, IUnknown, "016A1C62-19F1-11D3-BFFD-006097B78002")
{
    // 3: the text, from the COM task allocator; the caller frees it.
    STDMETHOD(GetText)(LPWSTR* text) PURE;
};

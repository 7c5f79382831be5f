// The explorer's installation and its configuration store. The explorer's installer records where
// it lives under HKEY_LOCAL_MACHINE "Software\Quorvane\Vex Explorer"; the store's two modules,
// "vxs.dll" and "vxsutils.dll", lie in the store's self-registered folder and are loaded on first
// need. Values, modules and getters are taken once per process, under the explorer install lock,
// and kept for its life.
#pragma once

#include <windows.h>
#include <tq/wstring.h>
#include <tqcom/tqexport.h>

#include <Hosts/Include/vxs.h>

// The installation values, each in a wide and a narrow (ANSI code page) form, in buffers of the
// sizes a value must fit (terminator included); a value that does not fit stays empty.
struct vxwVexInstallValues {
    WCHAR CurrentPathW[1024];
    char CurrentPathA[1024];
    WCHAR CurrentVersionW[15];
    char CurrentVersionA[15];
    WCHAR CommandW[1024];
    char CommandA[1024];
    WCHAR SelfRegisteredPathW[1024];
    char SelfRegisteredPathA[1024];
    WCHAR SelfRegisteredVersionW[15];
    char SelfRegisteredVersionA[15];
    WCHAR SelfRegisteredCommandW[1024];
    char SelfRegisteredCommandA[1024];
    WCHAR CurrentVxsPathW[1024];
    char CurrentVxsPathA[1024];
    WCHAR CurrentVxsVersionW[15];
    char CurrentVxsVersionA[15];
    WCHAR SelfRegisteredVxsPathW[1024];
    char SelfRegisteredVxsPathA[1024];
    WCHAR SelfRegisteredVxsVersionW[15];
    char SelfRegisteredVxsVersionA[15];
};

// Reads the values once per process; later calls return at once. A missing self-registered path
// takes the current path, command and version; a missing self-registered store path the current
// store path and version; then empty store values take the explorer's own. Without the key all
// stay empty, and the key is not looked for again.
VXW_INTERNAL void vxwReadVexInstallKeys();
// The values, read first.
VXW_INTERNAL const vxwVexInstallValues& vxwGetVexInstallValues();
// The self-registered explorer folder, or null when it is empty. The text stays valid.
VXW_INTERNAL LPCWSTR vxwGetVexPathW();
VXW_INTERNAL LPCSTR vxwGetVexPathA();

// Loads the store's two modules from the self-registered store folder and takes the getters from
// "vxs.dll" when both loaded. Once per process: a failed binding is not tried again.
VXW_INTERNAL void vxwLoadVxsLibraries();
// The configuration that "vxsGetConfiguration" gives for the two values (both 0: the local
// configuration), with a reference. status (may be null) receives the getter's result, or E_FAIL
// when it succeeded without a configuration. Without the getter: null, status untouched.
VXW_INTERNAL IvxsConfiguration* vxwVxsGetConfigurationStatus(DWORD value32, UINT_PTR value, HRESULT* status);
VXW_INTERNAL IvxsConfiguration* vxwVxsGetConfiguration(DWORD value32, UINT_PTR value);
// The same through "vxsGetConfigurationEx" with a request; a null request gives null and E_POINTER
// without binding the store.
VXW_INTERNAL IvxsConfiguration* vxwVxsGetConfigurationEx(const vxsConfigurationRequest* request, HRESULT* status);

// The name under which the store knows a configuration: empty for an empty name, the name itself
// when it begins with "NOVXS" (a task kept in no store) or when no configuration is had for it,
// else the store configuration's own name. A failure to get the configuration is thrown as its
// code.
VXW_INTERNAL tq::wstring vxwParseTaskLocation(LPCWSTR name);
VXW_INTERNAL tq::wstring vxwParseTaskLocation(const tq::wstring& name);

// The installation's known task types: true with the name of the item type and the name of the
// assistant that makes it for a type of the table, false (names untouched) for any other.
VXW_INTERNAL bool vxwGetTaskTypeNames(const GUID& type, tq::wstring& itemTypeName, tq::wstring& assistantName);

// The library's entry point. The shared object's one constructor calls it for the attach when the
// library is loaded, its one destructor for the detach when it is unloaded: the statics of the
// table are built first and then the attach steps run; at the detach, the detach steps run first
// and then the statics are destroyed, last built first.
#include <windows.h>

#include <tqdelay/tqdelayimp.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Core/Language.h>
#include <Task/Core/StaticTables.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwEntryState.h>
#include <Utility/vxwHelpers.h>

bool g_InDllEntry = false;

extern "C" BOOL DllMain(HMODULE module, DWORD reason, LPVOID reserved);
extern "C" BOOL vxwDllEntryPoint(HMODULE module, DWORD reason, LPVOID reserved);

namespace {

void ProcessAttach(HMODULE module)
{
    // The library's folder comes first when the delay-load helper looks for a module.
    tqInitModuleDirectory(module);
    // The programming environment's broker library may sit in the broker's folder; the folder is
    // added even when the value is missing (an empty folder is kept but never searched).
    const tq::wstring broker = vxwReadMachineRegistryString(u"Flowbench Broker", u"Path", tq::wstring());
    tqAddDelayLoadSearchPath(broker.c_str());
    if (g_vxwModule.IsBuilt())
        g_vxwModule->Init(module);
    // Dialog templates, strings and icons come from the language's resource module; the module
    // object, the explorer glue's module information and the icon loaders all read this one.
    vxwReloadResourceModule();
    // The version new streams write.
    CtqStreamBase::SetStreamVersion(7, 0, 30);
}

void ProcessDetach()
{
    if (g_vxwModule.IsBuilt())
        g_vxwModule->Term();
}

// What the runtime does around DllMain: the statics before the attach, after the detach.
BOOL RuntimeEntry(HMODULE module, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        vxwBuildStatics();
        return DllMain(module, reason, reserved);
    case DLL_PROCESS_DETACH: {
        const BOOL result = DllMain(module, reason, reserved);
        vxwDestroyStatics();
        return result;
    }
    default:
        return DllMain(module, reason, reserved);
    }
}

__attribute__((constructor)) void vxwLibraryLoaded()
{
    vxwDllEntryPoint(vxwGetFrameworkModule(), DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void vxwLibraryUnloaded()
{
    vxwDllEntryPoint(g_vxwModuleInstance, DLL_PROCESS_DETACH, nullptr);
}

}  // namespace

extern "C" BOOL DllMain(HMODULE module, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        ProcessAttach(module);
        break;
    case DLL_PROCESS_DETACH:
        ProcessDetach();
        break;
    default:
        break;  // threads starting and ending need nothing
    }
    return TRUE;
}

extern "C" BOOL vxwDllEntryPoint(HMODULE module, DWORD reason, LPVOID reserved)
{
    // Whatever reports while this runs is traced only: no dialog, no log entry.
    g_InDllEntry = true;
    if (reason == DLL_PROCESS_ATTACH)
        g_vxwModuleInstance = module;
    BOOL result = FALSE;
    try {
        result = RuntimeEntry(module, reason, reserved);
    } catch (...) {
        // Nothing may leave the loader's call; the library stays loaded with what was built.
        VXW_FAILURE(u"The library's start-up or shut-down failed");
    }
    g_InDllEntry = false;
    return result != FALSE;
}

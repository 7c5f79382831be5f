// Service exports of the framework that the plug-in registry uses: the plug-in manager for hosts
// and plug-ins, the common data directory, and icons loaded from files, modules and the
// framework's resource module.
#pragma once

#include <cstdint>

#include <windows.h>
#include <oleauto.h>
#include <tq/wstring.h>
#include <tqcom/tqexport.h>

#include <PluginInterface/vxwPlugin.h>
#include <PluginInterface/vxwSupportInterfaces.h>

// vxwGetPluginManager and vxwGetConstructingPluginManager: declared with the plug-in interface.

// The host's explicit cleanup before it unloads the framework: the task manager's final clean-up
// (the plug-in manager, saving the user-defined steps and the plug-in cache, the thread pool, the
// timer and print managers, the store configurations), which does nothing while a task is still
// registered or the library is in use. Returns S_OK.
VXW_EXTERN_C VXW_API HRESULT vxwCleanupPlugins();

// The common data directory: the common application-data folder, then "Quorvane", then
// "Assistants", each created when missing (a failure to create is ignored); no trailing
// backslash. Empty, with the assertion "Failed to get AppData directory", when the system gives no
// folder.
VXW_INTERNAL void CreateDataDirectoryIfNecessary(tq::wstring& dataDir);
// The same as a new BSTR. S_OK.
VXW_EXTERN_C VXW_API HRESULT vxwGetDataDirectory(BSTR* directory);

// Whether the common controls are of version 6 or later: asked once per process of the
// "DllGetVersion" of "Comctl32.dll"; a missing library or entry counts as older.
VXW_INTERNAL bool vxwIsCommonControls6OrLater();

// Icons of size x size pixels through LoadImageW. S_OK in every case; the icon is null when it
// cannot be loaded. From a file; from a module's icon resource (shared: the system keeps it) with
// the low 16 bits of the id's absolute value, a negative id mapping the icon's 3-D colours; from
// the framework's resource module in the same way.
VXW_EXTERN_C VXW_API HRESULT vxwLoadIconFromFile(LPCWSTR path, int32_t size, HICON* icon);
VXW_EXTERN_C VXW_API HRESULT vxwLoadIconFromModule(HMODULE module, int32_t id, int32_t size, HICON* icon);
VXW_EXTERN_C VXW_API HRESULT vxwLoadFrameworkIcon(int32_t id, int32_t size, HICON* icon);

// Runs the job on the execution thread pool (made on first use), without completion event and
// without impersonation. S_OK; E_POINTER without a job, or the pool's failure when it cannot
// start the job.
VXW_EXTERN_C VXW_API HRESULT vxwQueueAsyncJob(IvxwAsyncJob* job);
// Non-zero: execution is throttled one level more; zero: one level less (calls are paired).
// While throttled, a run sleeps 1 ms before each block it executes. S_OK.
VXW_EXTERN_C VXW_API HRESULT vxwThrottleExecution(BOOL on);
// Whether execution is throttled now; read by the run before each block.
VXW_INTERNAL bool vxwIsExecutionThrottled();

// The debug menu's entries as exports, for hosts that call them by name: the event tracer started
// (vxwRunEventTracer's result), and a registration that this build has no use for (S_OK at once).
VXW_EXTERN_C VXW_API HRESULT vxwImpRunEventTracer();
VXW_EXTERN_C VXW_API HRESULT vxwImpRegisterFBCallChain();

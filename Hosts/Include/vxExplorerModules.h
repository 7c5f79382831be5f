// The explorer's resource modules as tests meet them: where they are built, and staging a chosen
// few into a folder that the loader then searches as the host executable's
// (tqsim::SetHostExecutableFolder).
#pragma once

#include <windows.h>
#include <tq/platapi.h>

#define VXEXPLORER_MODULES_API TQ_EXTERN_C __attribute__((visibility("default")))

// The folder the modules are built into (Windows form). The loader never searches it.
VXEXPLORER_MODULES_API LPCWSTR vxExplorerModulesFolder();

// Makes the folder (Windows form; created when missing) hold exactly the named explorer modules
// (bare names such as L"TqVexResJpn.dll", any case) of those built: every explorer module already
// there is removed first, so count 0 leaves none. S_OK; E_POINTER for a null folder or names with
// a count; E_INVALIDARG for a name that is no explorer module (nothing changed); a failing
// file-system step as an HRESULT of its error.
VXEXPLORER_MODULES_API HRESULT vxStageExplorerModules(LPCWSTR folder, const LPCWSTR* names, UINT count);

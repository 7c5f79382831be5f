// What an assistant plug-in compiles against: the records, the descriptor interfaces, the
// registration interface, the lookup interface, the exports a plug-in module offers and the
// framework's functions it may call. A plug-in includes this header and the platform's.
//
// A plug-in module is a shared object with the extension ".vxw" in the "Assistants" folder beside
// the framework. It exports, with C linkage:
//   HRESULT vxwRegister(IvxwHelper7* helper)   required; registers the module's packages and types
//   HRESULT vxwInitialize()                    optional; called when the module is loaded
//   HRESULT vxwFinalize()                      optional; called right before the module is freed
// The results are not used. The framework keeps what vxwRegister declared in its plug-in cache, so
// a later start may not load the module at all until one of its types is really used.
#pragma once

#include <PluginInterface/vxwCodeGenerator.h>
#include <PluginInterface/vxwElementInterfaces.h>
#include <PluginInterface/vxwHelper.h>
#include <PluginInterface/vxwInfoInterfaces.h>
#include <PluginInterface/vxwPersonality.h>
#include <PluginInterface/vxwPluginManager.h>
#include <PluginInterface/vxwPluginTypes.h>
#include <PluginInterface/vxwStyleInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <PluginInterface/vxwUserDefinedInfo.h>
#include <PluginInterface/vxwUserOption.h>

typedef HRESULT (*vxwRegisterProc)(IvxwHelper7* helper);
typedef HRESULT (*vxwInitializeProc)();
typedef HRESULT (*vxwFinalizeProc)();

#define VXW_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The default package of registrations that declare none.
TQ_DEFINE_GUID(GUID_vxwDefaultPackage, "51A665D4-75CD-4443-955B-F093E243AF02");

// The framework's functions for plug-ins (exports of the framework library).
//
// The plug-in manager's lookup interface with a reference (null when there is no manager; S_OK in
// both cases). Creates the manager when there is none.
VXW_PLUGIN_EXPORT HRESULT vxwGetPluginManager(IvxwPluginManager** manager);
// The same, except that on the thread that builds the manager, while it is being built (inside a
// plug-in's vxwRegister), the manager under construction is answered.
VXW_PLUGIN_EXPORT HRESULT vxwGetConstructingPluginManager(IvxwPluginManager** manager);

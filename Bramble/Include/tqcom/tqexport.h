// Export rules of the framework library: it is built with hidden visibility. VXW_API marks the
// exported functions (with C linkage where the function is one of the library's entry points);
// VXW_INTERNAL marks internal classes and functions that plug-ins and tests link against.
//
// The build links the same objects twice. The staged libvxwTask.so, which the tests load, exports
// everything these macros mark. The installed one (build/<preset>/public/libvxwTask.so) exports
// only what plug-ins and hosts call, by this rule (cmake/TqSymbols.cmake applies it at build time):
//   - every VXW_API and VXW_PLUGIN_EXPORT declaration, in any header of the framework: the
//     entry points hosts find with GetProcAddress and the service, host-helper and diagnostics
//     exports; they have C linkage;
//   - every class, function and variable declared with VXW_INTERNAL in the headers a plug-in
//     compiles against (PluginInterface/, Bramble/Include/, Platform/include/), with all their
//     members, vtables, typeinfo and thunks.
// A declaration is read from its first line, at namespace scope: "class VXW_INTERNAL Name",
// "struct VXW_INTERNAL Name", "[VXW_EXTERN_C] VXW_INTERNAL|VXW_API type name(",
// "VXW_INTERNAL extern type name;". Any other form of a marked line stops the build, so no export
// is dropped unnoticed. Declarations made by macro expansion (the delay-load thunks) stay internal.
// tests/exports checks the installed library against these declarations.
#pragma once

#define VXW_API __attribute__((visibility("default")))
#define VXW_INTERNAL __attribute__((visibility("default")))
#define VXW_EXTERN_C extern "C"

// Reports made by the plug-in manager's registration, lookup and loading code name the manager's
// source unit (Task/PluginManager) whichever of its files the code lives in. Included last, after
// Utility/vxwDiagnostics.h, by those files only.
#pragma once

#include <tq/wstring.h>

#include <Utility/vxwDiagnostics.h>

// The file beside this one that carries the unit's name: the folder of `here` (a compiler file
// name) joined with `name`.
inline tq::wstring vxwUnitFile(const char* here, const char16_t* name)
{
    std::string folder(here);
    const size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    return tq::FromUtf8(folder) + name;
}

#undef VXW_WIDE_FILE
#define VXW_WIDE_FILE                                                                      \
    ([]() -> const char16_t* {                                                             \
        static const tq::wstring unitFile = vxwUnitFile(__FILE__, u"PluginManager.cpp");   \
        return unitFile.c_str();                                                           \
    }())

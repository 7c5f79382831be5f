// The framework's language resource module: every user-visible text and icon is loaded by id from
// it. Library start-up loads the module of the user's language into both handles (the image
// handle is the one icons and images are loaded from); until then, and when the module could not
// be loaded, they are null and every text loaded from them is empty.
#pragma once

#include <windows.h>
#include <tqcom/tqexport.h>

VXW_INTERNAL extern HMODULE g_ResourceModule;
VXW_INTERNAL extern HMODULE g_ImageResourceModule;

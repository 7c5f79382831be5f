// Whether the library's entry point is running (its statics being built or destroyed). Reports
// made meanwhile are traced only: no dialog can be shown from inside the loader.
#pragma once

#include <tqcom/tqexport.h>

// Set by the library's entry point (Task/Core/DllMain.cpp) for as long as it runs; false otherwise.
VXW_INTERNAL extern bool g_InDllEntry;

// The handles of the language resource module. Loading the module comes with library start-up.
#include <Task/ResourceModule.h>

HMODULE g_ResourceModule = nullptr;
HMODULE g_ImageResourceModule = nullptr;

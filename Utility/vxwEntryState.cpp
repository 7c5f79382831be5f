#include <Utility/vxwEntryState.h>

bool g_InDllEntry = false;

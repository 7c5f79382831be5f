// The store's utility module: the framework only needs it to be present beside "vxs.dll".
#include <windows.h>

TQ_EXTERN_C __attribute__((visibility("default"))) DWORD vxsUtilsVersion()
{
    return 1;
}

// The umbrella header of the platform stand-in.
#pragma once

#include <windef.h>
#include <winerror.h>
#include <guiddef.h>
#include <unknwn.h>
#include <winbase.h>
#include <synchapi.h>
#include <processthreadsapi.h>
#include <memoryapi.h>
#include <sysinfoapi.h>
#include <heapapi.h>
#include <fileapi.h>
#include <stringapiset.h>
#include <libloaderapi.h>
#include <winreg.h>
#include <winuser.h>
#include <mmsystem.h>
#include <wingdi.h>
#include <winnls.h>
#include <commdlg.h>
#include <tq/wstring.h>
#include <tq/wcs.h>
#include <tq/printf.h>
#include <tq/hresult.h>

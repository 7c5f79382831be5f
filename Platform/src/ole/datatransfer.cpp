// The release of a storage medium (clipboard format numbers are atoms: window/windows.cpp).
#include <objbase.h>
#include <objidl.h>
#include <winbase.h>
#include <winuser.h>
#include <heapapi.h>

TQ_EXTERN_C TQPLAT_API void ReleaseStgMedium(LPSTGMEDIUM medium)
{
    if (!medium)
        return;
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else {
        switch (medium->tymed) {
        case TYMED_HGLOBAL:
            if (medium->hGlobal)
                GlobalFree(medium->hGlobal);
            break;
        case TYMED_ISTREAM:
            if (medium->pstm)
                medium->pstm->Release();
            break;
        case TYMED_ISTORAGE:
            if (medium->pstg)
                medium->pstg->Release();
            break;
        default:
            break;
        }
    }
    medium->tymed = TYMED_NULL;
    medium->pUnkForRelease = nullptr;
    medium->pstg = nullptr;
}

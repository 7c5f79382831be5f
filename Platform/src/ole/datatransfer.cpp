// Clipboard format numbers and the release of a storage medium.
#include <mutex>
#include <vector>

#include <objbase.h>
#include <objidl.h>
#include <winbase.h>
#include <winuser.h>
#include <heapapi.h>

namespace {

std::mutex g_FormatLock;
// Index i holds the name of format 0xC000 + i.
std::vector<std::u16string> g_FormatNames;

}  // namespace

TQ_EXTERN_C TQPLAT_API UINT RegisterClipboardFormatW(LPCWSTR name)
{
    if (!name || !*name)
        return 0;
    std::lock_guard<std::mutex> lock(g_FormatLock);
    for (size_t i = 0; i < g_FormatNames.size(); ++i)
        if (lstrcmpiW(g_FormatNames[i].c_str(), name) == 0)
            return static_cast<UINT>(0xC000 + i);
    if (g_FormatNames.size() >= 0x3FFF)
        return 0;
    g_FormatNames.emplace_back(name);
    return static_cast<UINT>(0xC000 + g_FormatNames.size() - 1);
}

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

// Common controls: image lists, and the version query of the common-controls library.
//
// An image list is a row of equally sized images, each a 32-bit colour image with a mask (a
// pixel is opaque or transparent). Images are copies: adding an icon or a bitmap copies its pixels
// (scaled to the list's size when it has another), so the caller keeps and frees its own. Indices
// are dense from 0 and stay valid while the list lives, since images are only appended or
// replaced. Nothing is drawn; what an image holds can be read back through ImageList_GetIcon.
//
// Handles come from the one handle table (32-bit values). The version query "DllGetVersion" is an
// export of the stand-in, so GetProcAddress finds it in the "Comctl32.dll" pseudo-module; the
// version it reports is set by tqsim/commctrl.h.
#pragma once

#include <windef.h>
#include <winerror.h>

struct _IMAGELIST;
typedef struct _IMAGELIST* HIMAGELIST;

// ImageList_Create flags. The colour depth is accepted and the images are kept at 32 bits; without
// ILC_MASK every pixel is opaque.
#define ILC_MASK 0x00000001u
#define ILC_COLOR 0x00000000u
#define ILC_COLORDDB 0x000000FEu
#define ILC_COLOR4 0x00000004u
#define ILC_COLOR8 0x00000008u
#define ILC_COLOR16 0x00000010u
#define ILC_COLOR24 0x00000018u
#define ILC_COLOR32 0x00000020u

// ImageList_GetIcon flags: accepted; the icon always carries the image's mask.
#define ILD_NORMAL 0x00000000u
#define ILD_TRANSPARENT 0x00000001u
#define ILD_MASK 0x00000010u

// An image list of cx by cy pixels with room for `initial` images, growing by `grow`. Null
// (ERROR_INVALID_PARAMETER) for a size below 1 or above 256.
TQ_EXTERN_C TQPLAT_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
TQ_EXTERN_C TQPLAT_API BOOL ImageList_Destroy(HIMAGELIST himl);
TQ_EXTERN_C TQPLAT_API int ImageList_GetImageCount(HIMAGELIST himl);
TQ_EXTERN_C TQPLAT_API BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
// Appends the images of a bitmap: one per cx-wide strip (a narrower bitmap gives one image). The
// mask bitmap (may be null: all opaque) marks transparent pixels with 1 (white). The index of the
// first image appended, or -1.
TQ_EXTERN_C TQPLAT_API int ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask);
// Replaces image i with a copy of the icon; i = -1 appends. The index of the image, or -1 for an
// unknown list, an index out of range or a handle that is no icon.
TQ_EXTERN_C TQPLAT_API int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON icon);
#define ImageList_AddIcon(himl, hicon) ImageList_ReplaceIcon(himl, -1, hicon)
// Replaces image i with the first image of a bitmap and its mask.
TQ_EXTERN_C TQPLAT_API BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP image, HBITMAP mask);
// A new icon (the caller destroys it) made of image i; null for an unknown list or index.
TQ_EXTERN_C TQPLAT_API HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags);
// A new list with one image: image i2 of the second list drawn, through its mask, over image i1
// of the first at offset (dx, dy). Its size covers both images; a pixel is transparent only where
// it is transparent (or not covered) in both. Null for an unknown list or index.
TQ_EXTERN_C TQPLAT_API HIMAGELIST ImageList_Merge(HIMAGELIST himl1, int i1, HIMAGELIST himl2, int i2, int dx, int dy);

// ---- The version query of the common-controls library -------------------------------------

typedef struct _DLLVERSIONINFO {
    DWORD cbSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformID;
} DLLVERSIONINFO;
static_assert(sizeof(DLLVERSIONINFO) == 20, "DLLVERSIONINFO");

#define DLLVER_PLATFORM_WINDOWS 0x00000001u
#define DLLVER_PLATFORM_NT 0x00000002u

// Fills the record with the common controls' version; E_INVALIDARG for a null record or a size
// field below 20.
TQ_EXTERN_C TQPLAT_API HRESULT DllGetVersion(DLLVERSIONINFO* info);
typedef HRESULT (*DLLGETVERSIONPROC)(DLLVERSIONINFO* info);

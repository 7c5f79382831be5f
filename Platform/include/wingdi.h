// Drawing objects: bitmaps with their bits in memory, device contexts, icons, fonts, and icons and
// bitmaps loaded from resources or files.
//
// Nothing is drawn. What travels exactly is pixels: a bitmap keeps its bits in memory in its own
// format (1, 4, 8, 16, 24 or 32 bits per pixel), GetDIBits and SetDIBits convert between that
// format and any device-independent one, and an icon keeps copies of its mask and colour bitmaps
// as they were given. Everything else (device capabilities, mapping modes, fonts) is bookkeeping
// with the platform's answers; the screen's size, depth and resolution are set by tqsim/gdi.h.
//
// Formats: a device-dependent bitmap (CreateBitmap, CreateCompatibleBitmap) keeps its rows top
// down, each a multiple of 2 bytes (GetObjectW's bmWidthBytes); a DIB section keeps the layout its
// header asked for (bottom-up unless the height is negative, rows a multiple of 4 bytes). 16 bits
// without bit fields are 5-5-5, 32 bits are blue, green, red and a fourth byte that is carried
// along. A 1-bit device-dependent bitmap is monochrome: 0 is black, 1 is white. 4- and 8-bit
// device-dependent bitmaps use the default palette (the 16 VGA colours; those, a 6x6x6 colour
// cube and 24 greys). Converting to a format with a colour table maps each colour to the nearest
// entry; converting between equal formats copies the bits unchanged.
//
// Handles of bitmaps, fonts, DCs and icons come from the one handle table. Stock objects are never
// deleted (DeleteObject answers TRUE and does nothing).
#pragma once

#include <windef.h>
#include <winerror.h>

// ---- Records ------------------------------------------------------------------------------

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
} BITMAPFILEHEADER, *PBITMAPFILEHEADER, *LPBITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagDIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
} DIBSECTION, *PDIBSECTION, *LPDIBSECTION;

typedef struct _ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

#define LF_FACESIZE 32
typedef struct tagLOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;

// The platform's sizes (64-bit): these records are stored and passed by size.
static_assert(sizeof(RGBQUAD) == 4, "RGBQUAD");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER");
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == 14 && offsetof(BITMAPINFOHEADER, biSizeImage) == 20 &&
                  offsetof(BITMAPINFOHEADER, biClrUsed) == 32,
              "BITMAPINFOHEADER fields");
static_assert(sizeof(BITMAPINFO) == 44 && offsetof(BITMAPINFO, bmiColors) == 40, "BITMAPINFO");
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER");
static_assert(sizeof(BITMAP) == 32 && offsetof(BITMAP, bmBits) == 24, "BITMAP");
static_assert(sizeof(DIBSECTION) == 104 && offsetof(DIBSECTION, dsBmih) == 32 &&
                  offsetof(DIBSECTION, dsBitfields) == 72 && offsetof(DIBSECTION, dshSection) == 88 &&
                  offsetof(DIBSECTION, dsOffset) == 96,
              "DIBSECTION");
static_assert(sizeof(ICONINFO) == 32 && offsetof(ICONINFO, hbmMask) == 16 && offsetof(ICONINFO, hbmColor) == 24,
              "ICONINFO");
static_assert(sizeof(LOGFONTW) == 92 && offsetof(LOGFONTW, lfFaceName) == 28, "LOGFONTW");

// ---- Constants ----------------------------------------------------------------------------

#define RGB(r, g, b) \
    (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(static_cast<WORD>(rgb) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
#define CLR_INVALID 0xFFFFFFFFu

#define BI_RGB 0u
#define BI_RLE8 1u
#define BI_RLE4 2u
#define BI_BITFIELDS 3u
#define BI_JPEG 4u
#define BI_PNG 5u

#define DIB_RGB_COLORS 0u
#define DIB_PAL_COLORS 1u

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

// GetDeviceCaps
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define BLTALIGNMENT 119
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define RC_BITBLT 0x0001
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000

// Mapping modes
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// Stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// Fonts
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_TT_ONLY_PRECIS 7
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_STROKE_PRECIS 2
#define CLIP_LH_ANGLES 16
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30

// Images
#define IMAGE_BITMAP 0u
#define IMAGE_ICON 1u
#define IMAGE_CURSOR 2u
#define LR_DEFAULTCOLOR 0x00000000u
#define LR_MONOCHROME 0x00000001u
#define LR_COLOR 0x00000002u
#define LR_COPYRETURNORG 0x00000004u
#define LR_COPYDELETEORG 0x00000008u
#define LR_LOADFROMFILE 0x00000010u
#define LR_LOADTRANSPARENT 0x00000020u
#define LR_DEFAULTSIZE 0x00000040u
#define LR_VGACOLOR 0x00000080u
#define LR_LOADMAP3DCOLORS 0x00001000u
#define LR_CREATEDIBSECTION 0x00002000u
#define LR_COPYFROMRESOURCE 0x00004000u
#define LR_SHARED 0x00008000u

#ifndef IDI_APPLICATION
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_WINLOGO MAKEINTRESOURCEW(32517)
#define IDI_SHIELD MAKEINTRESOURCEW(32518)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK
#endif

#ifndef MAKEINTRESOURCEW
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#endif

// ---- Bitmaps ------------------------------------------------------------------------------

// A device-dependent bitmap of 1, 4, 8, 16, 24 or 32 bits per pixel (planes must be 1), with its
// bits copied from `bits` (rows top down, each a multiple of 2 bytes) or zero. A width or height
// of 0 gives a 1 by 1 monochrome bitmap.
TQ_EXTERN_C TQPLAT_API HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
// A bitmap of the format of the DC: the bitmap selected into a memory DC (a new memory DC has a
// 1 by 1 monochrome one), the screen's otherwise.
TQ_EXTERN_C TQPLAT_API HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// A bitmap in the header's format whose zeroed bits the caller reaches through *ppvBits. Only
// DIB_RGB_COLORS, no section: ERROR_INVALID_PARAMETER otherwise.
TQ_EXTERN_C TQPLAT_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                                HANDLE hSection, DWORD offset);
// With lpvBits null and biBitCount 0: fills the header alone (the bitmap's size, depth,
// compression and image size; colours used 0). Otherwise converts scan lines start ... start +
// cLines - 1 (counted from the bottom for a bottom-up header) into the header's format, fills its
// colour table (or the three masks for bit fields) and returns the number of lines. At most the
// header's lines are written; those beyond the bitmap, and the padding at the end of every row,
// are zero.
TQ_EXTERN_C TQPLAT_API int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                                     UINT usage);
// Converts scan lines from the header's format into the bitmap; returns the number of lines set.
TQ_EXTERN_C TQPLAT_API int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits,
                                     const BITMAPINFO* lpbmi, UINT usage);

// ---- Objects ------------------------------------------------------------------------------

// BITMAP (or DIBSECTION for a DIB section and a buffer that large) or LOGFONTW; with a null
// buffer, the size needed. Copies at most cbBuffer bytes.
TQ_EXTERN_C TQPLAT_API int GetObjectW(HANDLE h, int c, LPVOID pv);
TQ_EXTERN_C TQPLAT_API DWORD GetObjectType(HGDIOBJ h);
// FALSE for an unknown handle, a DC, or an object selected into a DC.
TQ_EXTERN_C TQPLAT_API BOOL DeleteObject(HGDIOBJ ho);
TQ_EXTERN_C TQPLAT_API HGDIOBJ GetStockObject(int i);

TQ_EXTERN_C TQPLAT_API HFONT CreateFontIndirectW(const LOGFONTW* lplf);

typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;
static_assert(sizeof(TEXTMETRICW) == 60, "TEXTMETRICW");

// Metrics of the font selected into the DC. Nothing is rasterised here: every font is measured
// as a fixed-pitch face whose sizes follow its height and weight, so what callers lay out from
// them grows and shrinks with the font as it would on the platform.
TQ_EXTERN_C TQPLAT_API BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
TQ_EXTERN_C TQPLAT_API BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);

// ---- Printer device modes -------------------------------------------------------------------

#define CCHDEVICENAME 32
#define CCHFORMNAME 32

// A printer's settings, without the display members the platform overlays on them.
typedef struct _devicemodeW {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmPaperLength;
    short dmPaperWidth;
    short dmScale;
    short dmCopies;
    short dmDefaultSource;
    short dmPrintQuality;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    WCHAR dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW;

#define DM_SPECVERSION 0x0401
#define DM_ORIENTATION 0x00000001u
#define DM_PAPERSIZE 0x00000002u
#define DM_COPIES 0x00000100u
#define DM_COLLATE 0x00008000u
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMPAPER_LETTER 1
#define DMPAPER_A4 9

// ---- Device contexts ----------------------------------------------------------------------

// A memory DC (of the screen when hdc is null), with a 1 by 1 monochrome bitmap and the system
// font selected.
TQ_EXTERN_C TQPLAT_API HDC CreateCompatibleDC(HDC hdc);
// A DC of a printer of the machine (tqsim/commdlg.h), named by its device name; the driver name
// is accepted and the device mode, when given, is copied into the DC. Null (ERROR_INVALID_PRINTER_NAME)
// for a device that is not a printer of the machine. Deleted with DeleteDC.
TQ_EXTERN_C TQPLAT_API HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
// Deletes a memory DC; a DC from GetDC or GetWindowDC is given back with ReleaseDC instead, so
// DeleteDC refuses it (FALSE, ERROR_INVALID_HANDLE).
TQ_EXTERN_C TQPLAT_API BOOL DeleteDC(HDC hdc);
// A bitmap goes into one memory DC at a time; fonts, brushes and pens into any DC. Returns the
// object it replaces, or null when it cannot be selected.
TQ_EXTERN_C TQPLAT_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
TQ_EXTERN_C TQPLAT_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

// The desktop window: a fixed handle that needs no window system. It is not one of the windows of
// winuser.h (IsWindow does not know it); here it stands for the screen.
TQ_EXTERN_C TQPLAT_API HWND GetDesktopWindow(void);
// A DC of the window (null or the desktop: the screen), each call a new one, given back with
// ReleaseDC; null (ERROR_INVALID_WINDOW_HANDLE) for a window that does not exist. The stand-in
// draws nothing, so the client and window DCs differ only in name.
TQ_EXTERN_C TQPLAT_API HDC GetDC(HWND hWnd);
TQ_EXTERN_C TQPLAT_API HDC GetWindowDC(HWND hWnd);
// 1 when the DC came from GetDC or GetWindowDC for that window (null and the desktop are the
// same), 0 otherwise; the handle is invalid afterwards.
TQ_EXTERN_C TQPLAT_API int ReleaseDC(HWND hWnd, HDC hDC);

TQ_EXTERN_C TQPLAT_API int GetDeviceCaps(HDC hdc, int index);
TQ_EXTERN_C TQPLAT_API COLORREF SetBkColor(HDC hdc, COLORREF color);
TQ_EXTERN_C TQPLAT_API COLORREF GetBkColor(HDC hdc);
TQ_EXTERN_C TQPLAT_API COLORREF SetTextColor(HDC hdc, COLORREF color);
TQ_EXTERN_C TQPLAT_API COLORREF GetTextColor(HDC hdc);
// The previous mode, 0 for an unknown one. The fixed modes set their extents from the screen's
// size; MM_ISOTROPIC starts from MM_LOMETRIC's and keeps one unit equally long on both axes by
// shrinking the viewport extent on one of them; MM_ANISOTROPIC keeps the extents it finds. The extents can be set only in those two modes (TRUE and
// nothing changed in the others), and not to 0.
TQ_EXTERN_C TQPLAT_API int SetMapMode(HDC hdc, int iMode);
TQ_EXTERN_C TQPLAT_API int GetMapMode(HDC hdc);
TQ_EXTERN_C TQPLAT_API BOOL GetWindowExtEx(HDC hdc, LPSIZE lpsize);
TQ_EXTERN_C TQPLAT_API BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
TQ_EXTERN_C TQPLAT_API BOOL GetViewportExtEx(HDC hdc, LPSIZE lpsize);
TQ_EXTERN_C TQPLAT_API BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz);

// number * numerator / denominator with a 64-bit intermediate, rounded half away from zero;
// -1 when the denominator is 0 or the result does not fit in 32 bits.
TQ_EXTERN_C TQPLAT_API int MulDiv(int nNumber, int nNumerator, int nDenominator);

// ---- Icons --------------------------------------------------------------------------------

// The icon keeps copies of the two bitmaps (the caller still owns its own). Without a colour
// bitmap the icon is monochrome and the mask holds the AND mask over the XOR mask (twice the
// height). An icon's hot spot is its centre, whatever ICONINFO says; a cursor keeps its own.
TQ_EXTERN_C TQPLAT_API HICON CreateIconIndirect(PICONINFO piconinfo);
// New copies of the icon's bitmaps, which the caller deletes; hbmColor is null for a monochrome
// icon.
TQ_EXTERN_C TQPLAT_API BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo);
// A shared icon (LoadIconW, LR_SHARED) stays: TRUE, and nothing is destroyed.
TQ_EXTERN_C TQPLAT_API BOOL DestroyIcon(HICON hIcon);
TQ_EXTERN_C TQPLAT_API HICON CopyIcon(HICON hIcon);

// IMAGE_ICON and IMAGE_BITMAP from the module's resources (RT_GROUP_ICON / RT_ICON, RT_BITMAP),
// or with LR_LOADFROMFILE from an .ico or .bmp file (name is its path). An icon is taken at cx by
// cy (0: the image's size, or 32 by 32 with LR_DEFAULTSIZE) from the image of its group that fits
// best, and scaled when that size differs; a bitmap is a screen-compatible bitmap (a DIB section
// with LR_CREATEDIBSECTION, monochrome with LR_MONOCHROME), stretched when cx and cy ask for it.
// LR_SHARED gives the same handle for the same module, resource and size, and such an image is
// never destroyed. Colour-mapping flags (LR_LOADMAP3DCOLORS, LR_VGACOLOR, LR_LOADTRANSPARENT) are
// accepted and change nothing. PNG images are not read: ERROR_NOT_SUPPORTED. A damaged image
// gives ERROR_INVALID_DATA.
TQ_EXTERN_C TQPLAT_API HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
// The system's measures that icon loading asks for: the icon and small-icon sizes (32 and 16);
// 0 for any other index.
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXSMICON 49
#define SM_CYSMICON 50
TQ_EXTERN_C TQPLAT_API int GetSystemMetrics(int nIndex);
// A shared 32 by 32 icon of the module; with a null module, the IDI_ system icons.
TQ_EXTERN_C TQPLAT_API HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
TQ_EXTERN_C TQPLAT_API HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);

// Common dialogs: the print, print-property-sheet and page-setup dialogs over the printers of the
// machine, and their extended error.
//
// The stand-in shows nothing: each dialog that would wait for the user takes the next step of the
// script of tqsim/commdlg.h (cancel when none is scripted). The printers are the simulated ones
// of tqsim/commdlg.h; a machine has none until a test adds some.
//
// Device settings travel, as on the platform, in two movable global memory blocks (heapapi.h):
// a DEVMODEW and a DEVNAMES with the driver, device and port names after it. A dialog that ends
// with the printer it was given keeps the caller's blocks (same handles); one that ends with
// another printer, or starts without blocks, returns new blocks and leaves the old ones to the
// caller to free.
#pragma once

#include <windef.h>
#include <winerror.h>
#include <wingdi.h>

struct IUnknown;

// ---- Device names ---------------------------------------------------------------------------

// Followed by the three names; each offset counts characters from the start of the block.
typedef struct tagDEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;
} DEVNAMES, *LPDEVNAMES;

#define DN_DEFAULTPRN 0x0001

// ---- The print dialog -----------------------------------------------------------------------

typedef UINT_PTR (*LPPRINTHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR (*LPSETUPHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagPDW {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC;
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPRINTHOOKPROC lpfnPrintHook;
    LPSETUPHOOKPROC lpfnSetupHook;
    LPCWSTR lpPrintTemplateName;
    LPCWSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
} PRINTDLGW, *LPPRINTDLGW;

#define PD_ALLPAGES 0x00000000u
#define PD_SELECTION 0x00000001u
#define PD_PAGENUMS 0x00000002u
#define PD_NOSELECTION 0x00000004u
#define PD_NOPAGENUMS 0x00000008u
#define PD_COLLATE 0x00000010u
#define PD_PRINTTOFILE 0x00000020u
#define PD_PRINTSETUP 0x00000040u
#define PD_NOWARNING 0x00000080u
#define PD_RETURNDC 0x00000100u
#define PD_RETURNIC 0x00000200u
#define PD_RETURNDEFAULT 0x00000400u
#define PD_USEDEVMODECOPIES 0x00040000u
#define PD_USEDEVMODECOPIESANDCOLLATE 0x00040000u
#define PD_NOCURRENTPAGE 0x00800000u

// With PD_RETURNDEFAULT no dialog is shown: hDevMode and hDevNames must be null and receive the
// default printer's blocks. FALSE with the extended error PDERR_NODEFAULTPRN without printers.
// Otherwise the dialog runs its scripted step. FALSE for cancel (extended error 0) and failure.
TQ_EXTERN_C TQPLAT_API BOOL PrintDlgW(LPPRINTDLGW pPD);

// ---- The print property sheet ---------------------------------------------------------------

typedef struct tagPRINTPAGERANGE {
    DWORD nFromPage;
    DWORD nToPage;
} PRINTPAGERANGE, *LPPRINTPAGERANGE;

typedef struct tagPDEXW {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC;
    DWORD Flags;
    DWORD Flags2;
    DWORD ExclusionFlags;
    DWORD nPageRanges;
    DWORD nMaxPageRanges;
    LPPRINTPAGERANGE lpPageRanges;
    DWORD nMinPage;
    DWORD nMaxPage;
    DWORD nCopies;
    HINSTANCE hInstance;
    LPCWSTR lpPrintTemplateName;
    IUnknown* lpCallback;
    DWORD nPropertyPages;
    void** lphPropertyPages;
    DWORD nStartPage;
    DWORD dwResultAction;
} PRINTDLGEXW, *LPPRINTDLGEXW;

#define START_PAGE_GENERAL 0xFFFFFFFFu
#define PD_RESULT_CANCEL 0u
#define PD_RESULT_PRINT 1u
#define PD_RESULT_APPLY 2u

// S_OK when the sheet ran; then dwResultAction says what the user chose (cancel, print, or apply
// the settings only). E_POINTER for a null structure, E_INVALIDARG for a wrong size, more page
// ranges than room, ranges without an array, a minimum page above the maximum or a start page
// other than START_PAGE_GENERAL without property pages; a scripted failure gives its code.
TQ_EXTERN_C TQPLAT_API HRESULT PrintDlgExW(LPPRINTDLGEXW pPD);

// ---- The page-setup dialog ------------------------------------------------------------------

typedef UINT_PTR (*LPPAGESETUPHOOK)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR (*LPPAGEPAINTHOOK)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagPSDW {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    DWORD Flags;
    POINT ptPaperSize;
    RECT rtMinMargin;
    RECT rtMargin;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPAGESETUPHOOK lpfnPageSetupHook;
    LPPAGEPAINTHOOK lpfnPagePaintHook;
    LPCWSTR lpPageSetupTemplateName;
    HGLOBAL hPageSetupTemplate;
} PAGESETUPDLGW, *LPPAGESETUPDLGW;

#define PSD_DEFAULTMINMARGINS 0x00000000u
#define PSD_MINMARGINS 0x00000001u
#define PSD_MARGINS 0x00000002u
#define PSD_INTHOUSANDTHSOFINCHES 0x00000004u
#define PSD_INHUNDREDTHSOFMILLIMETERS 0x00000008u
#define PSD_DISABLEMARGINS 0x00000010u
#define PSD_DISABLEPRINTER 0x00000020u
#define PSD_NOWARNING 0x00000080u
#define PSD_DISABLEORIENTATION 0x00000100u
#define PSD_RETURNDEFAULT 0x00000400u
#define PSD_DISABLEPAPER 0x00000200u

// Runs the scripted step. With PSD_MARGINS the dialog starts from rtMargin (in the units the
// flags choose) and gives back the margins the user set. FALSE for cancel and failure.
TQ_EXTERN_C TQPLAT_API BOOL PageSetupDlgW(LPPAGESETUPDLGW pPSD);

// ---- The extended error ---------------------------------------------------------------------

#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define CDERR_MEMALLOCFAILURE 0x0009u
#define CDERR_GENERALCODES 0x0000u
#define PDERR_SETUPFAILURE 0x1001u
#define PDERR_RETDEFFAILURE 0x1009u
#define PDERR_NODEVICES 0x1007u
#define PDERR_NODEFAULTPRN 0x1008u
#define PDERR_PRINTERNOTFOUND 0x100Bu

// The error of the calling thread's last common dialog: 0 after success and after a cancel.
TQ_EXTERN_C TQPLAT_API DWORD CommDlgExtendedError(void);

// The process's printer settings: page margins, the printer and its device mode, the standard
// page-setup and print dialogs over them and a printer DC made from them. The one object is had
// through vxwGetPrintManager.
#pragma once

#include <cstdint>

#include <windows.h>
#include <tq/interface.h>

TQ_INTERFACE(IvxwPrintManager, IUnknown, "F99082E7-0C36-48AB-B21B-8DD7EAF13568")
{
    // 3: margins in thousandths of an inch. S_OK.
    STDMETHOD(SetMargins)(int32_t left, int32_t top, int32_t right, int32_t bottom) PURE;
    // 4: the margins in thousandths of an inch, truncated. S_OK.
    STDMETHOD(GetMargins)(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) PURE;
    // 5: the page-setup dialog: S_OK when the user confirmed, S_FALSE when it was cancelled or
    // failed (nothing changes then).
    STDMETHOD(PageSetup)(HWND owner) PURE;
    // 6: the print dialog: S_OK when the user chose to print; S_FALSE when the user only applied
    // the settings (which are kept), cancelled, or the dialog failed; E_OUTOFMEMORY.
    STDMETHOD(Print)(HWND owner) PURE;
    // 7: a new DC of the chosen printer with its device mode, which the caller deletes; the
    // out-value is left untouched when no printer is chosen. S_OK.
    STDMETHOD(GetPrinterDC)(HDC* dc) PURE;
};

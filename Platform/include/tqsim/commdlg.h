// Test control: the printers of the machine and what the user does in the next common dialog.
#pragma once

#include <vector>

#include <windef.h>
#include <winerror.h>
#include <wingdi.h>
#include <tq/wstring.h>

namespace tqsim {

// The machine starts without printers. Adding a printer whose name exists replaces it; the
// first printer added is the default until another is added as default.
TQPLAT_API void AddPrinter(LPCWSTR name, LPCWSTR driver, LPCWSTR port, bool makeDefault = false);
TQPLAT_API void RemoveAllPrinters();

// What the user does in the next dialog that waits for the user (PrintDlgW without
// PD_RETURNDEFAULT, PrintDlgExW, PageSetupDlgW). Steps are taken in the order they were added;
// a dialog without a scripted step is cancelled.
struct DialogStep {
    enum class Action {
        Cancel,  // the dialog returns FALSE (PrintDlgExW: S_OK with PD_RESULT_CANCEL)
        Fail,    // the dialog fails with `error` (PrintDlgExW: returns `failure`)
        Ok,      // OK; in the print sheet "Print"
        Apply,   // the print sheet's "Apply" then "Cancel": PD_RESULT_APPLY; elsewhere as Ok
    };
    Action action = Action::Cancel;
    // The printer the user picks; empty keeps the one the dialog started with.
    tq::wstring printer;
    // Orientation the user picks (DMORIENT_*), 0 to keep it; written into the device mode.
    short orientation = 0;
    // The page-setup margins the user types, in the units the caller chose; only with setMargins.
    bool setMargins = false;
    RECT margins{0, 0, 0, 0};
    DWORD error = 0x0002;       // CDERR_INITIALIZATION
    HRESULT failure = E_FAIL;
};
TQPLAT_API void ScriptDialog(const DialogStep& step);
TQPLAT_API void ClearDialogScript();

// What the last dialog that waited for the user was shown with.
struct ShownDialog {
    enum class Kind { None, Print, PrintEx, PageSetup };
    Kind kind = Kind::None;
    HWND owner = nullptr;
    DWORD flags = 0;
    tq::wstring printer;  // the printer it started with; empty when there was none
    RECT margins{0, 0, 0, 0};  // page setup: rtMargin as given
    DWORD pageRanges = 0, maxPageRanges = 0, minPage = 0, maxPage = 0, copies = 0, startPage = 0;
};
TQPLAT_API ShownDialog LastDialog();
// How many dialogs waited for the user since the start or the last ClearDialogScript.
TQPLAT_API int DialogsShown();

// The message boxes shown so far in this process, oldest first.
struct ShownMessageBox {
    HWND owner = nullptr;
    tq::wstring text;
    tq::wstring caption;
    UINT type = 0;
};
TQPLAT_API std::vector<ShownMessageBox> MessageBoxes();

// A printer DC's device, driver and device mode (hasDevMode false when none was given). False
// for a handle that is no printer DC.
struct PrinterDc {
    tq::wstring driver;
    tq::wstring device;
    bool hasDevMode = false;
    DEVMODEW devMode{};
};
TQPLAT_API bool GetPrinterDc(HDC dc, PrinterDc* out);

}  // namespace tqsim

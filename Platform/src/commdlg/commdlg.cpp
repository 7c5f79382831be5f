// The common print and page-setup dialogs over the simulated printers. Nothing is shown: a dialog
// that would wait for the user takes the next scripted step (tqsim/commdlg.h).
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include <windows.h>
#include <commdlg.h>
#include <tqsim/commdlg.h>

#include "printers.h"

namespace {

// Answers the three common dialog calls from a process-wide list of printers and a queue of
// scripted steps. A dialog call clears the calling thread's error and checks its structure. Unless
// only the defaults are asked for, it then records what it would have shown and takes one step. A
// step that neither cancels nor fails is settled into DEVMODEW and DEVNAMES blocks in the caller's
// structure. The tqsim functions fill and read the shared state, so printers and steps must be
// added before the dialog that needs them. One mutex guards that state, and dialogs work on a copy
// of the printer list.
struct Printer {
    tq::wstring name;
    tq::wstring driver;
    tq::wstring port;
};

struct State {
    std::mutex lock;
    std::vector<Printer> printers;
    size_t defaultPrinter = 0;  // index; meaningful only while printers is not empty
    std::deque<tqsim::DialogStep> script;
    tqsim::ShownDialog last;
    int shown = 0;
};

// The function-local static is built on first use, once even when threads race, so callers in
// other translation units do not depend on the order of static initialization.
State& TheState()
{
    static State state;
    return state;
}

// Kept per thread, so a dialog failing on one thread does not disturb what another reads. Every
// dialog call resets it first; after a FALSE result, zero therefore means the user cancelled.
thread_local DWORD t_Error = 0;

// The printers and the default's index, copied under the lock.
std::vector<Printer> Printers(size_t* defaultIndex)
{
    State& s = TheState();
    // List and index are read under the same lock, so the index fits the copy even if another
    // thread changes the printers right afterwards.
    std::lock_guard<std::mutex> guard(s.lock);
    *defaultIndex = s.defaultPrinter;
    return s.printers;
}

// The result points into the vector passed in, so it lives only as long as that vector stays
// unchanged. Names match without regard to case; the first match wins.
const Printer* Find(const std::vector<Printer>& printers, const tq::wstring& name)
{
    for (const Printer& p : printers)
        if (tq::CompareNoCase(p.name, name) == 0)
            return &p;
    return nullptr;
}

// The dialog is recorded and counted before the script is looked at, so it shows up in LastDialog
// and DialogsShown even when no step is queued and a default-constructed one is returned.
tqsim::DialogStep NextStep(tqsim::ShownDialog shown)
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.last = std::move(shown);
    ++s.shown;
    if (s.script.empty())
        return tqsim::DialogStep();
    tqsim::DialogStep step = s.script.front();
    s.script.pop_front();
    return step;
}

// The device named by a DEVNAMES block; empty for a null, unknown or malformed block.
tq::wstring DeviceOf(HGLOBAL names)
{
    if (!names)
        return tq::wstring();
    const SIZE_T size = GlobalSize(names);
    const auto* block = static_cast<const WCHAR*>(GlobalLock(names));
    if (!block)
        return tq::wstring();
    tq::wstring device;
    const size_t chars = size / sizeof(WCHAR);
    if (size >= sizeof(DEVNAMES)) {
        const size_t offset = reinterpret_cast<const DEVNAMES*>(block)->wDeviceOffset;
        // DEVNAMES offsets count WCHARs from the start of the block, not bytes. The header is four
        // WORDs, so an offset below 4 would point into the header itself.
        if (offset >= sizeof(DEVNAMES) / sizeof(WCHAR) && offset < chars) {
            const WCHAR* begin = block + offset;
            const WCHAR* end = std::find(begin, block + chars, u'\0');
            // The name counts only if its terminator lies inside the block; otherwise the device
            // stays empty.
            if (end != block + chars)
                device.assign(begin, end);
        }
    }
    GlobalUnlock(names);
    return device;
}

// New movable DEVMODEW and DEVNAMES blocks for the printer; false (both null) when out of memory.
bool MakeBlocks(const Printer& printer, bool isDefault, HGLOBAL* mode, HGLOBAL* names)
{
    *mode = GlobalAlloc(GHND, sizeof(DEVMODEW));
    const size_t header = sizeof(DEVNAMES) / sizeof(WCHAR);
    // Each string takes its length plus a terminator. With driver "winspool", name "PDF" and port
    // "LPT1:", that is 4 + 9 + 4 + 6 = 23 units, and the strings start at 4, 13 and 17.
    const size_t chars = header + printer.driver.size() + 1 + printer.name.size() + 1 + printer.port.size() + 1;
    *names = GlobalAlloc(GHND, chars * sizeof(WCHAR));
    // Either allocation may have failed alone, so the one that succeeded is freed here and the
    // caller never receives half a pair.
    if (!*mode || !*names) {
        if (*mode)
            GlobalFree(*mode);
        if (*names)
            GlobalFree(*names);
        *mode = *names = nullptr;
        return false;
    }
    auto* dm = static_cast<DEVMODEW*>(GlobalLock(*mode));
    // dmDeviceName holds CCHDEVICENAME units including the terminator, so a longer name is cut
    // here. The DEVNAMES block carries the full name, and that is the one DeviceOf reads back.
    const size_t length = std::min<size_t>(printer.name.size(), CCHDEVICENAME - 1);
    std::copy(printer.name.begin(), printer.name.begin() + static_cast<ptrdiff_t>(length), dm->dmDeviceName);
    dm->dmSpecVersion = DM_SPECVERSION;
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_COLLATE;
    dm->dmOrientation = DMORIENT_PORTRAIT;
    dm->dmPaperSize = DMPAPER_A4;
    dm->dmCopies = 1;
    GlobalUnlock(*mode);

    auto* block = static_cast<WCHAR*>(GlobalLock(*names));
    auto* dn = reinterpret_cast<DEVNAMES*>(block);
    size_t at = header;
    for (const tq::wstring* text : {&printer.driver, &printer.name, &printer.port}) {
        const WORD offset = static_cast<WORD>(at);
        if (text == &printer.driver)
            dn->wDriverOffset = offset;
        else if (text == &printer.name)
            dn->wDeviceOffset = offset;
        else
            dn->wOutputOffset = offset;
        std::copy(text->begin(), text->end(), block + at);
        // Skipping one unit leaves the terminator in place: GHND memory starts zeroed, so none has
        // to be written.
        at += text->size() + 1;
    }
    dn->wDefault = isDefault ? DN_DEFAULTPRN : 0;
    GlobalUnlock(*names);
    return true;
}

// The user's choice of printer: the caller's blocks stay when the dialog ends on the printer it
// started with; otherwise new blocks replace them in the structure (the old ones are the
// caller's). False with the extended error when it cannot be done.
bool Settle(const tqsim::DialogStep& step, HGLOBAL* mode, HGLOBAL* names)
{
    size_t defaultIndex = 0;
    const std::vector<Printer> printers = Printers(&defaultIndex);
    if (printers.empty()) {
        t_Error = PDERR_NODEFAULTPRN;
        return false;
    }
    const tq::wstring started = DeviceOf(*names);
    const Printer* current = Find(printers, started);
    // A step that names no printer keeps the current one, or falls back to the default when the
    // caller's blocks name no known printer. A step that does name one gets no fallback: an
    // unknown name ends in PDERR_PRINTERNOTFOUND.
    const Printer* chosen = step.printer.empty() ? (current ? current : &printers[defaultIndex])
                                                 : Find(printers, step.printer);
    if (!chosen) {
        t_Error = PDERR_PRINTERNOTFOUND;
        return false;
    }
    // Comparing addresses is enough, since current, chosen and the default all point into the same
    // local copy. A missing DEVMODEW also forces a new pair, even for an unchanged printer.
    if (chosen != current || !*mode) {
        HGLOBAL newMode = nullptr;
        HGLOBAL newNames = nullptr;
        if (!MakeBlocks(*chosen, chosen == &printers[defaultIndex], &newMode, &newNames)) {
            t_Error = CDERR_MEMALLOCFAILURE;
            return false;
        }
        *mode = newMode;
        *names = newNames;
    }
    // Zero leaves the orientation alone. The size check matters because the block may still be the
    // caller's own and too small to hold the field; such a block is left as it is.
    if (step.orientation && GlobalSize(*mode) >= sizeof(DEVMODEW)) {
        auto* dm = static_cast<DEVMODEW*>(GlobalLock(*mode));
        if (dm) {
            dm->dmOrientation = step.orientation;
            GlobalUnlock(*mode);
        }
    }
    return true;
}

bool ReturnDefault(HGLOBAL* mode, HGLOBAL* names)
{
    // Both handles must be null on entry, so blocks the caller already holds are not overwritten
    // and lost to it.
    if (*mode || *names) {
        t_Error = PDERR_RETDEFFAILURE;
        return false;
    }
    size_t defaultIndex = 0;
    const std::vector<Printer> printers = Printers(&defaultIndex);
    if (printers.empty()) {
        t_Error = PDERR_NODEFAULTPRN;
        return false;
    }
    if (!MakeBlocks(printers[defaultIndex], true, mode, names)) {
        t_Error = CDERR_MEMALLOCFAILURE;
        return false;
    }
    return true;
}

// A DC for the printer the blocks name, for PD_RETURNDC.
HDC DcOf(HGLOBAL mode, HGLOBAL names)
{
    const tq::wstring device = DeviceOf(names);
    // The mode is passed on only if its block can hold a whole DEVMODEW; otherwise the DC is
    // created without one. A null dm also means nothing was locked, hence the check before
    // unlocking.
    const auto* dm = mode && GlobalSize(mode) >= sizeof(DEVMODEW) ? static_cast<const DEVMODEW*>(GlobalLock(mode))
                                                                   : nullptr;
    HDC dc = CreateDCW(u"", device.c_str(), nullptr, dm);
    if (dm)
        GlobalUnlock(mode);
    return dc;
}

}  // namespace

namespace tqplat::commdlg {

bool PrinterExists(const tq::wstring& name)
{
    size_t defaultIndex = 0;
    const std::vector<Printer> printers = Printers(&defaultIndex);
    return Find(printers, name) != nullptr;
}

}  // namespace tqplat::commdlg

BOOL PrintDlgW(LPPRINTDLGW pPD)
{
    t_Error = 0;
    if (!pPD || pPD->lStructSize != sizeof(PRINTDLGW)) {
        t_Error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    // Asking for the defaults neither records a dialog nor uses up a scripted step.
    if (pPD->Flags & PD_RETURNDEFAULT) {
        if (!ReturnDefault(&pPD->hDevMode, &pPD->hDevNames))
            return FALSE;
    } else {
        tqsim::ShownDialog shown;
        shown.kind = tqsim::ShownDialog::Kind::Print;
        shown.owner = pPD->hwndOwner;
        shown.flags = pPD->Flags;
        shown.printer = DeviceOf(pPD->hDevNames);
        shown.minPage = pPD->nMinPage;
        shown.maxPage = pPD->nMaxPage;
        shown.copies = pPD->nCopies;
        const tqsim::DialogStep step = NextStep(std::move(shown));
        if (step.action == tqsim::DialogStep::Action::Cancel)
            return FALSE;
        if (step.action == tqsim::DialogStep::Action::Fail) {
            t_Error = step.error;
            return FALSE;
        }
        if (!Settle(step, &pPD->hDevMode, &pPD->hDevNames))
            return FALSE;
    }
    if (pPD->Flags & PD_RETURNDC)
        pPD->hDC = DcOf(pPD->hDevMode, pPD->hDevNames);
    return TRUE;
}

HRESULT PrintDlgExW(LPPRINTDLGEXW pPD)
{
    t_Error = 0;
    if (!pPD)
        return E_POINTER;
    // Refuses, for example, 3 ranges in room for 2, room for ranges without an array, or a start
    // page other than the general one without property pages. The extended error stays zero; only
    // the HRESULT tells.
    if (pPD->lStructSize != sizeof(PRINTDLGEXW) || pPD->nPageRanges > pPD->nMaxPageRanges ||
        (pPD->nMaxPageRanges && !pPD->lpPageRanges) || pPD->nMinPage > pPD->nMaxPage ||
        (pPD->nStartPage != START_PAGE_GENERAL && pPD->nPropertyPages == 0))
        return E_INVALIDARG;
    tqsim::ShownDialog shown;
    shown.kind = tqsim::ShownDialog::Kind::PrintEx;
    shown.owner = pPD->hwndOwner;
    shown.flags = pPD->Flags;
    shown.printer = DeviceOf(pPD->hDevNames);
    shown.pageRanges = pPD->nPageRanges;
    shown.maxPageRanges = pPD->nMaxPageRanges;
    shown.minPage = pPD->nMinPage;
    shown.maxPage = pPD->nMaxPage;
    shown.copies = pPD->nCopies;
    shown.startPage = pPD->nStartPage;
    const tqsim::DialogStep step = NextStep(std::move(shown));
    switch (step.action) {
    case tqsim::DialogStep::Action::Cancel:
        // Cancelling is a success here, unlike in PrintDlgW, so callers must read dwResultAction
        // to tell it from printing.
        pPD->dwResultAction = PD_RESULT_CANCEL;
        return S_OK;
    case tqsim::DialogStep::Action::Fail:
        t_Error = step.error;
        return step.failure;
    case tqsim::DialogStep::Action::Ok:
    case tqsim::DialogStep::Action::Apply:
        break;
    }
    if (!Settle(step, &pPD->hDevMode, &pPD->hDevNames))
        return E_FAIL;
    pPD->dwResultAction = step.action == tqsim::DialogStep::Action::Ok ? PD_RESULT_PRINT : PD_RESULT_APPLY;
    // Apply keeps the chosen printer and settings in the structure but creates no DC, even when
    // PD_RETURNDC is set.
    if (pPD->dwResultAction == PD_RESULT_PRINT && (pPD->Flags & PD_RETURNDC))
        pPD->hDC = DcOf(pPD->hDevMode, pPD->hDevNames);
    return S_OK;
}

BOOL PageSetupDlgW(LPPAGESETUPDLGW pPSD)
{
    t_Error = 0;
    if (!pPSD || pPSD->lStructSize != sizeof(PAGESETUPDLGW)) {
        t_Error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (pPSD->Flags & PSD_RETURNDEFAULT)
        return ReturnDefault(&pPSD->hDevMode, &pPSD->hDevNames) ? TRUE : FALSE;
    tqsim::ShownDialog shown;
    shown.kind = tqsim::ShownDialog::Kind::PageSetup;
    shown.owner = pPSD->hwndOwner;
    shown.flags = pPSD->Flags;
    shown.printer = DeviceOf(pPSD->hDevNames);
    shown.margins = pPSD->rtMargin;
    const tqsim::DialogStep step = NextStep(std::move(shown));
    if (step.action == tqsim::DialogStep::Action::Cancel)
        return FALSE;
    if (step.action == tqsim::DialogStep::Action::Fail) {
        t_Error = step.error;
        return FALSE;
    }
    if (!Settle(step, &pPSD->hDevMode, &pPSD->hDevNames))
        return FALSE;
    // The margins change only if the caller passed PSD_MARGINS and the step sets them; otherwise
    // rtMargin keeps the caller's values.
    if ((pPSD->Flags & PSD_MARGINS) && step.setMargins)
        pPSD->rtMargin = step.margins;
    return TRUE;
}

// Reading does not clear the error; it stays until this thread's next dialog call.
DWORD CommDlgExtendedError(void)
{
    return t_Error;
}

namespace tqsim {

void AddPrinter(LPCWSTR name, LPCWSTR driver, LPCWSTR port, bool makeDefault)
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    Printer printer{name ? name : u"", driver ? driver : u"", port ? port : u""};
    size_t at = s.printers.size();
    // A name already in the list, in any case, is replaced in its slot, so the other indexes and
    // the default stay valid. With "A" and "B" present, adding "b" gives at = 1 and the list keeps
    // two entries.
    for (size_t i = 0; i < s.printers.size(); ++i)
        if (tq::CompareNoCase(s.printers[i].name, printer.name) == 0)
            at = i;
    if (at == s.printers.size())
        s.printers.push_back(std::move(printer));
    else
        s.printers[at] = std::move(printer);
    // The first printer becomes the default even without makeDefault, so a list that is not empty
    // has a valid default index.
    if (makeDefault || s.printers.size() == 1)
        s.defaultPrinter = at;
}

void RemoveAllPrinters()
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.printers.clear();
    s.defaultPrinter = 0;
}

void ScriptDialog(const DialogStep& step)
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.script.push_back(step);
}

// Drops the record and the count along with the pending steps, but leaves the printers alone.
void ClearDialogScript()
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.script.clear();
    s.last = ShownDialog();
    s.shown = 0;
}

// Returns a copy, or a default-constructed value when no dialog has been recorded since the start
// or the last clear.
ShownDialog LastDialog()
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.last;
}

int DialogsShown()
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.shown;
}

}  // namespace tqsim

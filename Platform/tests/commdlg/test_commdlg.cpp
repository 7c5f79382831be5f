// The common print and page-setup dialogs over simulated printers, and printer DCs.
#include <gtest/gtest.h>

#include <windows.h>
#include <tqsim/tqsim.h>

namespace {

// Printers and scripted dialog steps are kept outside the test object, so they are cleared before
// and after each test. A leftover printer would spoil the check for a missing default, and a
// leftover step would answer a dialog that is meant to be cancelled.
class CommonDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        tqsim::RemoveAllPrinters();
        tqsim::ClearDialogScript();
    }
    void TearDown() override
    {
        tqsim::RemoveAllPrinters();
        tqsim::ClearDialogScript();
    }
};

// The three names of a DEVNAMES block and its default mark.
struct Names {
    tq::wstring driver, device, port;
    WORD isDefault = 0;
};
// DEVNAMES offsets count characters from the start of the block, not bytes, so they are added to a
// WCHAR pointer. The strings are copied before unlocking, and Names stays valid after the block is
// freed.
Names Read(HGLOBAL block)
{
    Names n;
    const auto* text = static_cast<const WCHAR*>(GlobalLock(block));
    const auto* dn = reinterpret_cast<const DEVNAMES*>(text);
    n.driver = text + dn->wDriverOffset;
    n.device = text + dn->wDeviceOffset;
    n.port = text + dn->wOutputOffset;
    n.isDefault = dn->wDefault;
    GlobalUnlock(block);
    return n;
}

TEST_F(CommonDialogs, ReturnDefaultGivesTheDefaultPrintersMovableBlocks)
{
    // Zeroing leaves both block handles null, which PD_RETURNDEFAULT requires.
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDEFAULT;
    EXPECT_FALSE(PrintDlgW(&pd));
    EXPECT_EQ(PDERR_NODEFAULTPRN, CommDlgExtendedError());
    EXPECT_EQ(nullptr, pd.hDevMode);
    EXPECT_EQ(0, tqsim::DialogsShown());

    tqsim::AddPrinter(u"First", u"drv1", u"LPT1:");
    // The default is the second printer, so an answer that merely took the first in the list would
    // be noticed.
    tqsim::AddPrinter(u"Second", u"drv2", u"LPT2:", true);
    ASSERT_TRUE(PrintDlgW(&pd));
    EXPECT_EQ(0u, CommDlgExtendedError());
    EXPECT_EQ(0, tqsim::DialogsShown());
    ASSERT_NE(nullptr, pd.hDevMode);
    ASSERT_NE(nullptr, pd.hDevNames);
    EXPECT_NE(GlobalLock(pd.hDevMode), static_cast<void*>(pd.hDevMode));  // movable: handle is not the address
    GlobalUnlock(pd.hDevMode);
    const Names names = Read(pd.hDevNames);
    EXPECT_EQ(u"drv2", names.driver);
    EXPECT_EQ(u"Second", names.device);
    EXPECT_EQ(u"LPT2:", names.port);
    EXPECT_EQ(DN_DEFAULTPRN, names.isDefault);
    const auto* dm = static_cast<const DEVMODEW*>(GlobalLock(pd.hDevMode));
    EXPECT_EQ(u"Second", tq::wstring(dm->dmDeviceName));
    EXPECT_EQ(sizeof(DEVMODEW), dm->dmSize);
    GlobalUnlock(pd.hDevMode);

    // Blocks given in are refused.
    EXPECT_FALSE(PrintDlgW(&pd));
    // pd still carries the two handles from the successful call, and that alone turns the same
    // request into a failure.
    EXPECT_EQ(PDERR_RETDEFFAILURE, CommDlgExtendedError());
    // The blocks belong to the caller, and the refused call has left them in place.
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
}

TEST_F(CommonDialogs, PrintSheetChecksItsStructure)
{
    tqsim::AddPrinter(u"P", u"d", u"LPT1:");
    PRINTPAGERANGE ranges[2] = {};
    // A valid structure to start from. Each bad case spoils one field of a copy, so a refusal can
    // be traced to that field.
    PRINTDLGEXW pd{};
    pd.lStructSize = sizeof pd;
    pd.nMaxPageRanges = 2;
    pd.lpPageRanges = ranges;
    pd.nMinPage = 1;
    pd.nMaxPage = 10;
    pd.nStartPage = START_PAGE_GENERAL;
    EXPECT_EQ(E_POINTER, PrintDlgExW(nullptr));
    // The spoiled values break a relation to the valid ones: 3 ranges exceed the maximum of 2, and
    // a first page of 11 lies beyond the last page, 10.
    const struct {
        void (*spoil)(PRINTDLGEXW&);
    } bad[] = {
        {[](PRINTDLGEXW& p) { p.lStructSize = 8; }},
        {[](PRINTDLGEXW& p) { p.nPageRanges = 3; }},
        {[](PRINTDLGEXW& p) { p.lpPageRanges = nullptr; }},
        {[](PRINTDLGEXW& p) { p.nMinPage = 11; }},
        {[](PRINTDLGEXW& p) { p.nStartPage = 0; }},
    };
    for (const auto& b : bad) {
        PRINTDLGEXW copy = pd;
        b.spoil(copy);
        EXPECT_EQ(E_INVALIDARG, PrintDlgExW(&copy));
    }
    // The structure is checked before a dialog comes up, so the refusals leave the count at 0.
    EXPECT_EQ(0, tqsim::DialogsShown());

    // Unscripted: cancelled, nothing allocated.
    ASSERT_EQ(S_OK, PrintDlgExW(&pd));
    // Cancelling is no error for this function: it returns S_OK, and the outcome stands in
    // dwResultAction.
    EXPECT_EQ(PD_RESULT_CANCEL, pd.dwResultAction);
    EXPECT_EQ(nullptr, pd.hDevMode);

    tqsim::DialogStep fail;
    fail.action = tqsim::DialogStep::Action::Fail;
    fail.failure = E_OUTOFMEMORY;
    // A scripted step serves one dialog: the failure is used up by the next call, and the call
    // after that needs a step of its own.
    tqsim::ScriptDialog(fail);
    EXPECT_EQ(E_OUTOFMEMORY, PrintDlgExW(&pd));

    // Print with PD_RETURNDC: blocks of the default printer and a DC of it.
    tqsim::DialogStep ok;
    ok.action = tqsim::DialogStep::Action::Ok;
    tqsim::ScriptDialog(ok);
    pd.Flags = PD_RETURNDC;
    ASSERT_EQ(S_OK, PrintDlgExW(&pd));
    EXPECT_EQ(PD_RESULT_PRINT, pd.dwResultAction);
    ASSERT_NE(nullptr, pd.hDC);
    tqsim::PrinterDc info;
    ASSERT_TRUE(tqsim::GetPrinterDc(pd.hDC, &info));
    // P was added without the default mark, yet as the one printer present it is chosen.
    EXPECT_EQ(u"P", info.device);
    // The DC is the caller's to delete, separately from the two blocks, which stay in pd for the
    // next call.
    EXPECT_TRUE(DeleteDC(pd.hDC));

    // The same printer again keeps the caller's blocks.
    const HGLOBAL mode = pd.hDevMode;
    const HGLOBAL names = pd.hDevNames;
    tqsim::DialogStep apply;
    apply.action = tqsim::DialogStep::Action::Apply;
    tqsim::ScriptDialog(apply);
    ASSERT_EQ(S_OK, PrintDlgExW(&pd));
    EXPECT_EQ(PD_RESULT_APPLY, pd.dwResultAction);
    EXPECT_EQ(mode, pd.hDevMode);
    EXPECT_EQ(names, pd.hDevNames);
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
}

TEST_F(CommonDialogs, PageSetupGivesBackTheMarginsTheUserTyped)
{
    tqsim::AddPrinter(u"P", u"d", u"LPT1:");
    PAGESETUPDLGW psd{};
    psd.lStructSize = sizeof psd;
    psd.Flags = PSD_MARGINS | PSD_INTHOUSANDTHSOFINCHES;
    psd.rtMargin = {1, 2, 3, 4};
    // FALSE stands for cancelling as well as for failing; an extended error of 0 tells the two
    // apart.
    EXPECT_FALSE(PageSetupDlgW(&psd));  // cancelled
    EXPECT_EQ(0u, CommDlgExtendedError());
    tqsim::DialogStep step;
    step.action = tqsim::DialogStep::Action::Ok;
    step.setMargins = true;
    step.margins = {10, 20, 30, 40};
    tqsim::ScriptDialog(step);
    ASSERT_TRUE(PageSetupDlgW(&psd));
    // LastDialog holds what the dialog was opened with, the caller's left margin of 1, while psd
    // receives what was typed, such as 40 for the bottom.
    EXPECT_EQ(1, tqsim::LastDialog().margins.left);
    EXPECT_EQ(40, psd.rtMargin.bottom);
    EXPECT_EQ(u"P", Read(psd.hDevNames).device);

    tqsim::DialogStep unknown;
    unknown.action = tqsim::DialogStep::Action::Ok;
    // The user confirms a printer that was never added, so OK still ends in an error. The blocks
    // from the earlier success remain in psd and are freed below.
    unknown.printer = u"Gone";
    tqsim::ScriptDialog(unknown);
    EXPECT_FALSE(PageSetupDlgW(&psd));
    EXPECT_EQ(PDERR_PRINTERNOTFOUND, CommDlgExtendedError());
    GlobalFree(psd.hDevMode);
    GlobalFree(psd.hDevNames);

    psd.lStructSize = 4;
    EXPECT_FALSE(PageSetupDlgW(&psd));
    EXPECT_EQ(CDERR_STRUCTSIZE, CommDlgExtendedError());
}

TEST_F(CommonDialogs, PrinterDCsExistOnlyForPrintersOfTheMachine)
{
    EXPECT_EQ(nullptr, CreateDCW(u"winspool", u"Nobody", nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME), GetLastError());
    tqsim::AddPrinter(u"P", u"d", u"LPT1:");
    // Counted after adding the printer and before making the DC, so the later comparison covers
    // just the DC and what it holds.
    const uint64_t live = tqsim::LiveGdiObjects();
    HDC dc = CreateDCW(u"d", u"P", nullptr, nullptr);
    ASSERT_NE(nullptr, dc);
    tqsim::PrinterDc info;
    ASSERT_TRUE(tqsim::GetPrinterDc(dc, &info));
    // The last argument of CreateDCW was null, so no DEVMODE is recorded.
    EXPECT_FALSE(info.hasDevMode);
    EXPECT_EQ(DT_RASPRINTER, GetDeviceCaps(dc, TECHNOLOGY));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(live, tqsim::LiveGdiObjects());
    // A memory DC is a valid DC but no printer's, so the lookup must refuse it.
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(tqsim::GetPrinterDc(memory, &info));
    EXPECT_TRUE(DeleteDC(memory));
}

TEST(Locale, MeasurementSystem)
{
    // LOCALE_IMEASURE answers "1" for U.S. units and "0" for metric; the first locale is the one
    // that differs.
    const struct {
        LCID locale;
        const char16_t* measure;
    } cases[] = {{0x0409, u"1"}, {0x0809, u"0"}, {0x0407, u"0"}, {0x040C, u"0"}, {0x0411, u"0"}};
    for (const auto& c : cases) {
        WCHAR text[2] = {};
        // The count includes the terminator: one digit and the null fill the buffer of 2 exactly.
        EXPECT_EQ(2, GetLocaleInfoW(c.locale, LOCALE_IMEASURE, text, 2));
        EXPECT_EQ(tq::wstring(c.measure), text);
    }
}

}  // namespace

// The print manager over the stand-in's printers and scripted dialogs.
#include <optional>

#include <gtest/gtest.h>

#include <windows.h>
#include <tqsim/tqsim.h>

#include <Task/Core/PrintManager.h>
#include <Task/Model/UpdateHint.h>

#include "../plugins/kit/hints.h"

namespace {

using Step = tqsim::DialogStep;
using Action = tqsim::DialogStep::Action;

// The first locale measures in inches, the second in metric units. They decide both the default
// margins and the unit of the page setup dialog.
constexpr LCID kUnitedStates = 0x0409;
constexpr LCID kGermany = 0x0407;

// Values as GetMargins gives them, in thousandths of an inch whatever unit the dialog used.
struct Margins {
    int32_t left, top, right, bottom;
    bool operator==(const Margins& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// The context must point to an int. Other hints are passed over, so m_Hints counts page setup
// changes and nothing else.
void CountPrintHints(CvxwUpdateHint* hint, void* context)
{
    if (hint->IsPageSetupChanged() == S_OK)
        ++*static_cast<int*>(context);
}

// An empty printer name leaves the dialog's selection as it is.
Step MakeStep(Action action, const char16_t* printer = u"")
{
    Step step;
    step.action = action;
    step.printer = printer;
    return step;
}

// Printers, dialog script, user locale and the print manager are shared by the whole process, so
// they are reset on both sides of each test. No manager is created in SetUp; the first call of
// Manager() does that, after the test has chosen its locale and printers.
class PrintManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops a manager left by earlier code first, as it would bring its margins and printer
        // along.
        vxwReleasePrintManager();
        tqsim::RemoveAllPrinters();
        tqsim::ClearDialogScript();
        tqsim::SetUserLocale(kUnitedStates);
        m_Tap.emplace([this](CvxwUpdateHint* hint) { CountPrintHints(hint, &m_Hints); });
    }
    void TearDown() override
    {
        // The fixture's reference and the global one both have to go before the printers are
        // removed.
        m_Manager.Release();
        vxwReleasePrintManager();
        m_Tap.reset();
        tqsim::RemoveAllPrinters();
        tqsim::ClearDialogScript();
        tqsim::SetUserLocale(kUnitedStates);
    }
    void AddTwoPrinters()
    {
        tqsim::AddPrinter(u"Office Laser", u"winspool", u"LPT1:", true);
        tqsim::AddPrinter(u"Lab Plotter", u"plotdrv", u"USB001");
    }
    // Keeps the first manager it gets. After vxwReleasePrintManager a test must release m_Manager
    // too, or this goes on returning the old object.
    IvxwPrintManager* Manager()
    {
        if (!m_Manager) {
            EXPECT_EQ(S_OK, vxwGetPrintManager(&m_Manager));
        }
        return m_Manager;
    }
    Margins GetMargins()
    {
        Margins m{};
        EXPECT_EQ(S_OK, Manager()->GetMargins(&m.left, &m.top, &m.right, &m.bottom));
        return m;
    }
    // The device of a printer DC from the manager; empty when it gives none.
    tq::wstring Device(tqsim::PrinterDc* info = nullptr)
    {
        // Must start as null: without a printer the call returns S_OK and does not write the
        // handle.
        HDC dc = nullptr;
        EXPECT_EQ(S_OK, Manager()->GetPrinterDC(&dc));
        if (!dc)
            return tq::wstring();
        tqsim::PrinterDc local;
        tqsim::PrinterDc& out = info ? *info : local;
        EXPECT_TRUE(tqsim::GetPrinterDc(dc, &out));
        // The caller owns the DC, so it is deleted here once its details have been copied out.
        EXPECT_TRUE(DeleteDC(dc));
        return out.device;
    }

    CtqComPtr<IvxwPrintManager> m_Manager;
    int m_Hints = 0;
    std::optional<tqkit::BroadcastTap> m_Tap;
};

TEST_F(PrintManager, DefaultMarginsFollowTheMeasurementSystem)
{
    const struct {
        LCID locale;
        Margins expected;
    } cases[] = {
        {kUnitedStates, {1250, 1000, 1250, 1000}},
        {kGermany, {984, 984, 984, 984}},
        {0x0809, {984, 984, 984, 984}},  // English, but metric
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        ASSERT_TRUE(tqsim::SetUserLocale(c.locale));
        // Defaults belong to a new manager, so both references are dropped after each change of
        // locale.
        vxwReleasePrintManager();
        m_Manager.Release();
        EXPECT_EQ(c.expected, GetMargins());
    }
    ASSERT_EQ(S_OK, Manager()->SetMargins(10, 20, 30, 40));
    EXPECT_EQ((Margins{10, 20, 30, 40}), GetMargins());
}

TEST_F(PrintManager, OneManagerUntilReleased)
{
    CtqComPtr<IvxwPrintManager> second;
    ASSERT_EQ(S_OK, vxwGetPrintManager(&second));
    EXPECT_EQ(Manager(), second.p);
    ASSERT_EQ(S_OK, Manager()->SetMargins(1, 2, 3, 4));
    second.Release();
    m_Manager.Release();
    vxwReleasePrintManager();
    // The margins 1, 2, 3, 4 went with the released manager, and the new one starts from the
    // defaults.
    EXPECT_EQ((Margins{1250, 1000, 1250, 1000}), GetMargins());
    EXPECT_EQ(E_POINTER, vxwGetPrintManager(nullptr));
}

TEST_F(PrintManager, PageSetupShowsAndReadsHundredthsOfMillimetresOnAMetricLocale)
{
    ASSERT_TRUE(tqsim::SetUserLocale(kGermany));
    AddTwoPrinters();
    Step step = MakeStep(Action::Ok);
    step.setMargins = true;
    // In hundredths of a millimetre, so the results are value / 2540 * 1000: 1270 gives 500, 2540
    // gives 1000, 5080 gives 2000, and 1000 gives 393.7, which is cut to 393.
    step.margins = {1270, 2540, 5080, 1000};
    tqsim::ScriptDialog(step);
    HWND owner = reinterpret_cast<HWND>(0x1234);
    ASSERT_EQ(S_OK, Manager()->PageSetup(owner));
    const tqsim::ShownDialog shown = tqsim::LastDialog();
    EXPECT_EQ(tqsim::ShownDialog::Kind::PageSetup, shown.kind);
    EXPECT_EQ(owner, shown.owner);
    EXPECT_EQ(PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS, shown.flags);
    // The dialog starts at a full 25 mm, although converting the reported 984 back would give only
    // 2499.36.
    EXPECT_EQ(2500, shown.margins.left);
    EXPECT_EQ(2500, shown.margins.top);
    EXPECT_EQ(2500, shown.margins.right);
    EXPECT_EQ(2500, shown.margins.bottom);
    EXPECT_EQ(u"Office Laser", shown.printer);
    EXPECT_EQ((Margins{500, 1000, 2000, 393}), GetMargins());
    EXPECT_EQ(1, m_Hints);
}

TEST_F(PrintManager, PageSetupInThousandthsOfAnInchElsewhereAndAdoptsANewPrinter)
{
    AddTwoPrinters();
    Step step = MakeStep(Action::Ok, u"Lab Plotter");
    step.setMargins = true;
    // Already in the manager's own unit, so these numbers come back from GetMargins unconverted.
    step.margins = {500, 600, 700, 800};
    tqsim::ScriptDialog(step);
    ASSERT_EQ(S_OK, Manager()->PageSetup(nullptr));
    const tqsim::ShownDialog shown = tqsim::LastDialog();
    EXPECT_EQ(PSD_MARGINS | PSD_INTHOUSANDTHSOFINCHES, shown.flags);
    EXPECT_EQ(1250, shown.margins.left);
    EXPECT_EQ(1000, shown.margins.top);
    EXPECT_EQ((Margins{500, 600, 700, 800}), GetMargins());
    EXPECT_EQ(u"Lab Plotter", Device());
    EXPECT_EQ(1, m_Hints);
}

TEST_F(PrintManager, CancelledOrFailedDialogsKeepEverything)
{
    AddTwoPrinters();
    // Both steps name another printer, so the test would notice a choice taken over from a dialog
    // that was not confirmed.
    Step fail = MakeStep(Action::Fail, u"Lab Plotter");
    fail.failure = E_OUTOFMEMORY;
    const Step steps[] = {MakeStep(Action::Cancel, u"Lab Plotter"), fail};
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.action));
        tqsim::ScriptDialog(step);
        // A failure such as E_OUTOFMEMORY is not passed on: it gives the same S_FALSE as a cancel.
        EXPECT_EQ(S_FALSE, Manager()->PageSetup(nullptr));
        // Each dialog uses up one scripted step, so the same step is queued again for the print
        // sheet.
        tqsim::ScriptDialog(step);
        EXPECT_EQ(S_FALSE, Manager()->Print(nullptr));
        EXPECT_EQ((Margins{1250, 1000, 1250, 1000}), GetMargins());
        EXPECT_EQ(u"Office Laser", Device());
    }
    // A dialog without a scripted step is cancelled.
    EXPECT_EQ(S_FALSE, Manager()->Print(nullptr));
    // Two steps with two dialogs each, plus the unscripted one.
    EXPECT_EQ(5, tqsim::DialogsShown());
    EXPECT_EQ(0, m_Hints);
}

TEST_F(PrintManager, PrintSheetIsFilledAsDocumented)
{
    AddTwoPrinters();
    tqsim::ScriptDialog(MakeStep(Action::Ok));
    EXPECT_EQ(S_OK, Manager()->Print(reinterpret_cast<HWND>(0x42)));
    const tqsim::ShownDialog shown = tqsim::LastDialog();
    EXPECT_EQ(tqsim::ShownDialog::Kind::PrintEx, shown.kind);
    EXPECT_EQ(reinterpret_cast<HWND>(0x42), shown.owner);
    EXPECT_EQ(PD_COLLATE, shown.flags);
    EXPECT_EQ(0u, shown.pageRanges);
    EXPECT_EQ(10u, shown.maxPageRanges);
    EXPECT_EQ(1u, shown.minPage);
    EXPECT_EQ(1000u, shown.maxPage);
    EXPECT_EQ(1u, shown.copies);
    EXPECT_EQ(START_PAGE_GENERAL, shown.startPage);
    EXPECT_EQ(u"Office Laser", shown.printer);
}

TEST_F(PrintManager, PrintHintsOnlyWhenThePrinterBlocksChange)
{
    AddTwoPrinters();
    // The rows build on each other: each starts with the printer the previous one left, and hints
    // is a running total, since m_Hints is not cleared in between.
    const struct {
        Action action;
        const char16_t* printer;
        short orientation;
        HRESULT expected;
        const char16_t* device;
        int hints;
    } cases[] = {
        // The same printer: the dialog keeps the blocks (a changed orientation is written into
        // the held device mode), so no hint.
        {Action::Ok, u"", DMORIENT_LANDSCAPE, S_OK, u"Office Laser", 0},
        {Action::Apply, u"", 0, S_FALSE, u"Office Laser", 0},
        // Apply with another printer: kept, and every task hears of it.
        {Action::Apply, u"Lab Plotter", 0, S_FALSE, u"Lab Plotter", 1},
        {Action::Ok, u"Office Laser", 0, S_OK, u"Office Laser", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tq::ToUtf8(c.printer));
        Step step = MakeStep(c.action, c.printer);
        step.orientation = c.orientation;
        tqsim::ScriptDialog(step);
        EXPECT_EQ(c.expected, Manager()->Print(nullptr));
        EXPECT_EQ(c.device, Device());
        EXPECT_EQ(c.hints, m_Hints);
    }
}

TEST_F(PrintManager, PrinterDCIsMadeFromTheHeldNamesAndDeviceMode)
{
    AddTwoPrinters();
    Step step = MakeStep(Action::Ok, u"Lab Plotter");
    step.orientation = DMORIENT_LANDSCAPE;
    tqsim::ScriptDialog(step);
    ASSERT_EQ(S_OK, Manager()->Print(nullptr));
    HDC dc = nullptr;
    ASSERT_EQ(S_OK, Manager()->GetPrinterDC(&dc));
    ASSERT_NE(nullptr, dc);
    tqsim::PrinterDc info;
    ASSERT_TRUE(tqsim::GetPrinterDc(dc, &info));
    EXPECT_EQ(u"plotdrv", info.driver);
    EXPECT_EQ(u"Lab Plotter", info.device);
    ASSERT_TRUE(info.hasDevMode);
    // The device mode must belong to the same printer as the names, and it carries the orientation
    // chosen in the dialog.
    EXPECT_EQ(u"Lab Plotter", tq::wstring(info.devMode.dmDeviceName));
    EXPECT_EQ(DMORIENT_LANDSCAPE, info.devMode.dmOrientation);
    EXPECT_EQ(DT_RASPRINTER, GetDeviceCaps(dc, TECHNOLOGY));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(E_POINTER, Manager()->GetPrinterDC(nullptr));
}

TEST_F(PrintManager, WithoutADefaultPrinterThereIsNoDCAndTheDialogsStartEmpty)
{
    // A marker handle shows that S_OK alone does not promise a DC: without a printer the output
    // keeps its old value.
    HDC dc = reinterpret_cast<HDC>(0x77);
    ASSERT_EQ(S_OK, Manager()->GetPrinterDC(&dc));
    EXPECT_EQ(reinterpret_cast<HDC>(0x77), dc);

    tqsim::ScriptDialog(MakeStep(Action::Ok));
    EXPECT_EQ(S_FALSE, Manager()->Print(nullptr));  // the machine has no printer: the sheet fails
    EXPECT_EQ(tqsim::ShownDialog::Kind::PrintEx, tqsim::LastDialog().kind);
    EXPECT_EQ(u"", tqsim::LastDialog().printer);

    // A printer installed later: the dialog starts without one and the user gets the default.
    tqsim::AddPrinter(u"Late Printer", u"winspool", u"LPT2:");
    tqsim::ScriptDialog(MakeStep(Action::Ok));
    EXPECT_EQ(S_OK, Manager()->PageSetup(nullptr));
    EXPECT_EQ(u"", tqsim::LastDialog().printer);
    EXPECT_EQ(u"Late Printer", Device());
    EXPECT_EQ(1, m_Hints);
}

}  // namespace

// The assertion dialog: on a thread of its own, one at a time, with the reporting thread's stack
// on request, and OK breaking into an attached debugger.
#include <atomic>
#include <thread>

#include "diagtest.h"

#include <tq/paths.h>

using namespace diagtest;

namespace {

// Person fills this on the dialog's thread while the reporter is blocked, and the test reads it
// after the report has returned, so the fields need no lock. The defaults are the failing values:
// a script that did not run leaves dialogThread 0 and stackEnabledAfter true.
struct Seen {
    DWORD reporter = 0;
    DWORD dialogThread = 0;
    bool reporterBlocked = false;
    tq::wstring text;
    std::vector<CvxwDebugMsgDlg::Column> columnsBefore;
    std::vector<CvxwDebugMsgDlg::Column> columnsAfter;
    std::vector<CvxwDebugMsgDlg::Row> rows;
    bool stackEnabledAfter = true;
    INT_PTR answer = IDCANCEL;
    bool showStack = true;
};

// The script played as the dialog's user: its return value becomes the dialog's answer. reporter
// has to be set before the report, because the wait below names that thread.
INT_PTR Person(CvxwDebugMsgDlg& dialog, void* context)
{
    auto* seen = static_cast<Seen*>(context);
    seen->dialogThread = GetCurrentThreadId();
    seen->reporterBlocked = tqsim::WaitUntilThreadBlocks(seen->reporter, 10000);
    seen->text = dialog.MessageText();
    // The columns are copied before the button is pressed, because showing the stack changes their
    // widths.
    seen->columnsBefore = dialog.Columns();
    if (seen->showStack) {
        dialog.PressButton(CvxwDebugMsgDlg::IDC_SHOWSTACK);
        seen->stackEnabledAfter = dialog.IsStackButtonEnabled();
        seen->rows = dialog.Rows();
        seen->columnsAfter = dialog.Columns();
    }
    return seen->answer;
}

// noinline keeps a frame of this name on the stack, which the first row is compared with. The line
// is stored on the same source line as the macro; splitting them would put the expected number
// off.
__attribute__((noinline)) int ReportToTheDialog(int* line)
{
    *line = __LINE__; VXW_FAILURE(u"shown\nin the dialog");
    return 1;
}

class Dialog : public DiagnosticsTest {
protected:
    void SetUp() override
    {
        DiagnosticsTest::SetUp();
        // With logging off a report goes to the dialog instead of the assertion log, and trace
        // level 1 opens the gate for it. Both are set after the base's SetUp, so nothing it does
        // can override them.
        vxwSetLogAsserts(0);
        vxwSetTraceLevel(1);
    }
};

TEST_F(Dialog, RunsOnItsOwnThreadAndShowsTheReportersStack)
{
    Seen seen;
    seen.reporter = GetCurrentThreadId();
    vxwSetDebugDialogScript(Person, &seen);
    int line = 0;
    ReportToTheDialog(&line);

    EXPECT_NE(0u, seen.dialogThread);
    EXPECT_NE(seen.reporter, seen.dialogThread);
    EXPECT_TRUE(seen.reporterBlocked);
    const DWORD t = GetCurrentThreadId();
    // The dialog's text has \r\n where the report has \n. The thread id is passed twice, for the
    // decimal and the hexadecimal form: 26 gives 26 - 0x1A.
    const tq::wstring expected = tq::FormatString(
        u"shown\r\nin the dialog\r\n\r\nFileName: %s:%d\r\nFramework Version: 7.0.0.3002\r\nThread: %d - 0x%X",
        u"" __FILE__, line, t, t);
    EXPECT_EQ(U8(expected), U8(seen.text));

    ASSERT_EQ(3u, seen.columnsBefore.size());
    EXPECT_EQ("Function", U8(seen.columnsBefore[0].title));
    EXPECT_EQ("Filename", U8(seen.columnsBefore[1].title));
    EXPECT_EQ("Line", U8(seen.columnsBefore[2].title));
    ASSERT_EQ(3u, seen.columnsAfter.size());
    EXPECT_EQ(250, seen.columnsAfter[0].width);
    EXPECT_EQ(250, seen.columnsAfter[1].width);
    EXPECT_EQ(50, seen.columnsAfter[2].width);
    EXPECT_FALSE(seen.stackEnabledAfter);

    // The reporting thread's stack, its own frames left out: the reporting function comes first.
    ASSERT_GE(seen.rows.size(), 2u);
    EXPECT_EQ("ReportToTheDialog", U8(seen.rows[0][0]));
    EXPECT_EQ(U8(tq::HostPathToWindows(__FILE__)), U8(seen.rows[0][1]));
    EXPECT_EQ(std::to_string(line), U8(seen.rows[0][2]));
    // A search instead of a comparison, since the test body is a member of a class that TEST_F
    // generates and its frame name holds more than the test's name.
    EXPECT_NE(std::string::npos, U8(seen.rows[1][0]).find("RunsOnItsOwnThreadAndShowsTheReportersStack"))
        << U8(seen.rows[1][0]);
    // Nothing was logged.
    EXPECT_TRUE(Log().empty());
}

struct FontSeen {
    LOGFONTW font{};
    DWORD fontType = 0;
    HFONT handle = nullptr;
    std::vector<CvxwDebugMsgDlg::Column> columns;
};

INT_PTR FontPerson(CvxwDebugMsgDlg& dialog, void* context)
{
    auto* seen = static_cast<FontSeen*>(context);
    seen->handle = dialog.MessageFont();
    seen->fontType = GetObjectType(seen->handle);
    GetObjectW(seen->handle, sizeof seen->font, &seen->font);
    seen->columns = dialog.Columns();
    return IDCANCEL;
}

TEST_F(Dialog, MakesATenPointMessageFontForTheScreenAndSizesTheColumnsFromIt)
{
    LOGFONTW gui{};
    ASSERT_NE(0, GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui));
    const uint64_t liveBefore = tqsim::LiveGdiObjects();
    int lastWidth = 0;
    for (const int dpi : {96, 120, 144}) {
        SCOPED_TRACE(dpi);
        tqsim::ScreenSettings screen;
        screen.dpiY = dpi;
        ASSERT_TRUE(tqsim::SetScreen(screen));
        FontSeen seen;
        vxwSetDebugDialogScript(FontPerson, &seen);
        VXW_FAILURE(u"font");
        vxwSetDebugDialogScript(nullptr, nullptr);

        EXPECT_EQ(static_cast<DWORD>(OBJ_FONT), seen.fontType);
        // Ten points in pixels, rounded: 36 is half of 72. At 96 dpi 996 / 72 gives 13, at 120 dpi
        // 1236 / 72 gives 17, at 144 dpi 1476 / 72 gives 20. The minus sign makes lfHeight a
        // character height instead of a cell height.
        EXPECT_EQ(-(10 * dpi + 36) / 72, seen.font.lfHeight);
        EXPECT_EQ(FW_NORMAL, seen.font.lfWeight);
        EXPECT_EQ(gui.lfCharSet, seen.font.lfCharSet);
        EXPECT_EQ(U8(gui.lfFaceName), U8(seen.font.lfFaceName));

        // Each header as wide as its text in that font, and 15 pixels.
        HFONT same = CreateFontIndirectW(&seen.font);
        HDC dc = CreateCompatibleDC(nullptr);
        const HGDIOBJ previous = SelectObject(dc, same);
        ASSERT_EQ(3u, seen.columns.size());
        for (const auto& column : seen.columns) {
            SIZE extent{};
            ASSERT_TRUE(GetTextExtentPoint32W(dc, column.title.c_str(), static_cast<int>(column.title.size()), &extent));
            EXPECT_EQ(extent.cx + 15, column.width) << U8(column.title);
        }
        // The old font goes back first: a font still selected into a device context must not be
        // deleted, and a leftover would show in the live count at the end.
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(same);
        // A larger font, wider headers.
        EXPECT_GT(seen.columns[0].width, lastWidth);
        lastWidth = seen.columns[0].width;
        // The dialog deleted its font when it went.
        EXPECT_EQ(0u, GetObjectType(seen.handle));
    }
    tqsim::ResetScreen();
    EXPECT_EQ(liveBefore, tqsim::LiveGdiObjects());
}

TEST_F(Dialog, OkBreaksIntoAnAttachedDebuggerOnly)
{
    Seen seen;
    seen.reporter = GetCurrentThreadId();
    seen.showStack = false;
    vxwSetDebugDialogScript(Person, &seen);
    int line = 0;
    const unsigned before = tqsim::DebugBreakCount();

    tqsim::SimulateDebugger(true);
    seen.answer = IDCANCEL;
    ReportToTheDialog(&line);
    EXPECT_EQ(before, tqsim::DebugBreakCount());
    seen.answer = IDOK;
    ReportToTheDialog(&line);
    EXPECT_EQ(before + 1, tqsim::DebugBreakCount());

    tqsim::SimulateDebugger(false);
    ReportToTheDialog(&line);
    EXPECT_EQ(before + 1, tqsim::DebugBreakCount());
}

TEST_F(Dialog, WithoutAPersonItClosesAsCancel)
{
    // No script: the report goes on at once, as after Cancel.
    tqsim::SimulateDebugger(true);
    // A debugger is attached so that an OK would show as one more break; the unchanged count tells
    // the two answers apart.
    const unsigned before = tqsim::DebugBreakCount();
    int line = 0;
    ReportToTheDialog(&line);
    EXPECT_EQ(before, tqsim::DebugBreakCount());
}

// Two reporting threads: the second dialog waits for the first to close.
struct Serial {
    std::atomic<int> open{0};
    std::atomic<int> maxOpen{0};
    std::atomic<int> shown{0};
    HANDLE firstShown = nullptr;
    HANDLE releaseFirst = nullptr;
};

INT_PTR SerialPerson(CvxwDebugMsgDlg& dialog, void* context)
{
    auto* s = static_cast<Serial*>(context);
    const int now = ++s->open;
    int seen = s->maxOpen.load();
    // Raises maxOpen to now. A failed exchange reloads seen, so the loop ends once another thread
    // has stored a value at least as large. Two dialogs open together would make now 2.
    while (now > seen && !s->maxOpen.compare_exchange_weak(seen, now)) {
    }
    // The first arrival alone waits, holding its dialog open; the second passes straight through.
    if (++s->shown == 1) {
        SetEvent(s->firstShown);
        WaitForSingleObject(s->releaseFirst, INFINITE);
    }
    --s->open;
    return IDCANCEL;
}

TEST_F(Dialog, OneDialogAtATime)
{
    Serial serial;
    serial.firstShown = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    serial.releaseFirst = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    vxwSetDebugDialogScript(SerialPerson, &serial);

    std::atomic<DWORD> secondId{0};
    std::thread first([] {
        int line = 0;
        ReportToTheDialog(&line);
    });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(serial.firstShown, 10000));
    std::thread second([&] {
        secondId = GetCurrentThreadId();
        int line = 0;
        ReportToTheDialog(&line);
    });
    // The second report is under way (its thread waits for its dialog) while the first is open.
    while (secondId.load() == 0)
        std::this_thread::yield();
    // The second thread starts after firstShown is signalled, so the dialog already open is known
    // to be the first's. Once the second has blocked, shown still being 1 means that its dialog
    // has not run the script.
    EXPECT_TRUE(tqsim::WaitUntilThreadBlocks(secondId.load(), 10000));
    EXPECT_EQ(1, serial.shown.load());
    SetEvent(serial.releaseFirst);
    first.join();
    second.join();
    EXPECT_EQ(2, serial.shown.load());
    EXPECT_EQ(1, serial.maxOpen.load());
    CloseHandle(serial.firstShown);
    CloseHandle(serial.releaseFirst);
}

TEST_F(Dialog, StackOfThreeOrFewerFramesIsShownWhole)
{
    VecStackWalker walker(GetCurrentProcess(), GetCurrentProcessId());
    for (int i = 0; i < 3; ++i) {
        vxwCallstackEntry e;
        e.function = "f" + std::to_string(i);
        walker.OnCallstackEntry(e);
    }
    EXPECT_EQ(3u, walker.ShownFrames().size());
    EXPECT_EQ("(filename not available)", walker.m_Frames[0].file);
    // With a fourth frame the first three drop out and the fourth alone is shown. It was added
    // empty, so its name is the placeholder.
    vxwCallstackEntry fourth;
    walker.OnCallstackEntry(fourth);
    ASSERT_EQ(1u, walker.ShownFrames().size());
    EXPECT_EQ("(function-name not available)", walker.ShownFrames()[0]->function);
}

TEST_F(Dialog, TerminateEndsTheProcessAtOnce)
{
    // The dialog runs on a thread of its own, and the threadsafe style runs the test in a freshly
    // started process instead of a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            vxwSetDebugDialogScript(
                [](CvxwDebugMsgDlg& dialog, void*) -> INT_PTR {
                    dialog.PressButton(CvxwDebugMsgDlg::IDC_TERMINATE);
                    return IDCANCEL;
                },
                nullptr);
            int line = 0;
            ReportToTheDialog(&line);
        },
        ::testing::ExitedWithCode(255), "");
}

}  // namespace

// Reports and traces: the gate, where the texts go and what they say, the assertion log with its
// stack trace, the entry point, the exports and the switches.
#include <thread>

#include "diagtest.h"

#include <tq/paths.h>

#include <Utility/vxwHelpers.h>

using namespace diagtest;

namespace {

struct Sites {
    int trace = 0;
    int failure = 0;
    int assertion = 0;
};

// One trace, one failure and one assertion, each through the inline checks.
__attribute__((noinline)) void MakeReports(Sites* s)
{
    // Each line number is taken on the macro's own source line, so it equals the one the report
    // records; a line break between them would make the tests that compare it fail.
    s->trace = __LINE__; VXW_TRACE(u"value %d", 7);
    s->failure = __LINE__; VXW_FAILURE(u"boom");
    s->assertion = __LINE__; VXW_ASSERT(1 == 2, u"mismatch");
}

const tq::wstring kFile = u"" __FILE__;

// The text expected from the debugger when a file is known. %3.3ld writes the thread id with at
// least three digits, so 42 becomes 042, and the message goes on a second, indented line.
tq::wstring DebuggerLine(int line, const tq::wstring& text)
{
    return tq::FormatString(u"%s(%d) : %3.3ld :\n     %s - %s\n", kFile.c_str(), line, GetCurrentThreadId(),
                            u"MakeReports", text.c_str());
}

tq::wstring FailureHead(int line)
{
    const DWORD t = GetCurrentThreadId();
    return tq::FormatString(u"DebugFailure:\nboom\n\nFileName: %s:%d\nFramework Version: 7.0.0.3002\nThread: %d - 0x%X\n",
                            kFile.c_str(), line, t, t);
}

// Differs from FailureHead by the expression block and by the comma after the hexadecimal thread
// id, which the stack text follows directly.
tq::wstring AssertionHead(int line)
{
    const DWORD t = GetCurrentThreadId();
    return tq::FormatString(
        u"DebugFailure:\nmismatch\n\nExpression: 1 == 2\n\nFileName: %s:%d\nFramework Version: 7.0.0.3002\nThread: %d - 0x%X,\n",
        kFile.c_str(), line, t, t);
}

// The stack text's line for a frame of this file.
tq::wstring FrameLine(const char16_t* function, int line)
{
    // Stack frames have the path in its Windows form, unlike the heads above, and separate
    // function, file and line by tabs.
    return tq::FormatString(u"%s\t%s\t%d\n", function, tq::HostPathToWindows(__FILE__).c_str(), line);
}

class Reports : public DiagnosticsTest {};

TEST_F(Reports, EveryCombinationOfTheSwitches)
{
    for (int suppress : {0, 1}) {
        for (int level : {0, 1, 2}) {
            for (int debugCommands : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "suppress " << suppress << " level " << level << " debug "
                                                << debugCommands);
                Reset();
                vxwSetSuppressAsserts(suppress);
                vxwSetTraceLevel(level);
                vxwSetEnableDebugCommands(debugCommands);
                RecordingMonitor monitor;
                ASSERT_EQ(S_OK, vxwRegisterDebugMonitor(&monitor));
                tqsim::DebugCapture debugger;
                Sites sites;
                MakeReports(&sites);
                const tq::wstring output = debugger.Text();
                // The monitor is local to the pass and has to be unregistered before the early
                // continue below can end its life.
                vxwUnregisterDebugMonitor(&monitor);
                const std::vector<TraceCall> calls = monitor.Calls();
                // Log(true) also empties the log, so the two entries of this pass are not counted
                // in the next.
                const std::vector<tq::wstring> log = Log(true);

                // Suppression wins over the other switches. For example, level 0 with debug
                // commands is open, while suppress 1 with level 2 and debug commands is closed.
                const bool open = !suppress && (level >= 1 || debugCommands);
                if (!open) {
                    EXPECT_TRUE(calls.empty());
                    EXPECT_EQ("", U8(output));
                    EXPECT_TRUE(log.empty());
                    continue;
                }
                const tq::wstring texts[3] = {u"value 7", u"Failure - boom", u"Assertion Failed - 1 == 2 - mismatch"};
                const int lines[3] = {sites.trace, sites.failure, sites.assertion};
                if (level >= 1) {
                    // The monitor gets every line; the debugger nothing.
                    EXPECT_EQ("", U8(output));
                    ASSERT_EQ(3u, calls.size());
                    for (int i = 0; i < 3; ++i) {
                        EXPECT_TRUE(calls[i].hasFile);
                        EXPECT_EQ(U8(kFile), U8(calls[i].file));
                        EXPECT_EQ(lines[i], calls[i].line);
                        EXPECT_EQ("MakeReports", U8(calls[i].function));
                        EXPECT_EQ(U8(texts[i]), U8(calls[i].message));
                    }
                } else {
                    // Trace level 0 with debug commands: formatted lines to the debugger although a
                    // monitor is registered.
                    EXPECT_TRUE(calls.empty());
                    EXPECT_EQ(U8(DebuggerLine(lines[0], texts[0]) + DebuggerLine(lines[1], texts[1]) +
                                 DebuggerLine(lines[2], texts[2])),
                              U8(output));
                }
                // The long reports, logged oldest first, each with the stack from the reporting site.
                ASSERT_EQ(2u, log.size());
                // The comparison stops after the first frame, because the frames under MakeReports
                // belong to the test runner and the system and are not fixed. That the frame
                // follows the head directly also shows that no frame of the reporter comes before
                // it.
                EXPECT_EQ(U8(FailureHead(sites.failure) + FrameLine(u"MakeReports", sites.failure)),
                          U8(log[0].substr(0, FailureHead(sites.failure).size() +
                                                  FrameLine(u"MakeReports", sites.failure).size())));
                EXPECT_EQ(U8(AssertionHead(sites.assertion) + FrameLine(u"MakeReports", sites.assertion)),
                          U8(log[1].substr(0, AssertionHead(sites.assertion).size() +
                                                  FrameLine(u"MakeReports", sites.assertion).size())));
            }
        }
    }
}

// Reports from a caller two levels down: the stack names the whole chain, innermost first.
__attribute__((noinline)) int Inner(int* line)
{
    *line = __LINE__; VXW_FAILURE(u"deep");
    // Work after the report, so the call is not the last act of the function and its frame stays
    // on the stack; Outer does the same.
    return *line + 1;
}

__attribute__((noinline)) int Outer(int* line)
{
    const int r = Inner(line);
    return r - 1;
}

// A member function is named with its class, in the trace line and in the stack.
struct Reporter {
    // line is the address of a local in the test, so the comparison with nullptr is false and the
    // assertion reports.
    __attribute__((noinline)) int Report(int* line)
    {
        *line = __LINE__; VXW_ASSERT(line == nullptr, u"member");
        return *line;
    }
};

TEST_F(Reports, MemberFunctionsAreNamedWithTheirClass)
{
    vxwSetTraceLevel(1);
    RecordingMonitor monitor;
    Register(&monitor);
    int line = 0;
    Reporter reporter;
    EXPECT_GT(reporter.Report(&line), 0);
    ASSERT_EQ(1u, monitor.Calls().size());
    EXPECT_EQ("Reporter::Report", U8(monitor.Calls()[0].function));
    const std::vector<tq::wstring> log = Log();
    ASSERT_EQ(1u, log.size());
    // The comma and line break end the assertion's head, so a match puts the member function in
    // the first frame of the stack.
    EXPECT_NE(tq::wstring::npos, log[0].find(u",\n" + FrameLine(u"Reporter::Report", line))) << U8(log[0]);
}

TEST_F(Reports, LogHoldsTheStackTraceOfTheCaller)
{
    vxwSetTraceLevel(1);
    int line = 0;
    EXPECT_GT(Outer(&line), 0);
    const std::vector<tq::wstring> log = Log();
    ASSERT_EQ(1u, log.size());
    const tq::wstring& entry = log[0];
    EXPECT_EQ(0u, entry.find(u"DebugFailure:\ndeep\n\nFileName: "));
    const size_t inner = entry.find(FrameLine(u"Inner", line));
    ASSERT_NE(tq::wstring::npos, inner) << U8(entry);
    // The leading line break and the trailing tab pin the whole function name at the start of a
    // line. Its line number is left out, since Outer does not record where it calls Inner.
    const size_t outer = entry.find(u"\nOuter\t");
    EXPECT_NE(tq::wstring::npos, outer) << U8(entry);
    EXPECT_LT(inner, outer);
    // The reporter's own frames are left out.
    EXPECT_EQ(tq::wstring::npos, entry.find(u"vxwDebugFailureReport"));
    EXPECT_EQ(tq::wstring::npos, entry.find(u"ShowCallstack"));
}

TEST_F(Reports, LogStatusAndClearing)
{
    // Neither start value is what an empty log reports, so the checks show that the call writes
    // null and 0 itself. The pointer 1 is not meant to be dereferenced.
    BSTR* texts = reinterpret_cast<BSTR*>(1);
    uint32_t count = 9;
    EXPECT_EQ(S_FALSE, vxwGetAssertLogStatus(0, &texts, &count));
    EXPECT_EQ(nullptr, texts);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(S_FALSE, vxwGetAssertLogStatus(1, nullptr, nullptr));

    vxwSetTraceLevel(1);
    VXW_FAILURE(u"first");
    VXW_FAILURE(u"second");
    // Count alone, texts alone, then both with clearing.
    EXPECT_EQ(S_OK, vxwGetAssertLogStatus(0, nullptr, &count));
    EXPECT_EQ(2u, count);
    const std::vector<tq::wstring> log = Log(true);
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(0u, log[0].find(u"DebugFailure:\nfirst\n"));
    EXPECT_EQ(0u, log[1].find(u"DebugFailure:\nsecond\n"));
    EXPECT_EQ(S_FALSE, vxwGetAssertLogStatus(0, nullptr, &count));

    VXW_FAILURE(u"third");
    EXPECT_EQ(S_OK, vxwClearAssertStatus());
    EXPECT_EQ(S_FALSE, vxwGetAssertLogStatus(0, nullptr, nullptr));
}

TEST_F(Reports, NothingButTheTraceLineWhileTheEntryPointRuns)
{
    vxwSetTraceLevel(1);
    RecordingMonitor monitor;
    Register(&monitor);
    int shown = 0;
    vxwSetDebugDialogScript(
        [](CvxwDebugMsgDlg&, void* shown) -> INT_PTR {
            ++*static_cast<int*>(shown);
            return IDCANCEL;
        },
        &shown);
    // Set by hand to stand for the entry point running. The flag keeps both ways of a long report
    // shut, the dialog with logAsserts 0 and the log with 1, while the monitor still gets its
    // lines.
    g_InDllEntry = true;
    for (int logAsserts : {0, 1}) {
        vxwSetLogAsserts(logAsserts);
        VXW_FAILURE(u"during start-up");
        VXW_ASSERT(false, u"also during start-up");
    }
    // Put back before the checks, since a failing ASSERT leaves the test at once and the flag is
    // global.
    g_InDllEntry = false;
    EXPECT_EQ(0, shown);
    EXPECT_TRUE(Log().empty());
    const std::vector<TraceCall> calls = monitor.Calls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ("Failure - during start-up", U8(calls[0].message));
    EXPECT_EQ("Assertion Failed - false - also during start-up", U8(calls[1].message));
}

TEST_F(Reports, MonitorsInRegistrationOrder)
{
    vxwSetTraceLevel(2);
    std::vector<int> order;
    RecordingMonitor first(1, &order), second(2, &order);
    Register(&first);
    Register(&second);
    tqsim::DebugCapture debugger;
    VXW_TRACE(u"one");
    VXW_TRACE_LEVEL(2, u"two");
    VXW_TRACE_LEVEL(3, u"three is above the level");
    // Two traces pass at trace level 2, the one without a level and the one at level 2 itself, and
    // each reaches the monitors 1 and 2 in turn. Level 3 is above the setting and adds nothing.
    EXPECT_EQ((std::vector<int>{1, 2, 1, 2}), order);
    EXPECT_EQ("", U8(debugger.Text()));
    ASSERT_EQ(2u, second.Calls().size());
    EXPECT_EQ("two", U8(second.Calls()[1].message));
    // The time is the performance counter's.
    EXPECT_NEAR(vxwGetTimeSeconds(), second.Calls()[1].time, 0.5);

    // A pointer registered twice is removed once per call.
    Register(&first);
    order.clear();
    // The list is 1, 2, 1 here and the earliest entry of the pointer goes, which leaves 2, 1.
    // Removing the later one would have given 1, 2.
    ASSERT_EQ(S_OK, vxwUnregisterDebugMonitor(&first));
    VXW_TRACE(u"again");
    EXPECT_EQ((std::vector<int>{2, 1}), order);
    RecordingMonitor never;
    EXPECT_EQ(S_OK, vxwUnregisterDebugMonitor(&never));
    EXPECT_EQ(E_INVALIDARG, vxwRegisterDebugMonitor(nullptr));
}

TEST_F(Reports, DebuggerLinesWithoutFileAndCutAtTheirBuffer)
{
    tqsim::DebugCapture debugger;
    vxwTraceOutput(nullptr, 5, u"Owner::Op", u"plain");
    const tq::wstring expected = tq::FormatString(u"%3.3ld : Owner::Op - plain\n", GetCurrentThreadId());
    EXPECT_EQ(U8(expected), U8(debugger.Text()));

    // Null texts are empty; a line longer than 1023 characters is cut there.
    tqsim::DebugCapture second;
    vxwTraceOutput(u"f.cpp", 1, nullptr, nullptr);
    EXPECT_EQ(U8(tq::FormatString(u"f.cpp(1) : %3.3ld :\n      - \n", GetCurrentThreadId())), U8(second.Text()));
    tqsim::DebugCapture third;
    const tq::wstring longText(3000, u'y');
    // The limit counts the whole line with its thread id and function, so fewer than 1023
    // characters of y remain and the closing line break is lost.
    vxwTraceOutput(nullptr, 0, u"F", longText.c_str());
    EXPECT_EQ(1023u, third.Text().size());
}

TEST_F(Reports, ReportTextsAreCutAt2047)
{
    vxwSetTraceLevel(1);
    RecordingMonitor monitor;
    Register(&monitor);
    const tq::wstring longText(3000, u'z');
    vxwDebugFailure(u"file.cpp", 3, u"F", longText.c_str());
    ASSERT_EQ(1u, monitor.Calls().size());
    // The prefix counts towards the limit: "Failure - " takes 10 characters, which leaves 2037 of
    // the 3000.
    EXPECT_EQ(2047u, monitor.Calls()[0].message.size());
    const std::vector<tq::wstring> log = Log();
    ASSERT_EQ(1u, log.size());
    // "DebugFailure:\n", the cut report and "\n" before the stack.
    EXPECT_EQ(u'\n', log[0][14 + 2047]);
    // "DebugFailure:" and its line break are the 14 characters skipped. They come on top of the
    // limit, and the message alone fills all 2047, so the file and thread lines are cut off.
    EXPECT_EQ(longText.substr(0, 2047), log[0].substr(14, 2047));
}

TEST_F(Reports, FormattedTracesUseABufferPerThread)
{
    // Closed gate: the format itself.
    const WCHAR* format = u"n=%d";
    // Compares pointers: with the gate closed the format itself comes back, unformatted and
    // without use of the thread's buffer.
    EXPECT_EQ(format, vxwFormatTraceText(format, 5));
    // Debug commands on at trace level 0 still format.
    vxwSetEnableDebugCommands(1);
    EXPECT_EQ("n=5", U8(vxwFormatTraceText(format, 5)));

    // Two threads formatting at once each keep their own text.
    auto worker = [](int id, bool* ok) {
        for (int i = 0; i < 2000; ++i) {
            const WCHAR* text = vxwFormatTraceText(u"thread %d step %d", id, i);
            const tq::wstring expected = tq::FormatString(u"thread %d step %d", id, i);
            // Gives the other thread a chance to format between this thread's call and its check;
            // a buffer shared by both would then hold the wrong text.
            std::this_thread::yield();
            if (expected != text)
                *ok = false;
        }
    };
    bool ok1 = true, ok2 = true;
    std::thread a(worker, 1, &ok1), b(worker, 2, &ok2);
    a.join();
    b.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
    EXPECT_EQ("", U8(vxwFormatTraceText(nullptr)));
}

TEST_F(Reports, ConditionsAndArgumentsOnlyWhileTheGateIsOpen)
{
    int evaluated = 0;
    auto check = [&] {
        ++evaluated;
        return false;
    };
    VXW_ASSERT(check(), u"closed");
    VXW_TRACE(u"%d", ++evaluated);
    EXPECT_EQ(0, evaluated);
    vxwSetTraceLevel(1);
    VXW_ASSERT(check(), u"open");
    // Level 2 is above trace level 1, so the condition is not run and the count stays at the 1
    // from the assertion before.
    VXW_ASSERT_LEVEL(2, check(), u"above the level");
    EXPECT_EQ(1, evaluated);
    // The expression is reported as written, and a formatted message.
    RecordingMonitor monitor;
    Register(&monitor);
    // A non-null pointer makes the comparison with NULL false. The expected text has the name
    // NULL, which shows that the macro turns the expression into text before NULL is expanded.
    const int* where = &evaluated;
    VXW_ASSERT(where == NULL, u"as written");
    VXW_ASSERT_FMT(evaluated < 0, u"evaluated %d times", evaluated);
    VXW_FAILURE_FMT(u"code %X", 0x80004005u);
    ASSERT_EQ(3u, monitor.Calls().size());
    EXPECT_EQ("Assertion Failed - where == NULL - as written", U8(monitor.Calls()[0].message));
    EXPECT_EQ("Assertion Failed - evaluated < 0 - evaluated 1 times", U8(monitor.Calls()[1].message));
    EXPECT_EQ("Failure - code 80004005", U8(monitor.Calls()[2].message));
}

TEST_F(Reports, LevelChecks)
{
    // A result of 1 means the check refuses. Suppression refuses both kinds, and otherwise a level
    // above the trace level is refused. Debug commands let assertions through at level 1 but not
    // at level 2, and do not help the trace check: {0, 0, 1, 1, 0, 1} passes the assertion and
    // refuses the trace. At trace level -1 even level 0 is refused.
    const struct {
        int suppress, trace, debug, level, assertResult, traceResult;
    } cases[] = {
        {1, 5, 1, 1, 1, 1}, {1, 5, 1, 0, 1, 1}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 1},
        {0, 0, 1, 1, 0, 1}, {0, 0, 1, 2, 1, 1}, {0, 2, 0, 2, 0, 0}, {0, 2, 0, 3, 1, 1},
        {0, -1, 0, 0, 1, 1}, {0, 1, 7, 1, 0, 0},
    };
    for (const auto& c : cases) {
        vxwSetSuppressAsserts(c.suppress);
        vxwSetTraceLevel(c.trace);
        vxwSetEnableDebugCommands(c.debug);
        EXPECT_EQ(c.assertResult, vxwCheckAssertLevel(c.level)) << c.suppress << c.trace << c.debug << c.level;
        EXPECT_EQ(c.traceResult, vxwCheckTraceLevel(c.level)) << c.suppress << c.trace << c.debug << c.level;
    }
    vxwSetEnableDebugCommands(1);
    EXPECT_EQ(S_OK, vxwGetEnableDebugCommands());
    // The value is kept as given, high bit included, and not reduced to 0 or 1 as the logging
    // switch is below.
    vxwSetEnableDebugCommands(0x80000000u);
    EXPECT_EQ(0x80000000u, g_EnableDebugCommands.load());
    vxwSetEnableDebugCommands(0);
    EXPECT_EQ(S_FALSE, vxwGetEnableDebugCommands());

    // Neither 0 nor 1, so the read has to overwrite it. The 42 set below is read back as 1.
    uint32_t logAsserts = 7;
    vxwSetLogAsserts(42);
    EXPECT_EQ(S_OK, vxwGetLogAsserts(&logAsserts));
    EXPECT_EQ(1u, logAsserts);
    vxwSetLogAsserts(0);
    vxwGetLogAsserts(&logAsserts);
    EXPECT_EQ(0u, logAsserts);
    EXPECT_EQ(E_POINTER, vxwGetLogAsserts(nullptr));
    EXPECT_EQ(S_OK, vxwHeapCheck());
}

TEST_F(Reports, TheHeapCheckFindsADamagedGuard)
{
    const SIZE_T size = 24;
    BYTE* block = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, size));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(S_OK, vxwHeapCheck());
    // One byte written past the end lands in the block's guard, which the heap owns.
    const BYTE kept = block[size];
    // The complement differs from the kept byte whatever the guard holds, so the damage is
    // certain.
    block[size] = static_cast<BYTE>(~kept);
    EXPECT_EQ(S_FALSE, vxwHeapCheck());
    block[size] = kept;
    EXPECT_EQ(S_OK, vxwHeapCheck());
    HeapFree(GetProcessHeap(), 0, block);
}

TEST_F(Reports, DisplayExports)
{
    RecordingMonitor monitor;
    Register(&monitor);
    vxwSetTraceLevel(2);
    // The A form honours its level; the W form does not.
    vxwDisplayDebugMsgA(3, u"f.cpp", 1, u"F", "dropped");
    vxwDisplayDebugMsgW(3, u"f.cpp", 1, u"F", u"traced");
    vxwSetTraceLevel(0);
    vxwSetEnableDebugCommands(1);
    vxwSetLogAsserts(1);
    {
        tqsim::DebugCapture debugger;
        vxwDisplayDebugMsgA(1, u"f.cpp", 2, u"F", "level one \xe9");
        vxwDisplayDebugMsgA(2, u"f.cpp", 3, u"F", "level two");
        vxwDisplayDebugMsgW(2, nullptr, 4, nullptr, nullptr);
        const DWORD t = GetCurrentThreadId();
        EXPECT_EQ(U8(tq::FormatString(u"f.cpp(2) : %3.3ld :\n     F - level one \u00e9\n%3.3ld :  - \n", t, t)),
                  U8(debugger.Text()));
    }
    ASSERT_EQ(1u, monitor.Calls().size());
    EXPECT_EQ("traced", U8(monitor.Calls()[0].message));

    // Failures and assertions of both forms, with null arguments.
    vxwSetTraceLevel(1);
    // Level 9 is far above trace level 1, yet the four reports arrive: the failure and assertion
    // exports do not apply their level.
    vxwDisplayDebugFailA(9, u"a.cpp", 10, u"A::Fail", "narrow \xfc");
    vxwDisplayDebugFailW(9, nullptr, 11, nullptr, nullptr);
    vxwDisplayDebugAssertA(9, u"x > 0", u"a.cpp", 12, u"A::Check", nullptr);
    vxwDisplayDebugAssertW(9, nullptr, u"a.cpp", 13, u"A::Check", u"wide");
    const std::vector<TraceCall> calls = monitor.Calls();
    ASSERT_EQ(5u, calls.size());
    EXPECT_EQ("Failure - narrow ü", U8(calls[1].message));
    EXPECT_EQ("Failure - ", U8(calls[2].message));
    EXPECT_FALSE(calls[2].hasFile);
    EXPECT_EQ("Assertion Failed - x > 0 - ", U8(calls[3].message));
    EXPECT_EQ("Assertion Failed -  - wide", U8(calls[4].message));
    const std::vector<tq::wstring> log = Log();
    ASSERT_EQ(4u, log.size());
    EXPECT_EQ(0u, log[1].find(u"DebugFailure:\n\n\nFileName: :11\n"));
    // Suppressed: nothing at all.
    vxwSetSuppressAsserts(1);
    vxwDisplayDebugMsgW(1, u"f.cpp", 1, u"F", u"x");
    vxwDisplayDebugMsgA(0, u"f.cpp", 1, u"F", "x");
    vxwDisplayDebugFailW(1, u"f.cpp", 1, u"F", u"x");
    vxwDisplayDebugAssertW(1, u"e", u"f.cpp", 1, u"F", u"x");
    EXPECT_EQ(5u, monitor.Calls().size());
    EXPECT_EQ(4u, Log().size());
}

TEST_F(Reports, SwitchesFromTheRegistry)
{
    // Read before the test writes any value: a missing switch is expected to be 0.
    vxwReadDiagnosticSwitches();
    EXPECT_EQ(0, g_SuppressAsserts.load());
    EXPECT_EQ(0, g_LogAsserts.load());
    EXPECT_EQ(0, g_TraceLevel.load());
    EXPECT_EQ(0u, g_EnableDebugCommands.load());

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Assistants", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // Each value shows its own rule: the suppress and log switches turn 5 and 3 into 1, the trace
    // level reads 0xFFFFFFFF as the signed -1, and the debug commands keep 0x80000001 whole.
    const DWORD five = 5, minusOne = 0xFFFFFFFFu, three = 3, big = 0x80000001u;
    RegSetValueExW(key, u"vxwSuppressAsserts", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), 4);
    RegSetValueExW(key, u"vxwLogAsserts", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&three), 4);
    RegSetValueExW(key, u"vxwTraceLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&minusOne), 4);
    RegSetValueExW(key, u"vxwEnableDebugCommands", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&big), 4);
    RegCloseKey(key);
    vxwInitDiagnostics();
    EXPECT_EQ(1, g_SuppressAsserts.load());
    EXPECT_EQ(1, g_LogAsserts.load());
    EXPECT_EQ(-1, g_TraceLevel.load());
    EXPECT_EQ(0x80000001u, g_EnableDebugCommands.load());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Assistants");
}

TEST_F(Reports, EventTracerEntries)
{
    tqsim::DebugCapture debugger;
    EXPECT_EQ(S_OK, vxwRunEventTracer());
    EXPECT_EQ(S_OK, vxwInitAllocCheck());
    EXPECT_EQ(S_OK, vxwDeInitAllocCheck());
    EXPECT_EQ(S_OK, vxwCloseEventTracers());
    EXPECT_EQ("vxwEventTracer: launch\nvxwEventTracer: init alloc check\nvxwEventTracer: deinit alloc check\n"
              "vxwEventTracer: close all\n",
              U8(debugger.Text()));
}

TEST(QualifiedName, FromCompilerSignatures)
{
    // The return type, parameters, trailing const and [with ...] part go; class, namespace and
    // template arguments stay. Unnamed namespaces drop out of the name, and a lambda is named by
    // its enclosing function. The hard cases have characters that also serve as separators: the
    // comma and space in C<int, char>, the < of operator<, the parentheses of operator().
    const struct {
        const char* signature;
        const char* name;
    } cases[] = {
        {"void Foo::Bar(int)", "Foo::Bar"},
        {"virtual HRESULT CvxwTimer::Start()", "CvxwTimer::Start"},
        {"static int ns::C<int, char>::Get(const std::vector<int>&) const", "ns::C<int, char>::Get"},
        {"int main()", "main"},
        {"void {anonymous}::Helper()", "Helper"},
        {"void (anonymous namespace)::Helper()", "Helper"},
        {"bool Foo::operator<(const Foo&) const", "Foo::operator<"},
        {"void Foo::operator()(int)", "Foo::operator()"},
        {"Foo::Foo()", "Foo::Foo"},
        {"T Foo::Get() [with T = int]", "Foo::Get"},
        {"const char* Foo::Name()", "Foo::Name"},
        {"Foo::operator int() const", "Foo::operator int"},
        {"CvxwX::F()::<lambda()>", "CvxwX::F"},
        {"std::map<int, int> Foo::Table()", "Foo::Table"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, U8(vxwQualifiedFunctionName(c.signature))) << c.signature;
    EXPECT_EQ("", U8(vxwQualifiedFunctionName(nullptr)));
}

}  // namespace

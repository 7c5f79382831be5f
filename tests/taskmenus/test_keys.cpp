// The task's key chords: the keys held down on the frame's thread against the eighteen chords in
// their order, by the style's kind, the busy state, the work area's data, feature 3 and the run
// command's exclusion; the keys no chord takes going to the style's key-state operation, whose
// answer comes back; and the style's command request passed on unchanged.
#include "common.h"

using namespace taskmenus;

namespace {

constexpr UINT kCtrl = VK_CONTROL, kShift = VK_SHIFT, kAlt = VK_MENU;
constexpr GUID kAnswered = {0x7A5C3E06, 0x0001, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};

// The situation of a row: a standard, idle task on live data without feature 3 unless it says.
struct Situation {
    bool standard = true, busy = false, logged = false, feature3 = false, excludeRun = false;
};
constexpr Situation kIdle{};
constexpr Situation kBusy{true, true};
constexpr Situation kPlain{false};
constexpr Situation kFeature3{true, false, false, true};
constexpr Situation kLogged{true, false, true};
constexpr Situation kNoRun{true, false, false, false, true};
constexpr Situation kNoRunLogged{true, false, true, false, true};

class TaskKeysTest : public MenuTest {
protected:
    void Enter(const Situation& s)
    {
        script.excludedCount = 0;
        if (s.excludeRun)
            script.excluded[script.excludedCount++] = CMDID_Run;
        Apply();
        Standard(s.standard);
        Busy(s.busy);
        Logged(s.logged);
        Feature3(s.feature3);
    }
    // What the task answers for the keys: the command's name, or "style" when the style's
    // key-state operation was asked (and answered 1), or "none".
    std::string Answer(std::initializer_list<UINT> keys)
    {
        HoldKeys(keys);
        tqkit::ClearCalls();
        vxwCommandKey key{GUID_NULL, 9};
        const HRESULT result = task->RouteKeyState(&key);
        bool styleAsked = false;
        for (const tqkit::Call& call : tqkit::Calls())
            styleAsked = styleAsked ||
                         (call.module == taskmenukit::kModule && call.what.rfind("RouteKeyState(", 0) == 0);
        if (result == S_OK)
            return (styleAsked ? "style:" : "") + Name(key);
        return styleAsked ? "style" : "none";
    }
};

TEST_F(TaskKeysTest, TheChordsAnswerInTheirOrderBySituation)
{
    // The session items take nothing: what the task and its style answer reaches the host.
    sessionItem->SetResult("RouteKeyState", S_FALSE);
    const struct {
        const char* name;
        Situation situation;
        std::initializer_list<UINT> keys;
        const char* answer;
    } rows[] = {
        {"stop", kIdle, {kCtrl, 'A'}, "Stop.0"},
        {"stop while busy", kBusy, {kCtrl, 'A'}, "Stop.0"},
        {"stop with shift held", kIdle, {kCtrl, kShift, 'A'}, "Stop.0"},
        {"stop of a plain style", kPlain, {kCtrl, 'A'}, "style"},
        {"undo", kIdle, {kCtrl, 'Z'}, "Undo.0"},
        {"undo while busy", kBusy, {kCtrl, 'Z'}, "style"},
        {"redo", kIdle, {kCtrl, 'Y'}, "Redo.0"},
        {"redo while busy", kBusy, {kCtrl, 'Y'}, "style"},
        {"single run, feature 3", kFeature3, {kCtrl, kShift, 'R'}, "StartSingleRun.0"},
        {"run, feature 3", kFeature3, {kCtrl, 'R'}, "StartContinuousRun.0"},
        {"ctrl+e, feature 3", kFeature3, {kCtrl, 'E'}, "style"},
        {"ctrl+e", kIdle, {kCtrl, 'E'}, "StartContinuousRun.0"},
        {"single run", kIdle, {kCtrl, kShift, 'R'}, "StartSingleRun.0"},
        {"run", kIdle, {kCtrl, 'R'}, "StartConfiguredRun.0"},
        {"resume, logged", kLogged, {kCtrl, kShift, 'R'}, "PlaybackResume.0"},
        {"run, logged", kLogged, {kCtrl, 'R'}, "StartContinuousRun.0"},
        {"previous, logged", kLogged, {kAlt, VK_LEFT}, "PlaybackPrevious.0"},
        {"next, logged", kLogged, {kAlt, VK_RIGHT}, "PlaybackNext.0"},
        {"previous, live", kIdle, {kAlt, VK_LEFT}, "style"},
        {"stop run", kIdle, {kCtrl, VK_OEM_PERIOD}, "StopRun.0"},
        {"run without the run command", kNoRun, {kCtrl, 'R'}, "StartSingleRun.0"},
        {"single run without the run command", kNoRun, {kCtrl, kShift, 'R'}, "StartSingleRun.0"},
        {"ctrl+e without the run command", kNoRun, {kCtrl, 'E'}, "style"},
        {"stop run without the run command", kNoRun, {kCtrl, VK_OEM_PERIOD}, "style"},
        {"previous without the run command", kNoRunLogged, {kAlt, VK_LEFT}, "style"},
        {"run of a plain style", kPlain, {kCtrl, 'R'}, "style"},
        {"event tracer", kPlain, {kCtrl, kShift, VK_F7}, "RunEventTracer.0"},
        {"runnable blocks", kPlain, {kCtrl, kShift, VK_F9}, "TraceRunnableBlocksAlt.0"},
        {"cluster iterations", kPlain, {kCtrl, kShift, VK_F10}, "ResetClusterIterations.0"},
        {"placeholder", kPlain, {kShift, kAlt, VK_F6}, "Placeholder.0"},
        {"f7 without shift", kPlain, {kCtrl, VK_F7}, "style"},
        {"a letter alone", kIdle, {'A'}, "style"},
        {"nothing held", kIdle, {}, "style"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Enter(row.situation);
        EXPECT_EQ(Answer(row.keys), row.answer);
    }
}

TEST_F(TaskKeysTest, KeysNoChordTakesGetTheStylesAnswerOrGoOnToTheSessionItems)
{
    // The style names a command: the host gets it.
    script.keyState = S_OK;
    script.keyCommand = kAnswered;
    script.keyId = 7;
    Apply();
    EXPECT_EQ(Answer({kCtrl, 'Q'}), "style:new.7");
    // The style answers 1: the session items are asked next, and their answer is the host's.
    script.keyState = S_FALSE;
    Apply();
    sessionItem->SetResult("RouteKeyState", S_OK);
    HoldKeys({kCtrl, 'Q'});
    tqkit::ClearCalls();
    vxwCommandKey key{GUID_NULL, 3};
    EXPECT_EQ(task->RouteKeyState(&key), S_OK);
    EXPECT_EQ(tqkit::Count(kItemSource, "RouteKeyState(3)"), 1u);
    // Without a style the task answers for no key but its chords.
    NoStyle();
    sessionItem->SetResult("RouteKeyState", S_FALSE);
    EXPECT_EQ(Answer({kCtrl, 'Q'}), "none");
    EXPECT_EQ(Answer({kCtrl, kShift, VK_F7}), "RunEventTracer.0");
}

TEST_F(TaskKeysTest, TheCommandRequestReachesTheStyleUnchangedAndItsAnswerComesBack)
{
    int argument = 0;
    char text[64];
    std::snprintf(text, sizeof text, "RouteCommandRequest(0x%llX)",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&argument)));
    sessionItem->SetResult("RouteCommandRequest", S_FALSE);
    for (const HRESULT answer : {S_OK, S_FALSE}) {
        SCOPED_TRACE(answer);
        script.request = answer;
        Apply();
        tqkit::ClearCalls();
        EXPECT_EQ(task->RouteCommandRequest(&argument), answer);
        EXPECT_EQ(tqkit::Count(taskmenukit::kTag, text), 1u);
        // The session items hear only what the style left.
        EXPECT_EQ(tqkit::Count(kItemSource, "RouteCommandRequest"), answer == S_OK ? 0u : 1u);
    }
}

}  // namespace

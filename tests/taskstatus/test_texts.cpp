// The state text and its text state, the pending texts, the status text of an idle and a running
// task, and the first error of a task.
#include "common.h"

#include <Task/Elements/BlockExecutionStatus.h>

using namespace taskstatus;

namespace {

// An engine whose run state a test sets.
class StatusEngine : public tqkit::RunStateEngine {
public:
    // The answer is a plain field, so a case can combine it freely with the run flags inherited
    // from the base engine.
    bool IsStopping() override { return stopping; }
    bool stopping = false;
};

}  // namespace

// Runs short sequences of set, clear and enter, each on a fresh task, and checks flags, text and
// notices once the sequence is over.
TEST_F(StatusTest, StateTextAndTextStateRules)
{
    // Set and SetAndEnter are the same call, SetStateText, with 0 or 1 as its second argument.
    enum Op { Set, SetAndEnter, Clear, Enter };
    struct Step {
        Op op;
        const char16_t* text;
        HRESULT result;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        ULONG flags;
        tq::wstring text;
        size_t changes;  // hints with state flags, and host notices with 1024, each
    };
    // Entering or leaving the text state counts as a change; setting a text alone and refused
    // steps do not. So set and enter, clear, enter again gives 3, while two refused sets after an
    // entry still leave 1. Clearing needs the very text that was set, and the text survives it.
    const Case cases[] = {
        {"set keeps the task open", {{Set, u"A", S_OK}}, 1, u"A", 0},
        {"set and entered", {{SetAndEnter, u"A", S_OK}}, 0x104, u"A", 1},
        {"a second set in the text state",
         {{SetAndEnter, u"A", S_OK}, {SetAndEnter, u"B", E_FAIL}, {Set, u"C", E_FAIL}},
         0x104,
         u"A",
         1},
        {"entered twice", {{Enter, nullptr, S_OK}, {Enter, nullptr, E_FAIL}}, 0x104, u"", 1},
        {"cleared with another text", {{SetAndEnter, u"A", S_OK}, {Clear, u"B", E_FAIL}}, 0x104, u"A", 1},
        {"cleared outside the text state", {{Set, u"A", S_OK}, {Clear, u"A", E_FAIL}}, 1, u"A", 0},
        {"cleared, the text kept", {{SetAndEnter, u"A", S_OK}, {Clear, u"A", S_OK}}, 1, u"A", 2},
        {"entered again after clearing",
         {{SetAndEnter, u"A", S_OK}, {Clear, u"A", S_OK}, {Enter, nullptr, S_OK}},
         0x104,
         u"A",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new task. The first TearDown drops the fixture the framework built, and
        // the last SetUp is matched by the framework's own TearDown, so the pairs stay balanced.
        TearDown();
        SetUp();
        // Has to follow SetUp, since TearDown took the server site away and no host notices could
        // be counted without one.
        Host();
        for (const Step& step : c.steps) {
            const Bstr text(step.text);
            // No step expects this value, so an operation the switch does not handle would fail
            // the comparison.
            HRESULT result = E_UNEXPECTED;
            switch (step.op) {
            case Set: result = api().SetStateText(text, 0); break;
            case SetAndEnter: result = api().SetStateText(text, 1); break;
            case Clear: result = api().ClearStateText(text); break;
            case Enter: result = api().EnterTextState(); break;
            }
            EXPECT_EQ(result, step.result);
        }
        EXPECT_EQ(StateFlags(), c.flags);
        EXPECT_EQ(task->m_InTextState.load(), c.flags == 0x104);
        EXPECT_EQ(task->m_StateText, c.text);
        EXPECT_EQ(api().HasStateText(), c.text.empty() ? S_FALSE : S_OK);
        EXPECT_EQ(CountHints([](CvxwUpdateHint* h) { return h->m_StateFlags != 0; }), c.changes);
        EXPECT_EQ(Notices(1024), c.changes);
        // SetUp cleared the modified flag, so it shows this case alone: a text that is set without
        // entering the state leaves the task unmodified.
        EXPECT_EQ(task->IsModified(), c.changes > 0);
    }
    // The last hint carries the flags the task ended with.
    const auto hints = listener.Hints();
    // Stops the test here if there are no hints, as back() on an empty list is undefined. The
    // hints are those of the last case, which ends in the text state.
    ASSERT_FALSE(hints.empty());
    EXPECT_EQ(hints.back()->m_StateFlags, 0x104u);
}

TEST_F(StatusTest, PendingTextsAreToggled)
{
    struct Call {
        const char16_t* text;
        // A nonzero value prevents adding but not removing: x with 1 on an empty list adds
        // nothing, and x with 1 on a list that holds x takes it out.
        LONG keep;
        HRESULT result;
    };
    struct Case {
        const char* name;
        std::vector<Call> calls;
        std::vector<tq::wstring> texts;
    };
    // Each call toggles its text. Adding x, y, z and then x again leaves y, z in their old order.
    // Empty and null texts are refused and leave the list alone.
    const Case cases[] = {
        {"added", {{u"x", 0, S_OK}}, {u"x"}},
        {"added twice", {{u"x", 0, S_OK}, {u"x", 0, S_OK}}, {}},
        {"not added with keep set", {{u"x", 1, S_OK}}, {}},
        {"removed whatever keep says", {{u"x", 0, S_OK}, {u"x", 1, S_OK}}, {}},
        {"the others stay in order", {{u"x", 0, S_OK}, {u"y", 0, S_OK}, {u"z", 0, S_OK}, {u"x", 0, S_OK}}, {u"y", u"z"}},
        {"no text", {{u"", 0, E_FAIL}, {nullptr, 0, E_FAIL}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        task->ClearPendingTexts();
        for (const Call& call : c.calls) {
            const Bstr text(call.text);
            EXPECT_EQ(api().AddRemovePendingText(text, call.keep), call.result);
        }
        // Whole lists are compared, so order and duplicates count as well.
        EXPECT_EQ(task->m_PendingTexts, c.texts);
    }
}

TEST_F(StatusTest, StatusTextFollowsTheEngine)
{
    StatusEngine running;
    // The area now uses an engine that lives on this function's stack, so the fixture's engine has
    // to be put back before the test returns.
    area->SetExecutionEngine(&running);
    struct Case {
        const char* name;
        bool executing, stopping, stopRequested, continuous;
        std::vector<const char16_t*> pending;
        UINT text;               // a resource text, or 0 ...
        const char16_t* given;   // ... for the last pending text
    };
    // The rows fix a precedence: idle wins over pending texts, then stopping, a requested stop,
    // the last pending text, and at the end running once or continuously. The stopping row also
    // has a stop request and a pending text set, and still expects 254.
    const Case cases[] = {
        {"idle, with pending texts", false, false, false, false, {u"one", u"two"}, 244, nullptr},
        {"idle", false, false, false, true, {}, 244, nullptr},
        {"stopping", true, true, true, false, {u"one"}, 254, nullptr},
        {"stop requested", true, false, true, true, {u"one"}, 251, nullptr},
        {"running, the last pending text", true, false, false, false, {u"one", u"two"}, 0, u"two"},
        {"running continuously, a pending text", true, false, false, true, {u"one"}, 0, u"one"},
        {"running once", true, false, false, false, {}, 246, nullptr},
        {"running continuously", true, false, false, true, {}, 248, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        task->ClearPendingTexts();
        // The call toggles, so the texts of one row must differ; a repeated one would be taken out
        // again.
        for (const char16_t* text : c.pending) {
            const Bstr pending(text);
            ASSERT_EQ(api().AddRemovePendingText(pending, 0), S_OK);
        }
        running.executing = c.executing;
        running.stopping = c.stopping;
        running.continuous = c.continuous;
        {
            // The stop request is written under the engine's lock.
            CtqSingleLock guard(running.lock);
            running.stopRequested = c.stopRequested;
        }
        // The given text is read only when the resource number is 0; it is null in the other rows
        // and no string could be built from it.
        const tq::wstring expected = c.text ? vxwLoadResourceString(c.text) : tq::wstring(c.given);
        // A resource that failed to load would give an empty string, and an empty status text
        // would then pass as correct.
        ASSERT_FALSE(expected.empty());
        BSTR text = nullptr;
        EXPECT_EQ(api().GetStatusText(&text), S_OK);
        EXPECT_EQ(Take(text), expected);
    }
    EXPECT_EQ(api().GetStatusText(nullptr), E_FAIL);
    running.executing = false;
    area->SetExecutionEngine(&engine);
}

TEST_F(StatusTest, FirstErrorPrefersTheTasksErrorOutsideStreaming)
{
    constexpr GUID kSource = {0x5E5E0002, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 2}};
    constexpr GUID kStatusKey = {0x5E5E0003, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 3}};
    // Both places start with values other than the expected ones, so the check after the call
    // proves that they were reset although there was no error.
    GUID id = kSource;
    ULONG code = 9;
    EXPECT_EQ(api().GetFirstErrorInfo(&id, &code), S_FALSE);
    EXPECT_TRUE(IsEqualGUID(id, GUID_NULL));
    EXPECT_EQ(code, 0u);

    // B reports an error status; A before it has none.
    vxwExecutionStatusInfo info{40, 7, SysAllocString(u"broken"), 0, SysAllocString(u"B"), 1};
    ASSERT_EQ(b->m_ExecutionStatus.SetError(kStatusKey, 0, &info), S_OK);
    SysFreeString(info.message);
    SysFreeString(info.source);

    struct Case {
        const char* name;
        bool streaming, loading;
        GUID id;
        ULONG code;
    };
    // B's error stands throughout. The first row reports no task error, the next two report one
    // while streaming and still expect B's, and the last reports one outside streaming, which
    // takes precedence.
    const Case cases[] = {
        {"a block's error", false, false, kStatusKey, 7},
        {"an error while loading is not the task's", true, true, kStatusKey, 7},
        {"an error while saving is not the task's", true, false, kStatusKey, 7},
        {"the task's own error", false, false, kSource, 0x80040103},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        task->ResetErrorState();
        if (i > 0) {
            // The flags are set around ReportError alone and are off again before the query, so it
            // is the moment of reporting that decides whether the error becomes the task's.
            task->m_Persisting = c.streaming;
            task->m_Loading = c.loading;
            tq::wstring message = u"failed";
            tq::wstring caption;
            task->ReportError(&kSource, static_cast<HRESULT>(0x80040103), 5, message, 0, caption, 1, true);
            task->m_Persisting = false;
            task->m_Loading = false;
        }
        EXPECT_EQ(api().GetFirstErrorInfo(&id, &code), S_OK);
        EXPECT_TRUE(IsEqualGUID(id, c.id));
        EXPECT_EQ(code, c.code);
    }
    task->ResetErrorState();
}

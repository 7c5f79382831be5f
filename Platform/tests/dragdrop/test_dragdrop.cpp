// The one-process drag loop: which of the source's and the targets' operations it calls in which
// order, how it ends (drop, Escape, a release over nothing, a script that runs out), the effects
// it hands over, and the registration of drop targets.
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ole2.h>
#include <windows.h>
#include <tqsim/dragdrop.h>

namespace {

using Log = std::vector<std::string>;

// A counted object of one interface whose calls go into a log.
template <class I>
class Logged : public I {
public:
    // The log is held by reference and must outlive the object.
    explicit Logged(Log& log) : m_Log(log) {}
    virtual ~Logged() = default;
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == tq::uuidof<I>()) {
            *out = static_cast<I*>(this);
            // A pointer handed out by QueryInterface carries a reference that the receiver has to
            // release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Count; }
    // Reaching zero deletes nothing, because these objects are fixture members or locals. The
    // count serves only to check that references are balanced.
    STDMETHOD_(ULONG, Release)() override { return --m_Count; }
    ULONG Count() const { return m_Count; }

protected:
    Log& m_Log;
    // The starting 1 stands for the test's own hold, so a count of 1 means that nobody else keeps
    // a reference.
    std::atomic<ULONG> m_Count{1};
};

// The source as a task would write it: Escape cancels, no button down drops.
class Source : public Logged<IDropSource> {
public:
    using Logged::Logged;
    STDMETHOD(QueryContinueDrag)(BOOL escape, DWORD keys) override
    {
        m_Log.push_back("continue " + std::to_string(escape) + " " + std::to_string(keys));
        // Escape is looked at before the buttons, so it wins when both would end the drag.
        if (escape)
            return DRAGDROP_S_CANCEL;
        // Other keys do not keep the drag alive: with Control alone, keys is 8 and the answer is a
        // drop.
        if (!(keys & (MK_LBUTTON | MK_RBUTTON)))
            return DRAGDROP_S_DROP;
        return S_OK;
    }
    STDMETHOD(GiveFeedback)(DWORD effect) override
    {
        m_Log.push_back("feedback " + std::to_string(effect));
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }
};

// A target that answers copy with Control down, else move; its drop answers dropEffect.
class Target : public Logged<IDropTarget> {
public:
    Target(Log& log, std::string name) : Logged(log), m_Name(std::move(name)) {}
    STDMETHOD(DragEnter)(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override
    {
        // The incoming effect is logged before it is overwritten, since it carries the effects the
        // source allows. "a enter 1 5 7" means left button, x of 5, allowed 7.
        m_Log.push_back(m_Name + " enter " + std::to_string(keys) + " " + std::to_string(point.x) + " " +
                        std::to_string(*effect));
        EXPECT_NE(data, nullptr);
        *effect = Choose(keys);
        return S_OK;
    }
    STDMETHOD(DragOver)(DWORD keys, POINTL, DWORD* effect) override
    {
        m_Log.push_back(m_Name + " over " + std::to_string(keys));
        *effect = Choose(keys);
        return S_OK;
    }
    STDMETHOD(DragLeave)() override
    {
        m_Log.push_back(m_Name + " leave");
        return S_OK;
    }
    STDMETHOD(Drop)(IDataObject*, DWORD keys, POINTL, DWORD* effect) override
    {
        // Here too the incoming effect is logged first; dropEffect then replaces it even when
        // dropResult is a failure.
        m_Log.push_back(m_Name + " drop " + std::to_string(keys) + " " + std::to_string(*effect));
        *effect = dropEffect;
        return dropResult;
    }
    DWORD refuse = 0;  // answered NONE while set
    DWORD dropEffect = DROPEFFECT_MOVE;
    HRESULT dropResult = S_OK;

private:
    // Without Control the answer is 2 | 4 | 0x100, deliberately more than a source offers: cut to
    // the allowed 7 it becomes 6, the "feedback 6" in the log. With Control it is 1.
    DWORD Choose(DWORD keys) const
    {
        if (refuse)
            return DROPEFFECT_NONE;
        return (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE | DROPEFFECT_LINK | 0x100;
    }
    std::string m_Name;
};

// Only its pointer is handed on: the loop never calls the data object.
class Data : public Logged<IDataObject> {
public:
    using Logged::Logged;
    STDMETHOD(GetData)(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHOD(GetDataHere)(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHOD(QueryGetData)(FORMATETC*) override { return E_NOTIMPL; }
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHOD(SetData)(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHOD(EnumFormatEtc)(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHOD(DAdvise)(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHOD(DUnadvise)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

HWND MakeWindow()
{
    // The static makes the registration happen once per process; registering the same class name
    // again would fail and give 0.
    static const ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TQDragDropTest";
        return RegisterClassW(&wc);
    }();
    EXPECT_NE(atom, 0);
    return CreateWindowExW(0, u"TQDragDropTest", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
}

class DragLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        tqsim::ResetDragDrop();
        a = MakeWindow();
        b = MakeWindow();
        ASSERT_TRUE(a && b);
        // Registration takes a reference to the target, which raises its count to 2.
        ASSERT_EQ(RegisterDragDrop(a, &ta), S_OK);
        ASSERT_EQ(RegisterDragDrop(b, &tb), S_OK);
    }
    void TearDown() override
    {
        // The reset must come before the counts are checked, as it releases the targets still
        // registered. A count above 1 afterwards is a reference that the loop or the registration
        // did not give back.
        tqsim::ResetDragDrop();
        DestroyWindow(a);
        DestroyWindow(b);
        EXPECT_EQ(ta.Count(), 1u);
        EXPECT_EQ(tb.Count(), 1u);
        EXPECT_EQ(source.Count(), 1u);
    }
    // The default 7 allows copy (1), move (2) and link (4).
    HRESULT Drag(DWORD allowed = 7)
    {
        return DoDragDrop(&data, &source, allowed, &effect);
    }

    // Declared before the objects that refer to it, so it is constructed first and destroyed last.
    Log log;
    Source source{log};
    Data data{log};
    Target ta{log, "a"};
    Target tb{log, "b"};
    HWND a = nullptr;
    HWND b = nullptr;
    // A start value no drag should return, so that DROPEFFECT_NONE proves the loop wrote its
    // result.
    DWORD effect = 0xFFu;
};

TEST_F(DragLoop, FollowsTheCursorAndDropsWithTheTargetsEffect)
{
    // For each step the source is asked first, then the target is called, then the source gets
    // feedback. Moving to b makes a leave before b is entered. Control turns the keys into 1 | 8 =
    // 9, and the release leaves 8, upon which the source answers drop and b gets Drop without
    // another DragOver.
    tqsim::ScriptDrag({tqsim::DragMove(a, {5, 5}), tqsim::DragMove(a, {6, 6}), tqsim::DragMove(b, {7, 7}),
                       tqsim::DragKeys(MK_CONTROL), tqsim::DragRelease()});
    tb.dropEffect = DROPEFFECT_COPY;
    EXPECT_EQ(Drag(), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    // The effects answered are cut to the allowed ones (0x100 is not offered).
    const Log expected = {"continue 0 1", "a enter 1 5 7",  "feedback 6",    "continue 0 1", "a over 1",
                          "feedback 6",   "continue 0 1",   "a leave",       "b enter 1 7 7", "feedback 6",
                          "continue 0 1", "b over 9",       "feedback 1",    "continue 0 9", "continue 0 8",
                          "b drop 8 7"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(tqsim::PendingDragSteps(), 0u);
}

TEST_F(DragLoop, EndsAsTheSourceSays)
{
    // last is the final log entry expected, which shows whether a target was still entered when
    // the drag ended.
    struct Case {
        const char* name;
        std::vector<tqsim::DragStep> steps;
        HRESULT result;
        const char* last;
    };
    std::vector<Case> cases;
    cases.push_back({"escape", {tqsim::DragMove(a), tqsim::DragEscape()}, DRAGDROP_S_CANCEL, "a leave"});
    // Moving to nullptr has already made a leave, so the log ends with the source's query. The
    // source answers drop, but with no target the loop reports a cancel.
    cases.push_back({"release over nothing", {tqsim::DragMove(a), tqsim::DragMove(nullptr), tqsim::DragRelease()},
                     DRAGDROP_S_CANCEL, "continue 0 0"});
    // A script that ends with the button still down cancels the drag, and the entered target is
    // told to leave.
    cases.push_back({"script runs out", {tqsim::DragMove(b)}, DRAGDROP_S_CANCEL, "b leave"});
    cases.push_back({"window without a target", {tqsim::DragMove(MakeWindow()), tqsim::DragRelease()},
                     DRAGDROP_S_CANCEL, "continue 0 0"});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The rows share one fixture, so the effect and the log of the previous drag are wiped
        // first.
        effect = 0xFF;
        tqsim::ScriptDrag(std::move(c.steps));
        EXPECT_EQ(Drag(), c.result);
        EXPECT_EQ(effect, DROPEFFECT_NONE);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), c.last);
        for (const std::string& entry : log)
            EXPECT_EQ(entry.find("drop"), std::string::npos) << entry;
    }
}

TEST_F(DragLoop, ATargetThatRefusesOrFailsGetsNoEffect)
{
    // The target's last answer is NONE, so the release gives it DragLeave instead of Drop.
    ta.refuse = 1;
    tqsim::ScriptDrag({tqsim::DragMove(a), tqsim::DragRelease()});
    EXPECT_EQ(Drag(), DRAGDROP_S_CANCEL);
    EXPECT_EQ(log.back(), "a leave");

    ta.refuse = 0;
    ta.dropResult = E_FAIL;
    tqsim::ScriptDrag({tqsim::DragMove(a), tqsim::DragRelease()});
    // The failure code of Drop becomes the result of the drag, and the move that Drop wrote as its
    // effect is discarded.
    EXPECT_EQ(Drag(), E_FAIL);
    EXPECT_EQ(effect, DROPEFFECT_NONE);

    // The right button drags as well; an allowed set without move gets nothing it did not offer.
    ta.dropResult = S_OK;
    ta.dropEffect = DROPEFFECT_MOVE;
    tqsim::ScriptDrag({tqsim::DragMove(a), tqsim::DragRelease()}, MK_RBUTTON);
    log.clear();
    // Allowed is 1 | 4 = 5. DragEnter's answer is cut to link (4), which is enough for a drop, but
    // the move (2) answered by Drop shares no bit with 5. The drag therefore ends as a drop with
    // no effect.
    EXPECT_EQ(Drag(DROPEFFECT_COPY | DROPEFFECT_LINK), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_EQ(log.front(), "continue 0 2");
}

TEST_F(DragLoop, OneLoopPerThreadAndArgumentsChecked)
{
    HRESULT nested = S_OK;
    DWORD nestedEffect = 0xFF;
    // The step runs the function inside the outer loop, on the same thread. The inner call is
    // turned away with its effect set to NONE, and the outer drag carries on to the Escape.
    tqsim::ScriptDrag({tqsim::DragCall([&] { nested = DoDragDrop(&data, &source, 7, &nestedEffect); }),
                       tqsim::DragEscape()});
    EXPECT_EQ(Drag(), DRAGDROP_S_CANCEL);
    EXPECT_EQ(nested, E_UNEXPECTED);
    EXPECT_EQ(nestedEffect, DROPEFFECT_NONE);
    EXPECT_EQ(DoDragDrop(nullptr, &source, 7, &effect), E_INVALIDARG);
    EXPECT_EQ(DoDragDrop(&data, nullptr, 7, &effect), E_INVALIDARG);
    EXPECT_EQ(DoDragDrop(&data, &source, 7, nullptr), E_INVALIDARG);
}

TEST_F(DragLoop, RegistrationCodesAndReferences)
{
    EXPECT_EQ(ta.Count(), 2u);
    // The refused registration must take no reference to tb; TearDown would find the count too
    // high.
    EXPECT_EQ(RegisterDragDrop(a, &tb), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_EQ(RegisterDragDrop(nullptr, &tb), DRAGDROP_E_INVALIDHWND);
    HWND c = MakeWindow();
    EXPECT_EQ(RegisterDragDrop(c, nullptr), E_INVALIDARG);
    EXPECT_EQ(RevokeDragDrop(c), DRAGDROP_E_NOTREGISTERED);
    EXPECT_EQ(RevokeDragDrop(a), S_OK);
    EXPECT_EQ(ta.Count(), 1u);
    EXPECT_EQ(RevokeDragDrop(a), DRAGDROP_E_NOTREGISTERED);
    // A destroyed window's target is dropped when the loop comes by.
    Target tc{log, "c"};
    // tc is a local, so the registration's reference has to be gone before the test returns.
    ASSERT_EQ(RegisterDragDrop(c, &tc), S_OK);
    // The window goes without a revoke, which leaves the registration behind until the drag
    // reaches the dead handle and releases tc.
    DestroyWindow(c);
    tqsim::ScriptDrag({tqsim::DragMove(c), tqsim::DragRelease()});
    EXPECT_EQ(Drag(), DRAGDROP_S_CANCEL);
    EXPECT_EQ(tc.Count(), 1u);
    // For a destroyed window the handle is what is refused, unlike a live one without a target,
    // which gives DRAGDROP_E_NOTREGISTERED.
    EXPECT_EQ(RevokeDragDrop(c), DRAGDROP_E_INVALIDHWND);
}

}  // namespace

// The drag tests' fixture: the editing fixture's task with the kit style active (for its
// clipboard formats), a second task on request, and windows whose drop target hands a drop to a
// task as the host's step list would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <ole2.h>
#include <tqsim/dragdrop.h>
#include <tqtransfer/tqtransfer.h>
#include <Task/Model/DragSources.h>
#include <Task/Model/DropData.h>
#include <Task/Styles/EStyle.h>

#include "../taskediting/common.h"

namespace taskdragdrop {

const GUID kDragStyle = {0x5A2E91C4, 0x7B3D, 0x4C60, {0x9F, 0x18, 0x2E, 0x47, 0xB1, 0x06, 0xD3, 0x8A}};

// The host's step list as a drop target: a drop goes to the task after the target block (null:
// first), in the loop of the controller when one is set. Control makes the drop a copy.
class StepListTarget : public IDropTarget {
public:
    StepListTarget() = default;
    virtual ~StepListTarget() = default;
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == tq::uuidof<IDropTarget>()) {
            *out = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(DragEnter)(IDataObject*, DWORD keys, POINTL, DWORD* effect) override
    {
        *effect = Choose(keys);
        return S_OK;
    }
    STDMETHOD(DragOver)(DWORD keys, POINTL, DWORD* effect) override
    {
        *effect = Choose(keys);
        return S_OK;
    }
    STDMETHOD(DragLeave)() override { return S_OK; }
    STDMETHOD(Drop)(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override
    {
        *effect = Choose(keys);
        dropResult = controller ? task->FinishDragDropDrop2(data, controller, after, effect)
                                : task->FinishDragDropDrop(data, after, effect);
        droppedEffect = *effect;
        ++drops;
        return S_OK;
    }

    CvxwTask* task = nullptr;
    CvxwEBlock* after = nullptr;
    CvxwEBlock* controller = nullptr;
    HRESULT dropResult = E_UNEXPECTED;
    DWORD droppedEffect = 0xFF;
    int drops = 0;
    ULONG refs = 1;

private:
    static DWORD Choose(DWORD keys) { return (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE; }
};

class DragTest : public taskediting::EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        if (HasFatalFailure())
            return;
        tqsim::ResetDragDrop();
        UseStyle(task);
        if (HasFatalFailure())
            return;
        const std::vector<CvxwEStyle::ClipboardFormat> styleFormats = task->GetActiveStyle()->GetClipboardFormats();
        ASSERT_EQ(styleFormats.size(), 4u);
        // As the drag object orders them: data, block, data-array, command.
        formats = {styleFormats[1].format, styleFormats[0].format, styleFormats[2].format, styleFormats[3].format};
    }
    void TearDown() override
    {
        tqsim::ResetDragDrop();
        for (HWND window : windows)
            DestroyWindow(window);
        if (otherArea) {
            otherArea->m_BlockList->Clear();
            otherArea->SetExecutionEngine(nullptr);
        }
        otherArea = nullptr;
        other = nullptr;
        EditTest::TearDown();
    }

    // The kit style made active for the task, from the kit's second module.
    void UseStyle(CvxwTask* target)
    {
        if (!styleModule) {
            tqkit::TypeDesc style;
            style.tag = "DS";
            style.kind = tqkit::Kind::Style;
            style.type = kDragStyle;
            style.name = u"Drag Style";
            tqkit::Scenario scenario;
            scenario.Type(style);
            InstallScenario(u"KitBeta.vxw", scenario);
            styleModule = true;
        }
        ASSERT_NE(ActivateStyle(target, kDragStyle), nullptr);
    }
    // A second task with the same style, its first page active.
    CvxwBlockList* MakeOther()
    {
        other = tqCreateObject<CvxwTask>();
        other->Release();
        UseStyle(other);
        CtqComPtr<CTQComObject<CvxwWorkArea>> page = other->GetWorkAreaManager()->GetWorkArea(0);
        page->SetExecutionEngine(&engine);
        other->GetWorkAreaManager()->SetActiveWorkArea(page.get());
        otherArea = page;
        return page->m_BlockList;
    }
    std::vector<tq::wstring> NamesOf(CvxwBlockList* blocks)
    {
        std::vector<tq::wstring> out;
        for (const auto& block : blocks->m_Blocks)
            out.push_back(block->GetNameText());
        return out;
    }
    // A window whose drop target is the step list.
    HWND Window(StepListTarget& target)
    {
        static const ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = u"TQDragStepList";
            return RegisterClassW(&wc);
        }();
        EXPECT_NE(atom, 0);
        HWND window = CreateWindowExW(0, u"TQDragStepList", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(window);
        EXPECT_EQ(RegisterDragDrop(window, &target), S_OK);
        windows.push_back(window);
        return window;
    }
    // The person's drag: over the window, then the button goes up (Control held for a copy).
    static void DropOnto(HWND window, bool copy = false)
    {
        std::vector<tqsim::DragStep> steps = {tqsim::DragMove(window)};
        if (copy)
            steps.push_back(tqsim::DragKeys(MK_CONTROL));
        steps.push_back(tqsim::DragRelease());
        tqsim::ScriptDrag(std::move(steps));
    }

    CtqComPtr<CTQComObject<CvxwTask>> other;
    CtqComPtr<CTQComObject<CvxwWorkArea>> otherArea;
    std::array<UINT, 4> formats = {0, 0, 0, 0};
    std::vector<HWND> windows;
    bool styleModule = false;
};

}  // namespace taskdragdrop

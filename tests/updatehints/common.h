// Helpers of the update-hint tests: a counted element that may belong to a work area, a listener
// that throws, and a task with a recording listener on its work-area manager's hub.
#pragma once

#include <atomic>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include <oleauto.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "kit/fixture.h"
#include "kit/hints.h"

namespace updatehints {

// An element of the test's own: answers the element and base interfaces and counts its references
// (so a test sees who still holds it).
class Element : public IvxwTaskElement, public IvxwBase {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, tq::uuidof<IvxwTaskElement>()))
            *out = static_cast<IvxwTaskElement*>(this);
        else if (IsEqualGUID(iid, tq::uuidof<IvxwBase>()))
            *out = static_cast<IvxwBase*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    STDMETHOD(GetElementWorkArea)(IUnknown** workArea) override
    {
        *workArea = m_WorkArea;
        if (m_WorkArea)
            m_WorkArea->AddRef();
        return m_WorkArea ? S_OK : S_FALSE;
    }
    STDMETHOD(GetElementName)(BSTR* name) override
    {
        *name = SysAllocString(u"Element");
        return S_OK;
    }
    STDMETHOD(SetElementName)(LPCWSTR) override { return S_OK; }
    STDMETHOD(RenameElementByUser)(LPCWSTR) override { return S_OK; }
    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    STDMETHOD(Serialize)(ItqStream*, ULONG) override { return S_OK; }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }

    IUnknown* Unknown() { return static_cast<IvxwTaskElement*>(this); }

    IUnknown* m_WorkArea = nullptr;
    std::atomic<ULONG> m_Refs{1};
};

// A listener that throws what a failing plug-in might, every time it is told.
class ThrowingListener : public tqkit::RecordingListener {
public:
    STDMETHOD(OnUpdateHint)(CvxwUpdateHint* hint) override
    {
        tqkit::RecordingListener::OnUpdateHint(hint);
        throw std::runtime_error("listener failed");
    }
};

inline CtqComPtr<CTQComObject<CvxwUpdateHint>> Marked()
{
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_Changed = true;
    return hint;
}

class HintTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        task = tqCreateObject<CvxwTask>();
        task->Release();  // tqCreateObject's reference now belongs to the holder
        task->AddHintListener(&listener);
    }
    void TearDown() override
    {
        if (task)
            task->RemoveHintListener(&listener);
        task = nullptr;
        tqkit::PluginKitTest::TearDown();
    }
    bool Enter() { return task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false); }
    void Exit() { task->DoModifyExit(0, 0, true); }
    // The recorded hints that are not only transaction marks.
    std::vector<CtqComPtr<CvxwUpdateHint>> Content()
    {
        std::vector<CtqComPtr<CvxwUpdateHint>> out;
        for (auto& hint : listener.Hints())
            if (!hint->m_TransactionStart && !hint->m_TransactionEnd)
                out.push_back(hint);
        return out;
    }

    // Declared first, so that they outlive the task and the hints that refer to them.
    Element element, other, loose;
    CtqComPtr<CTQComObject<CvxwTask>> task;
    tqkit::RecordingListener listener;
};

}  // namespace updatehints

// Helpers of the task-core tests: a task, a small element of the test's own (what the task calls
// on an element) and a listener that records the hints delivered.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include <oleauto.h>
#include <Task/Hosting/ThreadIdentity.h>
#include <Task/Model/Task.h>

#include "kit/fixture.h"
#include "kit/hints.h"

namespace taskcore {

// A named element; it may belong to a work area (any object stands for one).
class TestElement : public IvxwTaskElement, public IvxwBase {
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
        std::lock_guard<std::mutex> guard(m_Lock);
        *name = SysAllocStringLen(m_Name.data(), static_cast<UINT>(m_Name.size()));
        return S_OK;
    }
    STDMETHOD(SetElementName)(LPCWSTR name) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Name = name;
        ++m_PlainSets;
        return S_OK;
    }
    STDMETHOD(RenameElementByUser)(LPCWSTR name) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Name = name;
        ++m_UserRenames;
        return S_OK;
    }
    STDMETHOD(SetContainer)(IvxwContainer*) override { return S_OK; }
    STDMETHOD(Serialize)(ItqStream*, ULONG) override { return S_OK; }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return S_OK; }
    STDMETHOD(PostCommitToStorage)(void*) override { return S_OK; }

    tq::wstring Name()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Name;
    }
    IvxwBase* Base() { return static_cast<IvxwBase*>(this); }
    IUnknown* Unknown() { return static_cast<IvxwTaskElement*>(this); }

    std::mutex m_Lock;
    tq::wstring m_Name = u"Step";
    int m_PlainSets = 0;
    int m_UserRenames = 0;
    IUnknown* m_WorkArea = nullptr;
    std::atomic<ULONG> m_Refs{1};
};

using RecordingListener = tqkit::RecordingListener;

class TaskCoreTest : public tqkit::PluginKitTest {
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
        task = nullptr;
        tqkit::PluginKitTest::TearDown();
    }
    bool Enter(DWORD timeout = INFINITE, bool allowReentry = true)
    {
        return task->DoModifyEnter(false, false, timeout, false, true, allowReentry, 0, false);
    }
    void Exit() { task->DoModifyExit(0, 0, true); }
    static CtqComPtr<CTQComObject<CvxwUpdateHint>> Marked()
    {
        CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        hint->m_Changed = true;
        return hint;
    }
    // Hints other than the transaction marks.
    std::vector<CtqComPtr<CvxwUpdateHint>> ContentHints()
    {
        std::vector<CtqComPtr<CvxwUpdateHint>> out;
        for (auto& hint : listener.Hints())
            if (!(hint->m_TransactionStart || hint->m_TransactionEnd) || !hint->m_ChangedElements.empty() ||
                !hint->m_ChangedDataElements.empty() || !IsEqualGUID(hint->m_CustomNoticeId, GUID_NULL))
                out.push_back(hint);
        return out;
    }

    // Declared first, so that they outlive the task and the recorded hints that refer to them.
    TestElement element, block, other, data, inArea, loose, workArea;
    CtqComPtr<CTQComObject<CvxwTask>> task;
    RecordingListener listener;
};

}  // namespace taskcore

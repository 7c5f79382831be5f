// A small task element of the tests' own: what the task calls on an element. It may belong to a
// work area (any object stands for one), keeps its name, counts the plain sets and the user's
// renames, and counts its references without ever deleting itself (so a test sees who still
// holds it).
#pragma once

#include <atomic>
#include <mutex>

#include <oleauto.h>
#include <Task/Model/TaskElement.h>

namespace tqkit {

class TaskElement : public IvxwTaskElement, public IvxwBase {
public:
    explicit TaskElement(const char16_t* name = u"Element") : m_Name(name) {}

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
    tq::wstring m_Name;
    int m_PlainSets = 0;
    int m_UserRenames = 0;
    IUnknown* m_WorkArea = nullptr;
    std::atomic<ULONG> m_Refs{1};
};

}  // namespace tqkit

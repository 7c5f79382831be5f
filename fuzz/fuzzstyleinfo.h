// The registration object of a style type registered in-process by a fuzz target or a test: a
// type with its parent style (null for a root), no texts or flags, whose objects a function makes
// (given the type, the outer object and the context).
#pragma once

#include <atomic>

#include <objbase.h>
#include <oleauto.h>

#include <PluginInterface/vxwInfoInterfaces.h>

class FuzzStyleTypeInfo final : public IvxwStyleInfo2 {
public:
    using Maker = HRESULT (*)(const GUID& type, IUnknown* outer, IUnknown** object, LPCWSTR context);

    FuzzStyleTypeInfo(const GUID& type, const GUID& parent, Maker maker) : m_Type(type), m_Parent(parent), m_Maker(maker)
    {
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, tq::uuidof<IvxwBaseInfo>()) &&
            !IsEqualGUID(iid, tq::uuidof<IvxwStyleInfo>()) && !IsEqualGUID(iid, tq::uuidof<IvxwStyleInfo2>()))
            return E_NOINTERFACE;
        *out = static_cast<IvxwStyleInfo2*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = --m_Refs;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHOD(GetType)(GUID* type) override
    {
        *type = m_Type;
        return S_OK;
    }
    STDMETHOD(GetLargeIcon)(HICON* icon) override { return NoIcon(icon); }
    STDMETHOD(GetSmallIcon)(HICON* icon) override { return NoIcon(icon); }
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR context) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        return m_Maker(m_Type, outer, object, context);
    }
    STDMETHOD(GetName)(BSTR* name) override { return Text(name, u"Fuzz Style"); }
    STDMETHOD(GetText1)(BSTR* text) override { return Text(text, nullptr); }
    STDMETHOD(GetStyleID)(GUID* id) override
    {
        *id = GUID_NULL;
        return S_OK;
    }
    STDMETHOD(GetText2)(BSTR* text) override { return Text(text, nullptr); }
    STDMETHOD(GetText3)(BSTR* text) override { return Text(text, nullptr); }
    STDMETHOD(QueryStyleFlagA)() override { return S_FALSE; }
    STDMETHOD(LiveQuery)(void*) override { return S_FALSE; }
    STDMETHOD(QueryStyleFlagB)() override { return S_FALSE; }
    STDMETHOD(QueryStyleFlagC)() override { return S_FALSE; }
    STDMETHOD(QueryStyleFlagD)() override { return S_OK; }
    STDMETHOD(CheckTaskText)(LPCWSTR) override { return S_OK; }
    STDMETHOD(GetParentStyle)(GUID* parent) override
    {
        *parent = m_Parent;
        return S_OK;
    }
    STDMETHOD(GetStyleIDs)(GUID** ids, ULONG* count) override
    {
        *ids = nullptr;
        *count = 0;
        return S_OK;
    }

private:
    static HRESULT NoIcon(HICON* icon)
    {
        if (icon)
            *icon = nullptr;
        return S_OK;
    }
    static HRESULT Text(BSTR* out, const char16_t* text)
    {
        if (!out)
            return E_POINTER;
        *out = text ? SysAllocString(text) : nullptr;
        return S_OK;
    }

    GUID m_Type;
    GUID m_Parent;
    Maker m_Maker;
    std::atomic<ULONG> m_Refs{1};
};

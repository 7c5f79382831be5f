// The registration object of a style type registered in-process by a fuzz target or a test: a
// type with its parent style (null for a root), no texts or flags, whose objects a function makes
// (given the type, the outer object and the context).
#pragma once

#include <atomic>

#include <objbase.h>
#include <oleauto.h>

#include <PluginInterface/vxwInfoInterfaces.h>

#include "fuzzplugin.h"

class FuzzStyleTypeInfo final : public FuzzTypeInfo<IvxwStyleInfo2, IvxwBaseInfo, IvxwStyleInfo, IvxwStyleInfo2> {
public:
    using Maker = HRESULT (*)(const GUID& type, IUnknown* outer, IUnknown** object, LPCWSTR context);

    FuzzStyleTypeInfo(const GUID& type, const GUID& parent, Maker maker)
        : FuzzTypeInfo(type), m_Parent(parent), m_Maker(maker)
    {
    }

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
    GUID m_Parent;
    Maker m_Maker;
};

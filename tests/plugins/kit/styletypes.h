// What the test plug-ins with style trees share: a table row per style type, its registration
// object, and the own unknown of a style object aggregated in a framework element.
#pragma once

#include <atomic>
#include <new>

#include <objbase.h>
#include <oleauto.h>

#include <PluginInterface/vxwRegistration.h>

namespace tqkit {

// A style type of a test plug-in: its parent (GUID_NULL for a root), the tag its objects record
// under and its name (also its first text).
struct TqStyleTypeRow {
    const GUID* type;
    const GUID* parent;
    const char* tag;
    const char16_t* name;
};

// The object's own unknown: it answers IUnknown and what T::Find gives (with a reference), and
// holds the object's count; the last release deletes the object. T names it a friend when Find
// is private.
template <class T>
struct TqInnerUnknown final : IUnknown {
    explicit TqInnerUnknown(T* self) : self(self) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = IsEqualGUID(iid, IID_IUnknown) ? static_cast<IUnknown*>(this) : self->Find(iid);
        if (!*out)
            return E_NOINTERFACE;
        static_cast<IUnknown*>(*out)->AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG count = --refs;
        if (count == 0)
            delete self;
        return count;
    }
    T* const self;
    std::atomic<ULONG> refs{1};
};

// The registration object of row N of the table: a style of that type whose plug-in object is
// an Object(outer, tag), handed out by its Inner().
template <const TqStyleTypeRow* Rows, int N, class Object>
class TqStyleInfo : public CvxwRegistration<IvxwStyleInfo2> {
public:
    TQ_BEGIN_INTERFACE_MAP(TqStyleInfo)
        TQ_INTERFACE_ENTRY(IvxwStyleInfo)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwRegistration<IvxwStyleInfo2>)
    TQ_END_INTERFACE_MAP()

    TqStyleInfo() : CvxwRegistration(*Rows[N].type) {}

    STDMETHOD(GetName)(BSTR* name) override { return vxwAnswerText(Rows[N].name, name); }
    STDMETHOD(GetText1)(BSTR* text) override { return vxwAnswerText(Rows[N].name, text); }
    STDMETHOD(GetStyleID)(GUID* id) override
    {
        if (!id)
            return E_POINTER;
        *id = *Rows[N].type;
        return S_OK;
    }
    STDMETHOD(GetText2)(BSTR* text) override { return vxwAnswerText(nullptr, text); }
    STDMETHOD(GetText3)(BSTR* text) override { return vxwAnswerText(nullptr, text); }
    STDMETHOD(QueryStyleFlagA)() override { return S_FALSE; }
    STDMETHOD(LiveQuery)(void*) override { return S_OK; }
    STDMETHOD(QueryStyleFlagB)() override { return S_OK; }
    STDMETHOD(QueryStyleFlagC)() override { return S_OK; }
    STDMETHOD(QueryStyleFlagD)() override { return S_OK; }
    STDMETHOD(CheckTaskText)(LPCWSTR) override { return S_OK; }
    STDMETHOD(GetParentStyle)(GUID* parent) override
    {
        if (!parent)
            return E_POINTER;
        *parent = *Rows[N].parent;
        return S_OK;
    }
    STDMETHOD(GetStyleIDs)(GUID** ids, ULONG* count) override
    {
        if (!ids || !count)
            return E_POINTER;
        *ids = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
        if (!*ids)
            return E_OUTOFMEMORY;
        **ids = *Rows[N].type;
        *count = 1;
        return S_OK;
    }
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!outer)
            return E_INVALIDARG;
        auto* made = new (std::nothrow) Object(outer, Rows[N].tag);
        if (!made)
            return E_OUTOFMEMORY;
        *object = made->Inner();
        return S_OK;
    }
};

}  // namespace tqkit

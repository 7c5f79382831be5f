// What the fuzz targets' in-process plug-ins share: the inner unknown of an object that a
// framework element aggregates, and the counting, type and icons of a registration object.
#pragma once

#include <atomic>

#include <windows.h>
#include <oleauto.h>
#include <tq/interface.h>

// The inner unknown: its own identity for IID_IUnknown and, for the interfaces the object answers
// (Object::Find), the object's pointer with a reference on the outer object, whose interfaces
// they are. The object's count lives in Object::m_Refs; the last release deletes it.
template <class Object>
class FuzzInnerUnknown final : public IUnknown {
public:
    explicit FuzzInnerUnknown(Object* self) : m_Self(self) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        void* found = m_Self->Find(iid);
        if (!found)
            return E_NOINTERFACE;
        *out = found;
        m_Self->m_Outer->AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Self->m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = --m_Self->m_Refs;
        if (left == 0)
            delete m_Self;
        return left;
    }

private:
    Object* m_Self;
};

// A registration object of one type: Top is its newest descriptor interface, answered for
// IID_IUnknown and each of Answered; it has no icons.
template <class Top, class... Answered>
class FuzzTypeInfo : public Top {
public:
    explicit FuzzTypeInfo(const GUID& type) : m_Type(type) {}
    virtual ~FuzzTypeInfo() = default;

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !(IsEqualGUID(iid, tq::uuidof<Answered>()) || ...))
            return E_NOINTERFACE;
        *out = static_cast<Top*>(this);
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

protected:
    // A copy of the text, or null for none.
    static HRESULT Text(BSTR* out, const char16_t* text)
    {
        if (!out)
            return E_POINTER;
        *out = text ? SysAllocString(text) : nullptr;
        return S_OK;
    }

    const GUID m_Type;

private:
    static HRESULT NoIcon(HICON* icon)
    {
        if (icon)
            *icon = nullptr;
        return S_OK;
    }

    std::atomic<ULONG> m_Refs{1};
};

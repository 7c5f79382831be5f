// The inner unknown of a fuzz target's plug-in object that a framework element aggregates: its
// own identity for IID_IUnknown and, for the interfaces the object answers (Object::Find), the
// object's pointer with a reference on the outer object, whose interfaces they are. The object's
// count lives in Object::m_Refs; the last release deletes it.
#pragma once

#include <windows.h>
#include <tq/interface.h>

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

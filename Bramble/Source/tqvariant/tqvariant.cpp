#include <tq/hresult.h>
#include <tqvariant/tqvariant.h>

CtqVariantInvalidTypeException* CtqVariantInvalidTypeException::Instance()
{
    static CtqVariantInvalidTypeException s_Instance;
    return &s_Instance;
}

CtqVariant::CtqVariant() : m_Owned(1)
{
    VariantInit(this);
}

CtqVariant::CtqVariant(const VARIANT& value) : CtqVariant()
{
    const HRESULT hr = VariantCopy(this, &value);
    if (FAILED(hr)) {
        VariantInit(this);
        tq::ThrowHr(hr);
    }
}

CtqVariant::CtqVariant(const CtqVariant& other) : CtqVariant(static_cast<const VARIANT&>(other)) {}

CtqVariant::~CtqVariant()
{
    if (m_Owned)
        VariantClear(this);
}

CtqVariant& CtqVariant::operator=(const VARIANT& value)
{
    if (&value == this)
        return *this;
    // The copy is made first: the value may lie inside the one being replaced.
    VARIANT copy;
    VariantInit(&copy);
    const HRESULT hr = VariantCopy(&copy, &value);
    if (FAILED(hr))
        tq::ThrowHr(hr);
    try {
        Clear();
    } catch (...) {
        VariantClear(&copy);
        throw;
    }
    *static_cast<VARIANT*>(this) = copy;
    return *this;
}

CtqVariant& CtqVariant::operator=(const CtqVariant& other)
{
    return *this = static_cast<const VARIANT&>(other);
}

CtqVariant& CtqVariant::operator=(LPCOLESTR text)
{
    BSTR copy = SysAllocString(text);
    if (text && !copy)
        tq::ThrowHr(E_OUTOFMEMORY);
    try {
        Clear();
    } catch (...) {
        SysFreeString(copy);
        throw;
    }
    vt = VT_BSTR;
    bstrVal = copy;
    return *this;
}

void CtqVariant::Clear()
{
    if (m_Owned) {
        const HRESULT hr = VariantClear(this);
        if (FAILED(hr))
            tq::ThrowHr(hr);
    } else {
        VariantInit(this);
        m_Owned = 1;
    }
}

HRESULT CtqVariant::CopyTo(VARIANT* destination) const
{
    if (!destination)
        return E_POINTER;
    VariantInit(destination);
    const HRESULT hr = VariantCopy(destination, this);
    if (FAILED(hr))
        VariantInit(destination);
    return hr;
}

UINT CtqVariant::GetArrayDim() const
{
    if (!(vt & VT_ARRAY))
        throw CtqVariantInvalidTypeException::Instance();
    SAFEARRAY* array = (vt & VT_BYREF) ? (pparray ? *pparray : nullptr) : parray;
    return SafeArrayGetDim(array);
}

VARIANT CtqVariant::Detach()
{
    VARIANT out = *this;
    VariantInit(this);
    m_Owned = 1;
    return out;
}

LPVOID tqCoTaskMemAlloc(SIZE_T size)
{
    return CoTaskMemAlloc(size);
}

void tqCoTaskMemFree(LPVOID block)
{
    CoTaskMemFree(block);
}

UINT tqSysStringLen(BSTR text)
{
    return SysStringLen(text);
}

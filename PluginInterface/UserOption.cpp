/*
 * Hands a setting's stored fields to COM callers as copies and takes changes to some of them. Most
 * getters go through two helpers that check the out pointer; the choices, the range and the flag
 * have result rules of their own. No method takes a lock around the fields.
 */
#include <PluginInterface/UserOption.h>

#include <objbase.h>
#include <tq/hresult.h>

namespace {

// The caller owns the new BSTR. An empty text becomes a BSTR of length 0, so null means only that
// the allocation failed.
HRESULT OutText(const tq::wstring& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

template <class T>
HRESULT OutValue(const T& value, T* out)
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

}  // namespace

STDMETHODIMP CvxwUserOption::GetName(BSTR* name)
{
    return OutText(m_Name, name);
}

STDMETHODIMP CvxwUserOption::GetOwnerGuid(GUID* owner)
{
    return OutValue(m_OwnerGuid, owner);
}

STDMETHODIMP CvxwUserOption::GetCaption(BSTR* caption)
{
    return OutText(m_Caption, caption);
}

STDMETHODIMP CvxwUserOption::GetDescription(BSTR* description)
{
    return OutText(m_Description, description);
}

STDMETHODIMP CvxwUserOption::GetType(ULONG* type)
{
    return OutValue(m_Type, type);
}

STDMETHODIMP CvxwUserOption::GetCategory(BSTR* category)
{
    return OutText(m_Category, category);
}

STDMETHODIMP CvxwUserOption::GetSection(BSTR* section)
{
    return OutText(m_Section, section);
}

STDMETHODIMP CvxwUserOption::GetTag(uint64_t* tag)
{
    return OutValue(m_Tag, tag);
}

STDMETHODIMP CvxwUserOption::GetChoices(BSTR** choices, ULONG* count)
{
    if (!choices || !count)
        return E_POINTER;
    *choices = nullptr;
    *count = 0;
    // No choices is a success with null and 0, so callers must go by the count.
    if (m_Choices.empty())
        return S_OK;
    // The caller frees each BSTR and then the array, with CoTaskMemFree.
    auto* array = static_cast<BSTR*>(CoTaskMemAlloc(sizeof(BSTR) * m_Choices.size()));
    if (!array)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < m_Choices.size(); ++i)
        array[i] = SysAllocStringLen(m_Choices[i].data(), static_cast<UINT>(m_Choices[i].size()));
    *choices = array;
    *count = static_cast<ULONG>(m_Choices.size());
    return S_OK;
}

STDMETHODIMP CvxwUserOption::GetValue(double* value)
{
    return OutValue(m_Value, value);
}

STDMETHODIMP CvxwUserOption::GetText(BSTR* text)
{
    return OutText(m_Text, text);
}

STDMETHODIMP CvxwUserOption::GetFlag()
{
    // Only the value 1 counts as set: after SetFlag(2) this gives S_FALSE. SUCCEEDED holds for
    // both answers, so callers must compare with S_OK.
    return m_Flag == 1 ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwUserOption::SetFlag(ULONG flag)
{
    m_Flag = flag;
    return S_OK;
}

STDMETHODIMP CvxwUserOption::SetCaption(LPCWSTR caption)
{
    m_Caption = caption ? caption : u"";
    return S_OK;
}

STDMETHODIMP CvxwUserOption::SetDescription(LPCWSTR description)
{
    m_Description = description ? description : u"";
    return S_OK;
}

STDMETHODIMP CvxwUserOption::SetChoices(const LPCWSTR* choices, ULONG count)
{
    if (count != 0 && !choices)
        return E_POINTER;
    // The new list is built aside and swapped in whole, so an exception while copying leaves the
    // old choices in place. A count of 0 clears the list.
    std::vector<tq::wstring> copies;
    copies.reserve(count);
    for (ULONG i = 0; i < count; ++i)
        copies.emplace_back(choices[i] ? choices[i] : u"");
    m_Choices.swap(copies);
    return S_OK;
}

STDMETHODIMP CvxwUserOption::SetRange(double low, double high)
{
    m_RangeLow = low;
    m_RangeHigh = high;
    m_HasRange = true;
    return S_OK;
}

STDMETHODIMP CvxwUserOption::GetRange(double* low, double* high)
{
    if (!low || !high)
        return E_POINTER;
    // S_FALSE tells a range that was never set from a real one of 0 to 0.
    if (!m_HasRange) {
        *low = 0.0;
        *high = 0.0;
        return S_FALSE;
    }
    *low = m_RangeLow;
    *high = m_RangeHigh;
    return S_OK;
}

CtqComPtr<CvxwUserOption> vxwCreateUserOption()
{
    CTQComObject<CvxwUserOption>* made = nullptr;
    const HRESULT hr = CTQComObject<CvxwUserOption>::CreateInstance(&made);
    // A success code without an object is thrown too, so the returned pointer is never null.
    if (FAILED(hr) || !made)
        tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
    return CtqComPtr<CvxwUserOption>(made);
}

#include <PluginInterface/GenerateCodeOptions.h>

#include <shlobj.h>

namespace {

HRESULT OutText(const tq::wstring& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

tq::wstring TextOf(LPCWSTR text)
{
    return text ? tq::wstring(text) : tq::wstring();
}

}  // namespace

CvxwGenericGenerateCodeOptions::CvxwGenericGenerateCodeOptions() : m_FunctionName(u"MyFunction")
{
    WCHAR documents[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)) && documents[0]) {
        m_OutputPath = documents;
        if (m_OutputPath.back() != u'\\')
            m_OutputPath += u'\\';
    }
    m_OutputPath += u"MyOutput";
}

STDMETHODIMP CvxwGenericGenerateCodeOptions::GetOutputPath(BSTR* path)
{
    return OutText(m_OutputPath, path);
}

STDMETHODIMP CvxwGenericGenerateCodeOptions::GetOutputOption(ULONG* option)
{
    if (!option)
        return E_POINTER;
    *option = m_OutputOption;
    return S_OK;
}

STDMETHODIMP CvxwGenericGenerateCodeOptions::GetFunctionName(BSTR* name)
{
    return OutText(m_FunctionName, name);
}

STDMETHODIMP CvxwGenericGenerateCodeOptions::GetText1(BSTR* text)
{
    return OutText(m_Text1, text);
}

STDMETHODIMP CvxwGenericGenerateCodeOptions::GetText2(BSTR* text)
{
    return OutText(m_Text2, text);
}

STDMETHODIMP CvxwGenericGenerateCodeOptions::GetFlag()
{
    return m_Flag ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwGenericGenerateCodeOptions::SetOutputOption(ULONG option)
{
    m_OutputOption = option;
    return S_OK;
}

STDMETHODIMP CvxwGenericGenerateCodeOptions::SetText3(BSTR text)
{
    m_Text3 = text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
    return S_OK;
}

STDMETHODIMP CvxwGenericGenerateCodeOptions::GetText3(BSTR* text)
{
    return OutText(m_Text3, text);
}

STDMETHODIMP CvxwGenericGenerateCodeOptions::SetOutputPath(LPCWSTR path)
{
    m_OutputPath = TextOf(path);
    return S_OK;
}

STDMETHODIMP CvxwGenericGenerateCodeOptions::SetFunctionName(LPCWSTR name)
{
    m_FunctionName = TextOf(name);
    return S_OK;
}

STDMETHODIMP CvxwGenericGenerateCodeOptions::SetText1(LPCWSTR text)
{
    m_Text1 = TextOf(text);
    return S_OK;
}

STDMETHODIMP CvxwGenericGenerateCodeOptions::SetText2(LPCWSTR text)
{
    m_Text2 = TextOf(text);
    return S_OK;
}

STDMETHODIMP CvxwGenericGenerateCodeOptions::SetFlag(int32_t flag)
{
    m_Flag = flag != 0;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------

STDMETHODIMP CvxwFBCodeGenerationOptions::SetValues(uint64_t value, ULONG value32)
{
    m_Value = value;
    m_Value32 = value32;
    return S_OK;
}

STDMETHODIMP CvxwFBCodeGenerationOptions::GetValues(uint64_t* value, ULONG* value32)
{
    if (value)
        *value = m_Value;
    if (value32)
        *value32 = m_Value32;
    return S_OK;
}

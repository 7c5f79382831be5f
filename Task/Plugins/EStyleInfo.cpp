// The style type descriptor.
#include <Task/Plugins/EStyleInfo.h>

#include <tqstream/tqtypedstream.h>

using namespace vxwinfo;

namespace {

// The style cannot check a task's text: the registration object is not there to ask.
constexpr HRESULT kNoTextCheck = static_cast<HRESULT>(0x80040109);

tq::wstring Text(BSTR text)
{
    return TakeText(text);
}

}  // namespace

CvxwEStyleInfo::CvxwEStyleInfo() = default;
CvxwEStyleInfo::~CvxwEStyleInfo() = default;

void CvxwEStyleInfo::Init(IUnknown* object, uint32_t aggregated, const GUID& package)
{
    CvxwEBaseInfo::Init(object, aggregated, package);
    TakeKindInterface(&m_StyleInfo);
    if (!m_StyleInfo)
        return;
    BSTR name = nullptr;
    BSTR text1 = nullptr;
    BSTR text2 = nullptr;
    BSTR text3 = nullptr;
    m_StyleInfo->GetName(&name);
    m_StyleInfo->GetText1(&text1);
    m_StyleInfo->GetText2(&text2);
    m_StyleInfo->GetText3(&text3);
    m_Name = Text(name);
    m_Text1 = Text(text1);
    m_Text2 = Text(text2);
    m_Text3 = Text(text3);
    m_StyleFlagA = m_StyleInfo->QueryStyleFlagA() == S_OK;
    m_StyleFlagC = m_StyleInfo->QueryStyleFlagC() == S_OK;
    m_StyleFlagB = m_StyleInfo->QueryStyleFlagB() == S_OK;

    // The registered identifiers replace any the cache held, instead of repeating them.
    m_StyleIDs.clear();
    CtqComPtr<IvxwStyleInfo2> info2;
    object->QueryInterface(&info2);
    if (info2) {
        m_StyleFlagD = info2->QueryStyleFlagD() == S_OK;
        info2->GetParentStyle(&m_ParentStyle);
        GUID* ids = nullptr;
        ULONG count = 0;
        info2->GetStyleIDs(&ids, &count);
        if (ids) {
            for (ULONG i = 0; i < count; ++i)
                m_StyleIDs.push_back(ids[i]);
            CoTaskMemFree(ids);
        }
    } else {
        GUID id = GUID_NULL;
        m_StyleInfo->GetStyleID(&id);
        if (id != GUID_NULL)
            m_StyleIDs.push_back(id);
    }
    CtqComPtr<IvxwStyleInfo3> info3;
    object->QueryInterface(&info3);
    if (info3) {
        BSTR e1 = nullptr;
        BSTR e2 = nullptr;
        BSTR e3 = nullptr;
        const HRESULT hr = info3->GetExtraTexts(&e1, &e2, &e3);
        tq::wstring t1 = Text(e1), t2 = Text(e2), t3 = Text(e3);
        if (hr == S_OK) {
            m_ExtraText1 = std::move(t1);
            m_ExtraText2 = std::move(t2);
            m_ExtraText3 = std::move(t3);
        }
    }
    CtqComPtr<IvxwStyleInfo4> info4;
    object->QueryInterface(&info4);
    if (info4)
        m_Hidden = info4->QueryHidden() == S_OK;
    CtqComPtr<IvxwStyleInfo5> info5;
    object->QueryInterface(&info5);
    if (info5)
        info5->GetStoreTaskType(&m_StoreTaskType);
    CtqComPtr<IvxwStyleInfo6> info6;
    object->QueryInterface(&info6);
    if (info6)
        info6->GetStyleValue(&m_StyleValue);
    CtqComPtr<IvxwStyleInfo7> info7;
    object->QueryInterface(&info7);
    if (info7) {
        info7->GetStyleValues(&m_StyleValue, &m_StyleValue2, &m_StyleValue3);
        m_Listed = info7->QueryListed() == S_OK;
    }
}

void CvxwEStyleInfo::Write(CvxwOutStream& out)
{
    CvxwEBaseInfo::Write(out);
    out << m_Name << m_Text1 << m_Text2 << m_Text3;
    out << static_cast<uint32_t>(m_StyleIDs.size());
    for (const GUID& id : m_StyleIDs)
        out << id;
    WriteFlag(out, m_StyleFlagA);
    WriteFlag(out, m_StyleFlagB);
    WriteFlag(out, m_StyleFlagC);
    WriteFlag(out, m_StyleFlagD);
    out << m_ParentStyle << m_ExtraText1 << m_ExtraText2 << m_ExtraText3;
    WriteFlag(out, m_Hidden);
    out << m_StoreTaskType << m_StyleValue << m_StyleValue2 << m_StyleValue3;
    WriteFlag(out, m_Listed);
}

void CvxwEStyleInfo::Read(CvxwInStream& in)
{
    CvxwEBaseInfo::Read(in);
    in >> m_Name >> m_Text1 >> m_Text2 >> m_Text3;
    const int32_t count = ReadCount(in, sizeof(GUID));
    for (int32_t i = 0; i < count; ++i) {
        GUID id = GUID_NULL;
        in >> id;
        m_StyleIDs.push_back(id);
    }
    m_StyleFlagA = ReadFlag(in);
    m_StyleFlagB = ReadFlag(in);
    m_StyleFlagC = ReadFlag(in);
    m_StyleFlagD = ReadFlag(in);
    in >> m_ParentStyle >> m_ExtraText1 >> m_ExtraText2 >> m_ExtraText3;
    m_Hidden = ReadFlag(in);
    in >> m_StoreTaskType >> m_StyleValue >> m_StyleValue2 >> m_StyleValue3;
    m_Listed = ReadFlag(in);
}

STDMETHODIMP CvxwEStyleInfo::GetName(BSTR* name)
{
    return CopyText(m_Name, name);
}

STDMETHODIMP CvxwEStyleInfo::GetText1(BSTR* text)
{
    return CopyText(m_Text1, text);
}

STDMETHODIMP CvxwEStyleInfo::GetStyleID(GUID* id)
{
    if (!id)
        return E_POINTER;
    *id = m_StyleIDs.empty() ? GUID_NULL : m_StyleIDs.front();
    return S_OK;
}

STDMETHODIMP CvxwEStyleInfo::GetText2(BSTR* text)
{
    return CopyText(m_Text2, text);
}

STDMETHODIMP CvxwEStyleInfo::GetText3(BSTR* text)
{
    return CopyText(m_Text3, text);
}

STDMETHODIMP CvxwEStyleInfo::QueryStyleFlagA()
{
    return Answer(m_StyleFlagA);
}

STDMETHODIMP CvxwEStyleInfo::LiveQuery(void* argument)
{
    EnsureLoaded();
    if (!m_StyleInfo)
        return S_FALSE;
    return m_StyleInfo->LiveQuery(argument);
}

STDMETHODIMP CvxwEStyleInfo::QueryStyleFlagB()
{
    return Answer(m_StyleFlagB);
}

STDMETHODIMP CvxwEStyleInfo::QueryStyleFlagC()
{
    return Answer(m_StyleFlagC);
}

STDMETHODIMP CvxwEStyleInfo::QueryStyleFlagD()
{
    return Answer(m_StyleFlagD);
}

STDMETHODIMP CvxwEStyleInfo::CheckTaskText(LPCWSTR text)
{
    EnsureLoaded();
    IUnknown* source = m_Aggregated ? m_Inner : static_cast<IUnknown*>(m_BaseInfo);
    if (!source)
        return kNoTextCheck;
    CtqComPtr<IvxwStyleInfo2> info2;
    source->QueryInterface(&info2);
    if (!info2)
        return kNoTextCheck;
    return info2->CheckTaskText(text);
}

STDMETHODIMP CvxwEStyleInfo::GetParentStyle(GUID* parent)
{
    if (!parent)
        return E_POINTER;
    *parent = m_ParentStyle;
    return S_OK;
}

STDMETHODIMP CvxwEStyleInfo::GetStyleIDs(GUID** ids, ULONG* count)
{
    return CopyGuids(m_StyleIDs.data(), m_StyleIDs.size(), ids, count);
}

STDMETHODIMP CvxwEStyleInfo::GetExtraTexts(BSTR* text1, BSTR* text2, BSTR* text3)
{
    if (text1)
        CopyText(m_ExtraText1, text1);
    if (text2)
        CopyText(m_ExtraText2, text2);
    if (text3)
        CopyText(m_ExtraText3, text3);
    return S_OK;
}

STDMETHODIMP CvxwEStyleInfo::QueryHidden()
{
    return Answer(m_Hidden);
}

STDMETHODIMP CvxwEStyleInfo::GetStoreTaskType(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = m_StoreTaskType;
    return S_OK;
}

STDMETHODIMP CvxwEStyleInfo::GetStyleValue(ULONG* value)
{
    if (!value)
        return E_POINTER;
    *value = m_StyleValue;
    return m_StyleValue != 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEStyleInfo::Placeholder24()
{
    return E_NOTIMPL;
}

STDMETHODIMP CvxwEStyleInfo::GetStyleValues(ULONG* value1, ULONG* value2, ULONG* value3)
{
    if (!value1 || !value2 || !value3)
        return E_POINTER;
    *value1 = m_StyleValue;
    *value2 = m_StyleValue2;
    *value3 = m_StyleValue3;
    return m_StyleValue != 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwEStyleInfo::QueryListed()
{
    return Answer(m_Listed);
}

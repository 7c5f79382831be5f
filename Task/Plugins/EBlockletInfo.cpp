// The blocklet type descriptor.
#include <Task/Plugins/EBlockletInfo.h>

#include <tqstream/tqtypedstream.h>

using namespace vxwinfo;

CvxwEBlockletInfo::CvxwEBlockletInfo() = default;
CvxwEBlockletInfo::~CvxwEBlockletInfo() = default;

void CvxwEBlockletInfo::Init(IUnknown* object, uint32_t aggregated, const GUID& package)
{
    CvxwEBaseInfo::Init(object, aggregated, package);
    TakeKindInterface(&m_BlockletInfo);
    if (!m_BlockletInfo)
        return;
    m_InPalette = m_BlockletInfo->QueryInPalette() == S_OK;
    try {
        m_MenuFolder = AskText([&](BSTR* t) { return m_BlockletInfo->GetMenuFolder(t); });
        m_MenuPath = m_MenuFolder;
        if (!m_MenuPath.empty())
            m_MenuPath += u'/';
        m_Name = AskText([&](BSTR* t) { return m_BlockletInfo->GetName(t); });
        m_MenuPath += m_Name;
        m_Description = AskText([&](BSTR* t) { return m_BlockletInfo->GetDescription(t); });
    } catch (HRESULT) {
        return;
    }
    m_BlockletInfo->GetBlockType(&m_BlockType);
    GUID* types = nullptr;
    ULONG count = 0;
    m_BlockletInfo->GetAcceptedTypes(&types, &count);
    if (types) {
        for (ULONG i = 0; i < count; ++i)
            m_AcceptedTypes.insert(types[i]);
        CoTaskMemFree(types);
    }
    CtqComPtr<IvxwBlockletInfo2> info2;
    object->QueryInterface(&info2);
    if (info2)
        info2->GetInputType(&m_InputType);
}

void CvxwEBlockletInfo::Write(CvxwOutStream& out)
{
    CvxwEBaseInfo::Write(out);
    out << m_MenuPath << m_Description;
    WriteFlag(out, m_InPalette);
    out << m_BlockType << m_Name << m_MenuFolder << m_InputType;
}

void CvxwEBlockletInfo::Read(CvxwInStream& in)
{
    CvxwEBaseInfo::Read(in);
    in >> m_MenuPath >> m_Description;
    m_InPalette = ReadFlag(in);
    in >> m_BlockType >> m_Name >> m_MenuFolder >> m_InputType;
}

STDMETHODIMP CvxwEBlockletInfo::GetBlockType(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = m_BlockType;
    return S_OK;
}

STDMETHODIMP CvxwEBlockletInfo::QueryInPalette()
{
    return Answer(m_InPalette);
}

STDMETHODIMP CvxwEBlockletInfo::GetName(BSTR* name)
{
    return CopyText(m_Name, name);
}

STDMETHODIMP CvxwEBlockletInfo::GetMenuFolder(BSTR* folder)
{
    return CopyText(m_MenuFolder, folder);
}

STDMETHODIMP CvxwEBlockletInfo::GetDescription(BSTR* description)
{
    return CopyText(m_Description, description);
}

STDMETHODIMP CvxwEBlockletInfo::GetAcceptedTypes(GUID** types, ULONG* count)
{
    if (!types || !count)
        return E_POINTER;
    *types = nullptr;
    *count = 0;
    EnsureLoaded();
    if (!m_BlockletInfo)
        return E_FAIL;
    return m_BlockletInfo->GetAcceptedTypes(types, count);
}

STDMETHODIMP CvxwEBlockletInfo::GetInputType(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = m_InputType;
    return S_OK;
}

// The subclass descriptor.
#include <Task/Plugins/ESubclassInfo.h>

#include <tqstream/tqtypedstream.h>

CvxwESubclassInfo::CvxwESubclassInfo() = default;
CvxwESubclassInfo::~CvxwESubclassInfo() = default;

void CvxwESubclassInfo::Init(IUnknown* object, uint32_t aggregated, const GUID& package)
{
    CvxwEBaseInfo::Init(object, aggregated, package);
    TakeKindInterface(&m_SubclassInfo);
    // An object without this interface leaves the extended type at GUID_NULL and the number at
    // 0.0.
    if (!m_SubclassInfo)
        return;
    m_SubclassInfo->GetExtendedType(&m_ExtendedType);
    m_SubclassInfo->GetNumber(&m_Number);
}

void CvxwESubclassInfo::Write(CvxwOutStream& out)
{
    CvxwEBaseInfo::Write(out);
    out << m_ExtendedType << m_Number;
}

void CvxwESubclassInfo::Read(CvxwInStream& in)
{
    // Takes the fields in the order Write puts them out, base part first. m_SubclassInfo is not
    // among them.
    CvxwEBaseInfo::Read(in);
    in >> m_ExtendedType >> m_Number;
}

STDMETHODIMP CvxwESubclassInfo::CreateNew(IUnknown* outer, IUnknown** object, LPCWSTR context)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Has to come before the pointer test, because Read fills the descriptor without setting
    // m_SubclassInfo. The result is already null for the E_FAIL below.
    EnsureLoaded();
    if (!m_SubclassInfo)
        return E_FAIL;
    return m_SubclassInfo->CreateNew(outer, object, context);
}

STDMETHODIMP CvxwESubclassInfo::GetExtendedType(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = m_ExtendedType;
    return S_OK;
}

STDMETHODIMP CvxwESubclassInfo::GetNumber(double* number)
{
    if (!number)
        return E_POINTER;
    *number = m_Number;
    return S_OK;
}

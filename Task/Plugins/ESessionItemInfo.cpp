// The session-item type descriptor.
#include <Task/Plugins/ESessionItemInfo.h>

CvxwESessionItemInfo::CvxwESessionItemInfo() = default;
CvxwESessionItemInfo::~CvxwESessionItemInfo() = default;

void CvxwESessionItemInfo::Init(IUnknown* object, uint32_t aggregated, const GUID& package)
{
    CvxwEBaseInfo::Init(object, aggregated, package);
    TakeKindInterface(&m_SessionItemInfo);
}

STDMETHODIMP CvxwESessionItemInfo::CreateCompare(IUnknown* outer, IUnknown** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    EnsureLoaded();
    if (!m_SessionItemInfo)
        return E_FAIL;
    return m_SessionItemInfo->CreateCompare(outer, object);
}

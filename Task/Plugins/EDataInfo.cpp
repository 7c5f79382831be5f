// The data type descriptor.
#include <Task/Plugins/EDataInfo.h>

#include <tqstream/tqtypedstream.h>

#include <Task/Plugins/PluginManager.h>

using namespace vxwinfo;

namespace {

constexpr const char16_t* kDeclaredStream = u"vxwEDataInfo30";

void TakeGuids(GUID* types, ULONG count, std::set<GUID>& into)
{
    if (!types)
        return;
    for (ULONG i = 0; i < count; ++i)
        into.insert(types[i]);
    CoTaskMemFree(types);
}

void WriteGuids(CvxwOutStream& out, const std::set<GUID>& guids)
{
    out << static_cast<uint32_t>(guids.size());
    for (const GUID& guid : guids)
        out << guid;
}

void ReadGuids(CvxwInStream& in, std::set<GUID>& guids)
{
    const int32_t count = ReadCount(in, sizeof(GUID));
    for (int32_t i = 0; i < count; ++i) {
        GUID guid = GUID_NULL;
        in >> guid;
        guids.insert(guid);
    }
}

}  // namespace

CvxwEDataInfo::CvxwEDataInfo() : m_DataSmallIcon(nullptr, false), m_DataLargeIcon(nullptr, false) {}

CvxwEDataInfo::~CvxwEDataInfo() = default;

void CvxwEDataInfo::Init(IUnknown* object, uint32_t aggregated, const GUID& package)
{
    CvxwEBaseInfo::Init(object, aggregated, package);
    TakeKindInterface(&m_PluginDataInfo);
    if (!object)
        return;
    CtqComPtr<IvxwDataInfo2> info2;
    object->QueryInterface(&info2);
    if (info2) {
        GUID* types = nullptr;
        ULONG count = 0;
        info2->GetConvertToTypes(&types, &count);
        TakeGuids(types, count, m_ConvertToTypes);
        types = nullptr;
        count = 0;
        info2->GetConvertFromTypes(&types, &count);
        TakeGuids(types, count, m_ConvertFromTypes);
    }
    CtqComPtr<IvxwDataInfo4> info4;
    object->QueryInterface(&info4);
    if (info4) {
        BSTR source = nullptr;
        info4->GetIconSource(&source);
        m_DataIconSource = TakeText(source);
    }
    CtqComPtr<IvxwDataInfo3> info3;
    object->QueryInterface(&info3);
    CvxwPluginManager* manager = CvxwPluginManager::GetManagerOrConstructing();
    const bool loading = manager && manager->m_Loading;
    if (info3 && m_DataIconSource.empty() && (!m_DataSmallIcon.GetIcon() || loading)) {
        HICON small = nullptr;
        HICON large = nullptr;
        const HRESULT hr = info3->GetIcons(&small, &large);
        if (FAILED(hr))
            tq::ThrowHr(hr);
        m_DataSmallIcon.SetIcon(small, false);
        m_DataLargeIcon.SetIcon(large, false);
        m_DeclaredFlag = info3->QueryDeclaredFlag() == S_OK;
        info3->GetDeclaredGuidA(&m_DeclaredGuidA);
        info3->GetDeclaredGuidB(&m_DeclaredGuidB);
    }
}

void CvxwEDataInfo::Write(CvxwOutStream& out)
{
    CvxwEBaseInfo::Write(out);
    WriteGuids(out, m_ConvertToTypes);
    WriteGuids(out, m_ConvertFromTypes);
    out << m_DataIconSource;
    if (m_DataIconSource.empty()) {
        tqWriteIcon(m_DataSmallIcon, out);
        tqWriteIcon(m_DataLargeIcon, out);
    }
    CtqComPtr<ItqStream> sub;
    sub.Attach(out.CreateSubStream(kDeclaredStream));
    if (sub) {
        CvxwOutStream chunk(sub, out.GetContext(), out.GetFlags());
        WriteFlag(chunk, m_DeclaredFlag);
        chunk << m_DeclaredGuidA << m_DeclaredGuidB;
    }
}

void CvxwEDataInfo::Read(CvxwInStream& in)
{
    CvxwEBaseInfo::Read(in);
    ReadGuids(in, m_ConvertToTypes);
    ReadGuids(in, m_ConvertFromTypes);
    in >> m_DataIconSource;
    if (m_DataIconSource.empty()) {
        tqReadIcon(m_DataSmallIcon, in);
        tqReadIcon(m_DataLargeIcon, in);
    }
    CvxwInChunk chunk(in, kDeclaredStream);
    if (chunk) {
        m_DeclaredFlag = ReadFlag(chunk.In());
        chunk.In() >> m_DeclaredGuidA >> m_DeclaredGuidB;
    }
}

STDMETHODIMP CvxwEDataInfo::QueryDataFlag()
{
    return S_FALSE;
}

STDMETHODIMP CvxwEDataInfo::GetConvertToTypes(GUID** types, ULONG* count)
{
    if (types)
        *types = nullptr;
    if (count)
        *count = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CvxwEDataInfo::GetConvertFromTypes(GUID** types, ULONG* count)
{
    return GetConvertToTypes(types, count);
}

STDMETHODIMP CvxwEDataInfo::GetIcons(HICON* small, HICON* large)
{
    if (!m_DataIconSource.empty()) {
        if (CvxwPluginManager* manager = CvxwPluginManager::GetManagerOrConstructing()) {
            // Under the icon cache's lock, as the base descriptor loads its own.
            CtqSingleLock lock(manager->m_LoadLock);
            if (!m_DataLargeIcon.GetIcon()) {
                const vxwIconPair pair = manager->LookupIcons(m_DataIconSource);
                m_DataSmallIcon.SetIcon(pair.Small, false);
                m_DataLargeIcon.SetIcon(pair.Large, false);
            }
        }
    }
    if (m_DataSmallIcon.GetIcon()) {
        if (small)
            *small = m_DataSmallIcon.GetIcon();
        if (large)
            *large = m_DataLargeIcon.GetIcon();
        return S_OK;
    }
    HICON baseSmall = nullptr;
    HICON baseLarge = nullptr;
    CvxwEBaseInfo::GetSmallIcon(&baseSmall);
    CvxwEBaseInfo::GetLargeIcon(&baseLarge);
    if (small)
        *small = baseSmall;
    if (large)
        *large = baseLarge;
    return S_OK;
}

STDMETHODIMP CvxwEDataInfo::QueryDeclaredFlag()
{
    return Answer(m_DeclaredFlag);
}

STDMETHODIMP CvxwEDataInfo::GetDeclaredGuidA(GUID* guid)
{
    if (!guid)
        return E_POINTER;
    *guid = m_DeclaredGuidA;
    return S_OK;
}

STDMETHODIMP CvxwEDataInfo::GetDeclaredGuidB(GUID* guid)
{
    if (!guid)
        return E_POINTER;
    *guid = m_DeclaredGuidB;
    return S_OK;
}

STDMETHODIMP CvxwEDataInfo::GetIconSource(BSTR* source)
{
    return CopyText(m_IconKey, source);
}

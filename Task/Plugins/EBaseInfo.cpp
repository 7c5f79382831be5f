// The type descriptor base.
#include <Task/Plugins/EBaseInfo.h>

#include <tq/hresult.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Plugins/PackageInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Core/ServiceExports.h>
#include <Task/Core/ValidUnknowns.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr const char16_t* kOptionBStream = u"vxwEBaseInfo70";
// The framework's standard icon, for types whose registration object gives none.
constexpr int32_t kStandardIcon = 1001;

template <class T>
HRESULT CopyOut(const T& value, T* out)
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

namespace vxwinfo {

HRESULT CopyText(const tq::wstring& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
}

tq::wstring TakeText(BSTR text)
{
    tq::wstring out = text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
    // A plug-in's BSTR may carry a terminator inside; the text ends there.
    const size_t nul = out.find(u'\0');
    if (nul != tq::wstring::npos)
        out.resize(nul);
    SysFreeString(text);
    return out;
}

void TakeTexts(BSTR* texts, ULONG count, std::vector<tq::wstring>& out)
{
    if (!texts)
        return;
    for (ULONG i = 0; i < count; ++i)
        out.push_back(TakeText(texts[i]));
    CoTaskMemFree(texts);
}

void WriteVersion(CvxwOutStream& out, const vxwVersion& v)
{
    out << static_cast<uint32_t>(v.Major) << static_cast<uint32_t>(v.Minor) << static_cast<uint32_t>(v.Build);
}

void ReadVersion(CvxwInStream& in, vxwVersion& v)
{
    uint32_t major = 0, minor = 0, build = 0;
    in >> major >> minor >> build;
    v = vxwVersion{static_cast<int32_t>(major), static_cast<int32_t>(minor), static_cast<int32_t>(build)};
}

void WriteFlag(CvxwOutStream& out, bool flag)
{
    out << static_cast<uint8_t>(flag ? 1 : 0);
}

bool ReadFlag(CvxwInStream& in)
{
    uint8_t value = 0;
    in >> value;
    return value != 0;
}

int32_t ReadCount(CvxwInStream& in, size_t unitSize)
{
    uint32_t raw = 0;
    in >> raw;
    const auto count = static_cast<int32_t>(raw);
    if (count > 0 && static_cast<uint64_t>(count) > in.Remaining() / unitSize)
        throw CtqEndOfStreamException();
    return count;
}

void WriteTexts(CvxwOutStream& out, const std::vector<tq::wstring>& texts)
{
    out << static_cast<uint32_t>(texts.size());
    for (const tq::wstring& text : texts)
        out << text;
}

void ReadTexts(CvxwInStream& in, std::vector<tq::wstring>& texts)
{
    // A string takes at least its 4-byte length.
    const int32_t count = ReadCount(in, 4);
    for (int32_t i = 0; i < count; ++i) {
        tq::wstring text;
        in >> text;
        texts.push_back(std::move(text));
    }
}

HRESULT CopyGuids(const GUID* begin, size_t count, GUID** out, ULONG* outCount)
{
    if (!out || !outCount)
        return E_POINTER;
    *out = nullptr;
    *outCount = 0;
    if (count == 0)
        return S_OK;
    auto* array = static_cast<GUID*>(CoTaskMemAlloc(count * sizeof(GUID)));
    if (!array)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < count; ++i)
        array[i] = begin[i];
    *out = array;
    *outCount = static_cast<ULONG>(count);
    return S_OK;
}

}  // namespace vxwinfo

using namespace vxwinfo;

// ---------------------------------------------------------------------------------------------
// Construction, validity and release

CvxwEBaseInfo::CvxwEBaseInfo() : m_SmallIcon(nullptr, false), m_LargeIcon(nullptr, false) {}

CvxwEBaseInfo::~CvxwEBaseInfo()
{
    VXW_ASSERT(m_Finalized, u"Plugin info was not finalized");
}

IUnknown* CvxwEBaseInfo::Identity()
{
    IUnknown* unknown = nullptr;
    static_cast<IvxwBaseInfo*>(this)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
    return unknown;
}

void CvxwEBaseInfo::OnConstructed()
{
    if (IUnknown* unknown = Identity()) {
        vxwAddValidUnknown(unknown);
        unknown->Release();
    }
}

ULONG CvxwEBaseInfo::InternalRelease() noexcept
{
    // Above 1 nothing can end: decrement without the lock.
    ULONG count = RefCount();
    while (count > 1) {
        if (__atomic_compare_exchange_n(&m_lRefs, &count, count - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return count - 1;
    }
    // The last reference may be going. The decrement is made under the registry's lock: a thread
    // that finds the descriptor in the registry adds its reference under the same lock, so it
    // either comes first (and the descriptor lives on) or no longer finds it.
    vxwLockValidUnknowns(1);
    count = CTQComMultiThreadModelNoCS::Decrement(&m_lRefs);
    IUnknown* removed = nullptr;
    if (count == 0) {
        __atomic_store_n(&m_lRefs, 1u, __ATOMIC_RELEASE);
        removed = Identity();
        if (removed) {
            vxwRemoveValidUnknown(removed);
            removed->Release();
        }
        VXW_ASSERT_EXPR(u"m_lRefs == 1", RefCount() == 1, u"InternalRelease is messed up");
        __atomic_store_n(&m_lRefs, 0u, __ATOMIC_RELEASE);
    }
    vxwLockValidUnknowns(0);
    if (removed)
        vxwNotifyValidUnknownRemoved(removed);
    return count;
}

void CvxwEBaseInfo::FinalRelease()
{
    Finalize();
}

void CvxwEBaseInfo::Finalize()
{
    ReleaseKindInterface();
    m_Finalized = true;
    m_Object = nullptr;
    if (m_Aggregated) {
        // The inner object's interfaces were held without references.
        m_BaseInfo = nullptr;
        IUnknown* inner = m_Inner;
        m_Inner = nullptr;
        if (inner)
            inner->Release();
    } else {
        IvxwBaseInfo* info = m_BaseInfo;
        m_BaseInfo = nullptr;
        if (info)
            info->Release();
    }
}

CvxwPackageInfo* CvxwEBaseInfo::GetPackage() const
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManagerOrConstructing();
    return manager ? manager->GetPackageInfo(m_Package) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Init

void CvxwEBaseInfo::Init(IUnknown* object, uint32_t aggregated, const GUID& package)
{
    IvxwBaseInfo* info = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IvxwBaseInfo, reinterpret_cast<void**>(&info))))
        info = nullptr;
    m_Object = object;
    if (aggregated) {
        if (info)
            info->Release();
        m_Inner = object;
        if (object)
            object->AddRef();
        m_Aggregated = aggregated;
    }
    __atomic_store_n(&m_BaseInfo, info, __ATOMIC_RELEASE);

    m_Package = package;
    if (m_BaseInfo)
        m_BaseInfo->GetType(&m_Type);

    CtqComPtr<IvxwBaseInfo5> info5;
    if (object)
        object->QueryInterface(&info5);
    if (info5) {
        BSTR key = nullptr;
        info5->GetIconKey(&key);
        m_IconKey = TakeText(key);
    }

    CvxwPluginManager* manager = CvxwPluginManager::GetManagerOrConstructing();
    if (m_IconKey.empty() && m_BaseInfo) {
        const bool loading = manager && manager->m_Loading;
        if (!m_SmallIcon.GetIcon() || loading) {
            try {
                HICON small = nullptr;
                HICON large = nullptr;
                HRESULT hr = m_BaseInfo->GetSmallIcon(&small);
                if (FAILED(hr))
                    tq::ThrowHr(hr);
                hr = m_BaseInfo->GetLargeIcon(&large);
                if (FAILED(hr))
                    tq::ThrowHr(hr);
                m_SmallIcon.SetIcon(small, false);
                m_LargeIcon.SetIcon(large, false);
            } catch (HRESULT) {
                VXW_TRACE(u"Failed to load icons from item, using standard icons.");
                HICON small = nullptr;
                HICON large = nullptr;
                vxwLoadFrameworkIcon(kStandardIcon, 16, &small);
                vxwLoadFrameworkIcon(kStandardIcon, 32, &large);
                m_SmallIcon.SetIcon(small, false);
                m_LargeIcon.SetIcon(large, false);
            }
        }
    }

    CvxwPackageInfo* packageInfo = manager ? manager->GetPackageInfo(m_Package) : nullptr;
    CtqComPtr<IvxwBaseInfo2> info2;
    if (object)
        object->QueryInterface(&info2);
    if (info2) {
        info2->GetDeclaredID(&m_DeclaredID);
        if (info2->GetVersion(&m_Version) != S_OK && packageInfo)
            m_Version = packageInfo->PackageVersion;
        if (info2->GetMinFullCompatibleVersion(&m_MinFullCompatibleVersion) != S_OK && packageInfo)
            m_MinFullCompatibleVersion = packageInfo->MinFullCompatibleVersion;
        if (info2->GetMinCompatibleVersion(&m_MinCompatibleVersion) != S_OK && packageInfo)
            m_MinCompatibleVersion = packageInfo->MinCompatibleVersion;
    } else if (packageInfo) {
        m_Version = packageInfo->PackageVersion;
        m_MinFullCompatibleVersion = packageInfo->MinFullCompatibleVersion;
        m_MinCompatibleVersion = packageInfo->MinCompatibleVersion;
    }

    CtqComPtr<IvxwBaseInfo3> info3;
    if (object)
        object->QueryInterface(&info3);
    if (info3) {
        info3->GetReplacedType(&m_ReplacedType);
        info3->GetDowngradeType(&m_DowngradeType);
    }
    CtqComPtr<IvxwBaseInfo4> info4;
    if (object)
        object->QueryInterface(&info4);
    if (info4)
        m_OptionA = info4->QueryOptionA() == S_OK;
    CtqComPtr<IvxwBaseInfo7> info7;
    if (object)
        object->QueryInterface(&info7);
    if (info7)
        m_OptionB = info7->QueryOptionB() == S_OK;

    m_Initialized = true;
}

// ---------------------------------------------------------------------------------------------
// Binding on demand

void CvxwEBaseInfo::EnsureLoaded()
{
    LoadOnDemand([this] { return IsBound(); });
}

// ---------------------------------------------------------------------------------------------
// IvxwBaseInfo

STDMETHODIMP CvxwEBaseInfo::GetType(GUID* type)
{
    return CopyOut(m_Type, type);
}

void CvxwEBaseInfo::CurrentIcons(HICON* small, HICON* large)
{
    if (!m_IconKey.empty()) {
        if (CvxwPluginManager* manager = CvxwPluginManager::GetManagerOrConstructing()) {
            // Under the icon cache's lock, so that threads asking at once load and store the pair
            // once. The large icon decides for both.
            CtqSingleLock lock(manager->m_LoadLock);
            if (!m_LargeIcon.GetIcon()) {
                HICON s = nullptr;
                HICON l = nullptr;
                manager->GetIconsForKey(m_IconKey.c_str(), &s, &l);
                m_SmallIcon.SetIcon(s, false);
                m_LargeIcon.SetIcon(l, false);
            }
            *small = m_SmallIcon.GetIcon();
            *large = m_LargeIcon.GetIcon();
            return;
        }
    }
    *small = m_SmallIcon.GetIcon();
    *large = m_LargeIcon.GetIcon();
}

STDMETHODIMP CvxwEBaseInfo::GetLargeIcon(HICON* icon)
{
    if (!icon)
        return E_POINTER;
    HICON small = nullptr;
    CurrentIcons(&small, icon);
    return S_OK;
}

STDMETHODIMP CvxwEBaseInfo::GetSmallIcon(HICON* icon)
{
    if (!icon)
        return E_POINTER;
    HICON large = nullptr;
    CurrentIcons(icon, &large);
    return S_OK;
}

STDMETHODIMP CvxwEBaseInfo::CreateNew(IUnknown* outer, IUnknown** object, LPCWSTR context)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    EnsureLoaded();
    if (!m_BaseInfo)
        return E_FAIL;
    return m_BaseInfo->CreateNew(outer, object, context);
}

// ---------------------------------------------------------------------------------------------
// IvxwBaseInfo2 to IvxwBaseInfo7

STDMETHODIMP CvxwEBaseInfo::GetDeclaredID(GUID* id)
{
    return CopyOut(m_DeclaredID, id);
}

STDMETHODIMP CvxwEBaseInfo::GetVersion(vxwVersion* version)
{
    return CopyOut(m_Version, version);
}

STDMETHODIMP CvxwEBaseInfo::GetMinFullCompatibleVersion(vxwVersion* version)
{
    return CopyOut(m_MinFullCompatibleVersion, version);
}

STDMETHODIMP CvxwEBaseInfo::GetMinCompatibleVersion(vxwVersion* version)
{
    return CopyOut(m_MinCompatibleVersion, version);
}

STDMETHODIMP CvxwEBaseInfo::GetReplacedType(GUID* type)
{
    return CopyOut(m_ReplacedType, type);
}

STDMETHODIMP CvxwEBaseInfo::GetDowngradeType(GUID* type)
{
    return CopyOut(m_DowngradeType, type);
}

STDMETHODIMP CvxwEBaseInfo::QueryOptionA()
{
    return Answer(m_OptionA);
}

STDMETHODIMP CvxwEBaseInfo::GetIconKey(BSTR* key)
{
    return CopyText(m_IconKey, key);
}

STDMETHODIMP CvxwEBaseInfo::PassThrough(void* a, void* b, void* c)
{
    if (!m_Object)
        return S_OK;
    CtqComPtr<IvxwBaseInfo6> info6;
    m_Object->QueryInterface(&info6);
    if (!info6)
        return S_OK;
    return info6->PassThrough(a, b, c);
}

STDMETHODIMP CvxwEBaseInfo::QueryOptionB()
{
    return Answer(m_OptionB);
}

// ---------------------------------------------------------------------------------------------
// The package view

HRESULT CvxwEBaseInfo::PackageViewEntry(void* pv, REFIID, void** object, DWORD_PTR)
{
    auto* self = static_cast<CvxwEBaseInfo*>(pv);
    self->m_PackageView.AddRef();
    *object = static_cast<IvxwPackageInfo2*>(&self->m_PackageView);
    return S_OK;
}

STDMETHODIMP CvxwEBaseInfo::PackageView::QueryInterface(REFIID iid, void** object)
{
    return static_cast<IvxwBaseInfo*>(m_Owner)->QueryInterface(iid, object);
}

STDMETHODIMP_(ULONG) CvxwEBaseInfo::PackageView::AddRef()
{
    return static_cast<IvxwBaseInfo*>(m_Owner)->AddRef();
}

STDMETHODIMP_(ULONG) CvxwEBaseInfo::PackageView::Release()
{
    return static_cast<IvxwBaseInfo*>(m_Owner)->Release();
}

STDMETHODIMP CvxwEBaseInfo::PackageView::GetPackageID(GUID* id)
{
    return CopyOut(m_Owner->m_Type, id);
}

// The package's answers; a type whose package is unknown answers E_FAIL and leaves the value.
#define VXW_PACKAGE_ANSWER(method, Type)                                    \
    STDMETHODIMP CvxwEBaseInfo::PackageView::method(Type value)             \
    {                                                                       \
        CvxwPackageInfo* package = m_Owner->GetPackage();                   \
        return package ? package->method(value) : E_FAIL;                   \
    }
VXW_PACKAGE_ANSWER(GetName, BSTR*)
VXW_PACKAGE_ANSWER(GetDescription, BSTR*)
VXW_PACKAGE_ANSWER(GetURL, BSTR*)
VXW_PACKAGE_ANSWER(GetCompanyName, BSTR*)
VXW_PACKAGE_ANSWER(GetPackageVersion, vxwVersion*)
VXW_PACKAGE_ANSWER(GetMinFullCompatibleVersion, vxwVersion*)
VXW_PACKAGE_ANSWER(GetMinCompatibleVersion, vxwVersion*)
#undef VXW_PACKAGE_ANSWER

// ---------------------------------------------------------------------------------------------
// The cache record's base part

void CvxwEBaseInfo::Write(CvxwOutStream& out)
{
    CvxwCacheable::Write(out);
    out << m_IconKey;
    if (m_IconKey.empty()) {
        tqWriteIcon(m_SmallIcon, out);
        tqWriteIcon(m_LargeIcon, out);
    }
    out << m_Package << m_Type << m_DeclaredID;
    WriteVersion(out, m_Version);
    WriteVersion(out, m_MinCompatibleVersion);
    WriteVersion(out, m_MinFullCompatibleVersion);
    out << m_ReplacementID << m_ReplacedType << m_DowngradeType;
    WriteFlag(out, m_OptionA);
    CtqComPtr<ItqStream> sub;
    sub.Attach(out.CreateSubStream(kOptionBStream));
    if (sub) {
        CvxwOutStream chunk(sub, out.GetContext(), out.GetFlags());
        WriteFlag(chunk, m_OptionB);
    }
}

void CvxwEBaseInfo::Read(CvxwInStream& in)
{
    CvxwCacheable::Read(in);
    in >> m_IconKey;
    if (m_IconKey.empty()) {
        // Icons read back are the descriptor's own.
        tqReadIcon(m_SmallIcon, in);
        tqReadIcon(m_LargeIcon, in);
    }
    in >> m_Package >> m_Type >> m_DeclaredID;
    ReadVersion(in, m_Version);
    ReadVersion(in, m_MinCompatibleVersion);
    ReadVersion(in, m_MinFullCompatibleVersion);
    in >> m_ReplacementID >> m_ReplacedType >> m_DowngradeType;
    m_OptionA = ReadFlag(in);
    CvxwInChunk chunk(in, kOptionBStream);
    if (chunk && chunk.In().IsVersionAtLeast(7, 0, 30))
        m_OptionB = ReadFlag(chunk.In());
}

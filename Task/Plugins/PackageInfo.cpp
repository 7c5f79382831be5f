// Package descriptors and their stream form.
#include <Task/Plugins/PackageInfo.h>

#include <tqstream/tqtypedstream.h>

namespace {

constexpr DWORD kNoPackageExtras = 8;  // flags bit: no filter IDs, no compatibility versions
constexpr const char16_t* kFilterIDsStream = u"vxwPackageFilterIDs";

HRESULT CopyText(const tq::wstring& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
}

HRESULT CopyVersion(const vxwVersion& version, vxwVersion* out)
{
    if (!out)
        return E_POINTER;
    *out = version;
    return S_OK;
}

void WriteVersion(CvxwOutStream& out, const vxwVersion& v)
{
    out << static_cast<uint32_t>(v.Major) << static_cast<uint32_t>(v.Minor) << static_cast<uint32_t>(v.Build);
}

void ReadVersion(CvxwInStream& in, vxwVersion& v)
{
    uint32_t major = 0, minor = 0, build = 0;
    in >> major >> minor >> build;
    v.Major = static_cast<int32_t>(major);
    v.Minor = static_cast<int32_t>(minor);
    v.Build = static_cast<int32_t>(build);
}

}  // namespace

CvxwPackageInfo::CvxwPackageInfo()
    : PackageID(GUID_NULL),
      FilterID(GUID_NULL),
      PackageVersion{1, 0, 0},
      MinCompatibleVersion{1, 0, 0},
      MinFullCompatibleVersion{1, 0, 0},
      m_Provisional(false)
{
}

CvxwPackageInfo::~CvxwPackageInfo() = default;

STDMETHODIMP CvxwPackageInfo::GetPackageID(GUID* id)
{
    if (!id)
        return E_POINTER;
    *id = PackageID;
    return S_OK;
}

STDMETHODIMP CvxwPackageInfo::GetName(BSTR* name)
{
    return CopyText(Name, name);
}

STDMETHODIMP CvxwPackageInfo::GetDescription(BSTR* description)
{
    return CopyText(Description, description);
}

STDMETHODIMP CvxwPackageInfo::GetURL(BSTR* url)
{
    return CopyText(URL, url);
}

STDMETHODIMP CvxwPackageInfo::GetCompanyName(BSTR* company)
{
    return CopyText(CompanyName, company);
}

STDMETHODIMP CvxwPackageInfo::GetPackageVersion(vxwVersion* version)
{
    return CopyVersion(PackageVersion, version);
}

STDMETHODIMP CvxwPackageInfo::GetMinFullCompatibleVersion(vxwVersion* version)
{
    return CopyVersion(MinFullCompatibleVersion, version);
}

STDMETHODIMP CvxwPackageInfo::GetMinCompatibleVersion(vxwVersion* version)
{
    return CopyVersion(MinCompatibleVersion, version);
}

void vxwWritePackage(CvxwOutStream& out, const CvxwPackageInfo& package)
{
    out << package.CompanyName << package.Description << package.Name << package.URL;
    WriteVersion(out, package.PackageVersion);
    const bool extras = (out.GetFlags() & kNoPackageExtras) == 0;
    if (extras) {
        CtqComPtr<ItqStream> sub;
        sub.Attach(out.CreateSubStream(kFilterIDsStream));
        if (sub) {
            CvxwOutStream filter(sub, nullptr, out.GetFlags());
            filter << package.FilterID;
        }
    }
    if (extras && out.IsVersionAtLeast(4, 0, 5)) {
        WriteVersion(out, package.MinCompatibleVersion);
        WriteVersion(out, package.MinFullCompatibleVersion);
    }
}

void vxwReadPackage(CvxwInStream& in, CvxwPackageInfo& package)
{
    in >> package.CompanyName >> package.Description >> package.Name >> package.URL;
    ReadVersion(in, package.PackageVersion);
    const bool extras = (in.GetFlags() & kNoPackageExtras) == 0;
    if (extras) {
        CtqComPtr<ItqStream> sub;
        sub.Attach(in.OpenSubStream(kFilterIDsStream));
        if (sub) {
            CvxwInStream filter(sub, nullptr, in.GetFlags());
            filter >> package.FilterID;
        }
    }
    if (extras && in.IsVersionAtLeast(4, 0, 5)) {
        ReadVersion(in, package.MinCompatibleVersion);
        ReadVersion(in, package.MinFullCompatibleVersion);
    } else {
        const vxwVersion derived{package.PackageVersion.Major, package.PackageVersion.Minor, 0};
        package.MinCompatibleVersion = derived;
        package.MinFullCompatibleVersion = derived;
    }
    package.m_Provisional = true;
}

void vxwWritePackageMap(CvxwOutStream& out, const CvxwPackageMap& map)
{
    out << static_cast<uint32_t>(map.size());
    for (const auto& entry : map) {
        out << entry.first;
        vxwWritePackage(out, *entry.second);
    }
}

void vxwReadPackageMap(CvxwInStream& in, CvxwPackageMap& map)
{
    uint32_t count = 0;
    in >> count;
    // Each entry holds at least its 16-byte key: a count beyond what remains cannot be honest.
    if (count > in.Remaining() / 16)
        throw CtqEndOfStreamException();
    for (uint32_t i = 0; i < count; ++i) {
        CtqComPtr<CvxwPackageInfo> package;
        package.Attach(tqCreateObject<CvxwPackageInfo>());
        GUID key = GUID_NULL;
        in >> key;
        vxwReadPackage(in, *package);
        map.erase(key);
        package->PackageID = key;
        map.emplace(key, std::move(package));
    }
}

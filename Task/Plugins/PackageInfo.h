// Package descriptors: the identity, texts and versions of one package, and the stream form of a
// package record and of a package map. The plug-in manager keeps one per known package; a task's
// in-use list keeps its own.
#pragma once

#include <map>

#include <tqcom/tqcom.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwInfoInterfaces.h>

class CvxwInStream;
class CvxwOutStream;

class VXW_INTERNAL CvxwPackageInfo : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwPackageInfo {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwPackageInfo)
        TQ_INTERFACE_ENTRY(IvxwPackageInfo)
    TQ_END_INTERFACE_MAP()

    CvxwPackageInfo();
    virtual ~CvxwPackageInfo();

    // IvxwPackageInfo: copies of the fields (texts as new BSTRs). S_OK.
    STDMETHOD(GetPackageID)(GUID* id) override;
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(GetDescription)(BSTR* description) override;
    STDMETHOD(GetURL)(BSTR* url) override;
    STDMETHOD(GetCompanyName)(BSTR* company) override;
    STDMETHOD(GetPackageVersion)(vxwVersion* version) override;
    STDMETHOD(GetMinFullCompatibleVersion)(vxwVersion* version) override;
    STDMETHOD(GetMinCompatibleVersion)(vxwVersion* version) override;

    GUID PackageID;
    // The identity under which styles see the package; normally PackageID.
    GUID FilterID;
    tq::wstring Name;
    tq::wstring Description;
    tq::wstring URL;
    tq::wstring CompanyName;
    vxwVersion PackageVersion;
    vxwVersion MinCompatibleVersion;
    vxwVersion MinFullCompatibleVersion;
    // Read from a stream and not yet confirmed by a declaration of a module loaded in this run.
    bool m_Provisional;
};

// Package GUID to descriptor, in GUID order; the map holds one reference to each.
typedef std::map<GUID, CtqComPtr<CvxwPackageInfo>> CvxwPackageMap;

// The package record: CompanyName, Description, Name, URL, PackageVersion; unless bit 8 of the
// flags word is set, the FilterID in the sub-stream "vxwPackageFilterIDs" and, from format version
// 4.0.5, the two compatibility versions. Reading sets m_Provisional; without the compatibility
// versions both become (major, minor, 0) of PackageVersion. Stream failures throw.
VXW_INTERNAL void vxwWritePackage(CvxwOutStream& out, const CvxwPackageInfo& package);
VXW_INTERNAL void vxwReadPackage(CvxwInStream& in, CvxwPackageInfo& package);
// The package map: a u32 count, then each key GUID and its record, in key order. Reading makes new
// descriptors; one whose key the map holds already replaces that entry.
VXW_INTERNAL void vxwWritePackageMap(CvxwOutStream& out, const CvxwPackageMap& map);
VXW_INTERNAL void vxwReadPackageMap(CvxwInStream& in, CvxwPackageMap& map);

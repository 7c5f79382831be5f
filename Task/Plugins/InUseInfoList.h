// The in-use package list of a task: which plug-in packages and element types a task was built
// from, written with the task and checked against the installation when the task is opened again,
// so that the user learns which packages are missing, too old or only partly compatible. A plain
// class that the task model makes on the stack for one save or one load.
#pragma once

#include <map>
#include <set>

#include <windows.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwInUseTaskSite.h>
#include <Task/Plugins/PackageInfo.h>

class CvxwEBaseInfo;
class CvxwInStream;
class CvxwOutStream;

// The error category of the validation report.
constexpr GUID vxwComponentValidationErrorId = tq::MakeGuid("A679E785-F482-4EE5-B6D3-4CE609ED5B68");
// ValidateComponents results.
constexpr HRESULT VXW_E_COMPONENTS_MISSING = static_cast<HRESULT>(0x80040104);
constexpr HRESULT VXW_E_COMPONENTS_OUTDATED = static_cast<HRESULT>(0x80040105);
constexpr HRESULT VXW_S_COMPONENTS_PARTIAL = static_cast<HRESULT>(0x00040201);

// The texts of the three reports in the resource module: the missing packages (insert: the list),
// the too old ones and the partly compatible ones (inserts: the style name, the list).
constexpr UINT IDS_VXW_PACKAGES_MISSING = 131;
constexpr UINT IDS_VXW_PACKAGES_OUTDATED = 137;
constexpr UINT IDS_VXW_PACKAGES_PARTIAL = 197;

// What the list remembers of one element type.
struct VXW_INTERNAL InUseItemInfo {
    GUID packageID = GUID_NULL;
    vxwVersion MinCompatibleVersion{0, 0, 0};
    vxwVersion MinFullCompatibleVersion{0, 0, 0};
    vxwVersion Version{0, 0, 0};
};

class VXW_INTERNAL CvxwInUseInfoList {
public:
    // An empty list for the task (may be null: no style names, no report); the style's name and
    // the name of the installed package of its type are taken now.
    explicit CvxwInUseInfoList(IvxwInUseTaskSite* task);
    ~CvxwInUseInfoList();
    CvxwInUseInfoList(const CvxwInUseInfoList&) = delete;
    CvxwInUseInfoList& operator=(const CvxwInUseInfoList&) = delete;

    // Records an installed package once. A package the manager does not know is reported (once)
    // and not recorded: the list never writes or names a package it has no descriptor of.
    void AddInUsePackage(const GUID& packageID);
    // Records the type of an element from its type descriptor (null is ignored): its package, its
    // versions (the first record of a type wins) and its downgrade type (the last one wins).
    void AddInUseInfo(const CvxwEBaseInfo* info);
    // Compares a list just read with the installation and reports the first of: missing packages
    // (VXW_E_COMPONENTS_MISSING), too old ones (VXW_E_COMPONENTS_OUTDATED), partly compatible ones
    // (VXW_S_COMPONENTS_PARTIAL); S_OK when everything is installed and fully compatible.
    HRESULT ValidateComponents(IvxwInUseTaskSite* task);

    // The stream form: the package map; unless flag bit 8 is set, the sub-stream
    // "vxwDowngradeTypeMap" and, from format version 4.0.5, the style names and the items.
    // Stream failures throw the stream exceptions. Reading enters the downgrade pairs into the
    // manager's substitution map (an existing entry is kept); every count is checked against what
    // remains of the stream.
    void Write(CvxwOutStream& out);
    void Read(CvxwInStream& in);

    // ---- Members, in this order ----------------------------------------------------------------
    CvxwPackageMap m_PackageMap;
    CvxwPackageMap m_MissingPackageMap;
    CvxwPackageMap m_IncompatiblePackageMap;
    CvxwPackageMap m_PartialPackageMap;
    std::map<GUID, InUseItemInfo> m_ItemMap;
    tq::wstring m_StyleName;
    tq::wstring m_PackageName;
    std::map<GUID, GUID> m_DowngradeTypeMap;
    IvxwInUseTaskSite* m_Task;

private:
    // Packages asked for and not installed: reported once each.
    std::set<GUID> m_UnknownPackages;
};

// The in-use package list of a task and its stream form.
#include <Task/Plugins/InUseInfoList.h>

#include <utility>
#include <vector>

#include <objbase.h>
#include <tq/printf.h>
#include <tqstream/tqtypedstream.h>

#include <Task/Plugins/EBaseInfo.h>
#include <Task/Core/Language.h>
#include <Task/Plugins/PluginManager.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

// Write and Read both test this bit in the flags of their own stream, so the two sides must be
// opened with the same setting or they disagree on what follows the package map.
constexpr DWORD kShortForm = 8;  // flags bit: only the package map
constexpr const char16_t* kDowngradeTypeMapStream = u"vxwDowngradeTypeMap";

// Sizes of a downgrade pair and of an item in the stream: what a count is checked against.
constexpr ULONGLONG kDowngradePairSize = 2 * 16;
// Two GUIDs and nine 32-bit version parts, 68 bytes in all. This must change together with the
// item fields that Write puts out, because Read rejects counts by it.
constexpr ULONGLONG kItemSize = 2 * 16 + 9 * 4;

// Three 32-bit parts, 12 bytes for each version; the three versions of an item make up the 9 * 4
// in kItemSize.
void WriteVersion(CvxwOutStream& out, const vxwVersion& v)
{
    out << static_cast<uint32_t>(v.Major) << static_cast<uint32_t>(v.Minor) << static_cast<uint32_t>(v.Build);
}

// The order mirrors WriteVersion. The parts go through locals, so a read that throws leaves the
// target version as it was.
void ReadVersion(CvxwInStream& in, vxwVersion& v)
{
    uint32_t major = 0, minor = 0, build = 0;
    in >> major >> minor >> build;
    v.Major = static_cast<int32_t>(major);
    v.Minor = static_cast<int32_t>(minor);
    v.Build = static_cast<int32_t>(build);
}

// "\n\n", then "1) Name\n", "2) Name\n" ... in key order.
tq::wstring PackageListText(const CvxwPackageMap& map)
{
    // Every value in the map must be non-null, since the name is read without a test;
    // ValidateComponents enters only non-null descriptors in its result maps.
    tq::wstring text = u"\n\n";
    unsigned counter = 0;
    for (const auto& entry : map) {
        text += tq::FormatString(u"%u) ", ++counter);
        text += entry.second->Name;
        text += u"\n";
    }
    return text;
}

}  // namespace

CvxwInUseInfoList::CvxwInUseInfoList(IvxwInUseTaskSite* task) : m_Task(task)
{
    if (!task)
        return;
    // Taken before the package lookup, so the style's name is kept even when its package is
    // unknown or there is no manager. Both names stay empty without a task.
    m_StyleName = task->GetActiveStyleName();
    GUID stylePackage = GUID_NULL;
    if (!task->GetActiveStylePackage(&stylePackage))
        return;
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return;
    // The lock covers both the lookup and the copy of the name, since the iterator and the
    // descriptor belong to the manager's map.
    CtqSingleLock lock(manager->m_Lock);
    const auto installed = manager->m_Packages.find(stylePackage);
    if (installed != manager->m_Packages.end() && installed->second)
        m_PackageName = installed->second->Name;
}

// The maps release their descriptors themselves.
CvxwInUseInfoList::~CvxwInUseInfoList() = default;

void CvxwInUseInfoList::AddInUsePackage(const GUID& packageID)
{
    // Testing both sets first makes repeated calls cheap and keeps the assertion below to one
    // report per package.
    if (m_PackageMap.count(packageID) || m_UnknownPackages.count(packageID))
        return;
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    CtqComPtr<CvxwPackageInfo> package;
    if (manager) {
        // Only the lookup needs the lock: the descriptor is taken into a local pointer, which is
        // then moved into the list after the lock is released.
        CtqSingleLock lock(manager->m_Lock);
        const auto installed = manager->m_Packages.find(packageID);
        if (installed != manager->m_Packages.end())
            package = installed->second;
    }
    // Without a manager the pointer is null as well, so the package is noted as unknown in the
    // same way.
    VXW_ASSERT_FMT(package, u"Unknown package: %s", tq::GuidToString(packageID).c_str());
    if (package)
        m_PackageMap.emplace(packageID, std::move(package));
    else
        m_UnknownPackages.insert(packageID);
}

void CvxwInUseInfoList::AddInUseInfo(const CvxwEBaseInfo* info)
{
    if (!info)
        return;
    AddInUsePackage(info->m_Package);
    InUseItemInfo item;
    item.packageID = info->m_Package;
    item.MinCompatibleVersion = info->m_MinCompatibleVersion;
    item.MinFullCompatibleVersion = info->m_MinFullCompatibleVersion;
    item.Version = info->m_Version;
    m_ItemMap.emplace(info->m_Type, item);
    // A null downgrade type is skipped, so a later record of the type without one leaves an
    // earlier pair in place.
    if (info->m_DowngradeType != GUID_NULL)
        m_DowngradeTypeMap[info->m_Type] = info->m_DowngradeType;
}

// Works in three steps: each recorded type is checked, then each recorded package as a whole, then
// one report goes out for the worst finding. The findings collect in the member maps, which start
// empty and are not cleared here, so a list is meant to be checked once.
HRESULT CvxwInUseInfoList::ValidateComponents(IvxwInUseTaskSite* task)
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return E_FAIL;
    tq::wstring styleName = m_StyleName;
    tq::wstring packageName = m_PackageName;
    // The name is empty after reading a short-form stream or one before format 4.0.5. The task is
    // then asked by its type, and the answer goes into locals, leaving the members unchanged.
    if (styleName.empty() && task) {
        GUID taskType = GUID_NULL;
        if (task->GetActiveStyleTaskType(&taskType))
            task->GetTaskTypeNames(taskType, styleName, packageName);
    }

    {
        CtqSingleLock lock(manager->m_Lock);
        // The value entered in a result map is the list's own descriptor of the package; a package
        // the list holds none of is reported by the check and named nowhere.
        const auto addResult = [this](CvxwPackageMap& result, const GUID& package) {
            const auto own = m_PackageMap.find(package);
            VXW_ASSERT_EXPR(u"m_PackageMap.find((*itemIt).second.packageID) != m_PackageMap.end()",
                            own != m_PackageMap.end(), u"Package Not Found in persisted package map");
            if (own != m_PackageMap.end() && own->second)
                result.emplace(package, own->second);
        };

        for (const auto& item : m_ItemMap) {
            const GUID& packageID = item.second.packageID;
            bool substituted = false;
            CvxwEBaseInfo* info = manager->GetInfoByType(item.first, true, true, &substituted);
            // No descriptor for the type has two causes: the package is not installed at all,
            // which counts as missing, or it is installed but lacks this type, which counts as too
            // old.
            if (!info) {
                const auto installed = manager->m_Packages.find(packageID);
                if (installed == manager->m_Packages.end() || !installed->second) {
                    addResult(m_MissingPackageMap, packageID);
                } else {
                    VXW_TRACE(u"Package %s is out of date because it is missing the item %s",
                              tq::GuidToString(packageID).c_str(), tq::GuidToString(item.first).c_str());
                    addResult(m_IncompatiblePackageMap, packageID);
                }
                continue;
            }
            // A type that was found only through a substitute makes its package at least partly
            // compatible, whatever the version tests below find.
            if (substituted)
                addResult(m_PartialPackageMap, packageID);
            // With a minimum of 1.0.0 and a full minimum of 3.0.0, an installed 0.9.0 is
            // incompatible, 2.0.0 is partial and 3.0.0 adds nothing. The lower bound has to be
            // tested first, or 0.9.0 would pass as partial.
            if (info->m_Version < item.second.MinCompatibleVersion)
                addResult(m_IncompatiblePackageMap, packageID);
            else if (info->m_Version < item.second.MinFullCompatibleVersion)
                addResult(m_PartialPackageMap, packageID);
        }

        // Covers packages without recorded items too, which is all there is after a short-form
        // read. A package may land in several result maps, for example partial by one type and
        // incompatible by its own version; the order of the tests further down decides which one
        // is reported.
        for (const auto& entry : m_PackageMap) {
            if (!entry.second)
                continue;
            const auto installed = manager->m_Packages.find(entry.first);
            if (installed == manager->m_Packages.end() || !installed->second)
                m_MissingPackageMap.emplace(entry.first, entry.second);
            else if (installed->second->PackageVersion < entry.second->MinCompatibleVersion)
                m_IncompatiblePackageMap.emplace(entry.first, entry.second);
            else if (installed->second->PackageVersion < entry.second->MinFullCompatibleVersion)
                m_PartialPackageMap.emplace(entry.first, entry.second);
        }
    }

    // The report goes out without the manager's lock: the task's style may do anything in it.
    const HMODULE resources = g_ResourceModule.load();
    // Without a task nothing is reported, but the caller still gets the result code.
    const auto report = [task](tq::wstring message, HRESULT code, uint32_t severity, bool force) {
        if (!task)
            return;
        tq::wstring caption;
        task->ReportError(vxwComponentValidationErrorId, code, 5, message, 0, caption, severity, force);
    };
    // Each of these branches returns, so the user sees one report per check, and missing packages
    // hide outdated and partial ones.
    if (!m_MissingPackageMap.empty()) {
        const tq::wstring list = PackageListText(m_MissingPackageMap);
        report(tqFormatResourceString(resources, IDS_VXW_PACKAGES_MISSING, list.c_str()), VXW_E_COMPONENTS_MISSING,
               1, true);
        return VXW_E_COMPONENTS_MISSING;
    }
    if (!m_IncompatiblePackageMap.empty()) {
        const tq::wstring list = PackageListText(m_IncompatiblePackageMap);
        // Reported under the missing-package code, which is what error handlers of tasks test.
        report(tqFormatResourceString(resources, IDS_VXW_PACKAGES_OUTDATED, styleName.c_str(), list.c_str()),
               VXW_E_COMPONENTS_MISSING, 1, true);
        return VXW_E_COMPONENTS_OUTDATED;
    }
    // The partial result is a success code, so a caller testing with FAILED goes on loading; the
    // report is accordingly sent with severity 2 and not forced.
    if (!m_PartialPackageMap.empty()) {
        const tq::wstring list = PackageListText(m_PartialPackageMap);
        report(tqFormatResourceString(resources, IDS_VXW_PACKAGES_PARTIAL, styleName.c_str(), list.c_str()),
               VXW_S_COMPONENTS_PARTIAL, 2, false);
        return VXW_S_COMPONENTS_PARTIAL;
    }
    return S_OK;
}

// The order of the fields, the flag test and the version test must match Read exactly, as the
// stream carries no field names.
void CvxwInUseInfoList::Write(CvxwOutStream& out)
{
    // Only packages the list holds a descriptor of are written.
    CvxwPackageMap packages;
    for (const auto& entry : m_PackageMap)
        if (entry.second)
            packages.emplace(entry.first, entry.second);
    vxwWritePackageMap(out, packages);

    if (out.GetFlags() & kShortForm)
        return;
    {
        CtqComPtr<ItqStream> sub;
        // Attach takes over the reference that CreateSubStream returns. If there is no sub-stream
        // the pairs are left out, and Read accepts that.
        sub.Attach(out.CreateSubStream(kDowngradeTypeMapStream));
        if (sub) {
            CvxwOutStream downgrades(sub, out.GetContext(), out.GetFlags());
            downgrades << static_cast<uint32_t>(m_DowngradeTypeMap.size());
            for (const auto& entry : m_DowngradeTypeMap)
                downgrades << entry.first << entry.second;
        }
    }
    if (!out.IsVersionAtLeast(4, 0, 5))
        return;
    out << m_StyleName << m_PackageName << static_cast<uint32_t>(m_ItemMap.size());
    for (const auto& entry : m_ItemMap) {
        out << entry.first << entry.second.packageID;
        WriteVersion(out, entry.second.MinCompatibleVersion);
        WriteVersion(out, entry.second.MinFullCompatibleVersion);
        WriteVersion(out, entry.second.Version);
    }
}

// Fills the package and item maps but not m_DowngradeTypeMap: the pairs go to the manager alone.
void CvxwInUseInfoList::Read(CvxwInStream& in)
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    vxwReadPackageMap(in, m_PackageMap);

    const bool shortForm = (in.GetFlags() & kShortForm) != 0;
    if (!shortForm) {
        CtqComPtr<ItqStream> sub;
        sub.Attach(in.OpenSubStream(kDowngradeTypeMapStream));
        if (sub) {
            CvxwInStream downgrades(sub, in.GetContext(), in.GetFlags());
            uint32_t count = 0;
            downgrades >> count;
            // Dividing what remains avoids an overflow in count times size. With 100 bytes left,
            // 100 / 32 allows 3 pairs and a count of 4 throws, before reserve can ask for memory
            // on the word of a damaged count.
            if (count > downgrades.Remaining() / kDowngradePairSize)
                throw CtqEndOfStreamException();
            // Read whole before the manager sees any of it: a cut pair enters nothing.
            std::vector<std::pair<GUID, GUID>> pairs;
            pairs.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                GUID type = GUID_NULL, downgrade = GUID_NULL;
                downgrades >> type >> downgrade;
                pairs.emplace_back(type, downgrade);
            }
            if (manager) {
                // Taken only after the stream has been read, so the manager is not locked during
                // stream access.
                CtqSingleLock lock(manager->m_Lock);
                for (const auto& pair : pairs)
                    manager->m_SubstitutionMap.emplace(pair.first, pair.second);
            }
        }
    }

    // Cleared before the early return, so that a stream without names does not leave the
    // constructor's names behind; ValidateComponents relies on the empty style name to ask the
    // task.
    m_StyleName.clear();
    m_PackageName.clear();
    if (shortForm || !in.IsVersionAtLeast(4, 0, 5))
        return;
    in >> m_StyleName >> m_PackageName;
    uint32_t count = 0;
    in >> count;
    // The same guard as for the pairs: with 100 bytes left, 100 / 68 allows one item and a count
    // of 2 throws.
    if (count > in.Remaining() / kItemSize)
        throw CtqEndOfStreamException();
    for (uint32_t i = 0; i < count; ++i) {
        GUID type = GUID_NULL;
        InUseItemInfo item;
        in >> type >> item.packageID;
        ReadVersion(in, item.MinCompatibleVersion);
        ReadVersion(in, item.MinFullCompatibleVersion);
        ReadVersion(in, item.Version);
        // A type that occurs twice in the stream keeps its first record, as in AddInUseInfo.
        m_ItemMap.emplace(type, item);
    }
}

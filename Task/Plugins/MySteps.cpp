// My Steps: the user-defined steps of the machine, kept by the plug-in manager and written to two
// files of the shared data folder ("vxwMySteps.vxc" with the steps, "vxwMyStepsData.vxc" with
// their saved blocks), and the one-file export and import.
//
// Both files are read and replaced by every user of the machine, so what they hold is treated as
// outside input: only step records are taken, a step never binds to a plug-in module, every count
// is bounded by the sub-streams that are there. A save is written beside the old files and takes
// their place only once both are complete, so that a failed save keeps the steps saved before.
//
// The files hold the user's work: a process writes them only when its own steps changed, and a
// file it could not read whole is never replaced by the part it did read. Such a file stays as it
// is until the steps change; that save first sets it aside under a name of its own beside it
// (kept for whoever can mend it), then puts the new files in place.
#include <Task/Plugins/PluginManager.h>


#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <objbase.h>
#include <tq/paths.h>
#include <tqstream/tqstream.h>

#include <Task/Plugins/Cacheable.h>
#include <Task/Plugins/ESubclassInfo.h>
#include <Task/Core/Language.h>
#include <Task/Plugins/PluginCache.h>
#include <Task/Core/ServiceExports.h>
#include <Task/Core/Timer.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/UserDefinedBlockInfo.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

TQ_DEFINE_GUID(kInsertBlockCommand, "59167DDD-EF8C-4F14-BE66-2AFEFD25FE19");
TQ_DEFINE_GUID(kMyStepsMenuCommand, "F295A222-11AB-4C42-929A-5BF2D881E4BD");
TQ_DEFINE_GUID(kMyStepsCommand, "337C71F1-659B-43F0-BB47-FDACA3F43FEA");

constexpr char16_t kStepListFile[] = u"vxwMySteps.vxc";
constexpr char16_t kStepDataFile[] = u"vxwMyStepsData.vxc";
constexpr char16_t kSideSuffix[] = u".new";
// A damaged file is kept as "<name>.damaged", or "<name>.damaged.2" and on when that is taken:
// an older damaged file is never overwritten. The numbers end somewhere; past them the save
// fails and the damaged file stays in place.
constexpr char16_t kAsideSuffix[] = u".damaged";
constexpr int kMaxAsideNumber = 100;
// Flags words of the My Steps writers and readers.
constexpr DWORD kWriteFlags = 2;
constexpr DWORD kReadFlags = 1;

constexpr UINT kMyStepsCommandText = 702;
constexpr UINT kMyStepsMenuText = 703;
constexpr UINT kMyStepsIcon = 685;

// Numbers the "My Steps" sub-menu at every build. Plain: every user holds m_Lock.
uint32_t g_MyStepsMenuCounter = 0;

BSTR NewBstr(const tq::wstring& text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

tq::wstring DataFilePath(const char16_t* name)
{
    return vxwDataFilePath(name);
}

tq::wstring StepStreamName(uint32_t index)
{
    return u"MyStep:" + tq::FromUtf8(std::to_string(index));
}

// A new step with one reference for the caller; a creation failure is thrown as its code.
CtqComPtr<CTQComObject<CvxwUserDefinedBlockInfo>> NewStep()
{
    CTQComObject<CvxwUserDefinedBlockInfo>* made = nullptr;
    const HRESULT hr = CTQComObject<CvxwUserDefinedBlockInfo>::CreateInstance(&made);
    if (FAILED(hr) || !made)
        tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
    return CtqComPtr<CTQComObject<CvxwUserDefinedBlockInfo>>(made);
}

IvxwBaseInfo* AsBase(CvxwEBaseInfo* info)
{
    return static_cast<IvxwBaseInfo*>(info);
}

// Writes a stream file beside its place ("<path>.new"), complete and on disk, or removes it:
// true when the side file holds everything written. The lock the caller holds keeps other
// processes off the side file; one left by a process that died is replaced.
bool WriteBeside(const tq::wstring& path, const std::function<void(CvxwOutStream&)>& write)
{
    const tq::wstring side = path + kSideSuffix;
    try {
        // Made whole in memory, then written as a new file that is never reached through a link.
        const std::vector<uint8_t> bytes = vxwStreamBytes(kWriteFlags, write);
        return vxwWriteSharedFile(side, bytes.data(), bytes.size());
    } catch (...) {
        DeleteFileW(side.c_str());
        return false;
    }
}

// The side file was opened to every user before it moved: the move keeps that. A file that stays
// in place because the move failed is not ours to open up.
bool ReplaceWithSide(const tq::wstring& path)
{
    const tq::wstring side = path + kSideSuffix;
    const bool moved = MoveFileExW(side.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!moved)
        DeleteFileW(side.c_str());
    return moved;
}

// Moves whatever stands under a name (a file, a link, a folder) to a name that is free, never
// over anything. The move of a file does not take folders, which are moved as the host names
// them.
bool MoveName(const tq::wstring& from, const tq::wstring& to)
{
    if (vxwMyStepsNameIsThere(to))
        return false;
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD attributes = GetFileAttributesW(from.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    std::string hostFrom;
    std::string hostTo;
    return tq::WindowsPathToHost(from, &hostFrom) == ERROR_SUCCESS &&
           tq::WindowsPathToHost(to, &hostTo) == ERROR_SUCCESS && ::rename(hostFrom.c_str(), hostTo.c_str()) == 0;
}

// Sets a damaged file aside beside its place; the name it now has, or empty when it could not be
// moved (it then stays where it is).
tq::wstring SetAside(const tq::wstring& path)
{
    for (int number = 1; number <= kMaxAsideNumber; ++number) {
        tq::wstring aside = path + kAsideSuffix;
        if (number > 1)
            aside += u"." + tq::FromUtf8(std::to_string(number));
        if (vxwMyStepsNameIsThere(aside))
            continue;
        return MoveName(path, aside) ? aside : tq::wstring();
    }
    return tq::wstring();
}

// Whether the data file in place was read whole by this process, so that what it has in memory
// may replace it: no step's data failed to load from it, it opens as a stream, and it holds
// data only of steps read from the step list (the data of steps this process never read would be
// lost). No file at all is nothing to lose.
bool DataFileReadWhole(const tq::wstring& path, const std::vector<CvxwUserDefinedBlockInfo*>& steps,
                       const std::set<tq::wstring>& listed, bool* reported)
{
    *reported = false;
    for (CvxwUserDefinedBlockInfo* step : steps)
        if (step && step->DataLoadFailed()) {
            // Said already, when the step's data did not load.
            *reported = true;
            return false;
        }
    if (!vxwMyStepsNameIsThere(path))
        return true;
    try {
        std::vector<uint8_t> bytes;
        CtqComPtr<CtqMemoryStream> file;
        file.Attach(vxwOpenSharedStream(path, &bytes));
        if (!file)
            return false;
        CvxwInStream in(file, nullptr, kReadFlags);
        ULONG count = 0;
        if (FAILED(file->GetSubStreamCount(&count)) || (count == 0 && in.Remaining() > 0))
            return false;
        ULONG known = 0;
        for (const tq::wstring& name : listed) {
            CtqComPtr<ItqStream> sub;
            sub.Attach(in.OpenSubStream(name.c_str()));
            if (sub)
                ++known;
        }
        return known == count;
    } catch (...) {
        return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The lists

// Sent after m_Lock is released: receivers run without a framework lock held.
void CvxwPluginManager::BroadcastMyStepsChanged()
{
    CTQComObject<CvxwUpdateHint>* made = nullptr;
    const HRESULT hr = CTQComObject<CvxwUpdateHint>::CreateInstance(&made);
    if (FAILED(hr) || !made)
        tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint(made);
    hint->m_Changed = true;
    hint->m_ElementTypesChanged = true;
    vxwBroadcastUpdateHint(hint);
}

void CvxwPluginManager::ReleaseMySteps()
{
    CtqSingleLock lock(m_Lock);
    std::vector<CvxwEBaseInfo*> kept;
    kept.reserve(m_InfoList.size());
    for (CvxwEBaseInfo* info : m_InfoList) {
        if (info && info->GetKind() == CvxwCacheable::kUserDefinedStepKind)
            AsBase(info)->Release();
        else
            kept.push_back(info);
    }
    m_InfoList.swap(kept);
    std::vector<CvxwUserDefinedBlockInfo*> steps;
    steps.swap(m_MySteps);
    for (CvxwUserDefinedBlockInfo* step : steps)
        if (step)
            AsBase(step)->Release();
}

HRESULT CvxwPluginManager::AddMyStep(const GUID& baseType, ItqStream* data, IvxwUserDefinedInfo** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    try {
        {
            CtqSingleLock lock(m_Lock);
            CtqComPtr<CTQComObject<CvxwUserDefinedBlockInfo>> step = NewStep();
            step->m_BaseType = baseType;
            step->SetData(data);
            CvxwEBaseInfo* base = nullptr;
            const uint32_t baseID = GetIDFromType(baseType);
            if (baseID != 0xFFFFFFFFu && baseID < m_InfoList.size())
                base = GetInfo(baseID);
            if (auto* block = dynamic_cast<CvxwEBlockInfo*>(base)) {
                CvxwCacheable::ManagerScope scope(this);
                step->CopyFrom(block);
            }
            GUID type = GUID_NULL;
            const HRESULT made = CoCreateGuid(&type);
            if (FAILED(made))
                tq::ThrowHr(made);
            step->m_Type = type;
            step->OnConstructed();
            step->m_Module = nullptr;
            step->m_MenuPaths.clear();
            step->m_MenuPath.clear();
            step->m_Group.clear();

            m_MySteps.reserve(m_MySteps.size() + 1);
            m_InfoList.reserve(m_InfoList.size() + 1);
            AsBase(step)->AddRef();
            m_MySteps.push_back(step);
            const uint32_t id = NextID();
            AsBase(step)->AddRef();
            m_InfoList.push_back(step);
            m_TypeIDMap[step->m_Type] = id;
            m_MyStepsChanged = true;
            *out = static_cast<IvxwUserDefinedInfo*>(static_cast<CvxwUserDefinedBlockInfo*>(step));
            (*out)->AddRef();
        }
        BroadcastMyStepsChanged();
        return S_OK;
    } catch (HRESULT hr) {
        // The step stays in the lists; a caller that sees the failure holds nothing.
        if (*out)
            (*out)->Release();
        *out = nullptr;
        return hr;
    } catch (...) {
        if (*out)
            (*out)->Release();
        *out = nullptr;
        return E_FAIL;
    }
}

HRESULT CvxwPluginManager::DeleteMyStep(IvxwUserDefinedInfo* info)
{
    if (!info)
        return E_POINTER;
    // Kept until the notice is out.
    CtqComPtr<IvxwBaseInfo> keep;
    {
        CtqSingleLock lock(m_Lock);
        // The object behind the interface: the lists hold steps, compared as objects.
        CvxwUserDefinedBlockInfo* target = nullptr;
        for (CvxwUserDefinedBlockInfo* step : m_MySteps)
            if (step && static_cast<IvxwUserDefinedInfo*>(step) == info)
                target = step;
        if (!target) {
            CtqComPtr<IvxwBaseInfo> base;
            if (SUCCEEDED(info->QueryInterface(IID_IvxwBaseInfo, reinterpret_cast<void**>(&base))) && base)
                for (CvxwUserDefinedBlockInfo* step : m_MySteps)
                    if (step && AsBase(step) == base.p)
                        target = step;
        }
        if (!target)
            return S_FALSE;
        keep = AsBase(target);
        m_MySteps.erase(std::find(m_MySteps.begin(), m_MySteps.end(), target));
        AsBase(target)->Release();
        const auto listed = std::find(m_InfoList.begin(), m_InfoList.end(), static_cast<CvxwEBaseInfo*>(target));
        if (listed != m_InfoList.end()) {
            m_InfoList.erase(listed);
            AsBase(target)->Release();
        }
        RebuildTypeIndex();
        m_MyStepsChanged = true;
    }
    try {
        BroadcastMyStepsChanged();
    } catch (HRESULT hr) {
        return hr;
    }
    return S_OK;
}

void CvxwPluginManager::NoteMyStepChanged(CvxwUserDefinedBlockInfo* step)
{
    CtqSingleLock lock(m_Lock);
    if (std::find(m_MySteps.begin(), m_MySteps.end(), step) != m_MySteps.end())
        m_MyStepsChanged = true;
}

void CvxwPluginManager::GetTypeRegistrations(const GUID& type, std::vector<CvxwESubclassInfo*>& registrations)
{
    CtqSingleLock lock(m_Lock);
    const auto range = m_SubclassIndex.equal_range(type);
    for (auto it = range.first; it != range.second; ++it)
        registrations.push_back(it->second);
    std::sort(registrations.begin(), registrations.end(), std::less<CvxwESubclassInfo*>());
}

STDMETHODIMP CvxwPluginManager::GetMyStepInfos(IvxwEStyle* style, ULONG, IvxwUserDefinedInfo*** infos, ULONG* count)
{
    if (!infos || !count)
        return E_POINTER;
    *infos = nullptr;
    *count = 0;
    CtqSingleLock lock(m_Lock);
    std::vector<IvxwUserDefinedInfo*> kept;
    for (CvxwUserDefinedBlockInfo* step : m_MySteps) {
        if (!step)
            continue;
        // A step is offered while its base block type is installed and the style takes that one.
        const uint32_t baseID = GetIDFromType(step->m_BaseType);
        CvxwEBaseInfo* base = baseID != 0xFFFFFFFFu && baseID < m_InfoList.size() ? GetInfo(baseID) : nullptr;
        if (!dynamic_cast<CvxwEBlockInfo*>(base) || !StyleAccepts(style, base))
            continue;
        IvxwUserDefinedInfo* item = step;
        item->AddRef();
        kept.push_back(item);
    }
    if (kept.empty())
        return S_OK;
    auto** array = static_cast<IvxwUserDefinedInfo**>(CoTaskMemAlloc(kept.size() * sizeof(IvxwUserDefinedInfo*)));
    if (!array) {
        for (IvxwUserDefinedInfo* item : kept)
            item->Release();
        return E_OUTOFMEMORY;
    }
    std::copy(kept.begin(), kept.end(), array);
    *infos = array;
    *count = static_cast<ULONG>(kept.size());
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The menu

void CvxwPluginManager::BuildMyStepsMenu()
{
    CtqSingleLock lock(m_Lock);
    for (vxwMenuEntryRecord* entry : m_MyStepsMenuEntries)
        vxwFreeMenuEntry(entry);
    m_MyStepsMenuEntries.clear();
    m_MyStepsMenuPathMap.clear();
    // A manager made without its roots has no insert-block menu to extend.
    if (m_BlockMenuEntries.empty() || !m_BlockMenuEntries.front())
        return;
    const vxwCommandKey root = m_BlockMenuEntries.front()->Key;
    const HMODULE resources = g_ResourceModule.load();
    auto icon = [&](int size) -> HICON {
        if (!resources)
            return nullptr;
        return static_cast<HICON>(
            LoadImageW(resources, MAKEINTRESOURCEW(kMyStepsIcon), IMAGE_ICON, size, size, m_IconLoadFlags));
    };

    vxwMenuEntryRecord* menu = vxwNewMenuEntry();
    const tq::wstring menuText = tqLoadString(resources, kMyStepsMenuText);
    menu->FieldMask = VXW_MENU_MASK_FOLDER;
    menu->Key.Guid = kMyStepsMenuCommand;
    menu->Key.ID = ++g_MyStepsMenuCounter;
    menu->Text = NewBstr(menuText);
    menu->Style = 2;
    menu->Kind = VXW_MENU_KIND_SUBMENU;
    menu->SmallIcon = icon(16);
    menu->Parent = root;
    menu->Weight = -10000;
    m_MyStepsMenuEntries.push_back(menu);
    m_MyStepsMenuPathMap.emplace(menuText, menu);

    vxwMenuEntryRecord* command = vxwNewMenuEntry();
    command->FieldMask = VXW_MENU_MASK_COMMAND;
    command->Key.Guid = kMyStepsCommand;
    command->Key.ID = 0;
    command->Text = NewBstr(tqLoadString(resources, kMyStepsCommandText));
    command->Style = 2;
    command->Kind = VXW_MENU_KIND_COMMAND;
    command->SmallIcon = icon(16);
    command->LargeIcon = icon(32);
    command->Parent = menu->Key;
    command->Weight = 10000;
    m_MyStepsMenuEntries.push_back(command);

    vxwMenuEntryRecord* separator = CreateMenuSeparator(menu->Key);
    separator->Weight = 9000;
    m_MyStepsMenuEntries.push_back(separator);

    for (CvxwUserDefinedBlockInfo* step : m_MySteps) {
        if (!step)
            continue;
        const uint32_t id = GetIDFromType(step->m_Type);
        // Only a step that is listed under its own type (its base type is installed).
        if (id == 0xFFFFFFFFu || id >= m_InfoList.size() || m_InfoList[id] != step)
            continue;
        tq::wstring path = step->m_MenuPath;
        InsertMenuPath(m_MyStepsMenuEntries, m_MyStepsMenuPathMap, path, step->m_Description, id, menu->Key,
                       kInsertBlockCommand, false);
    }
}

// ---------------------------------------------------------------------------------------------
// The files

void CvxwPluginManager::WriteMyStepList(CvxwOutStream& out, bool withData)
{
    CtqSingleLock lock(m_Lock);
    CvxwCacheable::ManagerScope scope(this);
    out << static_cast<uint32_t>(m_MySteps.size());
    for (size_t i = 0; i < m_MySteps.size(); ++i) {
        CvxwUserDefinedBlockInfo* step = m_MySteps[i];
        CtqComPtr<ItqStream> sub;
        sub.Attach(out.CreateSubStream(StepStreamName(static_cast<uint32_t>(i)).c_str()));
        if (!sub)
            throw CtqStreamException(u"The step list cannot hold its steps.");
        CvxwOutStream record(sub, nullptr, out.GetFlags());
        step->Write(record);
        if (!withData)
            continue;
        CtqComPtr<ItqStream> data = step->CurrentData();
        if (!data)
            continue;
        CtqComPtr<ItqStream> child;
        child.Attach(record.CreateSubStream(vxwMyStepDataName(step->m_Type).c_str()));
        if (!child || FAILED(CtqStreamBase::CopyTo(data, child)))
            throw CtqStreamException(u"A step's data cannot be written.");
    }
}

void CvxwPluginManager::WriteMyStepData(CvxwOutStream& out)
{
    CtqSingleLock lock(m_Lock);
    for (CvxwUserDefinedBlockInfo* step : m_MySteps) {
        CtqComPtr<ItqStream> data = step->CurrentData();
        if (!data)
            continue;
        CtqComPtr<ItqStream> sub;
        sub.Attach(out.CreateSubStream(vxwMyStepDataName(step->m_Type).c_str()));
        if (!sub || FAILED(CtqStreamBase::CopyTo(data, sub)))
            throw CtqStreamException(u"A step's data cannot be written.");
    }
}

bool CvxwPluginManager::ReadMyStepList(CvxwInStream& in, bool withData, uint32_t* announced)
{
    CtqSingleLock lock(m_Lock);
    CvxwCacheable::ManagerScope scope(this);
    bool complete = true;
    if (announced)
        *announced = 0;
    try {
        uint32_t count = 0;
        in >> count;
        if (announced)
            *announced = count;
        // Every step is a sub-stream of its own: the loop ends at the first one that is missing,
        // so a damaged count costs nothing beyond the sub-streams that are there.
        for (uint32_t i = 0; i < count; ++i) {
            CtqComPtr<ItqStream> sub;
            sub.Attach(in.OpenSubStream(StepStreamName(i).c_str()));
            if (!sub)
                throw CtqStreamException(u"A step is missing.");
            CvxwInStream record(sub, nullptr, in.GetFlags());
            uint32_t kind = 0;
            record >> kind;
            if (kind != CvxwCacheable::kUserDefinedStepKind)
                throw CtqStreamException(u"Not a step record.");
            CtqComPtr<CTQComObject<CvxwUserDefinedBlockInfo>> step = NewStep();
            step->OnConstructed();
            step->Read(record);
            // A step held already (by its own type), or one that names a type of another kind,
            // is not taken again.
            if (IsEqualGUID(step->m_Type, GUID_NULL) || m_TypeIDMap.count(step->m_Type) ||
                std::any_of(m_MySteps.begin(), m_MySteps.end(), [&](const CvxwUserDefinedBlockInfo* held) {
                    return held && IsEqualGUID(held->m_Type, step->m_Type);
                }))
                continue;
            if (withData) {
                // A step exported without data has no child: it stays without data.
                CtqComPtr<ItqStream> child;
                child.Attach(record.OpenSubStream(vxwMyStepDataName(step->m_Type).c_str()));
                if (child) {
                    CtqComPtr<CtqMemoryStream> data;
                    data.Attach(tqCreateMemoryStream(false));
                    if (FAILED(CtqStreamBase::CopyTo(child, data)))
                        throw CtqStreamException(u"A step's data cannot be read.");
                    step->SetData(data);
                }
            }
            const uint32_t baseID = GetIDFromType(step->m_BaseType);
            CvxwEBaseInfo* base = baseID != 0xFFFFFFFFu && baseID < m_InfoList.size() ? GetInfo(baseID) : nullptr;
            const bool installed = dynamic_cast<CvxwEBlockInfo*>(base) != nullptr &&
                                   base->GetKind() != CvxwCacheable::kUserDefinedStepKind;
            m_MySteps.reserve(m_MySteps.size() + 1);
            m_InfoList.reserve(m_InfoList.size() + 1);
            if (installed) {
                AsBase(step)->AddRef();
                m_InfoList.push_back(step);
            }
            AsBase(step)->AddRef();
            m_MySteps.push_back(step);
        }
    } catch (const CtqStreamException&) {
        complete = false;
    } catch (HRESULT) {
        complete = false;
    } catch (const std::bad_alloc&) {
        complete = false;
    }
    // Whatever was taken over is numbered, so that lookups and menus see a whole index.
    RebuildTypeIndex();
    return complete;
}

void CvxwPluginManager::LoadMySteps()
{
    CtqSingleLock lock(m_Lock);
    m_MyStepListDamaged = false;
    m_MyStepDataNames.clear();
    tq::wstring path;
    bool opened = false;
    bool whole = false;
    try {
        CtqSingleLock cacheLock(vxwGetCacheLock());
        path = DataFilePath(kStepListFile);
        if (!vxwMyStepsNameIsThere(path))
            return;
        CvxwScopedTimer timer(u"Loading My Steps", 1);
        std::vector<uint8_t> bytes;
        CtqComPtr<CtqMemoryStream> file;
        file.Attach(vxwOpenSharedStream(path, &bytes));
        if (file) {
            CvxwInStream in(file, nullptr, kReadFlags);
            opened = true;
            uint32_t announced = 0;
            whole = ReadMyStepList(in, false, &announced);
            // A count that lost steps leaves sub-streams that were never read.
            ULONG held = 0;
            whole = whole && SUCCEEDED(file->GetSubStreamCount(&held)) && held == announced;
        }
    } catch (...) {
        // A name that does not open as a stream (a folder, a link to nothing, no header) holds
        // no steps this process can read.
        whole = false;
    }
    for (CvxwUserDefinedBlockInfo* step : m_MySteps)
        if (step)
            m_MyStepDataNames.insert(vxwMyStepDataName(step->m_Type));
    if (whole)
        return;
    // Kept as it is: the next save sets it aside instead of writing over it.
    m_MyStepListDamaged = true;
    if (opened)
        VXW_TRACE(u"The My Steps file %s is damaged; the steps after the damage are not loaded. The file is kept "
                  u"and set aside beside it when My Steps next change.",
                  path.c_str());
    else
        VXW_TRACE(u"The My Steps file %s cannot be read; no steps are loaded from it. The file is kept and set "
                  u"aside beside it when My Steps next change.",
                  path.c_str());
}

void CvxwPluginManager::SaveMySteps()
{
    CtqSingleLock lock(m_Lock);
    // Files are written only for a change of this process: a start and an end leave them, and
    // the steps another process saved meanwhile, as they are.
    if (m_MyStepsChanged) {
        try {
            CtqSingleLock cacheLock(vxwGetCacheLock());
            // Written only under the cross-process lock; the change stays for a later save.
            if (!cacheLock.held) {
                VXW_TRACE(u"My Steps were not saved: the lock of the shared files could not be had.");
                return;
            }
            // The data file is about to be replaced: what is still only there comes into memory.
            for (CvxwUserDefinedBlockInfo* step : m_MySteps)
                if (step)
                    step->LoadMyStepData();
            const tq::wstring listPath = DataFilePath(kStepListFile);
            const tq::wstring dataPath = DataFilePath(kStepDataFile);
            if (!listPath.empty()) {
                bool dataReported = false;
                const bool dataWhole = DataFileReadWhole(dataPath, m_MySteps, m_MyStepDataNames, &dataReported);
                // Both files beside the old ones first; the old ones are replaced only when both
                // are complete: the data first, so that no list names steps whose data is not
                // there. A damaged file is set aside just before its new one takes the name.
                bool placed = WriteBeside(listPath, [&](CvxwOutStream& out) { WriteMyStepList(out, false); }) &&
                              WriteBeside(dataPath, [&](CvxwOutStream& out) { WriteMyStepData(out); });
                std::vector<std::pair<tq::wstring, tq::wstring>> setAside;
                auto keepAside = [&](const tq::wstring& path) {
                    const tq::wstring aside = SetAside(path);
                    if (aside.empty())
                        return false;
                    setAside.emplace_back(path, aside);
                    return true;
                };
                if (placed && m_MyStepListDamaged)
                    placed = keepAside(listPath);
                if (placed && !dataWhole) {
                    placed = keepAside(dataPath);
                    if (placed && !dataReported)
                        VXW_TRACE(u"The My Steps data file %s was not read whole; it is kept as %s.", dataPath.c_str(),
                                  setAside.back().second.c_str());
                }
                placed = placed && ReplaceWithSide(dataPath) && ReplaceWithSide(listPath);
                if (!placed) {
                    DeleteFileW((listPath + kSideSuffix).c_str());
                    DeleteFileW((dataPath + kSideSuffix).c_str());
                    // A damaged file goes back to its place when its new one did not take it.
                    for (const auto& moved : setAside)
                        if (!vxwMyStepsNameIsThere(moved.first))
                            MoveName(moved.second, moved.first);
                    VXW_FAILURE(u"Failed to save My Steps; the steps saved before are kept.");
                }
            }
        } catch (...) {
            VXW_FAILURE(u"Failed to save My Steps; the steps saved before are kept.");
        }
    }
    m_MyStepsChanged = false;
    m_MyStepListDamaged = false;
    m_MyStepDataNames.clear();
    ReleaseMySteps();
    RebuildTypeIndex();
}

STDMETHODIMP CvxwPluginManager::ImportMySteps(LPCWSTR path)
{
    if (!path || !*path)
        return E_FAIL;
    bool complete = false;
    {
        CtqSingleLock lock(m_Lock);
        const size_t before = m_MySteps.size();
        try {
            // A file the user chose: opened as named, links and all.
            CtqComPtr<CtqFileStream> file;
            file.Attach(tqCreateFileStream(path, false, true, false, false));
            if (!file)
                return E_FAIL;
            CvxwInStream in(file, nullptr, kReadFlags);
            complete = ReadMyStepList(in, true);
        } catch (...) {
            complete = false;
        }
        // The steps taken over are this process's change, also from a file that failed halfway.
        if (m_MySteps.size() != before)
            m_MyStepsChanged = true;
    }
    try {
        BroadcastMyStepsChanged();
    } catch (HRESULT) {
    }
    return complete ? S_OK : E_FAIL;
}

STDMETHODIMP CvxwPluginManager::ExportMySteps(LPCWSTR path)
{
    if (!path || !*path)
        return E_FAIL;
    std::vector<CtqComPtr<IvxwBaseInfo>> steps;
    {
        CtqSingleLock lock(m_Lock);
        for (CvxwUserDefinedBlockInfo* step : m_MySteps)
            if (step)
                steps.emplace_back(AsBase(step));
    }
    // The data still only in the data file comes along.
    for (const auto& step : steps)
        static_cast<CvxwUserDefinedBlockInfo*>(static_cast<CvxwEBaseInfo*>(step.p))->LoadMyStepData();
    // Beside the target first: a failed export leaves a file that was there as it was.
    const tq::wstring target(path);
    if (!WriteBeside(target, [&](CvxwOutStream& out) { WriteMyStepList(out, true); }) || !ReplaceWithSide(target))
        return E_FAIL;
    return S_OK;
}

// The page's stream (its save, load and binding after a load) and its kept window layout.
#include <Task/Workspace/WorkArea.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include <objbase.h>
#include <tq/paths.h>
#include <tq/hresult.h>

#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/ChunkNames.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/Task.h>
#include <Task/Model/ViewToolbarSite.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>
#include <Task/Styles/ToolManager.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Task/Core/Language.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Styles/ETool.h>
#include <Hosts/Include/vxUIManager.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>
#include <tqstream/tqstreamobj.h>

namespace {

// The user-interface settings category and the primary page's layout setting in it.
constexpr GUID kUISettingsCategory = tq::MakeGuid("47C113E0-7FF0-4EE6-8E9B-9F6FDA3C5D8A");
constexpr const char16_t* kPrimaryLayoutSetting = u"PrimaryWorkarea-UILayout";
// The flags word of a layout stream written from the living frame.
constexpr DWORD kLayoutWriteFlags = 0x2;
// What the host's UI manager is told when it saves its state into a layout.
constexpr DWORD kUIManagerSaveFlags = 2;

CtqComPtr<IvxwViewToolbarSite> FrameSite(CvxwTask* task)
{
    CtqComPtr<IvxwViewToolbarSite> site;
    if (task && FAILED(task->QueryServerSite(tq::uuidof<IvxwViewToolbarSite>(), reinterpret_cast<void**>(&site))))
        site = nullptr;
    return site;
}

CtqComPtr<ItqStream> NewMemoryStream()
{
    CtqComPtr<ItqStream> stream;
    stream.Attach(static_cast<ItqStream*>(tqCreateMemoryStream(false)));
    return stream;
}

// A rewound copy of the source (its data and sub-streams) in a new memory stream; null when it
// cannot be made.
CtqComPtr<ItqStream> CopyOf(ItqStream* source)
{
    try {
        CtqComPtr<ItqStream> copy = NewMemoryStream();
        CtqStreamBase::RewindAll(source);
        if (!copy || FAILED(CtqStreamBase::CopyTo(source, copy)))
            return CtqComPtr<ItqStream>();
        CtqStreamBase::RewindAll(copy);
        return copy;
    } catch (...) {
        return CtqComPtr<ItqStream>();
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The page's stream

namespace {

// The flags of the page's stream: blocks and session items in place, and the two copy flags.
constexpr DWORD kInlineFlag = 0x08;
constexpr DWORD kCopyFlags = 0x10 | 0x20;
// The view that shows the page of the active tool of the view's create reason.
constexpr GUID kToolPageView = tq::MakeGuid("067DCDFF-0914-4C39-9D95-292C40C78BCA");
// The localised default texts: "Monitor / Record" and "Playback" with their descriptions.
constexpr uint32_t kMonitorNameText = 147;
constexpr uint32_t kMonitorDescriptionText = 496;
constexpr uint32_t kPlaybackNameText = 145;
constexpr uint32_t kPlaybackDescriptionText = 497;

// The identity of an offline data group behind the object; GUID_NULL for none.
GUID GroupID(IUnknown* object)
{
    GUID id = GUID_NULL;
    CtqComPtr<IvxwOfflineDataGroup> group;
    if (object && SUCCEEDED(object->QueryInterface(tq::uuidof<IvxwOfflineDataGroup>(), reinterpret_cast<void**>(&group))) &&
        group && FAILED(group->GetID(&id)))
        id = GUID_NULL;
    return id;
}

// The tool a tool manager's look-up handed out with a reference, held by that reference.
CtqComPtr<CvxwETool> Adopt(CvxwETool* tool)
{
    CtqComPtr<CvxwETool> held(tool);
    if (tool)
        tool->GetUnknown()->Release();
    return held;
}

using vxwChunks::CreatePart;
using vxwChunks::OpenPart;

// A writer over a part of the page's stream, with the version the page's stream was written with.
struct PartWriter : CtqOutStream {
    PartWriter(ItqStream* part, const CtqStreamBase& parent)
        : CtqOutStream(part, parent.GetMajorVersion(), parent.GetMinorVersion(), parent.GetBuildVersion())
    {
    }
};

}  // namespace

CtqComPtr<IvxUIManagerState> CvxwWorkArea::UIManagerOf(CvxwTask* task)
{
    CtqComPtr<IvxUIManagerState> manager;
    if (task && FAILED(task->QueryServerSite(tq::uuidof<IvxUIManagerState>(), reinterpret_cast<void**>(&manager))))
        manager = nullptr;
    return manager;
}

HRESULT CvxwWorkArea::Save(CvxwOutStream& stream)
{
    const DWORD flags = stream.GetFlags();
    tq::wstring name;
    tq::wstring description;
    GUID logID = GUID_NULL;
    {
        CtqSingleLock lock(m_Lock);
        name = m_Name;
        description = m_Description;
        // A page that is not active keeps the log it is to show once activated.
        logID = m_ActiveLog ? GroupID(m_ActiveLog) : m_LogChangePending ? GroupID(m_PendingLog) : GUID_NULL;
    }
    m_ActiveLogID = logID;
    m_LastRunValuesID = GroupID(m_LastRunValues);
    stream << m_ID << name << description << static_cast<uint8_t>(m_ProcessesLoggedData ? 1 : 0)
           << static_cast<uint8_t>(m_PendingFirstActivation ? 1 : 0) << m_ActiveLogID << m_LastRunValuesID;

    HRESULT result = S_OK;
    if (flags & kInlineFlag) {
        result = m_BlockList ? m_BlockList->DoWrite(stream) : E_FAIL;
    } else if (const CtqComPtr<ItqStream> part = CreatePart(stream, u"vxwBlocks")) {
        CvxwOutStream out(part, stream.GetContext(), flags);
        result = m_BlockList ? m_BlockList->DoWrite(out) : E_FAIL;
    } else {
        result = E_FAIL;
    }
    if (SUCCEEDED(result)) {
        if (!m_SessionManager) {
            result = E_FAIL;
        } else if (flags & kInlineFlag) {
            result = m_SessionManager->WriteItems(&stream);
        } else if (const CtqComPtr<ItqStream> part = CreatePart(stream, u"vxwSessionManager")) {
            CvxwOutStream out(part, stream.GetContext(), flags);
            result = m_SessionManager->WriteItems(&out);
        } else {
            result = E_FAIL;
        }
    }
    if (SUCCEEDED(result))
        result = m_ToolManager ? m_ToolManager->Write(stream) : E_FAIL;

    if (const CtqComPtr<ItqStream> part = CreatePart(stream, u"vxwWorkAreaUI")) {
        m_ViewToolID = GUID_NULL;
        if (IsEqualGUID(m_ViewInfo.ViewID, kToolPageView)) {
            CvxwETool* found = nullptr;
            if (m_ToolManager)
                m_ToolManager->GetActiveTool(m_ViewInfo.CreateReason, &found);
            if (!found && m_Task)
                m_Task->GetToolManager().GetActiveTool(m_ViewInfo.CreateReason, &found);
            const CtqComPtr<CvxwETool> tool = Adopt(found);
            if (tool && FAILED(tool->GetInstanceGuid(&m_ViewToolID)))
                m_ViewToolID = GUID_NULL;
        }
        const uint32_t updates = GetViewUpdateMode();
        PartWriter ui(part, stream);
        ui << m_ViewInfo.ViewID << m_ViewToolID << static_cast<uint8_t>(updates == 0 ? 1 : 0);
        const auto writeValues = [&](CtqOutStream& out) {
            out << updates << static_cast<uint8_t>(m_NameCustomised ? 1 : 0) << m_NameResourceID
                << m_DescriptionResourceID;
        };
        // Writers before 5.5.19 kept the values in the view part itself; the child is made in
        // both forms.
        const CtqComPtr<ItqStream> ui55 = CreatePart(ui, u"vxwWorkAreaUI55");
        if (!stream.IsVersionAtLeast(5, 5, 19)) {
            writeValues(ui);
        } else if (ui55) {
            PartWriter values(ui55, stream);
            writeValues(values);
        }
        if (const CtqComPtr<ItqStream> ui60 = CreatePart(ui, u"vxwWorkAreaUI60")) {
            int32_t index = -1;
            if (m_ActiveBlock && m_BlockList && m_BlockList->ContainsBlock(m_ActiveBlock))
                index = static_cast<int32_t>(m_BlockList->GetBlockIndex(m_ActiveBlock));
            PartWriter active(ui60, stream);
            active << index;
        }
    }

    if (const CtqComPtr<ItqStream> part = CreatePart(stream, u"vxwExecutionConfig")) {
        CvxwOutStream out(part, stream.GetContext(), flags);
        if (m_ExecutionEngine)
            m_ExecutionEngine->WriteRunConfiguration(out);
    }

    // The page the user sees writes the frame as it is now (the manager's target page while it
    // writes its pages, else its active one); any other page keeps the layout it captured.
    bool seen = false;
    if (CvxwWorkAreaManager* areas = m_Task ? m_Task->GetWorkAreaManager() : nullptr) {
        CtqComPtr<CTQComObject<CvxwWorkArea>> shown = areas->GetSavedActiveWorkArea();
        if (!shown)
            shown = areas->GetActiveWorkArea();
        seen = static_cast<CvxwWorkArea*>(shown.get()) == this;
    }
    CtqComPtr<IUnknown> site;
    if (seen && m_Task && FAILED(m_Task->QueryServerSite(IID_IUnknown, reinterpret_cast<void**>(&site))))
        site = nullptr;
    if (site) {
        if (const CtqComPtr<ItqStream> part = CreatePart(stream, u"WindowLayout60")) {
            CvxwOutStream out(part, nullptr, kLayoutWriteFlags);
            WriteUILayout(out);
        }
    } else if (GetUILayout()) {
        if (const CtqComPtr<ItqStream> part = CreatePart(stream, u"WindowLayout60"))
            CopyUILayoutTo(part);
    }
    return result;
}

HRESULT CvxwWorkArea::Load(CvxwInStream& stream)
{
    const DWORD flags = stream.GetFlags();
    const bool asCopy = (flags & kCopyFlags) != 0;
    m_PendingFirstActivation = false;
    m_LoadedNotActivated = true;

    GUID id = GUID_NULL;
    tq::wstring name;
    tq::wstring description;
    stream >> id >> name >> description;
    if (asCopy)
        CoCreateGuid(&id);
    m_ID = id;
    bool keptName = false;
    {
        CtqSingleLock lock(m_Lock);
        keptName = asCopy && !m_Name.empty();
        if (!keptName)
            m_Name = name;
        m_Description = description;
    }
    uint8_t processes = 0;
    uint8_t pendingFirst = 0;
    stream >> processes >> pendingFirst >> m_ActiveLogID >> m_LastRunValuesID;
    m_ProcessesLoggedData = processes != 0;
    m_PendingFirstActivation = pendingFirst != 0;

    HRESULT result = S_OK;
    if (flags & kInlineFlag) {
        result = m_BlockList ? m_BlockList->DoRead(stream) : E_FAIL;
    } else if (const CtqComPtr<ItqStream> part = OpenPart(stream, u"vxwBlocks")) {
        CvxwInStream in(part, stream.GetContext(), flags);
        result = m_BlockList ? m_BlockList->DoRead(in) : E_FAIL;
    } else {
        result = E_FAIL;
    }
    if (SUCCEEDED(result)) {
        if (!m_SessionManager) {
            result = E_FAIL;
        } else if (flags & kInlineFlag) {
            result = m_SessionManager->Read(&stream);
        } else if (const CtqComPtr<ItqStream> part = OpenPart(stream, u"vxwSessionManager")) {
            CvxwInStream in(part, stream.GetContext(), flags);
            result = m_SessionManager->Read(&in);
        } else {
            result = E_FAIL;
        }
    }
    if (SUCCEEDED(result))
        result = m_ToolManager ? m_ToolManager->Read(stream) : E_FAIL;
    // The blocks were read anew: an active block that is no longer listed is gone.
    if (m_ActiveBlock && !(m_BlockList && m_BlockList->ContainsBlock(m_ActiveBlock)))
        m_ActiveBlock = nullptr;

    if (const CtqComPtr<ItqStream> part = OpenPart(stream, u"vxwWorkAreaUI")) {
        m_ViewToolID = GUID_NULL;
        CtqInStream ui(part);
        ui >> m_ViewInfo.ViewID >> m_ViewToolID;
        if (stream.IsVersionAtLeast(5, 0, 11)) {
            uint8_t viewsOff = 0;
            ui >> viewsOff;
            m_UpdateModeWhileRunning.store(viewsOff == 0 ? 1 : 0, std::memory_order_relaxed);
        }
        const auto readValues = [&](CtqInStream& in) {
            uint32_t updates = 0;
            in >> updates;
            // A mode the page does not know leaves the one it has.
            SetViewUpdateMode(updates);
            if (stream.IsVersionAtLeast(5, 5, 18)) {
                uint8_t customised = 0;
                in >> customised >> m_NameResourceID >> m_DescriptionResourceID;
                m_NameCustomised = customised != 0;
            }
        };
        if (const CtqComPtr<ItqStream> ui55 = OpenPart(ui, u"vxwWorkAreaUI55")) {
            if (stream.IsVersionAtLeast(5, 5, 19)) {
                CtqInStream values(ui55);
                readValues(values);
            } else {
                readValues(ui);
            }
        }
        if (const CtqComPtr<ItqStream> ui60 = OpenPart(ui, u"vxwWorkAreaUI60")) {
            CtqInStream active(ui60);
            int32_t index = -1;
            active >> index;
            // The index is outside data: one that names no listed block gives none.
            const size_t count = m_BlockList ? m_BlockList->GetCount() : 0;
            m_ActiveBlock = index >= 0 && static_cast<size_t>(index) < count
                                ? m_BlockList->GetBlockFromIndex(static_cast<uint32_t>(index))
                                : nullptr;
        }
    }
    if (keptName) {
        // The kept name is the page's own: the stored default texts no longer apply to it.
        m_NameCustomised = true;
        m_NameResourceID = 0;
        m_DescriptionResourceID = 0;
    }

    if (const CtqComPtr<ItqStream> part = OpenPart(stream, u"vxwExecutionConfig")) {
        CvxwInStream in(part, stream.GetContext(), flags);
        if (m_ExecutionEngine)
            m_ExecutionEngine->ReadRunConfiguration(in);
    }

    if (!m_NameCustomised) {
        tq::wstring current = GetName();
        if (m_NameResourceID == 0 && current == u"Monitor / Record") {
            m_NameResourceID = kMonitorNameText;
            m_DescriptionResourceID = kMonitorDescriptionText;
        } else if (m_NameResourceID == 0 && current == u"Playback") {
            m_NameResourceID = kPlaybackNameText;
            m_DescriptionResourceID = kPlaybackDescriptionText;
        }
        if (m_NameResourceID != 0) {
            // A language module without the text leaves the page its stored name.
            const tq::wstring localName = vxwLoadResourceString(m_NameResourceID);
            const tq::wstring localDescription = vxwLoadResourceString(m_DescriptionResourceID);
            CtqSingleLock lock(m_Lock);
            if (!localName.empty()) {
                m_Name = localName;
                m_Description = localDescription;
            }
        }
    }

    if (const CtqComPtr<ItqStream> part = OpenPart(stream, u"WindowLayout60"))
        SetUILayout(CopyOf(part));
    else
        SetUILayout(nullptr);
    return result;
}

HRESULT CvxwWorkArea::PostLoadFromStorage(ULONG pass, ItqStream* stream, ULONG flags)
{
    CvxwOfflineDataManager* logs = m_Task ? m_Task->GetOfflineDataManager() : nullptr;
    if (!IsEqualGUID(m_ActiveLogID, GUID_NULL) && logs) {
        CtqComPtr<IvxwOfflineDataGroup> group;
        if (SUCCEEDED(logs->FindOfflineGroupById(&m_ActiveLogID, &group)) && group) {
            CtqSingleLock lock(m_Lock);
            m_ActiveLog = group;
        }
    }
    if (!IsEqualGUID(m_LastRunValuesID, GUID_NULL)) {
        CtqComPtr<IvxwOfflineDataGroup> group;
        if (!logs || FAILED(logs->FindOfflineGroupById(&m_LastRunValuesID, &group)) || !group) {
            VXW_ASSERT_EXPR(u"offlineGroup", false, u"Could not bind to last run values");
        } else {
            CtqComPtr<IvxwSnapshotDataGroup> values;
            if (FAILED(group->QueryInterface(tq::uuidof<IvxwSnapshotDataGroup>(), reinterpret_cast<void**>(&values))))
                values = nullptr;
            m_LastRunValues = values;
        }
    }

    // All three are told, whatever one of them answers.
    bool anotherPass = false;
    if (m_SessionManager)
        anotherPass |= m_SessionManager->PostLoadFromStorage(pass, stream, flags) == VXW_S_ANOTHER_PASS;
    if (m_BlockList)
        anotherPass |= m_BlockList->PostLoadFromStorage(pass, stream, flags) == VXW_S_ANOTHER_PASS;
    if (m_ToolManager)
        anotherPass |= m_ToolManager->PostLoadFromStorage(pass, stream, flags) == VXW_S_ANOTHER_PASS;

    if (IsEqualGUID(m_ViewInfo.ViewID, kToolPageView)) {
        m_ViewInfo.ViewID = m_ViewToolID;
        CvxwToolManager* owner = m_ToolManager;
        CvxwETool* found = nullptr;
        if (owner)
            owner->FindTool(&m_ViewToolID, &found);
        if (!found && m_Task) {
            owner = &m_Task->GetToolManager();
            owner->FindTool(&m_ViewToolID, &found);
        }
        if (const CtqComPtr<CvxwETool> tool = Adopt(found))
            m_ViewInfo.CreateReason = owner->DeactivateTool(tool.get());
    }
    m_SavedViewInfo = m_ViewInfo;

    if (!m_ActiveBlock && m_BlockList) {
        CtqSingleLock lock(*m_BlockList);
        if (!m_BlockList->m_Blocks.empty())
            m_ActiveBlock = m_BlockList->m_Blocks.front();
    }
    return anotherPass ? VXW_S_ANOTHER_PASS : S_OK;
}

void CvxwWorkArea::InitViewSettings()
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    GUID application = GUID_NULL;
    if (m_Task)
        if (const CtqComPtr<CvxwEStyle> style = m_Task->GetActiveStyle())
            application = style->GetApplicationID();
    // Without a style the settings are the task type's, as the layout setting's are.
    if (IsEqualGUID(application, GUID_NULL) && m_Task)
        m_Task->GetTaskTypeID(&application);
    PrimaryUILayoutSetting(manager, &application);
    if (!manager)
        return;
    const CtqBstrHolder name(u"vxwViewUIUpdates");
    ULONG updates = 1;
    if (FAILED(manager->GetPreferenceUInt(&application, &kUISettingsCategory, name.m_str, 1, &updates)))
        updates = 1;
    SetViewUpdateMode(updates);
}

// ---------------------------------------------------------------------------------------------
// The kept window layout

CtqComPtr<ItqStream> CvxwWorkArea::GetUILayout()
{
    CtqSingleLock lock(m_UILayoutLock);
    return m_UILayout;
}

void CvxwWorkArea::SetUILayout(ItqStream* layout)
{
    CtqComPtr<ItqStream> previous;
    CtqSingleLock lock(m_UILayoutLock);
    previous = std::move(m_UILayout);
    m_UILayout = layout;
    lock.Unlock();
}

tq::wstring CvxwWorkArea::GetUILayoutFile()
{
    CtqSingleLock lock(m_UILayoutLock);
    return m_UILayoutFile;
}

HRESULT CvxwWorkArea::CopyUILayoutTo(ItqStream* target)
{
    if (!target)
        return E_POINTER;
    const CtqComPtr<ItqStream> kept = GetUILayout();
    if (!kept)
        return S_FALSE;
    CtqSingleLock turn(m_UILayoutCopyLock);
    try {
        CtqStreamBase::RewindAll(kept);
        return CtqStreamBase::CopyTo(kept, target);
    } catch (...) {
        return E_FAIL;
    }
}

CtqComPtr<ItqStream> CvxwWorkArea::CopyUILayout()
{
    const CtqComPtr<ItqStream> kept = GetUILayout();
    if (!kept)
        return CtqComPtr<ItqStream>();
    CtqSingleLock turn(m_UILayoutCopyLock);
    return CopyOf(kept);
}

void CvxwWorkArea::WriteUILayout(CvxwOutStream& stream)
{
    // The UI manager's state goes with a task's load or save only; the layout commands meet the
    // frame's part alone.
    if (m_Task && m_Task->IsStreaming() == S_OK)
        if (const CtqComPtr<IvxUIManagerState> manager = UIManagerOf(m_Task)) {
            CtqComPtr<ItqStream> part;
            part.Attach(stream.CreateSubStream(u"vxwUIManager"));
            if (part)
                manager->SaveState(part, kUIManagerSaveFlags);
        }
    const CtqComPtr<IvxwViewToolbarSite> site = FrameSite(m_Task);
    if (!site)
        return;
    CtqComPtr<ItqStream> part;
    part.Attach(stream.CreateSubStream(u"vxwUILayout"));
    if (part)
        site->SaveUILayout(part);
}

void CvxwWorkArea::CaptureUILayout()
{
    if (!FrameSite(m_Task))
        return;
    CtqComPtr<ItqStream> captured = NewMemoryStream();
    try {
        CvxwOutStream out(captured, nullptr, kLayoutWriteFlags);
        WriteUILayout(out);
    } catch (...) {
        // A layout that could not be written whole is not kept; the one before stays.
        return;
    }
    SetUILayout(captured);
}

HRESULT CvxwWorkArea::RestoreUILayout(ItqStream** layout, bool force)
{
    if (!layout)
        return E_POINTER;
    if (!GetUILayout() && m_Task && (force || !m_Task->m_Loaded.load())) {
        if (const CtqComPtr<CvxwEStyle> style = m_Task->GetActiveStyle()) {
            BSTR file = nullptr;
            if (SUCCEEDED(style->GetDefaultUILayoutFile(&file)) && file && *file)
                LoadUILayoutFromFile(tq::wstring(file, SysStringLen(file)), true);
            SysFreeString(file);
        }
    }
    // A copy: the caller reads it at leisure while the kept one may be copied or replaced.
    CtqComPtr<ItqStream> copy = CopyUILayout();
    if (!copy)
        return S_FALSE;
    *layout = copy.Detach();
    return S_OK;
}

HRESULT CvxwWorkArea::LoadUILayoutFromFile(const tq::wstring& path, bool keepPath)
{
    CtqComPtr<ItqStream> loaded;
    try {
        // The whole file is copied into memory: one beyond the bound is refused unread.
        std::string hostPath;
        std::error_code failure;
        if (tq::WindowsPathToHost(path, &hostPath) == ERROR_SUCCESS) {
            const uintmax_t size = std::filesystem::file_size(hostPath, failure);
            if (!failure && size > kMaxUILayoutFileBytes)
                return E_FAIL;
        }
        CtqComPtr<ItqStream> file;
        file.Attach(static_cast<ItqStream*>(tqCreateFileStream(path, false, true, false, false)));
        if (!file)
            return E_FAIL;
        loaded = CopyOf(file);
    } catch (...) {
        return E_FAIL;
    }
    if (!loaded)
        return E_FAIL;
    {
        CtqComPtr<ItqStream> previous;
        CtqSingleLock lock(m_UILayoutLock);
        previous = std::move(m_UILayout);
        m_UILayout = loaded;
        if (keepPath)
            m_UILayoutFile = path;
        lock.Unlock();
    }
    if (!keepPath && m_Task && m_Task->GetWorkAreaManager())
        m_Task->GetWorkAreaManager()->ReadUILayout(m_Task, true);
    return S_OK;
}

HRESULT CvxwWorkArea::PrimaryUILayoutSetting(CvxwPluginManager* manager, const GUID* applicationID, bool store)
{
    if (!manager)
        manager = CvxwPluginManager::GetManager(false);
    GUID application = applicationID ? *applicationID : GUID_NULL;
    if (IsEqualGUID(application, GUID_NULL) && m_Task)
        m_Task->GetTaskTypeID(&application);
    if (!manager)
        return E_FAIL;
    if (IsPrimary() != S_OK)
        return S_FALSE;
    const CtqBstrHolder name(kPrimaryLayoutSetting);
    if (store) {
        // A copy of its own: the setting outlives the page, and the page replaces its layout.
        const CtqComPtr<ItqStream> copy = CopyUILayout();
        if (!copy)
            return S_FALSE;
        return manager->SetPreferenceObject(&application, &kUISettingsCategory, name.m_str, copy.get(), 0);
    }
    ItqStream* stored = nullptr;
    const HRESULT hr = manager->GetPreferenceObject(&application, &kUISettingsCategory, name.m_str, &stored);
    CtqComPtr<ItqStream> held;
    held.Attach(stored);
    if (hr != S_OK || !held)
        return S_FALSE;
    // The stored stream stays the setting's: the page keeps a copy.
    const CtqComPtr<ItqStream> copy = CopyOf(held);
    if (!copy)
        return E_FAIL;
    SetUILayout(copy);
    return S_OK;
}

// The task's tool, project, layout and debugging commands: showing and activating tools, committing
// and reverting the task, refreshing the views, handing the task to the host's network manager,
// the window layout kept as the default, restored and reset, and the debug commands (event
// tracer, block traces, re-queueing the runnable blocks, cluster iterations, the layout dump, the
// undo history), with the state handlers of commit, revert and the two traces.
//
// The tool, layout, network and debug commands take no task lock: the tool manager, the work
// area's kept layout and the engine lock themselves, and the trace switches are atomics that the
// run thread reads without a lock.
#include <Task/Commands/TaskCommandsDetail.h>

#include <atomic>

#include <objbase.h>
#include <oleauto.h>

#include <Hosts/Include/vxNetManager.h>
#include <Hosts/Include/vxServerSite.h>
#include <Task/Core/Language.h>
#include <Task/Execution/ExecutionTrace.h>
#include <Task/Plugins/EToolInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Model/ViewToolbarSite.h>
#include <Task/Styles/ETool.h>
#include <Task/Styles/EStyle.h>
#include <Task/Styles/ToolManager.h>
#include <Task/Workspace/TaskManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <tqstream/tqstreamobj.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

namespace {

constexpr UINT kCommitLockedMessage = 87;
// OK button, error icon, task-modal, topmost.
constexpr UINT kCommitLockedStyle = 0x42010;
// The plug-in manager's answer for a type it has no id for.
constexpr uint32_t kNoTypeID = 0xFFFFFFFF;
// What the layout commands tell the host: the frame's layout changed.
constexpr DWORD kHostChangeLayout = 0x10;
// The debug dump's fixed file (the file layer keeps it inside the machine's sandbox).
constexpr const char16_t* kLayoutDumpFile = u"C:\\tmp.txt";

// The active style's display name; empty without a style or a name.
tq::wstring StyleDisplayName(CvxwTask* task)
{
    tq::wstring text;
    if (const CtqComPtr<CvxwEStyle> style = task->GetActiveStyle()) {
        BSTR name = nullptr;
        if (SUCCEEDED(style->GetDisplayName(&name)) && name)
            text.assign(name, SysStringLen(name));
        SysFreeString(name);
    }
    return text;
}

// Whether the type's registered info is a tool type info, and its shared flag (the first query
// of the tool info's second interface), both read under the plug-in manager's lock.
bool ReadToolTypeInfo(CvxwPluginManager* plugins, const GUID& type, bool& shared)
{
    shared = false;
    if (!plugins)
        return false;
    CtqSingleLock lock(plugins->m_Lock);
    const uint32_t id = plugins->GetIDFromType(type);
    if (id == kNoTypeID)
        return false;
    const auto* info = dynamic_cast<CvxwEToolInfo*>(plugins->GetInfo(id));
    if (!info)
        return false;
    shared = info->m_ToolFlagA;
    return true;
}

// The tool's activate operation (it shows the tool and tells the host's tool pane), then the
// reference the lookup handed out is given back.
void ActivateFound(CvxwETool* tool)
{
    if (!tool)
        return;
    tool->Activate();
    tool->GetUnknown()->Release();
}

void Toggle(std::atomic<bool>& traceSwitch)
{
    bool on = traceSwitch.load(std::memory_order_relaxed);
    while (!traceSwitch.compare_exchange_weak(on, !on, std::memory_order_relaxed))
        ;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tools

void CvxwTask::OnViewTool(uint32_t id)
{
    CvxwPluginManager* plugins = CvxwPluginManager::GetManager(false);
    const GUID type = plugins ? plugins->GetTypeGuidFromID(id) : GUID_NULL;
    if (!m_ToolManager.HasToolOfType(&type)) {
        bool shared = false;
        if (!ReadToolTypeInfo(plugins, type, shared))
            VXW_ASSERT_EXPR_FMT(u"toolInfo", false, u"Could not get tool info: %s", tq::GuidToString(type).c_str());
        // Asked also without an info: the tool manager reports what it cannot make.
        ToolOptions options;
        options.shared = shared;
        options.show = true;
        options.announce = true;
        CreateTool(&id, nullptr, options, nullptr);
        return;
    }
    if (!m_ToolManager.ShowToolOfType(&type, true) || InCommand())
        return;
    CvxwETool* tool = nullptr;
    m_ToolManager.FindToolByType(&type, &tool);
    ActivateFound(tool);
}

void CvxwTask::OnActivateTool(uint32_t id)
{
    CvxwPluginManager* plugins = CvxwPluginManager::GetManager(false);
    if (!plugins)
        return;
    // An id that names no tool instance gives the null GUID, which must not match a tool either.
    const GUID instance = plugins->GetGuidForCommandID(id);
    if (IsEqualGUID(instance, GUID_NULL))
        return;
    CvxwETool* tool = nullptr;
    m_ToolManager.FindTool(&instance, &tool);
    ActivateFound(tool);
}

// ---------------------------------------------------------------------------------------------
// The project

void CvxwTask::OnCommitTask()
{
    {
        CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Plain);
        if (lock) {
            const CvxwTQIMHolder identity(this);
            CvxwTaskManager::GetManager().CommitTask(identity.Get(), false);
            return;
        }
    }
    // The task is busy elsewhere: the person hears why nothing was saved. Without a site there is
    // no one to tell, and nothing changes.
    CtqComPtr<IvxServerSite> site;
    if (FAILED(QueryServerSite(IID_IvxServerSite, reinterpret_cast<void**>(&site))) || !site)
        return;
    const tq::wstring styleText = StyleDisplayName(this);
    const tq::wstring message =
        tqFormatResourceString(g_ResourceModule.load(), kCommitLockedMessage, styleText.c_str());
    int button = IDOK;
    site->ShowMessageBox(message.c_str(), styleText.c_str(), kCommitLockedStyle, &button);
}

void CvxwTask::OnRevertTask()
{
    {
        // Entered and left so that pending view edits are applied and a run ends first; a task
        // held elsewhere is not read back under its holder.
        CvxwTaskCommandLock lock(this, CvxwLockProfile::Edit, CvxwExitKind::Plain);
        if (!lock)
            return;
    }
    // Outside the lock: reading the task back takes it itself.
    const CvxwTQIMHolder identity(this);
    CvxwTaskManager::GetManager().RevertTask(identity.Get());
}

void CvxwTask::OnRefresh()
{
    CvxwTaskCommandLock lock(this, CvxwLockProfile::Refresh, CvxwExitKind::Structural);
    if (!lock)
        return;
    // Delivered when the command ends.
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_Changed = true;
    hint->m_Refresh = true;
    SendUpdateHint(hint.get());
}

// ---------------------------------------------------------------------------------------------
// The window layout. No task lock: the work area guards its kept layout itself, and the host
// frame is only reached from this thread.

void CvxwTask::OnSaveLayoutAsDefault()
{
    // The standard style alone keeps a default layout, and not while the task is busy.
    const CtqComPtr<CvxwEStyle> style = GetActiveStyle();
    if (!style || style->UsesDataIdentity() == 0 || (GetStateFlags() & 0x4) != 0)
        return;
    const auto area = vxwcmd::ActiveArea(this).area;
    if (!area)
        return;
    if (area->IsActive() == S_OK)
        area->CaptureUILayout();
    if (!area->GetUILayout())
        return;
    GUID taskType = GUID_NULL;
    GetTaskTypeID(&taskType);
    area->PrimaryUILayoutSetting(nullptr, &taskType, true);
}

void CvxwTask::OnRestoreDefaultLayout()
{
    const auto area = vxwcmd::ActiveArea(this).area;
    if (!area)
        return;
    area->SetUILayout(nullptr);
    area->PrimaryUILayoutSetting(nullptr, nullptr);
    m_WorkAreaManager->ReadUILayout(this, true);
    NotifyHostChanged(kHostChangeLayout);
}

void CvxwTask::OnResetLayout()
{
    const auto area = vxwcmd::ActiveArea(this).area;
    if (!area)
        return;
    area->SetUILayout(nullptr);
    // Seeds the kept layout from the style's default layout file, when the style names one.
    CtqComPtr<ItqStream> seeded;
    area->RestoreUILayout(&seeded, true);
    m_WorkAreaManager->ReadUILayout(this, true);
    NotifyHostChanged(kHostChangeLayout);
}

// ---------------------------------------------------------------------------------------------
// The network manager

void CvxwTask::OnNetManager()
{
    CtqComPtr<IUnknown> registered;
    registered.Attach(CvxwPluginManager::StaticGetNetManager());
    if (!registered)
        return;
    // Called only through the interface the manager answers: the object the host registered may
    // be of another kind.
    CtqComPtr<IvxNetUIManager> manager;
    if (FAILED(registered->QueryInterface(tq::uuidof<IvxNetUIManager>(), reinterpret_cast<void**>(&manager))) ||
        !manager)
        return;
    manager->ManageTask(static_cast<IvxwTask*>(GetTaskInterface()));
}

// ---------------------------------------------------------------------------------------------
// Debugging

void CvxwTask::vxwImpRunEventTracer()
{
    vxwRunEventTracer();
}

void CvxwTask::OnTraceBlockStages()
{
    Toggle(g_TraceExecutionFlow);
}

void CvxwTask::OnTraceBlockDependencies()
{
    Toggle(g_TraceExecutionReadiness);
}

void CvxwTask::OnTraceRunnableBlocks()
{
    // The run thread waiting for a ready block takes the request, switches the dependency trace
    // on and queues the runnable blocks again.
    const vxwcmd::ActiveArea active(this);
    if (active.engine)
        active.engine->RequestSchedulingTrace();
}

void CvxwTask::OnResetClusterIterations()
{
    // The engine takes the task lock for the reset itself.
    const vxwcmd::ActiveArea active(this);
    if (active.engine)
        active.engine->ResetClusterIterations();
}

void CvxwTask::OnDumpUILayout()
{
    CtqComPtr<IUnknown> frame;
    if (FAILED(QueryServerSite(tq::uuidof<IvxwViewToolbarSite>(), reinterpret_cast<void**>(&frame))) || !frame)
        return;
    const auto area = vxwcmd::ActiveArea(this).area;
    if (!area)
        return;
    try {
        CtqComPtr<ItqStream> file;
        file.Attach(static_cast<ItqStream*>(tqCreateFileStream(kLayoutDumpFile, true, false, true, false)));
        if (!file)
            return;
        // The file's sub-streams are stored when the file stream goes.
        CvxwOutStream out(file, nullptr, 0);
        area->WriteUILayout(out);
    } catch (const CtqStreamException&) {
        // A dump that cannot be written is left as far as it came.
    }
}

void CvxwTask::OnClearUndoHistory()
{
    if (m_UndoStack)
        m_UndoStack->Clear();
    // The open transaction's actions, when one is open.
    CtqSingleLock lock(m_TransactionLock);
    if (m_CurrentActionStack && m_CurrentActionStack != m_UndoStack)
        m_CurrentActionStack->Clear();
}

// ---------------------------------------------------------------------------------------------
// State

void CvxwTask::OnUpdateCommitTask(vxCommandStateHolder* holder)
{
    const vxwcmd::ActiveArea active(this);
    vxwcmd::SetEnabled(holder, IsModified() && !vxwcmd::IsExecuting(active.engine));
}

void CvxwTask::OnUpdateRevertTask(vxCommandStateHolder* holder)
{
    const vxwcmd::ActiveArea active(this);
    vxwcmd::SetEnabled(holder, IsIdle(true) && IsModified() && !vxwcmd::IsExecuting(active.engine));
}

void CvxwTask::OnUpdateTraceBlockStages(vxCommandStateHolder* holder)
{
    vxwcmd::SetChecked(holder, vxwTraceExecutionFlow());
}

void CvxwTask::OnUpdateTraceBlockDependencies(vxCommandStateHolder* holder)
{
    vxwcmd::SetChecked(holder, vxwTraceExecutionReadiness());
}

// The placeholder commands: found in the table, so that the host sees them handled, and nothing
// else.
void CvxwTask::OnEmptyCommand()
{
}

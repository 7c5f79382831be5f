#include <Task/Core/StaticTables.h>

#include <Task/Plugins/PluginManager.h>
#include <Task/Core/PrintManager.h>

#include <tqcom/tqcomimpl.h>

#include <Task/Core/Language.h>
#include <Utility/vxwDiagnostics.h>
#include <vxProvider/vxProvider.h>

// ---------------------------------------------------------------------------------------------
// The statics of the table. All constant-initialised: none runs code before the table does.

HMODULE g_vxwModuleInstance = nullptr;
CvxwStatic<CvxwModule> g_vxwModule;
bool g_vxwModuleStartupFailed = false;
double g_PerformanceFrequency = 0.0;

UINT g_GetTaskHandleMsg = 0;
UINT g_PretranslateMsg = 0;
UINT g_SpecialWindowQueryMsg = 0;
UINT g_SizeToContentsMsg = 0;
UINT g_SizeToContents2Msg = 0;
UINT g_EnableFrameMsg = 0;
UINT g_CloseFrameMsg = 0;
UINT g_CustomCloseMsg = 0;
UINT g_SetFocusMsg = 0;
UINT g_FPUnsubclassMsg = 0;
UINT g_EnableWindowMsg = 0;
UINT g_RootDispatchMsg = 0;
UINT g_FrameClosingMsg = 0;
UINT g_FrameActivatedMsg = 0;
UINT g_InitBlockPaletteCtrlMsg = 0;
UINT g_ParentChangedMsg = 0;
UINT g_UpdateFloatingFramePositionMsg = 0;
UINT g_FloatingFramePositionChangedMsg = 0;
UINT g_InitEmbeddedCtrlMsg = 0;
UINT g_ContextActivatedMsg = 0;
UINT g_GetFrameThreadHandleMsg = 0;
UINT g_UpdateMinMaxSizeMsg = 0;
UINT g_StandalonePretranslateMsg = 0;
UINT g_StandaloneSpecialWindowQueryMsg = 0;
UINT g_StandaloneGetTaskHandleMsg = 0;
UINT g_CloseAsyncEditorMsg = 0;

namespace {

// A plain critical section as a static of the table.
struct PlainLock {
    PlainLock() { InitializeCriticalSection(&cs); }
    ~PlainLock() { DeleteCriticalSection(&cs); }
    PlainLock(const PlainLock&) = delete;
    PlainLock& operator=(const PlainLock&) = delete;
    CRITICAL_SECTION cs;
};

CvxwStatic<Bramble::CtqCS> g_PluginManagerLock;
CvxwStatic<Bramble::CtqCS> g_HostSiteLock;
CvxwStatic<Bramble::CtqCS> g_PrintManagerLock;
CvxwStatic<Bramble::CtqCS> g_SharedCreationLock;
CvxwStatic<Bramble::CtqCS> g_MyStepsDataLock;
CvxwStatic<Bramble::CtqCS> g_EditTaskThreadLock;
CvxwStatic<Bramble::CtqCS> g_ExecutionThreadPoolLock;
CvxwStatic<Bramble::CtqCS> g_StandaloneInitLock;
CvxwStatic<Bramble::CtqCS> g_ChecksumTableLock;
CvxwStatic<Bramble::CtqCS> g_StatusReportLock;
CvxwStatic<Bramble::CtqCS> g_ChangeNotifyLock;
CvxwStatic<Bramble::CtqCS> g_LogicalThreadLock;
CvxwStatic<PlainLock> g_ExplorerInstallLock;

// The object library's module record and its one module mutex.
TQ_MODULE_RECORD g_ModuleRecord = {sizeof(TQ_MODULE_RECORD), nullptr, nullptr};
CvxwStatic<CTQMutex> g_ModuleMutex;

// The registrations, in the order they are made. The first two serve the message-pumping wait;
// the block after them is the message table; the standalone application's three and the close
// of asynchronous editors come later in the order of the statics.
constexpr vxwRegisteredMessage kMessages[] = {
    {u"TQ:VEX:CustomClose", &g_tqCustomCloseMsg},
    {u"TQ:VEX:RootDispatchMsg", &g_tqRootDispatchMsg},

    {u"TQ:VXW:GetTaskHandle", &g_GetTaskHandleMsg},
    {u"TQVexPretranslateMsg", &g_PretranslateMsg},
    {u"TQ:VEX:SizeToContents", &g_SizeToContentsMsg},
    {u"TQ:VEX:EnableFrame", &g_EnableFrameMsg},
    {u"TQVexCloseFrame", &g_CloseFrameMsg},
    {u"TQ:VEX:CustomClose", &g_CustomCloseMsg},
    {u"TQ:VEX:SetFocus", &g_SetFocusMsg},
    {u"TQ:VXW:FPUNSUBCLASS", &g_FPUnsubclassMsg},
    {u"TQ:VEX:EnableWindow", &g_EnableWindowMsg},
    {u"TQ:VEX:RootDispatchMsg", &g_RootDispatchMsg},
    {u"TQ:VXW:FrameClosingMsg", &g_FrameClosingMsg},
    {u"TQVexFrameActivatedMsg", &g_FrameActivatedMsg},
    {u"VXWINITBLOCKPALETTECTRL", &g_InitBlockPaletteCtrlMsg},
    {u"TQ:VEX:ParentChanged", &g_ParentChangedMsg},
    {u"TQ:VEX:UpdateFloatingFramePosition", &g_UpdateFloatingFramePositionMsg},
    {u"TQ:VEX:FloatingFramePositionChanged", &g_FloatingFramePositionChangedMsg},
    {u"vxwInitEmbeddedCtrlMsg", &g_InitEmbeddedCtrlMsg},
    {u"TQ:VEX:SizeToContents2", &g_SizeToContents2Msg},
    {u"TQ:VEX:ContextActivated", &g_ContextActivatedMsg},
    {u"TQ:VEX:GetFrameThreadHandle", &g_GetFrameThreadHandleMsg},
    {u"TQ:FLOWBENCH:SpecialWindowQuery", &g_SpecialWindowQueryMsg},
    {u"vxwUpdateMinMaxSize", &g_UpdateMinMaxSizeMsg},

    {u"TQVexPretranslateMsg", &g_StandalonePretranslateMsg},
    {u"TQ:FLOWBENCH:SpecialWindowQuery", &g_StandaloneSpecialWindowQueryMsg},
    {u"TQ:VXW:GetTaskHandle", &g_StandaloneGetTaskHandleMsg},

    {u"TQ:VEX:CustomClose", &g_CloseAsyncEditorMsg},
};
constexpr size_t kMessageCount = sizeof kMessages / sizeof kMessages[0];
constexpr size_t kTableMessagesEnd = 24;    // the wait's two and the message table
constexpr size_t kStandaloneMessagesEnd = 27;
static_assert(kMessageCount == kStandaloneMessagesEnd + 1, "the close of asynchronous editors comes last");

void Register(size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i) {
        *kMessages[i].value = RegisterWindowMessageW(kMessages[i].name);
        VXW_ASSERT_FMT(*kMessages[i].value != 0, u"Failed to register the window message %s", kMessages[i].name);
    }
}

// ---- Builders of the entries.

template <auto& holder>
void BuildObject()
{
    holder.Construct();
}

template <auto& holder>
void DestroyObject()
{
    holder.Destroy();
}

template <auto& holder>
constexpr vxwStaticEntry Object(const char16_t* name)
{
    return {name, &BuildObject<holder>, &DestroyObject<holder>};
}

// What needs no code, and the places kept for statics that later parts of the framework supply.
constexpr vxwStaticEntry Constant(const char16_t* name)
{
    return {name, nullptr, nullptr};
}
constexpr vxwStaticEntry Place(const char16_t* name)
{
    return {name, nullptr, nullptr};
}

void ReleaseHostSites()
{
    CvxwPluginManager::StaticSetServerSite(nullptr);
    CvxwPluginManager::StaticSetNetManager(nullptr);
}

void BuildModuleRecord()
{
    g_ModuleRecord.hInstance = g_vxwModuleInstance;
    tqSetModuleRecord(&g_ModuleRecord);  // its check fails when a record was set before
    CTQMutex& mutex = g_ModuleMutex.Construct();
    g_ModuleRecord.pModuleLock = &mutex;
    mutex.Lock();
    mutex.Unlock();
}

void DestroyModuleRecord()
{
    g_ModuleRecord.pModuleLock = nullptr;
    g_ModuleMutex.Destroy();
    if (g_tqModuleRecord == &g_ModuleRecord)
        g_tqModuleRecord = nullptr;
}

void RegisterTableMessages()
{
    Register(0, kTableMessagesEnd);
}

void RegisterStandaloneMessages()
{
    Register(kTableMessagesEnd, kStandaloneMessagesEnd);
}

void RegisterAsyncEditorMessage()
{
    Register(kStandaloneMessagesEnd, kMessageCount);
}

void TakePerformanceFrequency()
{
    LARGE_INTEGER frequency;
    g_PerformanceFrequency = QueryPerformanceFrequency(&frequency) ? static_cast<double>(frequency.QuadPart) : 0.0;
}

void ReadDiagnosticSwitches()
{
    vxwReadDiagnosticSwitches();
}

// The order of the statics. Destruction runs it backwards, so that what is built early (the
// reporter's locks, monitor list and log among them) outlives what is built later (the task
// manager), whose shut-down may still report.
constexpr vxwStaticEntry kTable[] = {
    // The object library: the module record with the module mutex, and the delay-load helper's
    // folder list (constant-initialised in the helper, filled by the attach steps).
    {u"explorer provider list", &vxBuildProviderList, &vxDestroyProviderList},  // starts empty
    {u"module record and module mutex", &BuildModuleRecord, &DestroyModuleRecord},
    Constant(u"delay-load folder list"),

    {u"registered messages", &RegisterTableMessages, nullptr},

    {u"performance-counter frequency", &TakePerformanceFrequency, nullptr},
    Object<g_ExplorerInstallLock>(u"explorer install lock"),
    // The explorer's resource modules, kept loaded from first use so that their shared icons stay
    // valid; freed at unload.
    {u"explorer resource modules", &vxBuildExplorerModules, &vxDestroyExplorerModules},

    Place(u"explorer item view command tables"),  // built by the explorer glue's item view

    Constant(u"recipe markers"),
    Object<g_PluginManagerLock>(u"plug-in manager lock"),
    Object<g_HostSiteLock>(u"host-site lock"),
    // The plug-in manager's server-site and network-manager pointers: null at start (constant);
    // what they hold is released at unload.
    {u"host-site pointers", nullptr, &ReleaseHostSites},
    Object<g_PrintManagerLock>(u"print manager lock"),
    Object<g_SharedCreationLock>(u"shared creation lock"),
    Object<g_MyStepsDataLock>(u"My Steps data lock"),
    Object<g_vxwModule>(u"module object"),
    // Command-routing tables: each target's execute and state tables and its tear-off chain, put
    // here by the owners' builders (element base, data model, styles, commands and menus).
    {u"block pop-up menu command tables", &vxwInitBlockPopupMenuTables, &vxwDestroyBlockPopupMenuTables},
    {u"block command tables", &vxwBuildBlockCommandTables, &vxwDestroyBlockCommandTables},
    {u"blocklet command tables", &vxwBuildBlockletCommandTables, &vxwDestroyBlockletCommandTables},
    {u"session item command tables", &vxwInitSessionItemCommands, &vxwDestroySessionItemCommands},
    {u"data command tables", &vxwBuildDataCommandTables, &vxwDestroyDataCommandTables},
    Place(u"offline data group command tables"),
    {u"style command tables", &vxwBuildStyleCommandTables, &vxwDestroyStyleCommandTables},
    Constant(u"clipboard format names"),
    Object<g_DebugLock>(u"g_DebugLock"),
    Object<g_DebugMonitors>(u"g_DebugMonitors"),
    Object<g_AssertLog>(u"g_AssertLog"),
    Object<g_DebugDialogLock>(u"g_DebugDialogLock"),
    {u"diagnostic switches", &ReadDiagnosticSwitches, nullptr},
    Object<g_EditTaskThreadLock>(u"edit-task thread lock"),
    Object<g_ExecutionThreadPoolLock>(u"execution thread pool lock"),
    Object<g_StandaloneInitLock>(u"standalone initialisation lock"),
    Place(u"standalone initialise dialog table"),  // the standalone application's
    {u"standalone application messages", &RegisterStandaloneMessages, nullptr},
    {u"task command tables", &vxwInitTaskCommandTables, &vxwDestroyTaskCommandTables},
    {u"task manager", &vxwBuildTaskManager, &vxwDestroyTaskManager},
    // The print manager's static reference: null at start; the task manager's final clean-up
    // lets go of it.
    Constant(u"print manager reference"),
    {u"task pop-up menu wrapper command tables", &vxwInitTaskPopupMenuWrapperTables,
     &vxwDestroyTaskPopupMenuWrapperTables},
    {u"work-area manager command tables", &vxwInitWorkAreaManagerCommands, &vxwDestroyWorkAreaManagerCommands},
    Object<g_ChecksumTableLock>(u"checksum table lock"),
    // The valid-object registry's lock and set live with the registry (Task/ValidUnknowns): they are
    // made on first use and kept to the end of the process, since final releases of registered
    // objects may run while the process ends, after this table is gone.
    Place(u"valid-object lock"),
    Place(u"valid-object set"),
    Object<g_StatusReportLock>(u"status-report lock"),
    Place(u"status-report queue"),
    Place(u"broker table"),  // the programming environment's brokers by version
    Object<g_ChangeNotifyLock>(u"change-notify lock"),
    Place(u"change-notification pointer"),  // null at start; its owner's destroy releases it
    {u"asynchronous editor close message", &RegisterAsyncEditorMessage, nullptr},
    Object<g_LogicalThreadLock>(u"logical-thread lock"),
    Place(u"logical-thread table"),
};
constexpr size_t kTableSize = sizeof kTable / sizeof kTable[0];

std::atomic<bool> g_Built[kTableSize] = {};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The table

const vxwStaticEntry* vxwGetStaticTable(size_t* count)
{
    if (count)
        *count = kTableSize;
    return kTable;
}

bool vxwIsStaticBuilt(size_t index)
{
    return index < kTableSize && g_Built[index].load();
}

void vxwBuildStatics()
{
    for (size_t i = 0; i < kTableSize; ++i) {
        if ((!kTable[i].build && !kTable[i].destroy) || g_Built[i].load())
            continue;
        try {
            if (kTable[i].build)
                kTable[i].build();
            g_Built[i].store(true);
        } catch (...) {
            // Loading goes on: whatever needs this static fails where it uses it.
            VXW_FAILURE_FMT(u"Failed to build the static %s", kTable[i].name);
        }
    }
}

void vxwDestroyStatics()
{
    for (size_t i = kTableSize; i-- > 0;) {
        if (!g_Built[i].exchange(false))
            continue;
        if (kTable[i].destroy)
            kTable[i].destroy();
    }
}

const vxwRegisteredMessage* vxwGetRegisteredMessages(size_t* count)
{
    if (count)
        *count = kMessageCount;
    return kMessages;
}

// ---------------------------------------------------------------------------------------------
// The module

CvxwModule::CvxwModule()
{
    m_Ready = InitializeCriticalSectionEx(&m_csStaticData, 0, 0) != FALSE;
    if (!m_Ready)
        g_vxwModuleStartupFailed = true;
}

CvxwModule::~CvxwModule()
{
    if (m_Ready)
        DeleteCriticalSection(&m_csStaticData);
}

void CvxwModule::Init(HINSTANCE instance)
{
    m_hInst = instance;
}

void CvxwModule::Term()
{
    // No class objects were registered, so there are none to revoke.
    m_hInst = nullptr;
}

HINSTANCE CvxwModule::GetResourceInstance() const
{
    return g_ResourceModule.load();
}

vxwModuleInfo vxwGetModuleInfo()
{
    return {g_vxwModuleInstance, g_ImageResourceModule.load()};
}

// ---------------------------------------------------------------------------------------------
// The locks

Bramble::CtqCS& vxwGetPluginManagerLock()
{
    return g_PluginManagerLock.Get();
}

Bramble::CtqCS& vxwGetHostSiteLock()
{
    return g_HostSiteLock.Get();
}

Bramble::CtqCS& vxwGetPrintManagerLock()
{
    return g_PrintManagerLock.Get();
}

Bramble::CtqCS& vxwGetSharedCreationLock()
{
    return g_SharedCreationLock.Get();
}

Bramble::CtqCS& vxwGetMyStepsDataLock()
{
    return g_MyStepsDataLock.Get();
}

Bramble::CtqCS& vxwGetEditTaskThreadLock()
{
    return g_EditTaskThreadLock.Get();
}

Bramble::CtqCS& vxwGetExecutionThreadPoolLock()
{
    return g_ExecutionThreadPoolLock.Get();
}

Bramble::CtqCS& vxwGetStandaloneInitLock()
{
    return g_StandaloneInitLock.Get();
}

Bramble::CtqCS& vxwGetChecksumTableLock()
{
    return g_ChecksumTableLock.Get();
}


Bramble::CtqCS& vxwGetStatusReportLock()
{
    return g_StatusReportLock.Get();
}

Bramble::CtqCS& vxwGetChangeNotifyLock()
{
    return g_ChangeNotifyLock.Get();
}

Bramble::CtqCS& vxwGetLogicalThreadLock()
{
    return g_LogicalThreadLock.Get();
}

LPCRITICAL_SECTION vxwGetExplorerInstallLock()
{
    return &g_ExplorerInstallLock->cs;
}

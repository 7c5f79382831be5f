// The framework's process-wide statics: what exists from the moment the library is loaded until it
// is unloaded. One ordered table builds them while the library's entry point runs (Task/Core/DllMain.cpp)
// and destroys them in the reverse order at unload; nothing else in the library runs code before
// that, and nothing larger is built at load time: every bigger object is created on first use
// under one of the locks below, which therefore all exist before the first exported call.
//
// Each static of the table sits in a CvxwStatic, which needs no code to exist: its storage is
// constant-initialised and its object is built and destroyed only by the table's entry.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

#include <windows.h>
#include <tqcom/tqexport.h>
#include <tqcom/tqlock.h>

// ---------------------------------------------------------------------------------------------
// Storage for one static of the table.

template <class T>
class CvxwStatic {
public:
    constexpr CvxwStatic() noexcept = default;
    CvxwStatic(const CvxwStatic&) = delete;
    CvxwStatic& operator=(const CvxwStatic&) = delete;

    template <class... Args>
    T& Construct(Args&&... args)
    {
        T* object = new (m_Storage) T(std::forward<Args>(args)...);
        m_Built.store(true, std::memory_order_release);
        return *object;
    }
    void Destroy()
    {
        if (m_Built.exchange(false, std::memory_order_acq_rel))
            Object()->~T();
    }
    // False before the table built it and after the table destroyed it.
    bool IsBuilt() const { return m_Built.load(std::memory_order_acquire); }

    T& Get() { return *Object(); }
    T* operator->() { return Object(); }

private:
    T* Object() { return std::launder(reinterpret_cast<T*>(m_Storage)); }

    alignas(T) unsigned char m_Storage[sizeof(T)] = {};
    std::atomic<bool> m_Built{false};
};

// ---------------------------------------------------------------------------------------------
// The table.

struct vxwStaticEntry {
    const char16_t* name;
    // Both null for a static that needs no code (constant-initialised) and for a place kept in
    // the order for a static that a later part of the framework supplies. A static that starts
    // constant (a null pointer) but must let go of something at unload has a destroy only.
    void (*build)();
    void (*destroy)();
};

// The entries in the order they are built.
VXW_INTERNAL const vxwStaticEntry* vxwGetStaticTable(size_t* count);
// Whether the entry at that index has been built (always false for an entry with neither
// function).
VXW_INTERNAL bool vxwIsStaticBuilt(size_t index);
// Builds every entry not built yet, in order; an entry whose builder throws is traced and left
// unbuilt, and the others are still built.
VXW_INTERNAL void vxwBuildStatics();
// Destroys every built entry, last first.
VXW_INTERNAL void vxwDestroyStatics();

// The command tables of the element classes that show in the explorer, supplied by the element
// base (blocks, blocklets), the data model (data), the styles and the session items.
VXW_INTERNAL void vxwBuildBlockCommandTables();
VXW_INTERNAL void vxwDestroyBlockCommandTables();
VXW_INTERNAL void vxwBuildBlockletCommandTables();
VXW_INTERNAL void vxwDestroyBlockletCommandTables();
VXW_INTERNAL void vxwBuildDataCommandTables();
VXW_INTERNAL void vxwDestroyDataCommandTables();
VXW_INTERNAL void vxwBuildStyleCommandTables();
VXW_INTERNAL void vxwDestroyStyleCommandTables();
// The task's command tables (CvxwTask::InitCommandTables and its counterpart).
VXW_INTERNAL void vxwInitTaskCommandTables();
VXW_INTERNAL void vxwDestroyTaskCommandTables();
VXW_INTERNAL void vxwInitSessionItemCommands();
// The block context menu's and the task pop-up menu wrapper's tables (Task/Commands).
VXW_INTERNAL void vxwInitBlockPopupMenuTables();
VXW_INTERNAL void vxwDestroyBlockPopupMenuTables();
VXW_INTERNAL void vxwInitTaskPopupMenuWrapperTables();
VXW_INTERNAL void vxwDestroyTaskPopupMenuWrapperTables();
// The work-area manager's command table (Task/Workspace).
VXW_INTERNAL void vxwInitWorkAreaManagerCommands();
VXW_INTERNAL void vxwDestroyWorkAreaManagerCommands();
VXW_INTERNAL void vxwDestroySessionItemCommands();
// The process-wide task manager (Task/Workspace/TaskManager.cpp).
VXW_INTERNAL void vxwBuildTaskManager();
VXW_INTERNAL void vxwDestroyTaskManager();
// The explorer glue's kept resource modules and their lock (vxProvider/vxItemUISimple.cpp).
VXW_INTERNAL void vxBuildExplorerModules();
VXW_INTERNAL void vxDestroyExplorerModules();

// ---------------------------------------------------------------------------------------------
// The library's module.

// The library's module handle, kept from the entry point's first argument.
VXW_INTERNAL extern HMODULE g_vxwModuleInstance;

// The library's module object: its instance and the critical section for the one-time set-up of
// class data. Initialised by the attach steps, terminated at detach.
class VXW_INTERNAL CvxwModule {
public:
    CvxwModule();
    ~CvxwModule();
    CvxwModule(const CvxwModule&) = delete;
    CvxwModule& operator=(const CvxwModule&) = delete;

    // Without an object map: the library registers no class objects.
    void Init(HINSTANCE instance);
    void Term();
    HINSTANCE GetModuleInstance() const { return m_hInst; }
    // The language resource module (g_ResourceModule), from which dialog templates and strings
    // are taken; null when none could be loaded.
    HINSTANCE GetResourceInstance() const;
    LPCRITICAL_SECTION GetStaticDataLock() { return m_Ready ? &m_csStaticData : nullptr; }

private:
    HINSTANCE m_hInst = nullptr;
    CRITICAL_SECTION m_csStaticData;
    bool m_Ready = false;
};
VXW_INTERNAL extern CvxwStatic<CvxwModule> g_vxwModule;
// Set when the module object's critical section could not be set up; loading goes on.
VXW_INTERNAL extern bool g_vxwModuleStartupFailed;

// The two modules the explorer glue loads its icons from: the library's own and the language
// resource module (g_ImageResourceModule, which a change of language updates).
struct vxwModuleInfo {
    HMODULE hModule;
    HMODULE hResourceModule;
};
VXW_INTERNAL vxwModuleInfo vxwGetModuleInfo();

// ---------------------------------------------------------------------------------------------
// The global locks, with what each guards. All are built by the table before the first exported
// call and destroyed at unload; none is ever created lazily. Taken with CtqSingleLock.

// Creation and destruction of the process-wide plug-in manager.
VXW_INTERNAL Bramble::CtqCS& vxwGetPluginManagerLock();
// The host's server site, its network user-interface manager and the active frame handed to the
// framework; the standalone application's registration of edit contexts; task renaming.
VXW_INTERNAL Bramble::CtqCS& vxwGetHostSiteLock();
// Lazy creation and final release of the print manager.
VXW_INTERNAL Bramble::CtqCS& vxwGetPrintManagerLock();
// Lazy creation of the timer manager and of the programming environment's broker; loading of My
// Steps; module information; tool and session-item creation; the destruction of execution
// clusters; the final cleanup of the task manager.
VXW_INTERNAL Bramble::CtqCS& vxwGetSharedCreationLock();
// The user-defined steps data file.
VXW_INTERNAL Bramble::CtqCS& vxwGetMyStepsDataLock();
// Creation and end of the edit-task thread and its standalone application.
VXW_INTERNAL Bramble::CtqCS& vxwGetEditTaskThreadLock();
// Lazy creation and destruction of the execution thread pool.
VXW_INTERNAL Bramble::CtqCS& vxwGetExecutionThreadPoolLock();
// The standalone application's initialise dialog.
VXW_INTERNAL Bramble::CtqCS& vxwGetStandaloneInitLock();
// The lazily built CRC-32 table.
VXW_INTERNAL Bramble::CtqCS& vxwGetChecksumTableLock();
// The valid-object registry and the final release of every element.
VXW_INTERNAL Bramble::CtqCS& vxwGetValidObjectLock();
// The queue of status reports.
VXW_INTERNAL Bramble::CtqCS& vxwGetStatusReportLock();
// The change-notification interface pointer.
VXW_INTERNAL Bramble::CtqCS& vxwGetChangeNotifyLock();
// The table of logical thread identities.
VXW_INTERNAL Bramble::CtqCS& vxwGetLogicalThreadLock();
// A plain critical section: the one-time reading of the explorer's install values and the
// binding of the configuration store.
VXW_INTERNAL LPCRITICAL_SECTION vxwGetExplorerInstallLock();
// The reporter's locks (g_DebugLock, g_DebugDialogLock) and the module mutex (CTQMutex, reached
// through g_tqModuleRecord) are built by the table too; see Utility/vxwDiagnostics.h and
// tqcom/tqcomimpl.h.

// ---------------------------------------------------------------------------------------------
// Registered window messages, each registered by name while the table is built and kept in a
// process-wide value. Several names are registered in more than one place; every registration
// of a name gives the same number. The two of the message-pumping wait are in tqcom/tqlock.h.

// Handled by the standalone application's context window.
VXW_INTERNAL extern UINT g_GetTaskHandleMsg;             // "TQ:VXW:GetTaskHandle"
VXW_INTERNAL extern UINT g_PretranslateMsg;              // "TQVexPretranslateMsg"
VXW_INTERNAL extern UINT g_SpecialWindowQueryMsg;        // "TQ:FLOWBENCH:SpecialWindowQuery"
// Shared by name with the explorer host and the plug-ins; the library handles none of them.
VXW_INTERNAL extern UINT g_SizeToContentsMsg;            // "TQ:VEX:SizeToContents"
VXW_INTERNAL extern UINT g_SizeToContents2Msg;           // "TQ:VEX:SizeToContents2"
VXW_INTERNAL extern UINT g_EnableFrameMsg;               // "TQ:VEX:EnableFrame"
VXW_INTERNAL extern UINT g_CloseFrameMsg;                // "TQVexCloseFrame"
VXW_INTERNAL extern UINT g_CustomCloseMsg;               // "TQ:VEX:CustomClose"
VXW_INTERNAL extern UINT g_SetFocusMsg;                  // "TQ:VEX:SetFocus"
VXW_INTERNAL extern UINT g_FPUnsubclassMsg;              // "TQ:VXW:FPUNSUBCLASS"
VXW_INTERNAL extern UINT g_EnableWindowMsg;              // "TQ:VEX:EnableWindow"
VXW_INTERNAL extern UINT g_RootDispatchMsg;              // "TQ:VEX:RootDispatchMsg"
VXW_INTERNAL extern UINT g_FrameClosingMsg;              // "TQ:VXW:FrameClosingMsg"
VXW_INTERNAL extern UINT g_FrameActivatedMsg;            // "TQVexFrameActivatedMsg"
VXW_INTERNAL extern UINT g_InitBlockPaletteCtrlMsg;      // "VXWINITBLOCKPALETTECTRL"
VXW_INTERNAL extern UINT g_ParentChangedMsg;             // "TQ:VEX:ParentChanged"
VXW_INTERNAL extern UINT g_UpdateFloatingFramePositionMsg;   // "TQ:VEX:UpdateFloatingFramePosition"
VXW_INTERNAL extern UINT g_FloatingFramePositionChangedMsg;  // "TQ:VEX:FloatingFramePositionChanged"
VXW_INTERNAL extern UINT g_InitEmbeddedCtrlMsg;          // "vxwInitEmbeddedCtrlMsg"
VXW_INTERNAL extern UINT g_ContextActivatedMsg;          // "TQ:VEX:ContextActivated"
VXW_INTERNAL extern UINT g_GetFrameThreadHandleMsg;      // "TQ:VEX:GetFrameThreadHandle"
VXW_INTERNAL extern UINT g_UpdateMinMaxSizeMsg;          // "vxwUpdateMinMaxSize"
// The standalone application's own registrations.
VXW_INTERNAL extern UINT g_StandalonePretranslateMsg;        // "TQVexPretranslateMsg"
VXW_INTERNAL extern UINT g_StandaloneSpecialWindowQueryMsg;  // "TQ:FLOWBENCH:SpecialWindowQuery"
VXW_INTERNAL extern UINT g_StandaloneGetTaskHandleMsg;       // "TQ:VXW:GetTaskHandle"
// Sent to close an asynchronous task editor.
VXW_INTERNAL extern UINT g_CloseAsyncEditorMsg;              // "TQ:VEX:CustomClose"

// Every registration of the table, in the order it is made.
struct vxwRegisteredMessage {
    const char16_t* name;
    UINT* value;
};
VXW_INTERNAL const vxwRegisteredMessage* vxwGetRegisteredMessages(size_t* count);

// ---------------------------------------------------------------------------------------------
// Constant statics: texts that need no code to exist.

// The base names of a style's four clipboard formats; nothing is registered at start-up. A style
// registers each on first use under its base name followed by the text of its class identifier.
inline constexpr char16_t g_BlockFormatName[] = u"TQ:VXW:BlockFormat";
inline constexpr char16_t g_DataFormatName[] = u"TQ:VXW:DataFormat";
inline constexpr char16_t g_DataArrayFormatName[] = u"TQ:VXW:DataArrayFormat";
inline constexpr char16_t g_CmdFormatName[] = u"TQ:VXW:CmdFormat";

// The markers code generation looks for in recipe texts.
inline constexpr char16_t g_RecipeMarker[] = u"~~";
inline constexpr char16_t g_RecipeEngineBegin[] = u"<engine>";
inline constexpr char16_t g_RecipeEngineEnd[] = u"</engine>";

// ---------------------------------------------------------------------------------------------
// The performance counter's counts per second, taken once while the table is built (the 64-bit
// count as a double); 0.0 when the counter is not available, and before the table ran.
VXW_INTERNAL extern double g_PerformanceFrequency;

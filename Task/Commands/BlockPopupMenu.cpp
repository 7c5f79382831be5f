// The block context menu: its class tables with the chain to the block, its items and its
// handlers. The handlers take the task lock the way the task's own editing commands do and call
// the task's editing operations, which keep their own undo and error handling.
#include <Task/Commands/BlockPopupMenu.h>

#include <set>
#include <vector>

#include <oleauto.h>

#include <Hosts/Include/vxHostMenu.h>
#include <Hosts/Include/vxServerSite.h>
#include <PluginInterface/vxwBlockInterfaces.h>
#include <PluginInterface/vxwStyleInterfaces.h>
#include <Task/Commands/TaskCommandLock.h>
#include <Task/Commands/TaskCommandsDetail.h>
#include <Task/Commands/TaskMenuItems.h>
#include <Task/Core/HostHelpers.h>
#include <Task/Core/Language.h>
#include <Task/Core/StaticTables.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Hosting/StandaloneApp.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/HostMenus.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwHelpers.h>
#include <vxProvider/vxItemUISimple.h>

namespace {

CvxwStatic<CvxCommandTables<CvxwBlockPopupMenu>> s_Tables;

constexpr uint32_t kPreStructureLoop = 0x10000;
constexpr uint32_t kPostStructureLoop = 0x20000;
constexpr uint32_t kBusyBit = 0x4;
constexpr uint32_t kBlockAwaitsExecution = 2;
constexpr UINT kInsertTransactionName = 544;

VexStateEntry<CvxwBlockPopupMenu> Holder(void (CvxwBlockPopupMenu::*handler)(vxCommandStateHolder*))
{
    VexStateEntry<CvxwBlockPopupMenu> entry;
    entry.PlainHolder = handler;
    return entry;
}

const vxwCommandKey kNullKey{GUID_NULL, 0};

MenuItemDesc Separator()
{
    return MenuItemDesc(kNullKey, VX_NO_RESOURCE, VX_ITEM_SEPARATOR, VX_NO_RESOURCE, kNullKey, 0, VX_NO_RESOURCE);
}

// One item handed to the sink at once, with a counter of its own.
void AddNow(uint32_t flags, MenuItemDesc item, IUnknown* sink)
{
    uint32_t counter = 0;
    MenuItemDesc* pending = &item;
    AddMenuItem(flags, &pending, sink, &counter, nullptr);
}

// The owner window of the explorer's server site; null without a site.
HWND ExplorerOwnerWindow()
{
    CtqComPtr<IUnknown> unknown;
    unknown.p = CvxwPluginManager::StaticGetServerSite();
    CtqComPtr<IvxServerSite> site;
    if (!unknown || FAILED(unknown->QueryInterface(IID_IvxServerSite, reinterpret_cast<void**>(&site))) || !site)
        return nullptr;
    HWND window = nullptr;
    site->GetHostWindow(&window);
    return window;
}

tq::wstring JoinFolder(tq::wstring folder, const char16_t* name)
{
    if (folder.empty() || folder.back() != u'\\')
        folder += u'\\';
    return folder + name;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The tables

void CvxwBlockPopupMenu::InitCommandTables()
{
    CvxCommandTables<CvxwBlockPopupMenu>& tables = s_Tables.Construct();
    tables.AddExecute(CMDID_BlockPopupRun, &CvxwBlockPopupMenu::OnRun);
    tables.AddExecute(CMDID_BlockPopupCut, &CvxwBlockPopupMenu::OnCut);
    tables.AddExecute(CMDID_BlockPopupCopy, &CvxwBlockPopupMenu::OnCopy);
    tables.AddExecute(CMDID_BlockPopupDelete, &CvxwBlockPopupMenu::OnDelete);
    tables.AddExecute(CMDID_BlockPopupPasteBefore, &CvxwBlockPopupMenu::OnPasteBefore);
    tables.AddExecute(CMDID_BlockPopupPasteAfter, &CvxwBlockPopupMenu::OnPasteAfter);
    tables.AddExecute(CMDID_BlockPopupExecutionDelay, &CvxwBlockPopupMenu::OnExecutionDelay);
    tables.AddExecute(CMDID_BlockPopupToggleFlag, &CvxwBlockPopupMenu::OnToggleFlag);
    tables.AddRangedExecute(CMDID_BlockPopupInsertBefore, &CvxwBlockPopupMenu::OnInsertBefore);
    tables.AddRangedExecute(CMDID_BlockPopupInsertAfter, &CvxwBlockPopupMenu::OnInsertAfter);
    tables.AddRangedExecute(CMDID_BlockPopupInsertIntoLoop, &CvxwBlockPopupMenu::OnInsertIntoLoop);
    tables.AddState(CMDID_BlockPopupRun, Holder(&CvxwBlockPopupMenu::OnUpdateEnableIfIdle));
    tables.AddState(CMDID_BlockPopupCut, Holder(&CvxwBlockPopupMenu::OnUpdateEnableIfIdle));
    tables.AddState(CMDID_BlockPopupCopy, Holder(&CvxwBlockPopupMenu::OnUpdateEnableIfIdle));
    tables.AddState(CMDID_BlockPopupDelete, Holder(&CvxwBlockPopupMenu::OnUpdateEnableIfIdle));
    tables.AddState(CMDID_BlockPopupPasteBefore, Holder(&CvxwBlockPopupMenu::OnUpdateEnableIfPastable));
    tables.AddState(CMDID_BlockPopupPasteAfter, Holder(&CvxwBlockPopupMenu::OnUpdateEnableIfPastable));
    tables.AddState(CMDID_BlockPopupExecutionDelay, Holder(&CvxwBlockPopupMenu::OnUpdateEnableIfIdle));
    tables.AddState(CMDID_BlockPopupToggleFlag, Holder(&CvxwBlockPopupMenu::OnUpdateToggleFlag));
    // What the menu does not know goes to its block.
    tables.AddChain(&CvxwBlockPopupMenu::m_Block);
}

void CvxwBlockPopupMenu::DestroyCommandTables()
{
    s_Tables.Destroy();
}

void vxwInitBlockPopupMenuTables()
{
    CvxwBlockPopupMenu::InitCommandTables();
}

void vxwDestroyBlockPopupMenuTables()
{
    CvxwBlockPopupMenu::DestroyCommandTables();
}

const CvxCommandTables<CvxwBlockPopupMenu>* vxwGetBlockPopupMenuTables()
{
    return s_Tables.IsBuilt() ? &s_Tables.Get() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Life

CvxwBlockPopupMenu::~CvxwBlockPopupMenu()
{
    if (m_Block)
        m_Block->GetUnknown()->Release();
    m_Block = nullptr;
}

void CvxwBlockPopupMenu::Init(CvxwEBlock* block, CvxwTask* task)
{
    VXW_ASSERT_EXPR(u"m_Block", block != nullptr, u"Creating a popup menu for a NULL block.");
    if (!block)
        return;
    block->GetUnknown()->AddRef();
    if (m_Block)
        m_Block->GetUnknown()->Release();
    m_Block = block;
    m_Task = task;
    m_TaskHold = task ? task->GetUnknown() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The host's calls

HRESULT CvxwBlockPopupMenu::ExecuteHandler(vxwCommandKey key)
{
    if (!s_Tables.IsBuilt())
        return CvxCommand::NotHandled();
    try {
        return s_Tables->DispatchExecute(this, key);
    } catch (HRESULT code) {
        VXW_FAILURE_FMT(u"A block menu command failed (0x%08X).", static_cast<uint32_t>(code));
        return (code == S_OK || code == S_FALSE) ? E_FAIL : code;
    } catch (...) {
        VXW_FAILURE(u"A block menu command failed.");
        return E_UNEXPECTED;
    }
}

HRESULT CvxwBlockPopupMenu::StateHandler(vxCommandState* state)
{
    if (!s_Tables.IsBuilt())
        return CvxCommand::NotHandled();
    try {
        return s_Tables->DispatchState(this, state);
    } catch (HRESULT code) {
        return (code == S_OK || code == S_FALSE) ? E_FAIL : code;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

STDMETHODIMP CvxwBlockPopupMenu::QueryCommand(vxwCommandKey key, uint32_t* flags)
{
    if (!flags)
        return E_POINTER;
    if (s_Tables.IsBuilt() && s_Tables->QueryFlags(m_CommandFlags, key, flags) == S_OK)
        return S_OK;
    return CvxCommand::QueryCommand(key, flags);
}

STDMETHODIMP CvxwBlockPopupMenu::QueryCommandInfo(vxwCommandKey key, uint32_t flags, uint32_t* previous)
{
    if (!previous)
        return E_POINTER;
    if (s_Tables.IsBuilt() && s_Tables->ReplaceFlags(m_CommandFlags, key, flags, previous) == S_OK)
        return S_OK;
    return CvxCommand::QueryCommandInfo(key, flags, previous);
}

// ---------------------------------------------------------------------------------------------
// The items

uint32_t CvxwBlockPopupMenu::CapabilityFlags()
{
    if (!m_Block)
        return 0;
    ULONG flags = 0;
    m_Block->GetLoopControllerFlags(&flags);
    if (flags & kPreStructureLoop)
        return flags;
    // Asked again: the second answer decides the post-structure case.
    ULONG again = 0;
    m_Block->GetLoopControllerFlags(&again);
    return again;
}

bool CvxwBlockPopupMenu::StyleAllows(const GUID&, MenuItemDesc& item)
{
    if (!m_Task)
        return false;
    const CtqComPtr<CvxwEStyle> style = m_Task->GetActiveStyle();
    if (!style)
        return false;
    CtqComPtr<IvxwStyle> plain;
    if (FAILED(style->GetUnknown()->QueryInterface(IID_IvxwStyle, reinterpret_cast<void**>(&plain))) || !plain)
        return false;
    // The item carries the command's key already.
    return vxwCustomiseItem(plain.get(), item);
}

HRESULT CvxwBlockPopupMenu::PopupMenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter)
{
    CvxInsertionPoint scope(sink, false);
    // Records are handed over one behind: each new record sends the one before, numbered by the
    // counter as it goes.
    MenuItemDesc current;
    MenuItemDesc* pending = nullptr;
    auto start = [&](const MenuItemDesc& item) {
        AddMenuItem(flags, &pending, sink, counter, nullptr);
        current = item;
        pending = &current;
    };
    auto flush = [&] { AddMenuItem(flags, &pending, sink, counter, nullptr); };
    auto command = [&](const GUID& guid, uint32_t text, uint32_t help, uint32_t icon) {
        MenuItemDesc item(vxwCommandKey{guid, 0}, text, VX_ITEM_COMMAND, icon, kNullKey, 0, help);
        if (StyleAllows(guid, item))
            start(item);
    };

    // Run: offered unless the application shows the task on the site window's thread in a way
    // that does not run it.
    if (m_Task) {
        bool offerRun = true;
        if (CvxwStandaloneApp::Get())
            offerRun = CvxwStandaloneApp::IsDialogModeOnThread(m_Task->GetTaskInterface(),
                                                                vxwcmd::SiteWindowThread(m_Task)) != S_OK;
        if (offerRun)
            command(CMDID_BlockPopupRun, 80, 81, 4009);
    }
    start(Separator());
    flush();

    AddNow(flags, MenuItemDesc({MENUID_BlockPopupInsertBefore, 0}, 72, VX_ITEM_SUBMENU, VX_NO_RESOURCE, kNullKey, 0, 0),
           sink);
    AddNow(flags, MenuItemDesc({MENUID_BlockPopupInsertAfter, 0}, 73, VX_ITEM_SUBMENU, VX_NO_RESOURCE, kNullKey, 0, 0),
           sink);
    if (CapabilityFlags() & (kPreStructureLoop | kPostStructureLoop))
        AddNow(flags,
               MenuItemDesc({MENUID_BlockPopupInsertIntoLoop, 0}, 649, VX_ITEM_SUBMENU, VX_NO_RESOURCE, kNullKey, 0, 0),
               sink);
    AddNow(flags, Separator(), sink);

    // The block's own items at the top level of this menu.
    if (m_Block) {
        CtqComPtr<IvxPopupMenu> own;
        if (SUCCEEDED(m_Block->GetUnknown()->QueryInterface(tq::uuidof<IvxPopupMenu>(), reinterpret_cast<void**>(&own))) &&
            own) {
            if (scope.Available())
                scope.Enter(kNullKey);
            own->PopupMenuAddItems(flags | VX_ADD_CONTRIBUTED, sink);
            scope.Leave();
        }
    }

    start(Separator());
    if (m_Block) {
        ULONG delay = 0;
        m_Block->PluginSlot13(&delay);
        if (delay != 0)
            command(CMDID_BlockPopupExecutionDelay, 238, 240, 235);
    }
    start(Separator());
    command(CMDID_BlockPopupDelete, 52, 62, 1011);
    command(CMDID_BlockPopupCut, 50, 60, VX_NO_RESOURCE);
    command(CMDID_BlockPopupCopy, 51, 61, VX_NO_RESOURCE);
    command(CMDID_BlockPopupPasteBefore, 53, 66, VX_NO_RESOURCE);
    command(CMDID_BlockPopupPasteAfter, 54, 67, VX_NO_RESOURCE);
    flush();
    return S_FALSE;
}

STDMETHODIMP CvxwBlockPopupMenu::PopupMenuAddItems(uint32_t flags, IUnknown* sink)
{
    // Nothing is built for no sink.
    if (!sink)
        return E_FAIL;
    CvxPopupMenu::PopupMenuAddItems(flags, sink);
    CtqComPtr<IvxHostMenuItemSink> menu;
    const HRESULT hr = sink->QueryInterface(tq::uuidof<IvxHostMenuItemSink>(), reinterpret_cast<void**>(&menu));
    if (FAILED(hr) || !menu)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    if (!m_Task)
        return S_OK;
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    vxwMenuTask menuTask;
    if (!manager || !vxwGetMenuTask(m_Task, menuTask))
        return S_OK;
    auto add = [&](const GUID& header, const GUID& command) {
        manager->AddBlockMenuItems(&menuTask, menuTask.ActiveStyle, menu.get(), vxwCommandKey{header, 0}, &command,
                                   false, nullptr, nullptr);
    };
    add(MENUID_BlockPopupInsertBefore, CMDID_BlockPopupInsertBefore);
    add(MENUID_BlockPopupInsertAfter, CMDID_BlockPopupInsertAfter);
    if (CapabilityFlags() & (kPreStructureLoop | kPostStructureLoop))
        add(MENUID_BlockPopupInsertIntoLoop, CMDID_BlockPopupInsertIntoLoop);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The handlers

void CvxwBlockPopupMenu::OnRun()
{
    if (!m_Task || !m_Block)
        return;
    CvxwTaskCommandLock lock(m_Task, CvxwLockProfile::Edit, CvxwExitKind::Plain);
    if (!lock)
        return;
    m_Task->NeedToExecute(m_Block->GetElementIdentity(), 0, 0);
    m_Block->m_ExecutionState = kBlockAwaitsExecution;
    // The run that leaving the lock starts applies with the default semantics.
    m_Task->m_DefaultApply = true;
}

void CvxwBlockPopupMenu::OnCut()
{
    if (!m_Task || !m_Block)
        return;
    CvxwTaskCommandLock lock(m_Task, CvxwLockProfile::Edit, CvxwExitKind::Structural);
    if (!lock)
        return;
    // The block leaves the task only once the clipboard holds it.
    if (m_Task->DoCopyBlock(m_Block))
        m_Task->DoDeleteBlock(m_Block);
}

void CvxwBlockPopupMenu::OnCopy()
{
    if (!m_Task || !m_Block)
        return;
    CvxwTaskCommandLock lock(m_Task, CvxwLockProfile::Copy, CvxwExitKind::Plain);
    if (!lock)
        return;
    m_Task->DoCopyBlock(m_Block);
}

void CvxwBlockPopupMenu::OnDelete()
{
    if (!m_Task || !m_Block)
        return;
    CvxwTaskCommandLock lock(m_Task, CvxwLockProfile::Edit, CvxwExitKind::Structural);
    if (!lock)
        return;
    m_Task->DoDeleteBlock(m_Block);
}

void CvxwBlockPopupMenu::OnPasteBefore()
{
    if (!m_Task || !m_Block)
        return;
    CvxwTaskCommandLock lock(m_Task, CvxwLockProfile::Edit, CvxwExitKind::Structural);
    if (!lock)
        return;
    // After the block before this one; none puts the pasted block at the front.
    CtqComPtr<CvxwEBlock> before;
    if (CvxwBlockList* list = m_Task->GetCurrentBlockList())
        before = list->GetPreviousBlock(m_Block);
    CvxwEBlock* const after = before.get();
    m_Task->DoPaste(&after);
}

void CvxwBlockPopupMenu::OnPasteAfter()
{
    if (!m_Task || !m_Block)
        return;
    CvxwTaskCommandLock lock(m_Task, CvxwLockProfile::Edit, CvxwExitKind::Structural);
    if (!lock)
        return;
    CvxwEBlock* const after = m_Block;
    m_Task->DoPaste(&after);
}

void CvxwBlockPopupMenu::InsertAndLoop(uint32_t id, CvxwEBlock* predecessor, CvxwEBlock* controller)
{
    CvxwTaskCommandLock lock(m_Task, CvxwLockProfile::Edit, CvxwExitKind::Structural);
    if (!lock)
        return;
    const tq::wstring name = vxwLoadResourceString(kInsertTransactionName);
    const bool opened = m_Task->StartActionTransaction(name);
    // A pointer to null inserts at the front; no pointer at all would mean "after the current
    // block", which is never what the user chose here.
    CvxwEBlock* const after = predecessor;
    CtqComPtr<CvxwEBlock> inserted;
    if (m_Task->DoInsertBlock(&id, &GUID_NULL, nullptr, 0, &after, true, &inserted.p, nullptr) && inserted && controller)
        m_Task->DoSetLoopController(inserted.get(), controller);
    if (opened)
        m_Task->EndActionTransaction(true);
}

void CvxwBlockPopupMenu::OnInsertBefore(uint32_t id)
{
    if (!m_Task || !m_Block)
        return;
    CtqComPtr<CvxwEBlock> before;
    if (CvxwBlockList* list = m_Task->GetCurrentBlockList())
        before = list->GetPreviousBlock(m_Block);
    InsertAndLoop(id, before.get(), m_Block->GetLoopControllerBlock());
}

void CvxwBlockPopupMenu::OnInsertAfter(uint32_t id)
{
    if (!m_Task || !m_Block)
        return;
    InsertAndLoop(id, m_Block, m_Block->GetLoopControllerBlock());
}

void CvxwBlockPopupMenu::OnInsertIntoLoop(uint32_t id)
{
    if (!m_Task || !m_Block)
        return;
    CtqComPtr<CvxwEBlock> predecessor;
    if (CapabilityFlags() & kPostStructureLoop) {
        // A post-structure controller ends its loop: the new block goes right before it.
        CvxwBlockList* list = m_Block->m_WorkArea ? m_Block->m_WorkArea->m_BlockList : nullptr;
        if (list)
            predecessor = list->GetPreviousBlock(m_Block);
    } else {
        const std::set<CvxwEBlock*> looped = m_Block->GetLoopedBlocks();
        std::vector<CvxwEBlock*> ordered;
        if (CvxwBlockList* list = m_Block->m_WorkArea ? m_Block->m_WorkArea->m_BlockList : nullptr)
            list->GetBlocksInListOrder(looped, ordered);
        predecessor = ordered.empty() ? m_Block : ordered.back();
    }
    InsertAndLoop(id, predecessor.get(), m_Block);
}

void CvxwBlockPopupMenu::OnExecutionDelay()
{
    if (!m_Block)
        return;
    using DisplayProc = HRESULT (*)(HWND owner, IUnknown* block);
    const tq::wstring path = JoinFolder(vxwGetFrameworkFolder(), u"UI Providers\\AsstntUI.vxx");
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module)
        return;
    if (auto proc = reinterpret_cast<DisplayProc>(GetProcAddress(module, "_vxwDisplayExecutionDelayDlg@8"))) {
        CtqComPtr<IUnknown> block;
        m_Block->GetUnknown()->QueryInterface(IID_IvxwEBlock, reinterpret_cast<void**>(&block));
        proc(ExplorerOwnerWindow(), block.get());
    }
    FreeLibrary(module);
}

void CvxwBlockPopupMenu::OnToggleFlag()
{
    if (!m_Block)
        return;
    m_Block->SetDisabled(m_Block->GetDisabled() == S_OK ? 0 : 1);
}

void CvxwBlockPopupMenu::OnUpdateEnableIfIdle(vxCommandStateHolder* holder)
{
    if (!m_Task || (m_Task->GetStateFlags() & kBusyBit))
        holder->State->StateFlags &= ~VX_STATE_ENABLED;
}

void CvxwBlockPopupMenu::OnUpdateEnableIfPastable(vxCommandStateHolder* holder)
{
    bool pastable = m_Task && !(m_Task->GetStateFlags() & kBusyBit);
    if (pastable) {
        // The style's formats are registered on first use.
        const UINT format = m_Task->GetBlockClipboardFormat();
        pastable = format != 0 && IsClipboardFormatAvailable(format);
    }
    if (!pastable)
        holder->State->StateFlags &= ~VX_STATE_ENABLED;
}

void CvxwBlockPopupMenu::OnUpdateToggleFlag(vxCommandStateHolder* holder)
{
    if (m_Block && m_Block->GetDisabled() == S_OK)
        holder->State->StateFlags |= VX_STATE_CHECKED;
    else
        holder->State->StateFlags &= ~VX_STATE_CHECKED;
}

// ---------------------------------------------------------------------------------------------
// The export

HRESULT vxwGetBlockPopupMenu(IvxwEBlock* block, IvxPopupMenu** menu)
{
    if (menu)
        *menu = nullptr;
    if (!block || !menu)
        return E_POINTER;
    const CtqComPtr<CvxwEBlock> own = CvxwEBlock::FromUnknown(block);
    if (!own)
        return E_FAIL;
    CTQComObject<CvxwBlockPopupMenu>* created = nullptr;
    const HRESULT hr = CTQComObject<CvxwBlockPopupMenu>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    const CtqComPtr<CTQComObject<CvxwBlockPopupMenu>> held(created);
    held->Init(own.get(), own->m_Task);
    *menu = static_cast<IvxPopupMenu*>(held.get());
    (*menu)->AddRef();
    return S_OK;
}

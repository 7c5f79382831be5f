// The context menu of one block: run it, insert a block before it, after it or into its loop,
// the block's own items, its execution-delay dialog, and delete, cut, copy and the two pastes.
// The task's active style decides which commands appear and may change their texts and icons;
// what the menu does not handle goes on to the block.
#pragma once

#include <cstdint>

#include <guiddef.h>

#include <tqcom/tqcomtl.h>
#include <tqcom/tqexport.h>

#include <vxProvider/vxCommand.h>

class CvxwEBlock;
class CvxwTask;
struct MenuItemDesc;

// The menu's commands. The three insert commands are ranged: their id is the block-type command
// id the plug-in manager gave the chosen item.
constexpr GUID CMDID_BlockPopupRun = {0x027B8832, 0x490E, 0x428A, {0x85, 0x8F, 0x54, 0x31, 0x77, 0x9F, 0xCE, 0xAA}};
constexpr GUID CMDID_BlockPopupCut = {0x3F1E0521, 0x0EC7, 0x4223, {0xBB, 0x20, 0xB4, 0x28, 0xD5, 0xF9, 0xC0, 0x20}};
constexpr GUID CMDID_BlockPopupCopy = {0xD860C1BA, 0xBD89, 0x47C3, {0x9F, 0xAB, 0x39, 0x3D, 0xFA, 0x91, 0x3D, 0x14}};
constexpr GUID CMDID_BlockPopupDelete = {0x1EACFD65, 0x3A6B, 0x4DED, {0x83, 0xAC, 0x29, 0x5E, 0x37, 0xAF, 0xB3, 0x4F}};
constexpr GUID CMDID_BlockPopupPasteBefore = {0x16617328, 0x0FCB, 0x4FB0, {0xA0, 0x92, 0x5C, 0x2E, 0x35, 0x47, 0xD6, 0x15}};
constexpr GUID CMDID_BlockPopupPasteAfter = {0x54781DF1, 0xF949, 0x4CC8, {0x9B, 0x56, 0x66, 0x2C, 0xAB, 0x07, 0x94, 0x10}};
constexpr GUID CMDID_BlockPopupExecutionDelay = {0x4775D689, 0xFF51, 0x48E0, {0xBF, 0x60, 0xCE, 0xCA, 0xC0, 0x62, 0x44, 0x7E}};
constexpr GUID CMDID_BlockPopupToggleFlag = {0x1BC0FF67, 0x8A0B, 0x4FA6, {0xBE, 0x1F, 0x25, 0x1C, 0x94, 0x02, 0x4D, 0x9B}};
constexpr GUID CMDID_BlockPopupInsertBefore = {0x91BFE308, 0x0D79, 0x427E, {0x8B, 0xA4, 0xCE, 0xFE, 0x72, 0x70, 0x08, 0xF2}};
constexpr GUID CMDID_BlockPopupInsertAfter = {0x1870A3BB, 0xC81C, 0x4481, {0xBA, 0x22, 0xDA, 0xEF, 0xEA, 0x2D, 0x5B, 0x90}};
constexpr GUID CMDID_BlockPopupInsertIntoLoop = {0x6A0E0496, 0xC1EF, 0x4432, {0xB5, 0x5F, 0x4D, 0xD8, 0x09, 0x30, 0x32, 0xDA}};
// The insert sub-menus' header keys: the parents of the block-type items added under them.
constexpr GUID MENUID_BlockPopupInsertBefore = {0x3B93CC6E, 0x0EAA, 0x42C4, {0x9B, 0xE6, 0xED, 0x6E, 0xBD, 0x3A, 0x37, 0x05}};
constexpr GUID MENUID_BlockPopupInsertAfter = {0xA39C945C, 0xAA5C, 0x43DC, {0x99, 0x3F, 0xCB, 0x59, 0xE1, 0xC1, 0xA9, 0xF4}};
constexpr GUID MENUID_BlockPopupInsertIntoLoop = {0x7886A79B, 0xF342, 0x4C29, {0xBC, 0xCD, 0x7F, 0x2F, 0xB8, 0xC8, 0x9F, 0x31}};

class VXW_INTERNAL CvxwBlockPopupMenu : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                        public CvxFloatingPopupMenu {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwBlockPopupMenu)
        // The identity entry first: the object's IUnknown.
        TQ_INTERFACE_ENTRY(IvxCommand2)
        TQ_INTERFACE_ENTRY_CHAIN(CvxFloatingPopupMenu)
    TQ_END_INTERFACE_MAP()

    CvxwBlockPopupMenu() = default;
    ~CvxwBlockPopupMenu();
    CvxwBlockPopupMenu(const CvxwBlockPopupMenu&) = delete;
    CvxwBlockPopupMenu& operator=(const CvxwBlockPopupMenu&) = delete;

    // Binds the menu to the block and its task (both referenced). A null block is reported and
    // leaves a menu that offers no block item and whose handlers do nothing.
    void Init(CvxwEBlock* block, CvxwTask* task);

    // The class-wide tables and the chain to the block, built and destroyed by the start-up table.
    static void InitCommandTables();
    static void DestroyCommandTables();

    // Pop-up menu operation 3: the own items and the routers', then the block-type items under
    // the insert sub-menus. 0x80004005 for a null sink, the query's error for a sink without the
    // menu scope.
    STDMETHOD(PopupMenuAddItems)(uint32_t flags, IUnknown* sink) override;
    // Operation 4: the menu's own items.
    HRESULT PopupMenuBuilder(uint32_t flags, IUnknown* sink, uint32_t* counter) override;
    // Command operations 5, 6, 9 and 10 on the class tables.
    STDMETHOD(QueryCommand)(vxwCommandKey key, uint32_t* flags) override;
    STDMETHOD(QueryCommandInfo)(vxwCommandKey key, uint32_t flags, uint32_t* previous) override;
    HRESULT ExecuteHandler(vxwCommandKey key) override;
    HRESULT StateHandler(vxCommandState* state) override;

    // The handlers.
    void OnRun();
    void OnCut();
    void OnCopy();
    void OnDelete();
    void OnPasteBefore();
    void OnPasteAfter();
    void OnExecutionDelay();
    void OnToggleFlag();
    void OnInsertBefore(uint32_t id);
    void OnInsertAfter(uint32_t id);
    void OnInsertIntoLoop(uint32_t id);
    void OnUpdateEnableIfIdle(vxCommandStateHolder* holder);
    void OnUpdateEnableIfPastable(vxCommandStateHolder* holder);
    void OnUpdateToggleFlag(vxCommandStateHolder* holder);

    CvxwEBlock* Block() const noexcept { return m_Block; }
    CvxwTask* Task() const noexcept { return m_Task; }

    // The chain's member: the block, one reference.
    CvxwEBlock* m_Block = nullptr;

private:
    // Whether the style lets the command appear, with its texts and icon put into the item.
    bool StyleAllows(const GUID& command, MenuItemDesc& item);
    // Bits 0x10000 and 0x20000 of the block's capability flags: the block controls a loop.
    uint32_t CapabilityFlags();
    // A new block of the type after predecessor (null: at the front) in one undo transaction;
    // the controller (may be null) then loops it.
    void InsertAndLoop(uint32_t id, CvxwEBlock* predecessor, CvxwEBlock* controller);

    // Held with a reference: a menu the host keeps may outlive every other holder of the task.
    CtqComPtr<IUnknown> m_TaskHold;
    CvxwTask* m_Task = nullptr;
    CvxCommandFlags m_CommandFlags;
};

// The class-wide tables (null before the start-up table built them); what the tests read.
VXW_INTERNAL const CvxCommandTables<CvxwBlockPopupMenu>* vxwGetBlockPopupMenuTables();

struct IvxwEBlock;

// The context menu of the block (bound to the block's task), its pop-up menu interface handed
// out with a reference. E_POINTER for a null block or out pointer; E_FAIL for a block that is
// none of the framework's.
VXW_EXTERN_C VXW_API HRESULT vxwGetBlockPopupMenu(IvxwEBlock* block, IvxPopupMenu** menu);

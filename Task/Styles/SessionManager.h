// The session items of a work area: it finds or creates an item of a type (and, given a key, of a
// context), lists them, retires and shuts them down when the page is reset or goes, tells them of
// runs, code generation, loading and pop-up menus, offers them the explorer's commands and menus,
// saves and loads them with the page and removes one with undo. Plug-ins reach it as
// IvxwSessionManager.
//
// Locks: m_CreateLock (the hand-off lock) serialises every lookup and creation; m_Lock guards the
// item map only and is never held while an item or a plug-in is called, so an item may ask for
// another item from anything the manager calls. m_CreateLock is always taken before m_Lock.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqexport.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwSessionItemInterfaces.h>
#include <Task/Styles/ESessionItem.h>
#include <Task/Styles/ImpersonateCS.h>
#include <vxProvider/vxItemUISimple.h>

struct IvxwCodeGenerationItem;
struct IvxwEBlock;
struct ItqStream;
class CvxwTask;
class CvxwWorkArea;
class CvxwInStream;
class CvxwOutStream;
class CvxwInUseInfoList;
class CvxwESessionItemInfo;

class VXW_INTERNAL CvxwSessionManager : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                        public CvxItemUISimple,
                                        public IvxwSessionManager {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwSessionManager)
        TQ_INTERFACE_ENTRY(IvxwSessionManager)
        TQ_INTERFACE_ENTRY_CHAIN(CvxItemUISimple)
    TQ_END_INTERFACE_MAP()

    // Type GUID to item, each entry holding one reference; in the GUIDs' order (Data1, Data2,
    // Data3, then Data4 byte by byte, all unsigned), items of one type in creation order.
    using ItemMap = std::multimap<GUID, CtqComPtr<CvxwESessionItem>>;

    CvxwSessionManager();
    // Every item retired and shut down (RemoveAllItems(true, true)).
    virtual ~CvxwSessionManager();
    CvxwSessionManager(const CvxwSessionManager&) = delete;
    CvxwSessionManager& operator=(const CvxwSessionManager&) = delete;

    // Set by the work area right after it made the manager; neither is counted.
    void SetTask(CvxwTask* task) noexcept { m_Task = task; }
    void SetWorkArea(CvxwWorkArea* workArea) noexcept { m_WorkArea = workArea; }
    CvxwTask* GetOwningTask() const noexcept { return m_Task; }
    CvxwWorkArea* GetOwningWorkArea() const noexcept { return m_WorkArea; }

    // ---- Lookup and creation -----------------------------------------------------------------
    // An item of the type, referenced, or null. A context that answers IvxwESessionItemCompare
    // names the type itself; the first item of the type whose MatchesContext answers 0 serves it
    // (without a context, the first item of the type). Unless createNew, an existing item is
    // taken; otherwise, or when none serves and createIfMissing is set, a new one is made, bound,
    // given its container and initialised with the context, and listed after the items of its
    // type. allowTypeRedirect lets the plug-in manager redirect the type (loading). Failures to
    // make the item or container objects are thrown as their codes.
    CtqComPtr<CvxwESessionItem> GetSessionItem(IUnknown* context, bool createNew, const GUID* typeID,
                                               bool createIfMissing, bool allowTypeRedirect);
    // The same at an interface boundary: S_OK with the item's IvxwSessionItem, or 0x80004005 with
    // null, also for a thrown failure.
    HRESULT GetSessionItemGuarded(IUnknown* context, bool createNew, const GUID* typeID, bool createIfMissing,
                                  bool allowTypeRedirect, IUnknown** item);
    // The first item in key order with that instance GUID, referenced; null when none.
    CtqComPtr<CvxwESessionItem> FindSessionItemByID(const GUID* instanceID);

    // Earlier retirements shut down first; then every item moves to the retired map, except,
    // with both flags clear, those not saved with the page (IsNonPersistent nonzero), which stay.
    // With shutDownNow the retired items are shut down at once.
    void RemoveAllItems(bool removeAll, bool shutDownNow);
    // Each retired item is told Shutdown and released, in key order. Only the owning work area
    // and task call it, never together with RemoveAllItems.
    void ShutdownItems();

    // The listed items, referenced, in key order (the walks work on such a copy).
    std::vector<CtqComPtr<CvxwESessionItem>> GetItems();
    size_t GetItemCount();
    size_t GetRetiredItemCount() const noexcept { return m_RetiredItems.size(); }

    // ---- IvxwSessionManager --------------------------------------------------------------------
    STDMETHOD(GetTask)(IUnknown** task) override;
    STDMETHOD(GetSessionItem)(IUnknown* context, BOOL createNew, const GUID* type, IUnknown** item) override;
    // Inside the task's modification lock, with undo; 0x80040101 when the lock is refused.
    STDMETHOD(RemoveSessionItem)(IUnknown* item) override;
    STDMETHOD(GetSessionItems)(IUnknown*** items, ULONG* count) override;

    // ---- Undoable removal ----------------------------------------------------------------------
    // The removal as one undoable step, inside the modification lock; S_OK. Nothing is recorded
    // when the manager does not hold the item; E_INVALIDARG for an object that is no session item.
    HRESULT RemoveSessionItemWithUndo(IUnknown* item);
    // Takes the item out without undo and tells it NotifyAddRemove(1) when it was listed; S_OK
    // also when it was not; E_INVALIDARG for an object that is no session item. Sets *removed
    // when given.
    HRESULT RemoveSessionItemNow(IUnknown* item, bool* removed = nullptr);
    // One direction of the removal's undo action.
    struct ActionRemoveSessionItemInfo {
        CtqComPtr<IUnknown> Item;
        bool Restore = false;  // false: take the item out; true: put it back
    };
    void ActionRemoveSessionItem(ActionRemoveSessionItemInfo& info);

    // ---- What the rest of the system tells every item (walks over a referenced copy) -----------
    virtual HRESULT NotifyClustersRebuilt();
    virtual HRESULT NotifyPreExecuteQuery(uint32_t reasons);
    virtual HRESULT NotifyPreExecuteBlock(uint32_t reasons, IUnknown* block);
    virtual HRESULT NotifyPreExecute(uint32_t reasons);
    virtual HRESULT NotifyExecutePass(uint32_t reasons);
    // The items' fifth notification; nothing in the system sends it.
    virtual HRESULT NotifyExecuteReserved(uint32_t value);
    void NotifyExecutionStarting(uint32_t reasons);
    void NotifyExecutionStopped(uint32_t reasons);
    // The items' GenerateCode over the cluster's block array (they may reorder it); the first
    // negative answer stops the walk and is the result.
    HRESULT ForwardCodeGeneration(IvxwEBlock** blocks, ULONG count);
    // The items' code-generation entries, referenced, in key order.
    std::vector<CtqComPtr<IvxwCodeGenerationItem>> GetCodeGenerationItems();
    // 0x40210 when any item answered it, else 0; failures of items are not reported.
    HRESULT PostLoadFromStorage(ULONG pass, ItqStream* stream, ULONG flags);
    // Each item's contributor for the subject's pop-up menu, appended (referenced) to the list.
    void GetPopupMenuContributors(std::vector<CtqComPtr<IUnknown>>& contributors, IUnknown* subject);
    // The saved items' types, packages and versions added to the in-use list.
    void GetInUseInfo(CvxwInUseInfoList& list);

    // ---- The explorer's commands and menus: the manager first, then every item ----------------
    STDMETHOD(Execute)(vxwCommandKey key) override;
    STDMETHOD(UpdateState)(vxCommandState* state) override;
    STDMETHOD(RouteCommandRequest)(void* argument) override;
    STDMETHOD(RouteKeyState)(vxwCommandKey* key) override;
    STDMETHOD(MenuAddItems)(uint32_t flags, IUnknown* sink) override;
    STDMETHOD(PopupMenuAddItems)(uint32_t flags, IUnknown* sink) override;
    STDMETHOD(ToolbarAddItems)(uint32_t flags, IUnknown* sink) override;

    // ---- Persistence ---------------------------------------------------------------------------
    // The "vxwSessionManager" chunk in the writer's stream (in place with the single-stream flag).
    HRESULT Write(CvxwOutStream* out);
    // The count and the records, into the given writer.
    HRESULT WriteItems(CvxwOutStream* out);
    // The counterpart of WriteItems: 0, the failing code of an item, or 0x80004005.
    HRESULT Read(CvxwInStream* in);
    // "<SessionItems>", each item's XML, "</SessionItems>\n"; nothing without items.
    void WriteXml(tq::wstring& out);

    // ---- Fields --------------------------------------------------------------------------------
    // Guards m_SessionItems; held only for map operations.
    Bramble::CtqCS m_Lock;
    // Serialises every lookup and creation; logical identities on, user input discarded while
    // waiting.
    CvxwImpersonateCS m_CreateLock{true, false};
    ItemMap m_SessionItems;
    // Taken out by RemoveAllItems, shut down by the next ShutdownItems; guarded by neither lock.
    ItemMap m_RetiredItems;
    CvxwTask* m_Task = nullptr;
    CvxwWorkArea* m_WorkArea = nullptr;

private:
    // The entries of m_SessionItems, referenced, copied under m_Lock.
    ItemMap Snapshot();
    // Makes, binds, initialises and lists one item of the type; null when the plug-in gives no
    // object or InitSessionItem fails.
    CtqComPtr<CvxwESessionItem> CreateItem(IUnknown* context, const GUID& type, CvxwESessionItemInfo* info);
    // Persistence: whether the task's active style has the items stored as elements in the
    // "vxwSessionManager" stream; and the item a loaded record of the type goes to (the first item
    // of the type when it asks to be reused, else a new one), null when none can be had.
    bool StoresItemsAsElements() const;
    CtqComPtr<CvxwESessionItem> ItemForRecord(const GUID& type);
};

// The symbol table: the data items of one owner (a work area, an offline group, the task, or the
// process for temporary data) by folded full name and by identity. The identity map holds a
// reference to each item; the name map holds plain pointers beside it. Every operation takes the
// table's lock; a data's lock may be held by the caller (the order is data lock, table lock, then
// the lock of the task's changed-data list, which mirroring tables feed).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

// Callers use the data they find.
#include <Task/Data/EData.h>

class CvxwTask;
class CvxwChangedDataList;
class CvxwUpdateHint;

class VXW_INTERNAL CvxwSymbolTable {
public:
    // The mirror flag marks the tables whose registrations feed the owner task's changed-data
    // list (work areas, offline groups, the offline data manager, the task's general table).
    CvxwSymbolTable(CvxwTask* task, bool mirror);
    ~CvxwSymbolTable();
    CvxwSymbolTable(const CvxwSymbolTable&) = delete;
    CvxwSymbolTable& operator=(const CvxwSymbolTable&) = delete;

    // Files the data anew under its current full name and its identity (an earlier entry of it
    // goes first, so a renamed data is found under its new name only). Does not fail.
    void AddData(CvxwEData* data);
    // Takes the data's entries out; nothing for a data that is not filed.
    void RemoveData(CvxwEData* data);
    // Takes every item out and runs the final cleanup of each data once, outside the lock.
    void Clear();
    // The data filed under that name (case folded) whose current full name still is that name;
    // null when none. No reference added.
    CvxwEData* FindDataByName(const tq::wstring& name);
    // The data of that identity, following the alias map (a circle of aliases ends at an identity
    // already seen); null when none or when the item of that identity is not a framework data. No
    // reference added.
    CvxwEData* FindDataById(const GUID& id);
    // Whether the data is filed here; the caller holds m_Lock.
    bool IsRegisteredLocked(CvxwEData* data) const;

    // Items filed by an identity of the caller's; they have no name and feed no changed-data
    // list. The item is referenced while it is filed.
    void AddItem(const GUID& id, IUnknown* item);
    void RemoveItem(const GUID& id);
    // The item of that identity (a data or an outside item), following the alias map, referenced
    // under the table's lock; null when none.
    CtqComPtr<IUnknown> FindItemById(const GUID& id);
    // True when the object is filed here (compared by identity).
    bool Contains(IUnknown* item);
    // Every filed item, referenced, in the order of their identities.
    std::vector<CtqComPtr<IUnknown>> GetItems();
    // An old identity that now stands for another one.
    void AddAlias(const GUID& from, const GUID& to);

    // A name that no other item of the table uses, built from the base name (" - " joins the
    // parent's full name, " <n>" counts up, the parent data keeps the next number per base name).
    const tq::wstring& MakeUniqueName(tq::wstring& name, CvxwEData* parent, CvxwEData* data, const tq::wstring& base);

    // The folded form of a name, as keys are kept.
    static tq::wstring Fold(const tq::wstring& name);

    Bramble::CtqCS m_Lock;
    CvxwTask* m_Task = nullptr;
    bool m_Mirror = false;

private:
    struct Entry {
        CtqComPtr<IUnknown> item;
        CvxwEData* data = nullptr;
    };
    // What an unregistration leaves to do once the lock is released: the reference to give back
    // and the selection hint to send.
    struct Removal {
        CtqComPtr<IUnknown> released;
        CtqComPtr<CvxwUpdateHint> hint;
    };
    CvxwChangedDataList* MirrorList() const;
    Removal RemoveLocked(CvxwEData* data);
    void Finish(std::vector<Removal>& removals);
    void EraseName(CvxwEData* data);
    // Files the entry under the identity and gives back the item it replaced; erases an entry and
    // gives back its item. Both keep the reverse index of items in step.
    CtqComPtr<IUnknown> FileLocked(const GUID& id, Entry entry);
    CtqComPtr<IUnknown> EraseLocked(std::map<GUID, Entry>::iterator at);
    bool IsTaken(const tq::wstring& folded, CvxwEData* except);
    const Entry* FindLocked(const GUID& id);

    std::multimap<tq::wstring, CvxwEData*> m_NameMap;
    // Where each data stands in the name map (its name may have changed since it was filed).
    std::map<CvxwEData*, std::multimap<tq::wstring, CvxwEData*>::iterator> m_NameEntries;
    std::map<GUID, Entry> m_IdMap;
    // The identity each filed item stands under, so that an item leaves without a walk.
    std::map<IUnknown*, GUID> m_IdOfItem;
    // Keyed by name, made and destroyed with the table; nothing fills it yet.
    std::map<tq::wstring, CvxwEData*> m_SecondNameMap;
    std::map<GUID, GUID> m_AliasMap;
};

// The one table of the process for temporary data made without a task, held by the task manager
// (Task/Workspace): made on first use, destroyed by the final clean-up only while it holds no
// data (a host may hold temporary data until the process ends). Mirroring is set but has no owner.
VXW_INTERNAL CvxwSymbolTable* vxwGetTemporaryDataTable();

// The task's changed-data list: the data items registered in the task's mirroring symbol tables
// since the list was last emptied (an action transaction empties it when it opens and takes it when
// it closes), and the one data item selected for the views, which follow it through update hints.
//
// Lock order: a symbol table's lock before this list's lock; hints go out after both are released.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

class CvxwTask;
class CvxwEData;
class CvxwSymbolTable;
class CvxwUpdateHint;

class VXW_INTERNAL CvxwChangedDataList {
public:
    explicit CvxwChangedDataList(CvxwTask* task);
    ~CvxwChangedDataList();
    CvxwChangedDataList(const CvxwChangedDataList&) = delete;
    CvxwChangedDataList& operator=(const CvxwChangedDataList&) = delete;

    // Makes the data the selected one and announces it; selecting the selected data announces
    // nothing. A data without top-level owner is asked first (a nonzero answer keeps the old
    // selection). Null clears the selection and announces a selection without data.
    void SelectData(CvxwEData* data, uint32_t first, uint32_t second);
    // Clears the selection (announced) when it is that data / a data registered in that table.
    void DeselectData(CvxwEData* data);
    void DeselectIfOwnedBy(CvxwSymbolTable* table);
    // The selected data, referenced; null when none.
    CtqComPtr<CvxwEData> GetSelectedData();

    void AddData(CvxwEData* data);
    // Erases the first entry that is the data.
    void RemoveData(CvxwEData* data);
    // Erases every entry the predicate names (a table that is emptied takes its data out).
    void RemoveDataIf(const std::function<bool(CvxwEData*)>& predicate);
    std::vector<CtqComPtr<CvxwEData>> GetData();
    // Hands out the entries and empties the list.
    std::vector<CtqComPtr<CvxwEData>> TakeData();
    void Empty();

    // For a symbol table that holds its own lock: clears the selection when the predicate names
    // the selected data and gives back the hint to send once the table's lock is released (null
    // when the selection stays).
    CtqComPtr<CvxwUpdateHint> ClearSelectionIf(const std::function<bool(CvxwEData*)>& predicate);

    Bramble::CtqCS m_Lock;
    CvxwTask* m_Task = nullptr;

private:
    // A selection-change hint carrying the data (none for null).
    static CtqComPtr<CvxwUpdateHint> SelectionHint(CvxwEData* data);
    void Send(CvxwUpdateHint* hint);

    CtqComPtr<CvxwEData> m_SelectedData;
    std::vector<CtqComPtr<CvxwEData>> m_Data;
};

// The lookup of the task interface's FindDataByName: the active work area's table, then the table
// of its active log, then the task's general table; the list only leads to its task. No reference
// added; null when none.
VXW_INTERNAL CvxwEData* vxwFindDataByName(CvxwChangedDataList* list, const tq::wstring& name);

// A tool name that none of the task's tools of that type uses: the base, else the base followed by
// " 1" to " 999" (" 999" when all are taken). The object is asked for the task chain and its tools;
// a tool without a name counts as one named "".
VXW_INTERNAL tq::wstring& vxwBuildNameMapFromObject(tq::wstring& name, IUnknown* object, const GUID& toolType,
                                                    const tq::wstring& base);

// The interfaces of the offline data: the groups that hold snapshots and logs of data values, and
// the task's manager of them. Plug-ins, views and the framework reach the groups through these;
// the framework's own group operations (persistence, playback, memory checks) are on the classes.
//
// Slot numbers count the three IUnknown slots. Questions answer S_OK (0) for yes and S_FALSE (1)
// for no. Out arrays come from the COM task allocator with one reference per entry.
#pragma once

#include <windows.h>
#include <tqcom/tqcom.h>

#include <PluginInterface/vxwDataInterfaces.h>
#include <PluginInterface/vxwEDataInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>

struct IvxwEnumData;
struct vxwDataQuery;
struct ItqStream;
struct ItemSetDescriptor;

TQ_INTERFACE(IvxwOfflineDataGroup, IUnknown, "E91ACA6D-8C4B-4F86-ABBF-CBF3BFD78990")
{
    STDMETHOD(GetTask)(IvxwTask** task) PURE;                 // 3
    STDMETHOD(GetID)(GUID* id) PURE;                          // 4
    STDMETHOD(GetName)(BSTR* name) PURE;                      // 5
    // The description, a blank line when it is not empty, then the creation details.
    STDMETHOD(GetFullDescription)(BSTR* text) PURE;           // 6
    STDMETHOD(GetDescription)(BSTR* text) PURE;               // 7
    STDMETHOD(GetCreationDetails)(BSTR* text) PURE;           // 8
    STDMETHOD(GetIcons)(HICON* small, HICON* large) PURE;     // 9
    // S_FALSE when the text is empty or the name already.
    STDMETHOD(SetName)(BSTR name) PURE;                       // 10
    STDMETHOD(SetDescription)(BSTR text) PURE;                // 11
    STDMETHOD(SetCreationDetails)(BSTR text) PURE;            // 12
    // The group's data that answer the query (every data, recursively, when null).
    STDMETHOD(EnumData)(const vxwDataQuery* query, IvxwEnumData** data) PURE;  // 13
    // Undoable; 0x80040101 when the task lock cannot be had.
    STDMETHOD(RemoveData)(IvxwEData* data) PURE;              // 14
    // A copy of the source in the group (as a member of dataGroup, a copy in this group, when
    // given); no hint is sent.
    STDMETHOD(AddData)(IvxwEData* source, IvxwEData* dataGroup, LONG copyMembers, IvxwEData** copy) PURE;  // 15
    STDMETHOD(GetInitialName)(BSTR* name) PURE;               // 16
    STDMETHOD(SetInitialName)(BSTR name) PURE;                // 17
    // S_OK when the consumer (any consumer when null) consumes a data of the group.
    STDMETHOD(IsUsedBy)(IUnknown* consumer) PURE;             // 18
    STDMETHOD(Reserved19)() PURE;                             // 19: S_FALSE
    STDMETHOD(IsDeleted)() PURE;                              // 20
    STDMETHOD(Cleanup)() PURE;                                // 21
    STDMETHOD(Notify22)() PURE;                               // 22-24: no behaviour
    STDMETHOD(Notify23)() PURE;
    STDMETHOD(Notify24)() PURE;
    STDMETHOD(ExecutionStopped)() PURE;                       // 25
    STDMETHOD(PreExecute)(ULONG flags) PURE;                  // 26
    STDMETHOD(ExecutePass)(ULONG flags) PURE;                 // 27
};

// Answered by a snapshot group (values copied at one moment) besides IvxwOfflineDataGroup.
TQ_INTERFACE(IvxwSnapshotDataGroup, IUnknown, "1BD711FC-4FFC-46D5-8558-1BDAA482C111")
{
    // Refreshes the copies from the task's current data: matched by identity, then by name and
    // type when matchByName; copies of new data added, copies of vanished data removed, as asked.
    STDMETHOD(UpdateValues)(LONG addNew, LONG removeMissing, LONG matchByName) PURE;  // 3
    STDMETHOD(Reserved4)() PURE;  // E_NOTIMPL
    STDMETHOD(Reserved5)() PURE;  // E_NOTIMPL
};

// Answered by a logged group (values recorded during runs): its users make items in it and set its
// log state. A data belongs to logged data when its offline group answers it.
TQ_INTERFACE(IvxwLoggedDataGroup, IUnknown, "B976CDBF-E1E7-4822-9E00-BCDBA8492453")
{
    // 3: a new item of the type in the group (a child of parent when given).
    STDMETHOD(CreateData)(const GUID* type, BSTR name, IvxwData* parent, IvxwData** data) PURE;
    // 4, 5: the least and the greatest logged value of the items; 0.0 for none.
    STDMETHOD(GetMinDataValue)(double* value) PURE;
    STDMETHOD(GetMaxDataValue)(double* value) PURE;
    // 6 to 11: the log state.
    STDMETHOD(SetActive)(LONG active) PURE;
    STDMETHOD(IsActive)() PURE;
    STDMETHOD(IsStored)() PURE;
    STDMETHOD(SetLogParameterFlag)(LONG flag) PURE;
    STDMETHOD(SetLogParameterValue)(double value) PURE;
    STDMETHOD(GetLogParameterValue)(double* value) PURE;
};

// What a work area asks of the log it records into during a run: the copy of a live data (the item,
// or a grouped member depth first, whose source id is the data's id), referenced; S_FALSE and
// null when it holds none. The logged data groups implement it.
TQ_INTERFACE(IvxwPendingLog, IUnknown, "C498CB59-6133-451E-AC69-106A650E17EB")
{
    STDMETHOD(FindDataBySourceId)(const GUID* id, IUnknown** data) PURE;
};

// The task's offline data manager (task interface slot 151). The element answers
// IvxwOfflineDataManager2 and IvxwOfflineDataManager3 with the same vtable.
TQ_INTERFACE(IvxwOfflineDataManager, IUnknown, "DBBE4FB1-6E57-4A81-9C45-13919D143DC4")
{
    STDMETHOD(GetTask)(IvxwTask** task) PURE;                                          // 3
    STDMETHOD(HasSnapshotGroups)() PURE;                                               // 4
    STDMETHOD(HasLoggedGroups)() PURE;                                                 // 5
    STDMETHOD(GetOfflineGroupCount)(ULONG* count) PURE;                                // 6
    STDMETHOD(GetOfflineGroups)(IvxwOfflineDataGroup*** groups, ULONG* count) PURE;    // 7
    // 0x80004005 with null when no group has the id.
    STDMETHOD(FindOfflineGroupById)(const GUID* id, IvxwOfflineDataGroup** group) PURE;  // 8
    // A snapshot of every data of the task.
    STDMETHOD(CreateSnapshotGroup)(BSTR name, BSTR description, ULONG flag, IvxwSnapshotDataGroup** group) PURE;  // 9
    // A snapshot of the data (of every data of the task for a count of 0).
    STDMETHOD(CreateSnapshotGroupFromData)(BSTR name, BSTR description, IvxwEData** data, ULONG count, ULONG flag,
                                           IvxwSnapshotDataGroup** group) PURE;  // 10
    STDMETHOD(SetBatchData)(IUnknown** data, ULONG count, BSTR name, BSTR description, ULONG nameIsTime) PURE;  // 11
    STDMETHOD(GetBatchData)(IvxwEData*** data, ULONG* count, BSTR* name, BSTR* description,
                            ULONG* nameIsTime) PURE;                                   // 12
    // S_FALSE when none of the batch data lives.
    STDMETHOD(TakeBatchSnapshot)(IvxwSnapshotDataGroup** group) PURE;                  // 13
    STDMETHOD(CreateLoggedGroup)(BSTR name, BSTR description, ULONG makeActive, IvxwLoggedDataGroup** group) PURE;  // 14
    // An empty log for a count of 0.
    STDMETHOD(CreateLoggedGroupFromData)(BSTR name, BSTR description, IvxwEData** data, ULONG count,
                                         ULONG makeActive, IvxwLoggedDataGroup** group) PURE;  // 15
    STDMETHOD(Reserved16)() PURE;                                                      // 16: E_NOTIMPL
    STDMETHOD(Reserved17)() PURE;                                                      // 17: E_NOTIMPL
    // 0x80040101 (task lock), 0x80004005 (unreadable stream).
    STDMETHOD(ImportFromStream)(ItqStream* stream, BSTR name, ULONG snapshots, ULONG logs, ULONG showMessage) PURE;  // 18
    // 0x80040115 when the file cannot be opened.
    STDMETHOD(ImportFromFile)(BSTR path, ULONG snapshots, ULONG logs, ULONG showMessage) PURE;  // 19
    // Undoable; 0x80040101 when the task lock is not had within 250 ms.
    STDMETHOD(DestroyOfflineGroup)(IvxwOfflineDataGroup* group, ULONG confirm, ULONG logFlag, ULONG markModified) PURE;  // 20
    STDMETHOD(SetPlaybackSpeed)(double speed) PURE;                                    // 21
    STDMETHOD(SetPlaybackValue)(double value) PURE;                                    // 22
    STDMETHOD(GetPlaybackSpeed)(double* speed) PURE;                                   // 23
    STDMETHOD(GetPlaybackValue)(double* value) PURE;                                   // 24
    // S_OK when the active work area's engine is out of offline data.
    STDMETHOD(IsOutOfData)() PURE;                                                     // 25
    STDMETHOD(SetPersistStateWhenLogging)(ULONG flag, BSTR path) PURE;                 // 26
    STDMETHOD(GetPersistStateWhenLogging)(ULONG* flag, BSTR* path) PURE;               // 27
    // A deep copy that the caller frees.
    STDMETHOD(GetBatchDescriptor)(ItemSetDescriptor* descriptor) PURE;                 // 28
    STDMETHOD(SetBatchDescriptor)(const ItemSetDescriptor* descriptor) PURE;           // 29
    STDMETHOD(StartBatchPlayback)() PURE;                                              // 30
};

TQ_DECLARE_IID(IvxwOfflineDataManager2, "19175886-6577-41F6-BAC9-BE996920B946")
TQ_DECLARE_IID(IvxwOfflineDataManager3, "A85CF1FD-0783-4BD1-832F-7709FA0030A5")

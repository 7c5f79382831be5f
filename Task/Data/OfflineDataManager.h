// The task's offline data manager: the snapshot and logged groups of one task in display order,
// their creation (with the "Playback Mode" work area and the notices of the first and second
// log), their undoable destruction, the offline data section of the task's stream, and the run
// side: batch playback, the batch data, the playback speed, the last-run values, the hooks the
// engine calls around a run, and imports from streams, files and drops.
//
// Lock order: the task modification lock, the task's view-data lock, then the manager lock; the
// manager lock is held briefly and never while a group initialises or reads itself.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

#include <PluginInterface/ItemOwnership.h>
#include <PluginInterface/vxwOfflineDataInterfaces.h>
#include <Task/Data/OfflineDataGroup.h>

class CvxwEData;
class CvxwInStream;
class CvxwOutStream;
class CvxwTask;
class CvxwWorkArea;
class IvxwBlockEngine;
struct IDataObject;

class VXW_INTERNAL CvxwOfflineDataManager : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                            public IvxwOfflineDataManager {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwOfflineDataManager)
        TQ_INTERFACE_ENTRY(IvxwOfflineDataManager)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwOfflineDataManager2, IvxwOfflineDataManager)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwOfflineDataManager3, IvxwOfflineDataManager)
    TQ_END_INTERFACE_MAP()

    CvxwOfflineDataManager();
    virtual ~CvxwOfflineDataManager();
    CvxwOfflineDataManager(const CvxwOfflineDataManager&) = delete;
    CvxwOfflineDataManager& operator=(const CvxwOfflineDataManager&) = delete;

    // ---- IvxwOfflineDataManager (Task/Data/OfflineDataManager.cpp)
    STDMETHOD(GetTask)(IvxwTask** task) override;
    STDMETHOD(HasSnapshotGroups)() override;
    STDMETHOD(HasLoggedGroups)() override;
    STDMETHOD(GetOfflineGroupCount)(ULONG* count) override;
    STDMETHOD(GetOfflineGroups)(IvxwOfflineDataGroup*** groups, ULONG* count) override;
    STDMETHOD(FindOfflineGroupById)(const GUID* id, IvxwOfflineDataGroup** group) override;
    STDMETHOD(CreateSnapshotGroup)(BSTR name, BSTR description, ULONG flag, IvxwSnapshotDataGroup** group) override;
    STDMETHOD(CreateSnapshotGroupFromData)(BSTR name, BSTR description, IvxwEData** data, ULONG count, ULONG flag,
                                           IvxwSnapshotDataGroup** group) override;
    STDMETHOD(CreateLoggedGroup)(BSTR name, BSTR description, ULONG makeActive, IvxwLoggedDataGroup** group) override;
    STDMETHOD(CreateLoggedGroupFromData)(BSTR name, BSTR description, IvxwEData** data, ULONG count,
                                         ULONG makeActive, IvxwLoggedDataGroup** group) override;
    STDMETHOD(Reserved16)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved17)() override { return E_NOTIMPL; }
    STDMETHOD(DestroyOfflineGroup)(IvxwOfflineDataGroup* group, ULONG confirm, ULONG logFlag,
                                   ULONG markModified) override;

    // ---- IvxwOfflineDataManager, the run side (Task/Data/OfflineDataBatch.cpp)
    STDMETHOD(SetBatchData)(IUnknown** data, ULONG count, BSTR name, BSTR description, ULONG nameIsTime) override;
    STDMETHOD(GetBatchData)(IvxwEData*** data, ULONG* count, BSTR* name, BSTR* description,
                            ULONG* nameIsTime) override;
    STDMETHOD(TakeBatchSnapshot)(IvxwSnapshotDataGroup** group) override;
    STDMETHOD(ImportFromStream)(ItqStream* stream, BSTR name, ULONG snapshots, ULONG logs, ULONG showMessage) override;
    STDMETHOD(ImportFromFile)(BSTR path, ULONG snapshots, ULONG logs, ULONG showMessage) override;
    STDMETHOD(SetPlaybackSpeed)(double speed) override;
    STDMETHOD(SetPlaybackValue)(double value) override;
    STDMETHOD(GetPlaybackSpeed)(double* speed) override;
    STDMETHOD(GetPlaybackValue)(double* value) override;
    // The run commands' name of the playback speed (1.0 at creation): set sends the offline-value
    // hint only when the value changes, get reads under m_Lock (E_POINTER for a null pointer).
    HRESULT SetPlaybackRate(double rate) { return SetPlaybackSpeed(rate); }
    HRESULT GetPlaybackRate(double* rate) { return GetPlaybackSpeed(rate); }
    STDMETHOD(IsOutOfData)() override;
    STDMETHOD(SetPersistStateWhenLogging)(ULONG flag, BSTR path) override;
    STDMETHOD(GetPersistStateWhenLogging)(ULONG* flag, BSTR* path) override;
    STDMETHOD(GetBatchDescriptor)(ItemSetDescriptor* descriptor) override;
    STDMETHOD(SetBatchDescriptor)(const ItemSetDescriptor* descriptor) override;
    STDMETHOD(StartBatchPlayback)() override;

    // ---- life cycle, called by the task
    void Init(CvxwTask* task);
    void Cleanup();
    HRESULT LoadComplete(ULONG pass, ItqStream* stream, ULONG flags);
    CvxwTask* GetTaskObject() const { return m_Task; }

    // ---- queries (each under the manager lock)
    CtqComPtr<CvxwLoggedDataGroup> GetFirstLoggedDataGroup();
    CtqComPtr<CvxwLoggedDataGroup> GetLastLoggedDataGroup();
    bool ContainsOfflineGroup(CvxwOfflineDataGroup* group);
    // The data of that identity in the groups' symbol tables, list order; null when none.
    CvxwEData* FindData(const GUID& id);
    // A copy of the group list, referenced.
    std::vector<CtqComPtr<CvxwOfflineDataGroup>> CopyGroups();

    // ---- creation and destruction
    HRESULT CreateOfflineGroup(const tq::wstring& name, const tq::wstring& description, IvxwEData** data,
                               ULONG count, bool makeActive, bool snapshot, IvxwOfflineDataGroup** group);
    void AddDataToGroup(CvxwEData* data, CvxwOfflineDataGroup* group);
    struct ActionCreateDestroyOfflineGroupInfo {
        CtqComPtr<CvxwOfflineDataGroup> group;
        CtqComPtr<CvxwOfflineDataGroup> insertBefore;
        bool logFlag = false;
        bool absent = false;
    };
    void ActionCreateDestroyOfflineGroup(ActionCreateDestroyOfflineGroupInfo& info);
    // Gives every group other than except (every group when null) the chance to trim its data.
    void CheckMemory(CvxwOfflineDataGroup* except);

    // ---- the offline data section of the task's stream
    HRESULT Write(CvxwOutStream& out);
    HRESULT WriteGroups(CvxwOutStream& out, const std::vector<CtqComPtr<CvxwOfflineDataGroup>>& groups);
    HRESULT Read(CvxwInStream& in);
    HRESULT DoRead(CvxwInStream& in, bool withUndo, bool readSnapshots, bool readLogs, bool notify,
                   uint32_t* count);

    // ---- the run side (Task/Data/OfflineDataBatch.cpp)
    // Each run's preparation and each run's end, on the engine's execution thread.
    void PreExecuteTask();
    void DisplayBatchResult();
    tq::wstring GetRunName();
    // The logged groups that no block of the work area consumes and whose data are on view.
    void CollectGroupData(std::vector<CtqComPtr<CvxwOfflineDataGroup>>& groups, CvxwWorkArea* workArea);
    HRESULT FinishDragDropDrop(IDataObject* data, ULONG ignored, ULONG* dropped);
    tq::wstring MakeUniqueGroupName(const tq::wstring& base);
    // The batch data that still live and are not deleted, referenced.
    std::vector<CtqComPtr<CvxwEData>> CollectBatchData();

    CvxwTask* m_Task = nullptr;
    Bramble::CtqCS m_Lock;
    std::vector<CtqComPtr<CvxwOfflineDataGroup>> m_OfflineGroups;
    bool m_LogCreated = false;
    bool m_SecondLogCreated = false;
    double m_PlaybackSpeed = 1.0;
    double m_PlaybackValue = 0.0;
    bool m_PersistStateWhenLogging = false;
    tq::wstring m_PersistPath;
    // Not owning: an entry counts only while its object is registered as live and has the same
    // identity as when it was stored.
    struct BatchEntry {
        IUnknown* object = nullptr;
        GUID id = GUID_NULL;
    };
    std::vector<BatchEntry> m_BatchData;
    tq::wstring m_BatchName;
    tq::wstring m_BatchDescription;
    bool m_BatchNameIsTime = false;
    bool m_BatchPlaybackActive = false;
    std::deque<CtqComPtr<CvxwOfflineDataGroup>> m_BatchQueue;
    ItemSetDescriptor m_BatchDescriptor;
};

// A snapshot of the run's values: made through the manager the first time, refreshed after.
VXW_INTERNAL void vxwUpdateLastRunValues(CvxwOfflineDataManager* manager, IvxwBlockEngine* engine);

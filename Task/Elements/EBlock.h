// The framework block: the element around one plug-in block object. It implements the plug-in's
// own interfaces (IvxwBase, IvxwBlock, IvxwBlock2 to IvxwBlock5) and forwards them, adds the
// framework chain IvxwEBlock to IvxwEBlock10 for the task, the engine, containers and views, and
// owns the block's inputs, outputs, execution state, stage events, dependencies and loop
// membership. A block lives in one work area and is listed in its block list.
//
// Here are the object, its fields and their defaults, Init, the container, the debug name, the
// deleted mark, the cleanup and the shared last release; the execution stages are in
// EBlockStages.cpp. The slots grouped at the end keep their places and answer E_NOTIMPL until
// their behaviour is built: the inputs, outputs and views, the stream, parameters and queries,
// stage and run dependencies, loops and clusters, change notification and descriptions; the
// blocklets are in EBlockBlocklets.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

#include <PluginInterface/AsyncJob.h>
#include <PluginInterface/LoopParameters.h>
#include <PluginInterface/vxwBlockInterfaces.h>
#include <PluginInterface/vxwEBlockInterfaces.h>
#include <Task/Data/DataOwner.h>
#include <Task/Elements/BlockExecutionStatus.h>
#include <Task/Data/EData.h>
#include <Task/Elements/EBase.h>
#include <Task/Elements/EBlocklet.h>
#include <Task/Styles/EBlockViews.h>
#include <Utility/vxwRecords.h>
#include <vxProvider/vxItemUISimple.h>

class CvxwWorkArea;
class CvxwEBlockInfo;
class CvxwBlockExecutionStageEvent;
class IvxwCodeGenerationSink;
class IvxwBlockEngine;
class CvxwInUseInfoList;

// What a block knows of one of its input slots besides its data. Two records are the same slot
// when their enumeration types and tip texts agree.
struct CvxwBlockInputInfo {
    tq::wstring label;
    GUID enumType = GUID_NULL;
    bool ignoresDataGroups = false;
    std::vector<GUID> types;
    bool queryFlag = false;
    tq::wstring tipDescription;
    // The update counter of the input's data, kept by the readiness checks.
    uint32_t updateCounter = 0;
};

inline bool operator==(const CvxwBlockInputInfo& a, const CvxwBlockInputInfo& b)
{
    return IsEqualGUID(a.enumType, b.enumType) && a.tipDescription == b.tipDescription;
}
inline bool operator!=(const CvxwBlockInputInfo& a, const CvxwBlockInputInfo& b)
{
    return !(a == b);
}

class VXW_INTERNAL CvxwEBlock : public CvxwEBase,
                                public IvxwBase4,
                                public IvxwEBlock10,
                                public IvxwBlock5,
                                public IvxwExecutionEventCallback2,
                                public IvxwDataOwnerBlock,
                                public IvxwBlockViewsOwner,
                                public CvxItemUISimple {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEBlock)
        TQ_INTERFACE_ENTRY(IvxwBase)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase2, IvxwBase4)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBase3, IvxwBase4)
        TQ_INTERFACE_ENTRY(IvxwBase4)
        TQ_INTERFACE_ENTRY(IvxwBlock)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlock2, IvxwBlock5)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlock3, IvxwBlock5)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlock4, IvxwBlock5)
        TQ_INTERFACE_ENTRY(IvxwBlock5)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBlock, IvxwEBlock10)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBlock2, IvxwEBlock10)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBlock3, IvxwEBlock10)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBlock4, IvxwEBlock10)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBlock5, IvxwEBlock10)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBlock6, IvxwEBlock10)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBlock7, IvxwEBlock10)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBlock8, IvxwEBlock10)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwEBlock9, IvxwEBlock10)
        TQ_INTERFACE_ENTRY(IvxwEBlock10)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwExecutionEventCallback, IvxwExecutionEventCallback2)
        TQ_INTERFACE_ENTRY(IvxwExecutionEventCallback2)
        TQ_INTERFACE_ENTRY(IvxwDataOwnerBlock)
        TQ_INTERFACE_ENTRY_FUNC(kSelfIid, 0, AnswerSelf)
        TQ_INTERFACE_ENTRY_CHAIN(CvxwEBase)
        TQ_INTERFACE_ENTRY_CHAIN(CvxItemUISimple)
    TQ_END_INTERFACE_MAP()

    // ---- the explorer item glue: commands and items go to the plug-in object
    VX_PLUGIN_ITEM_GLUE

    CvxwEBlock();
    ~CvxwEBlock() override;

    IUnknown* GetElementIdentity() noexcept override { return GetUnknown(); }
    // The framework block behind an interface pointer a caller hands in, or null when the object
    // is none of ours (asked through a query of the framework's own, never by casting it).
    static CtqComPtr<CvxwEBlock> FromUnknown(IUnknown* object) noexcept;

    // Binds the block, once, right after creation: the work area (reported when missing, and
    // then refused: the debug name and every other operation reach the block list through it),
    // a new id, the plug-in object (refused with E_NOINTERFACE without IvxwBase or IvxwBlock),
    // the type, task and name, the optional plug-in versions, the three stage events, and the
    // entry in the valid-object registry. Failures are thrown as their code.
    void Init(IUnknown* pluginObject, CvxwEBlockInfo* info, CvxwTask* task, CvxwWorkArea* workArea,
              const tq::wstring& name);
    // The last release: the cleanup unless it ran, then the outputs forget the block.
    void OnLastRelease() noexcept override;

    // The name, ", index: " and the position in the block list; a deleted block says
    // " Deleted Block" instead of the position.
    tq::wstring GetDebugName();
    // Set and cleared by the task's delete and its undo.
    void SetDeleted(bool deleted) { m_Deleted.store(deleted, std::memory_order_release); }

    // The execution lock: the engine holds it while the block executes, the task's transaction
    // lock for the length of a structural change. True when taken.
    bool TakeExecutionLock(DWORD timeout);
    void ReleaseExecutionLock();
    // Whether the block is busy with an asynchronous execution or stage.
    bool IsAsyncBusy() const;
    // A caller waiting for the execution lock gives the block's pending asynchronous work its
    // turn, with the number of failed tries so far.
    void NotifyExecutionWait(uint32_t failedTries);

    // ---- inputs, outputs and in-use data
    // The in-use bracket: inputs are declared anew between Begin and End, data in use marked and
    // output orders requested; End compares, registers consumers, applies the order and sends
    // the bracket's hint. The caller holds the task lock.
    void BeginUpdateInUseData();
    void DataIsInput(CvxwEData* data, const GUID& enumType, bool ignoresDataGroups, ULONG typeCount,
                     const GUID* types, bool queryFlag, const tq::wstring& tipDescription, const tq::wstring& label,
                     int32_t threshold);
    void EndUpdateInUseData(bool registerAsConsumer);
    void AddInUseData(CvxwEData* data);
    bool PendingInputsContain(CvxwEData* data);
    // The order asked for: applied at the end of an open bracket, else at once with a hint of its
    // own. Entries that are not outputs, or repeat one, are skipped.
    void ReorderOutputData(IvxwEData* const* array, ULONG count);
    // Under the block lock; the caller holds an open m_UpdateDataHint. Empties the request.
    void DoReorderOutputData(std::vector<CtqComPtr<CvxwEData>>& requested);
    // Every output and, after each, the outputs of the blocks that consume it. Each block is
    // walked once: a stored task can make the flow cyclic.
    void CollectOutputData(std::vector<CtqComPtr<CvxwEData>>& list);
    void CollectOutputData(std::vector<CtqComPtr<CvxwEData>>& list, std::set<CvxwEBlock*>& visited);
    // Whether an input, or one of a post-structure loop's looped blocks, takes data of the list;
    // each block is asked once.
    bool HasInputFrom(const std::vector<CtqComPtr<CvxwEData>>& data);
    bool HasInputFrom(const std::vector<CtqComPtr<CvxwEData>>& data, std::set<CvxwEBlock*>& visited);
    void CheckInputsValid();
    // The output structure saved before a change, and restored from a snapshot after it.
    void GetOutputDataUsers(vxwOutputDataTree& tree);
    void TransferOutputData(vxwOutputDataTree& tree);

    // ---- owned data
    // Makes or re-uses an output for the plug-in: the result is not referenced for the caller,
    // null on failure (reported).
    CvxwEData* CreateData(IUnknown* offered, const GUID* type, const tq::wstring& name, const tq::wstring& key,
                          IUnknown* parentGroup);
    // Gives up an output of this block; data of any other owner is left alone.
    void RemoveOutputData(CvxwEData* data);
    CvxwEData* GetDataFromIndex(uint32_t index);
    int32_t GetDataIndex(CvxwEData* data);
    // A data reference read (flags bit 0x1) or written at the stream's position. Never throws;
    // failures are traced and the data keeps what it held.
    HRESULT SerializeData(IvxwData** data, ItqStream* stream, ULONG flags);
    HRESULT MovingDataToGroup(IvxwEData* data);
    HRESULT RemovingGroup(IvxwEData* group);

    // ---- element base, block versions
    STDMETHOD(GetWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    STDMETHOD(GetOwnWorkArea)(CtqComPtr<IUnknown>& workArea) override;
    STDMETHOD(GetTypeName)(BSTR* name) override;
    STDMETHOD(GetPluginDataChunkName)(tq::wstring& name, bool inlineMode) override;
    STDMETHOD(GetBlockID)(GUID* id) override;

    // ---- the views: each removes itself at its last release; calls go out without the block lock
    STDMETHOD_(void, RemoveViews)(CvxwEBlockViews* views) override;
    STDMETHOD_(bool, IsViewsOwnerShutDown)() override { return m_CleanedUp; }
    // The current views' notification with code 4 (the task changed).
    void NotifyViews();
    // The given (or current) views' first apply-feature operation; 0 without views.
    HRESULT ViewsApplyFeatureCall(CvxwEBlockViews* views);
    // Whether the given (or current) views' second apply-feature operation answers 0; true
    // without views.
    bool ViewsApplyFeatureTest(CvxwEBlockViews* views);
    // Every views object's message slot, on a copy of the list.
    void SendViewMessage(uint32_t message, int64_t parameter);

    // ---- what a data asks of its owner
    STDMETHOD_(bool, IsInUpdateInUseData)() override { return m_InUpdateInUseData; }
    STDMETHOD_(CvxwSymbolTable*, GetWorkAreaSymbolTable)() override;

    // The command interface's execute and the plug-in's stage share a name.
    using CvxCommand::Execute;

    // IvxwBase
    STDMETHOD(SetContainer)(IvxwContainer* container) override;
    // IvxwBlock
    STDMETHOD(CreateView)(IUnknown* container, IUnknown* viewsIdentity, IUnknown** view) override;
    STDMETHOD(CreateViewOfType)(const GUID* viewType, IUnknown* views, IUnknown* viewsIdentity, IUnknown** view) override;
    STDMETHOD(Reserved10)() override;
    STDMETHOD(ForwardPluginBlock)() override;
    STDMETHOD(Cleanup)() override;
    // IvxwExecutionEventCallback
    STDMETHOD(OnEvent)(ULONG flags) override;
    // IvxwEBlock
    STDMETHOD(GetTypeID)(GUID* type) override;
    STDMETHOD(GetPackageID)(GUID* package) override;
    STDMETHOD(GetName)(BSTR* name) override;
    STDMETHOD(SetName)(BSTR name) override;
    STDMETHOD(GetTaskInterface)(IvxwTask** task) override;
    STDMETHOD(Reserved50)() override;
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo** info) override;
    // IvxwEBlock4
    STDMETHOD(IsDeleted)() override;
    // IvxwEBlock10
    STDMETHOD(Reserved111)() override;
    // IvxwBase3
    STDMETHOD(GetListCopy)(IvxwEProgrammaticParameter*** parameters, ULONG* count) override;

    // ---- parameters, queries and plug-in forwarding
    // Slots 4 to 6 and 11 go to the plug-in's block unchanged; Serialize marks the plug-in call.
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override;
    STDMETHOD(PostLoadFromStorage)(ItqStream* stream) override;
    STDMETHOD(PostCommitToStorage)(void* storage) override;
    // The in-use bracket around the plug-in's and the blocklets' updates; 0x40205 when one of
    // them asks for more, else 0.
    STDMETHOD(UpdateInUseData)() override;
    STDMETHOD(PluginSlot11)(ULONG_PTR value1, ULONG_PTR value2) override;
    STDMETHOD(StageReachedPlugin)() override;
    STDMETHOD(PluginSlot13)(ULONG* value) override;
    STDMETHOD(InUseDataUpdated)(BOOL inUseChanged, BOOL outputsChanged) override;
    STDMETHOD(GetExecutionContext)(ULONG* context) override;
    STDMETHOD(PluginSlot19)(ULONG_PTR value1, ULONG_PTR value2) override;
    // The parameter sweep of the element base, then the bindable map rebuilt from what is left.
    STDMETHOD(EndProgrammaticParameterUpdate)() override;
    STDMETHOD(GetProgrammaticParameters)(ULONG kind, IvxwEProgrammaticParameter*** parameters, ULONG* count) override;
    STDMETHOD(GetProgrammaticParameterByName)(LPCWSTR name, IvxwEProgrammaticParameter** parameter) override;
    STDMETHOD(GetBlockMessage)(vxwMsgInfo* message, BOOL* flag) override;
    STDMETHOD(GetWorkAreaInterface)(IUnknown** workArea) override;
    // The query is a vxwDataQuery (Task/Data/DataList.h) or null for every data.
    STDMETHOD(EnumInputData)(const void* query, IvxwEnumData** enumerator) override;
    STDMETHOD(EnumOutputData)(const void* query, IvxwEnumData** enumerator) override;
    STDMETHOD(SetUpdateRate)(double rate) override;
    STDMETHOD(GetUpdateRate)(double* rate) override;
    STDMETHOD(AttachObject)(IUnknown* object) override;
    STDMETHOD(DetachObject)(IUnknown* object) override;
    STDMETHOD(GetAttachedObjects)(IUnknown*** objects, ULONG* count) override;
    STDMETHOD(FindInputDataByName)(LPCWSTR name, IvxwEData** data) override;
    STDMETHOD(FindOutputDataByKey)(LPCWSTR key, IvxwEData** data) override;
    // The data the task offers for an input, by the input's types and flags; a caller's query
    // gives the five search words.
    STDMETHOD(GetInputDataEnumerator)(ULONG index, const void* query, IvxwEnumData** enumerator) override;
    // The block type's answer on data groups.
    bool DoesTypeSupportDataGroups();
    STDMETHOD(DoesInputSupportDataGroups)(ULONG index) override;
    STDMETHOD(IsJustLoaded)() override;
    STDMETHOD(SetJustLoaded)(int justLoaded) override;
    STDMETHOD(NotifyPluginBase3)() override;
    // Makes the map of data-bindable parameters the given ones, by name (the first of a name
    // wins); plug-in parameter objects are wrapped, or switched into the entry of their name.
    // Entries no longer given leave; their data forget them and their owners are marked as users
    // of invalid data. Sends the data-changed hint when the map changed.
    void UpdateBindableParameters(IvxwProgrammaticParameter* const* parameters, ULONG count);
    // The bindable parameter of that name, referenced; null when none.
    CtqComPtr<CvxwEProgrammaticParameter> FindProgrammaticParameter(LPCWSTR name);
    // The block's own message: stored and announced, cleared and announced, with the block as
    // the hint's source.
    void SetBlockMessage(const vxwMsgInfo* message, BOOL flag);
    void ClearBlockMessage();
    // A plug-in waits for the data's owner block to complete with the data changed since its
    // change count was `counter`: answered at once when it changed already, else kept until the
    // owner completes or the waits are cancelled. Requests are always answered with no block
    // lock held. E_POINTER for a null data or request, E_NOINTERFACE for a request that is
    // no IvxwPendingWaitRequest.
    HRESULT AddPendingWait(CvxwEData* data, uint32_t counter, IUnknown* request);
    // Forgets the first wait of that request; S_FALSE when there is none.
    HRESULT RemovePendingWait(IUnknown* request);
    // The map rebuild itself; the caller holds the block lock. True when the map changed.
    bool RebuildBindableParameters(IvxwProgrammaticParameter* const* parameters, ULONG count);
    // ---- execution stages
    // The engine calls them on its execute thread with the task locked. Each guards its stage,
    // keeps the per-run flags and calls the plug-in only when the run, the block's state and the
    // plug-in's interface versions allow it.
    STDMETHOD(PreExecute)(ULONG reasons, ULONG* iterationCount, ULONG* second) override;
    // The second argument is ignored: the plug-in gets the iteration number instead.
    STDMETHOD(Execute)(ULONG reasons, ULONG ignored, ULONG third) override;
    STDMETHOD(PostExecute)(ULONG reasons) override;
    STDMETHOD(CancelPendingWaits)(ULONG failedWaits) override;
    STDMETHOD(ExportSharedResources)(ULONG reasons) override;
    // 0 when done, 1 while the plug-in completes it asynchronously.
    STDMETHOD(CommitDevices)(ULONG reasons) override;
    STDMETHOD(InitiateDevices)(ULONG reasons) override;
    STDMETHOD(QuerySkipStage)(ULONG stage) override;
    STDMETHOD(StartExecutionCycle)(ULONG reasons) override;
    STDMETHOD(ResetForRun)(ULONG reasons) override;
    STDMETHOD(FinishRun)(ULONG value) override;
    STDMETHOD(EndExecutionCycle)(ULONG value) override;
    STDMETHOD(OnExecutionEvent)(IUnknown* event, ULONG flags) override;
    // 0 when disabled, 1 when not.
    STDMETHOD(GetDisabled)() override;
    STDMETHOD(SetDisabled)(int disabled) override;
    // The first stage (1, 2, 3) that waits for a stage of the other block; S_FALSE and 0 when none.
    STDMETHOD(GetExecutionStageDependency)(IUnknown* other, ULONG* stage) override;
    // 1 when the stage is not run now, 0 when it was already done, else the stage's result.
    HRESULT DoCommitDevicesIfPossible();
    HRESULT DoInitiateDevicesIfPossible(ULONG reasons);
    // The end of the device stage under way, synchronous or reported by the engine.
    void AsyncExecutionStageComplete();
    // Hands the plug-in's Execute to the engine as a job of its own; 0.
    HRESULT ExecuteAsync(ULONG reasons, ULONG iteration, ULONG third);
    // Records the missing-input status when an input slot holds no data.
    void CheckForMissingInputs();
    // Records a framework status of kind 1 with the two resource texts.
    void RecordFrameworkError(UINT messageId, UINT sourceId);
    // The stages skip the plug-in once the block has an error status in this run.
    bool HasErrorThisRun() { return m_ExecutionStatus.HasErrorThisRun(); }
    // Takes the stage event in steps, giving pending waits their turn between them; false when
    // the engine asked to stop before it was taken.
    bool WaitForStageEvent();
    // The common part of CommitDevices and InitiateDevices once their own checks passed.
    HRESULT RunDeviceStage(uint32_t stage, ULONG reasons);
    bool HaveAnyInputsChanged();
    // The producer of a data: the block that owns its topmost data object; null for none.
    static CvxwEBlock* InputProducer(CvxwEData* data);
    // The engine of the block's work area; null without one.
    IvxwBlockEngine* Engine();
    // ---- forwarding slots, blocklets and input queries
    // (Task/Elements/EBlockForwarding.cpp) Passed on to the plug-in's same slot unchanged.
    STDMETHOD(PluginSlot17)(ULONG_PTR value1, ULONG_PTR value2) override;
    STDMETHOD(PluginSlot18)(ULONG_PTR value1, ULONG_PTR value2) override;
    // With blocklets: the plug-in's blocklet completion, then each blocklet's; the first failure
    // ends it. Then the plug-in's own slot.
    STDMETHOD(CallPluginSlot19)(IUnknown* event, ULONG_PTR value) override;
    STDMETHOD(PluginSlot20)(ULONG_PTR value1, ULONG_PTR value2) override;
    STDMETHOD(BlockletsPreExecuted)(ULONG reasons) override;
    STDMETHOD(BlockletsPostExecuted)(ULONG reasons) override;
    STDMETHOD(BlockletsExecutionComplete)(IUnknown* event, ULONG_PTR value) override;
    STDMETHOD(QueryBlocklet)(const GUID* package, const GUID* blocklet) override;
    STDMETHOD(PluginSlot25)(ULONG_PTR value1, ULONG_PTR value2) override;
    // ---- blocklets (EBlockBlocklets.cpp); the vector and the current blocklet are under the
    // block lock, the plug-in and the task are called without it.
    STDMETHOD(AddBlocklet)(IUnknown* blocklet) override;
    STDMETHOD(RemoveBlocklet)(IUnknown* blocklet) override;
    // The block's own icon when set, else its type's.
    STDMETHOD(GetLargeIcon)(HICON* icon) override;
    STDMETHOD(GetSmallIcon)(HICON* icon) override;
    STDMETHOD(HasBlocklets)() override;
    STDMETHOD(GetBlockletCount)(ULONG* count) override;
    STDMETHOD(GetBlocklets)(ULONG reserved1, ULONG reserved2, IvxwEBlocklet*** blocklets, ULONG* count) override;
    STDMETHOD(GetCurrentBlocklet)(IvxwEBlocklet** blocklet) override;
    // A blocklet that is not the block's own gives E_FAIL; null clears the current one. The
    // task is asked (under its lock) only after the block lock is left.
    STDMETHOD(SetCurrentBlocklet)(IvxwEBlocklet* blocklet, int flag) override;
    // A copy of the blocklets, one reference each, for walks outside the block lock.
    std::vector<CtqComPtr<CvxwEBlocklet>> CopyBlocklets();
    // Appends a blocklet read from the stream; the first becomes current.
    void AppendBlocklet(CvxwEBlocklet* blocklet);
    // The task's side of a current blocklet: records it, whoever asked.
    void StoreCurrentBlocklet(CvxwEBlocklet* blocklet);
    // The cleanup: each blocklet is cleaned up, forgets the block and is released.
    void ReleaseBlocklets();
    STDMETHOD(EnumAllRelatedBlockInfos)(IUnknown* sink) override;
    STDMETHOD(GetReservedPointer)(ULONG index, void** pointer) override;
    STDMETHOD(GetContainer)(IvxwBlockContainer** container) override;
    STDMETHOD(GetBlockInputEnumType)(ULONG index, GUID* type) override;
    STDMETHOD(PassToTask)(ULONG_PTR, IvxwEBlock*) override { return E_NOTIMPL; }
    STDMETHOD(GetBlockInputTipDescription)(ULONG index, BSTR* text) override;
    STDMETHOD(EnumRelatedBlockInfos)(IUnknown* sink, int flag) override;
    // 1 when missing inputs must not be replaced automatically, else 0.
    STDMETHOD(GetAutoSelectBlocked)() override;
    // Whether the data's type fits an input slot that holds no data (the task's automatic
    // replacement of missing inputs).
    bool DoesDataSatisfyMissingInputs(CvxwEData* data);
    // Each output data with its conversions, and the used ones as items with their referenced
    // members.
    void GenerateCodeForOutputData(IvxwCodeGenerationSink* target);
    // ---- code generation (Task/Elements/EBlockCodeGeneration.cpp), on the generating thread
    // under the task lock. The code path the plug-in gives for an engine (*path may stay null).
    HRESULT GetCodePath(const GUID* engine, BSTR* path);
    // The block's part of a phase: the stage phases 19, 20 and 2 (and 4, a loop's start) mark
    // their stage done and fire its stage-complete event, phase 2 also takes the block out of
    // every block's remaining looped blocks; then the plug-in's own generation, whose answer is
    // the result (S_FALSE without its code-generation interface).
    HRESULT GenerateCode(uint32_t phase, const GUID* engine, IUnknown* target);
    // What the scheduler reads of a run.
    uint32_t GetStageDependencyClusterID() const { return m_StageDependencyClusterID; }
    uint32_t GetExecutionClusterIDValue() const { return m_ExecutionClusterID; }
    CvxwEBlock* GetLoopControllerBlock() const { return m_LoopController; }
    bool IsCommitDevicesDone() const { return m_BlockHasCommittedDevices; }
    bool IsInitiateDevicesDone() const { return m_BlockHasInitiatedDevices; }
    bool IsExecuteDone() const { return m_ExecuteComplete; }
    size_t RemainingStageDependencyCount(uint32_t stage) const;
    size_t RemainingLoopedBlockCount() const { return m_RemainingLoopedBlocks.size(); }
    // ---- change notification and reconfiguration
    // (Task/Elements/EBlockChanges.cpp) Added (0), removed (1) and provided data invalid (2)
    // update the block's links before the plug-in hears of it, with the block lock held and
    // under the task lock.
    STDMETHOD(NotifyBlockChanged)(ULONG) override;
    STDMETHOD(Reconfigure)(ULONG kind, ULONG* flags, ULONG_PTR value1, ULONG_PTR value2) override;
    STDMETHOD(PluginSlot8)(ULONG_PTR value1, ULONG_PTR value2) override;
    STDMETHOD(NotifyBlockChanged2)(ULONG kind, ULONG value, ULONG_PTR reserved) override;
    STDMETHOD(NotifyExecutionEvent)(ULONG kind, IUnknown* event, ULONG_PTR value) override;
    STDMETHOD(GetLoopControllerFlags)(ULONG* flags) override;
    // S_OK unless a block this one waits for has behaviour flag 0x20.
    STDMETHOD(HasNoWaitOnFlaggedBlock)() override;
    bool CheckDependencyFlags();
    void RemoveRunDependency(CvxwEBlock* block);
    void AddLoopedBlock(CvxwEBlock* block);
    void RemoveLoopedBlock(CvxwEBlock* block);
    // The blocks this one waits for list it among their dependents again (linked) or no longer.
    void RelinkExecuteDependencies(bool linked);
    void OnAddedToTask();
    void OnRemovedFromTask();
    // The blocks bound parameters of this block are bound to: each parameter with its data.
    std::vector<std::pair<CtqComPtr<CvxwEProgrammaticParameter>, CtqComPtr<CvxwEData>>> BoundParameters();
    // ---- readiness, run dependencies and delays
    // The plug-in's own word ORed with what the consumers of the block's outputs require of
    // their producers.
    STDMETHOD(GetSequencingFlags)(ULONG* flags) override;
    STDMETHOD(GetRequiredProducerFlags)(ULONG* flags) override;
    STDMETHOD(GetExecutionBehaviorFlags)(ULONG* flags) override;
    STDMETHOD(AddExecuteDependency)(IvxwEBlock* other, ULONG flag) override;
    STDMETHOD(RemoveExecuteDependency)(IvxwEBlock* other) override;
    STDMETHOD(SetExecutionDelays)(ULONG preDelay, ULONG postDelay) override;
    STDMETHOD(GetExecutionDelays)(ULONG* preDelay, ULONG* postDelay) override;
    STDMETHOD(ClearExecuteDependencies)() override;
    STDMETHOD(LockExecution)(ULONG wait, ULONG timeout) override;
    STDMETHOD(UnlockExecution)() override;
    STDMETHOD(GetExecutionResultState)(ULONG* state) override;
    // The outputs, referenced, copied under the block lock.
    std::vector<CtqComPtr<CvxwEData>> CopyOutputs();
    // The framework-side forms of the dependency slots.
    void AddExecuteDependency(CvxwEBlock* other, bool flag);
    void RemoveExecuteDependency(CvxwEBlock* other);
    // Drops the dependency on the other block whatever its count (the other block ends).
    void ForgetExecuteDependency(CvxwEBlock* other);
    void RebuildLoopedBlocks();
    void UpdateExecuteDependencies();
    void SetCurrentRunDependencies(bool removeExecuted);
    void UpdateInputDirtyIndexs();
    bool AreInitialCommitDependenciesSatisfied();
    bool AreCommitDependenciesSatisfied();
    bool IsPreDelayComplete();
    bool HasUpdateRateElapsed();
    bool IsReadyToExecute();
    bool IsReadForExecutionComplete();
    void ReportLateIteration();
    // The block's status record holds a status of kind 1 recorded in this run.
    bool IsInErrorState();
    uint32_t SequencingFlags();
    uint32_t LoopControllerFlags();
    uint32_t ExecutionContext();
    uint32_t BehaviorFlags();
    // ---- inputs, outputs, in-use data and views
    STDMETHOD(CreateViews)(const GUID* viewType, BOOL makeCurrent, IUnknown** views) override;
    STDMETHOD(SetCurrentViews)(IUnknown* views) override;
    STDMETHOD(GetInputs)(IvxwEData*** inputs, ULONG* count) override;
    STDMETHOD(GetOutputs)(IvxwEData*** outputs, ULONG* count) override;
    STDMETHOD(GetInputsOfType)(const GUID* type, ULONG option, IvxwEData*** inputs, ULONG* count) override;
    STDMETHOD(GetOutputsOfType)(const GUID* type, ULONG option, IvxwEData*** outputs, ULONG* count) override;
    // ---- engine-facing operations
    // The task's undoable loop-controller change comes with the task's editing commands.
    STDMETHOD(SetLoopControllerUndoable)(IvxwEBlock* controller) override;
    STDMETHOD(GetLoopController)(IvxwEBlock** controller) override;
    STDMETHOD(GetRunDependencySources)(ULONG kind, IvxwEBlock*** blocks, ULONG* count) override;
    STDMETHOD(GetLoopedBlocksArray)(IvxwEBlock*** blocks, ULONG* count) override;
    STDMETHOD(GetIndex)(LONG* index) override;
    STDMETHOD(IsBefore)(IvxwEBlock* other) override;
    STDMETHOD(GetSpareValue)(ULONG* value) override;
    STDMETHOD(GetClusterValue)(ULONGLONG* value) override;
    STDMETHOD(GetStageDependencyBlocks)(IvxwEBlock*** blocks, ULONG* count) override;
    STDMETHOD(IsIterationComplete)() override;
    void ClusterExecutionCompletePass1(bool flag, uint32_t value);
    void ClusterExecutionCompletePass2(bool flag, uint32_t value);
    // The two passes share their walk over the inputs without producer and the outputs.
    void ClusterExecutionCompletePass(void (CvxwEData::*pass)(bool, uint32_t), bool flag, uint32_t value);
    void ClusterExecutionCompleteOutputs(uint32_t value, bool flag);
    void FinishClusterIteration();
    void InputsIterationCompletePass1();
    void InputsIterationCompletePass2();
    // The inputs the block hands its own completion passes: data that no block of the task
    // produces for it (external inputs of the task and offline copies).
    static bool IsInputWithoutProducer(CvxwEData* data);
    bool IsPreStructureLoopController();
    bool IsPostStructureLoopController();
    bool LoopHasErrorThisRun();
    bool HasMissingInputs(void* unused, int32_t index);
    std::set<CvxwEBlock*> GetLoopedBlocks();
    // The current views' interface, referenced; null without views.
    CtqComPtr<IUnknown> GetViews();
    // ---- the execution status record
    STDMETHOD(GetExecutionStatus)(vxwExecutionStatusInfo* status) override { return m_ExecutionStatus.GetStatus(status); }
    STDMETHOD(GetLastLoggedEventInfo)(ULONG* kind, BSTR* message, BSTR* source) override
    {
        return m_ExecutionStatus.GetLastLoggedEventInfo(kind, message, source);
    }
    STDMETHOD(SetOverrideStatus)(const vxwExecutionStatusInfo* status) override
    {
        return m_ExecutionStatus.SetOverrideStatus(status);
    }
    STDMETHOD(ClearOverrideStatus)() override { return m_ExecutionStatus.ClearOverrideStatus(); }
    // The status before a run.
    void ResetExecutionStatus() { m_ExecutionStatus.ResetExecutionStatus(); }
    // ---- descriptions
    // (Task/Elements/EBlockDescription.cpp) The user's description replaces the default while it
    // is not empty; setting it is undoable and needs the task lock within 250 ms.
    STDMETHOD(SetDefaultDescription)(LPCWSTR text) override;
    STDMETHOD(GetDescription)(BSTR* text) override;
    STDMETHOD(SetDescription)(LPCWSTR text, ULONG user) override;
    // The undo record keeps the block alive as long as the action lives.
    struct ActionSetUserDescriptionInfo {
        CtqComPtr<CvxwEBlock> block;
        tq::wstring text;
    };
    void ActionSetUserDescription(ActionSetUserDescriptionInfo& info);
    // ---- loops and clusters
    STDMETHOD(GetExecutionClusterID)(ULONG* id) override;
    STDMETHOD(IsLoopControlledBy)(IvxwEBlock* block) override;
    STDMETHOD(GetLoopSubClusterID)(ULONG* id) override;
    STDMETHOD(GetExtendedClusterID)(ULONG* id) override;
    // A controller that is the block itself, or has the block in its own controller chain, is
    // refused (the block keeps its old one): a closed chain would make every loop walk endless.
    // False when refused.
    bool SetLoopController(CvxwEBlock* controller);
    // Whether the block is the controller or an enclosing one of this block.
    bool IsLoopControlledBy(CvxwEBlock* block);
    bool LoopsBlock(CvxwEBlock* block);
    void PropagateExecuteComplete(CvxwEBlock* completed, bool simulated, CvxwEBlock* origin);
    void ThisExecuteComplete(bool simulated);
    void DependencyExecuteComplete(CvxwEBlock* completed, bool simulated, CvxwEBlock* origin);
    void ThisLoopComplete(bool simulated);
    void LoopedBlockComplete(CvxwEBlock* block, bool simulated);
    void MarkLoopExecuted();
    void PropagateLoopComplete(CvxwEBlock* origin);
    void EndLoopIterationPass1(CvxwEBlock* top);
    void BeginNextLoopIterationPass1(CvxwEBlock* top);
    void BeginNextLoopIterationPass2(CvxwEBlock* top);
    void RestoreRunDependency(CvxwEBlock* dependency);
    // Whether this block, or a controller of its chain met before `below` (null: the whole
    // chain), asked for another execution; false while the engine is stopping.
    bool IsRepeatRequestedInLoopChain(CvxwEBlock* below);
    void CollectBlocksBoundToLoopOutputs(CvxwEBlock* controller, std::set<CvxwEBlock*>& result);
    bool SetExecutionClusterID(uint32_t id, bool second);
    // The blocks that wait for one of this block's stage events, or that one stage of this block
    // (1 to 3) waits for, get the id in the pass; the first pass crosses a stage link only as
    // m_StageClusterMode allows.
    void SetClusterIDThroughStageEvent(CvxwBlockExecutionStageEvent* event, uint32_t id, bool second);
    void SetClusterIDThroughStageSet(uint32_t stage, uint32_t id, bool second);
    bool SetLoopSubClusterID(uint32_t id, CvxwEBlock* controller);
    // The walks over the looped blocks, each block at most once: a controller chain read from a
    // stored task can close a circle.
    bool LoopsBlock(CvxwEBlock* block, std::set<CvxwEBlock*>& visited);
    bool LoopHasErrorThisRun(std::set<CvxwEBlock*>& visited);
    void MarkLoopExecuted(std::set<CvxwEBlock*>& visited);
    void PropagateLoopComplete(CvxwEBlock* origin, std::set<CvxwEBlock*>& visited);
    void EndLoopIterationPass1(CvxwEBlock* top, std::set<CvxwEBlock*>& visited);
    void BeginNextLoopIterationPass1(CvxwEBlock* top, std::set<CvxwEBlock*>& visited);
    void BeginNextLoopIterationPass2(CvxwEBlock* top, std::set<CvxwEBlock*>& visited);
    void CollectBlocksBoundToLoopOutputs(CvxwEBlock* controller, std::set<CvxwEBlock*>& result,
                                         std::set<CvxwEBlock*>& visited);
    // ---- stage dependencies
    STDMETHOD(AddExecutionStageDependency)(ULONG stage, ULONG flag, IvxwExecutionEvent* event) override;
    STDMETHOD(GetStageCompleteExecutionEvent)(ULONG stage, IvxwExecutionEvent** event) override;
    static const char16_t* GetExecutionStageName(uint32_t stage);
    // The block and stage of a stage event; null for an event of no live block.
    // isStageEvent tells an event of a block that is gone from an event that is no stage event.
    static CvxwEBlock* BlockOfStageEvent(IUnknown* event, uint32_t* stage, bool* isStageEvent = nullptr);
    void ClearExecutionStageDependencies();
    bool CheckForCircularExecutionStageDependencies();
    bool CheckForCircularDependenciesFromBlock(bool resetMarks);
    bool UsesDataAsInput(CvxwEData* data);
    bool DoCircularDependencyCheckOnStage(uint32_t stage);
    bool DoCircularDependencyCheckOnEvent(IUnknown* event);
    bool TraverseCircularDependenciesFor(uint32_t stage);
    void SetStageDependencyClusterID(uint32_t id);
    void PropagateStageDependencyClusterID(CvxwBlockExecutionStageEvent* event);
    void ResetCommitInitiate(bool sameLoopOnly, bool redoStages);
    void SaveExecutionStageDependencies();
    void RestoreExecutionStageDependencies();
    // ---- the block stream (EBlockStream.cpp)
    // Element slots 22 and 23: the core chunks, the outputs, the inputs, the blocklets, the
    // element base and the parameter bindings. A failed read keeps what was read before it.
    STDMETHOD(Read)(CvxwInStream& in) override;
    STDMETHOD(Write)(CvxwOutStream& out) override;
    // Pass 0 turns the stored loop-controller index into the link; then the outputs and the
    // plug-in get the pass.
    STDMETHOD(PostLoadFromStorage2)(ULONG pass, ItqStream* stream, ULONG flags) override;
    STDMETHOD(PostCommitToStorage)(void* storage, ULONG pass) override;
    // The blocklets, then (unless the active style leaves block data out) the inputs and outputs.
    void AddInUseInfo(CvxwInUseInfoList& list);
    // Whether the task's active style leaves the inputs and outputs out of saved blocks.
    bool ActiveStyleOmitsBlockData();
    void WriteCore(CvxwOutStream& out);
    void WriteInputs(CvxwOutStream& out, bool omitData);
    void WriteBlocklets(CvxwOutStream& out);
    void WriteProgrammaticParameters(CvxwOutStream& out);
    void ReadCore(CvxwInStream& in);
    void ReadOutputs(CvxwInStream& in);
    void ReadInputs(CvxwInStream& in);
    void ReadBlocklets(CvxwInStream& in);
    void ApplyFixedName();
    void ReadProgrammaticParameters(CvxwInStream& in);
    // ---- the plug-in's XML
    STDMETHOD(GetPluginXml)(BSTR* xml) override { return GetPluginObjectXml(xml); }
    STDMETHOD(PassToPluginXml)(ULONG_PTR value, ULONG second) override
    {
        PassToPluginObjectXml(value, second);
        return S_OK;
    }
    // The block's "<Step>" element of the project's XML export (Task/Elements/EBlockXml.cpp).
    void WriteXml(tq::wstring& out);

    static const IID kSelfIid;
    static HRESULT AnswerSelf(void* self, REFIID iid, void** out, DWORD_PTR);

    // ---- Fields ------------------------------------------------------------------------------
    // The plug-in's interfaces, held without references (the object lives aggregated in the
    // block); the later versions are null when the plug-in lacks them.
    IvxwBlock* m_PluginBlock = nullptr;
    IvxwBlock2* m_PluginBlock2 = nullptr;
    IvxwBlock3* m_PluginBlock3 = nullptr;
    IvxwBlock4* m_PluginBlock4 = nullptr;
    IvxwBlock5* m_PluginBlock5 = nullptr;
    // Guards the block's collections; taken after the task lock and before the element lock.
    Bramble::CtqCS m_BlockLock;
    GUID m_BlockID = GUID_NULL;
    CvxwWorkArea* m_WorkArea = nullptr;
    std::vector<CtqComPtr<CvxwEData>> m_Outputs;
    // One entry per input slot; null for a slot without data.
    std::vector<CtqComPtr<CvxwEData>> m_Inputs;
    // The threshold handed in with each input.
    std::vector<int32_t> m_InputFlags;
    std::vector<CvxwBlockInputInfo> m_InputsInfo;
    // The inputs being declared inside the in-use bracket.
    std::vector<CtqComPtr<CvxwEData>> m_PendingInputData;
    std::vector<int32_t> m_PendingInputFlags;
    std::vector<CvxwBlockInputInfo> m_PendingInputsInfo;
    // Marked in use since the bracket opened; held until the next one opens.
    std::vector<CtqComPtr<CvxwEData>> m_MarkedInUseData;
    std::vector<CtqComPtr<CvxwEData>> m_RequestedOutputOrder;
    // Made or re-used by CreateData without a parent group, in call order.
    std::vector<CtqComPtr<CvxwEData>> m_InUseData;
    bool m_ExistingDataOffered = false;
    bool m_InUseChanged = false;
    bool m_OutputsChanged = false;
    // The hint of the open bracket or reorder; null otherwise.
    CtqComPtr<CvxwUpdateHint> m_UpdateDataHint;
    // The block is to be checked for missing inputs.
    bool m_PendingInputs = false;
    bool m_JustLoaded = false;
    bool m_CleanedUp = false;
    bool m_IsDisabled = false;
    bool m_SendDataHints = true;
    // Set while the in-use-data update runs (outputs are named and filed when it ends).
    bool m_InUpdateInUseData = false;
    CtqComPtr<IUnknown> m_BlockContainer;
    // The block's own icons; null until set, the type's icons stand in.
    HICON m_LargeIcon = nullptr;
    HICON m_SmallIcon = nullptr;
    CvxwEBlock* m_LoopController = nullptr;
    int32_t m_LoopControllerIndex = -1;
    // Set when the block was written out as a user-defined step; such a block reloads unlooped.
    bool m_SavedAsUserStep = false;
    // Run dependencies: the ones of every iteration and those not yet complete in this one.
    std::set<CvxwEBlock*> m_FirstRunDependencies;
    std::set<CvxwEBlock*> m_CurrentRunDependencies;
    std::set<CvxwEBlock*> m_LoopedBlocks;
    std::set<CvxwEBlock*> m_RemainingLoopedBlocks;
    // Explicit dependencies with their counts and flags, and their mirror; under
    // m_DependencyLock. Two blocks' dependency locks are always taken in address order.
    struct ExecuteDependency {
        uint32_t count = 0;
        bool flag = false;
    };
    std::map<CvxwEBlock*, ExecuteDependency> m_ExecuteDependencies;
    std::map<CvxwEBlock*, bool> m_ExecuteDependents;
    std::set<CvxwEBlock*> m_SequencePredecessors;
    std::set<CvxwEBlock*> m_SequenceSuccessors;
    bool m_InputsChanged = false;
    // Delays (ms of the multimedia clock) and the update rate (iterations per second).
    uint32_t m_PreDelay = 0;
    uint32_t m_PostDelay = 0;
    struct DelayState {
        bool started = false;
        bool completed = false;
        uint32_t start = 0;
        uint32_t due = 0;
    };
    DelayState m_PreDelayState;
    DelayState m_PostDelayState;
    double m_UpdateRate = 0.0;
    bool m_LateIteration = false;
    bool m_RatePassed = false;
    // Stage dependencies: the events each stage waits for (with their flags), the ones still
    // pending in this run, and the marks of the cycle check.
    using StageDependencySet = std::map<CtqComPtr<IvxwExecutionEvent>, bool, vxwComPtrLess>;
    std::array<StageDependencySet, 3> m_StageDependencies;
    std::array<StageDependencySet, 3> m_RemainingStageDependencies;
    std::array<uint32_t, 3> m_CircularCheckState{{0, 0, 0}};
    // Loops and completion propagation.
    std::set<CvxwEBlock*> m_PendingCompletions;
    struct PendingWait {
        CtqComPtr<IUnknown> request;
        uint32_t counter = 0;
        CtqComPtr<CvxwEData> data;
        uint64_t value = 0;
    };
    std::multimap<CvxwEBlock*, PendingWait> m_PendingWaits;
    // Set by ThisExecuteComplete and ThisLoopComplete; cleared when the block is re-armed for a
    // run or a loop iteration. The cluster passes withhold their flag while it is set.
    bool m_IterationCompleteMark = false;
    // Execution clusters: the two passes' numbers, the loop sub-cluster, the visited marks.
    uint32_t m_ExtendedClusterID = 0;
    uint32_t m_LoopSubClusterID = 0;
    bool m_ClusterVisited = false;
    bool m_ExtendedClusterVisited = false;
    bool m_SubClusterVisited = false;
    bool m_SubClusterInProgress = false;
    bool m_ClusterIDChanged = false;
    uint32_t m_StageClusterMode = 0;
    // Never changed by the block (slot 74).
    uint32_t m_SpareValue = 0;
    std::atomic<bool> m_Deleted{false};
    tq::wstring m_DefaultDescription;
    tq::wstring m_UserDescription;
    std::map<tq::wstring, CtqComPtr<CvxwEProgrammaticParameter>> m_BindableParameters;
    bool m_ExecuteOutstanding = true;
    bool m_ReClusterIDPending = true;
    uint32_t m_ExecutionClusterID = 0;
    uint32_t m_StageDependencyClusterID = 0xFFFFFFFF;
    // The execution lock: auto-reset, signalled when free; waits keep messages flowing.
    Bramble::CtqEvent m_StageEvent{nullptr, true, false};
    Bramble::CtqCS m_DependencyLock;
    std::array<CtqComPtr<CvxwBlockExecutionStageEvent>, 3> m_StageCompleteEvents;
    bool m_BlockHasCommittedDevices = false;
    bool m_BlockHasInitiatedDevices = false;
    bool m_RecommitRequested = false;
    bool m_ReinitiateRequested = false;
    uint32_t m_StageInProgress = 0;
    // The last execution of the block was simulated: the end of it keeps the
    // previous execution status.
    bool m_JustSimulated = false;
    // The views made for the block and the one addressed for it; neither counted (each views
    // object removes itself at its last release). Under the block lock.
    std::vector<CvxwEBlockViews*> m_Views;
    CvxwEBlockViews* m_CurrentViews = nullptr;
    // What the block reports of its execution; it takes only the owner's identity when made.
    CvxwBlockExecutionStatus m_ExecutionStatus{this};
    // Set while an asynchronous execution or stage of the plug-in is outstanding.
    std::atomic<bool> m_AsyncExecuteBusy{false};
    std::atomic<bool> m_AsyncStageBusy{false};
    // ---- the per-run state of the execution stages (under the task lock of the running engine)
    bool m_IsPreExecuted = false;
    bool m_InPreExecute = false;
    bool m_InPostExecute = false;
    uint32_t m_RunReasons = 0;
    // Added to the reasons of every stage call.
    uint32_t m_PendingReasons = 0;
    bool m_IsExecuting = false;
    bool m_ExecutedOnce = false;
    // A stage reached the point of calling the plug-in; the engine clears it.
    bool m_StageCalled = false;
    bool m_ExecuteWaitsForLoop = false;
    uint32_t m_IterationCount = 0;
    uint32_t m_IterationIndex = 0;
    // What the plug-in adds through its container over a loop's iterations (under the block lock);
    // emptied when the loop does not continue.
    CvxwLoopParameters m_LoopParameters;
    uint32_t m_ExecuteCount = 0;
    bool m_ExecuteEntered = false;
    bool m_PluginExecuteCalled = false;
    bool m_ExecuteComplete = false;
    bool m_PlaybackPositionSet = false;
    bool m_LoopContinue = false;
    bool m_LoopContinueStopped = false;
    bool m_LoopContinueSaved = false;
    bool m_SavedLoopContinue = false;
    bool m_LoopContinuePropagates = false;
    double m_NextStartTime = 0.0;
    vxwMsgInfo m_BlockMessage{};
    uint8_t m_HasBlockMessage = 0;
    uint8_t m_BlockMessageFlag = 0;
    // The block's execution state: 2 once a change of it waits for execution (a successful
    // apply, or the task interface's marking).
    std::atomic<uint32_t> m_ExecutionState{0};
    // Objects plug-ins attach to the block, by identity; the block only keeps them. Under the
    // block lock.
    std::set<CtqComPtr<IUnknown>, vxwComPtrLess> m_AttachedObjects;
    // Set while the plug-in's Serialize runs.
    bool m_InPluginCall = false;
    // The block's value slots, set by its plug-in through the container (SetBlockValue).
    static constexpr int kBlockValueCount = 1;
    std::array<uint64_t, kBlockValueCount> m_BlockValues{};
    // The blocklets in attachment order (owned) and the current one (not owned: always one of
    // them, or null). Under the block lock.
    std::vector<CtqComPtr<CvxwEBlocklet>> m_Blocklets;
    CvxwEBlocklet* m_CurrentBlocklet = nullptr;
    // The identities of blocklets removed from the block (an undo action may keep them); not
    // counted. At the cleanup the live ones forget the block too.
    std::set<IUnknown*> m_RemovedBlocklets;
};

// The plug-in's Execute run on a thread of the engine's choosing, without the task lock. It
// touches only the plug-in's interface and the engine's completion call; the engine updates the
// block when it processes the completion.
class VXW_INTERNAL CvxwEBlockAsyncExecuteJob : public CvxwAsyncJob {
public:
    ~CvxwEBlockAsyncExecuteJob() override;
    STDMETHOD(Execute)() override;

    // Owned reference.
    IvxwBlock* m_PluginBlock = nullptr;
    // The framework block the job runs for, kept alive by its identity's reference.
    CvxwEBlock* m_Block = nullptr;
    CtqComPtr<IUnknown> m_BlockIdentity;
    ULONG m_Reasons = 0;
    ULONG m_Iteration = 0;
    ULONG m_Third = 0;
};

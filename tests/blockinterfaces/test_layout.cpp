// The slot positions of the block interfaces against the block's slot registers: a block
// that implements every method, each answering a code made from its own name, is called through
// its vtables by slot number, and the answer must be the code of the operation the register puts
// at that slot.
#include <cstdint>

#include <gtest/gtest.h>

#include <PluginInterface/vxwBaseInterfaces.h>
#include <PluginInterface/vxwBlockInterfaces.h>
#include <PluginInterface/vxwEBlockInterfaces.h>

namespace {

// FNV-1a of the name, folded into a positive HRESULT-sized value.
constexpr HRESULT Code(const char* name)
{
    uint32_t h = 2166136261u;
    for (; *name; ++name)
        h = (h ^ static_cast<unsigned char>(*name)) * 16777619u;
    return static_cast<HRESULT>(h & 0x7FFFFFFF);
}

class MockBlock : public IvxwEBlock10,
                  public IvxwBase4,
                  public IvxwBlock5,
                  public IvxwExecutionEventCallback2 {
public:
    STDMETHOD(QueryInterface)(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(SetContainer)(IvxwContainer* container) override { return Code("SetContainer"); }
    STDMETHOD(Serialize)(ItqStream* stream, ULONG flags) override { return Code("Serialize"); }
    STDMETHOD(PostLoadFromStorage)(ItqStream* stream) override { return Code("PostLoadFromStorage"); }
    STDMETHOD(PostCommitToStorage)(void* storage) override { return Code("PostCommitToStorage"); }
    STDMETHOD(PostLoadFromStorage2)(ULONG pass, ItqStream* stream, ULONG flags) override { return Code("PostLoadFromStorage2"); }
    STDMETHOD(PostCommitToStorage)(void* storage, ULONG value) override { return Code("PostCommitToStorage"); }
    STDMETHOD(GetListCopy)(IvxwEProgrammaticParameter*** parameters, ULONG* count) override { return Code("GetListCopy"); }
    STDMETHOD(NotifyPluginBase3)() override { return Code("NotifyPluginBase3"); }
    STDMETHOD(GetPluginXml)(BSTR* xml) override { return Code("GetPluginXml"); }
    STDMETHOD(PassToPluginXml)(ULONG_PTR value, ULONG second) override { return Code("PassToPluginXml"); }
    STDMETHOD(CreateView)(IUnknown* container, IUnknown* viewsIdentity, IUnknown** view) override { return Code("CreateView"); }
    STDMETHOD(CreateViewOfType)(const GUID* viewType, IUnknown* views, IUnknown* viewsIdentity, IUnknown** view) override { return Code("CreateViewOfType"); }
    STDMETHOD(UpdateInUseData)() override { return Code("UpdateInUseData"); }
    STDMETHOD(Reserved10)() override { return Code("Reserved10"); }
    STDMETHOD(PluginSlot11)(ULONG_PTR value1, ULONG_PTR value2) override { return Code("PluginSlot11"); }
    STDMETHOD(ForwardPluginBlock)() override { return Code("ForwardPluginBlock"); }
    STDMETHOD(PreExecute)(ULONG reasons, ULONG* iterationCount, ULONG* second) override { return Code("PreExecute"); }
    STDMETHOD(Execute)(ULONG reasons, ULONG iteration, ULONG third) override { return Code("Execute"); }
    STDMETHOD(PostExecute)(ULONG reasons) override { return Code("PostExecute"); }
    STDMETHOD(Cleanup)() override { return Code("Cleanup"); }
    STDMETHOD(PluginSlot17)(ULONG_PTR value1, ULONG_PTR value2) override { return Code("PluginSlot17"); }
    STDMETHOD(PluginSlot18)(ULONG_PTR value1, ULONG_PTR value2) override { return Code("PluginSlot18"); }
    STDMETHOD(CallPluginSlot19)(IUnknown* event, ULONG_PTR value) override { return Code("CallPluginSlot19"); }
    STDMETHOD(PluginSlot20)(ULONG_PTR value1, ULONG_PTR value2) override { return Code("PluginSlot20"); }
    STDMETHOD(BlockletsPreExecuted)(ULONG reasons) override { return Code("BlockletsPreExecuted"); }
    STDMETHOD(BlockletsPostExecuted)(ULONG reasons) override { return Code("BlockletsPostExecuted"); }
    STDMETHOD(BlockletsExecutionComplete)(IUnknown* event, ULONG_PTR value) override { return Code("BlockletsExecutionComplete"); }
    STDMETHOD(QueryBlocklet)(const GUID* package, const GUID* blocklet) override { return Code("QueryBlocklet"); }
    STDMETHOD(PluginSlot25)(ULONG_PTR value1, ULONG_PTR value2) override { return Code("PluginSlot25"); }
    STDMETHOD(AddBlocklet)(IUnknown* blocklet) override { return Code("AddBlocklet"); }
    STDMETHOD(RemoveBlocklet)(IUnknown* blocklet) override { return Code("RemoveBlocklet"); }
    STDMETHOD(NotifyBlockChanged)(ULONG kind) override { return Code("NotifyBlockChanged"); }
    STDMETHOD(GetSequencingFlags)(ULONG* flags) override { return Code("GetSequencingFlags"); }
    STDMETHOD(GetRequiredProducerFlags)(ULONG* flags) override { return Code("GetRequiredProducerFlags"); }
    STDMETHOD(GetExecutionBehaviorFlags)(ULONG* flags) override { return Code("GetExecutionBehaviorFlags"); }
    STDMETHOD(Reconfigure)(ULONG kind, ULONG* flags, ULONG_PTR value1, ULONG_PTR value2) override { return Code("Reconfigure"); }
    STDMETHOD(CancelPendingWaits)(ULONG failedWaits) override { return Code("CancelPendingWaits"); }
    STDMETHOD(PluginSlot8)(ULONG_PTR value1, ULONG_PTR value2) override { return Code("PluginSlot8"); }
    STDMETHOD(NotifyBlockChanged2)(ULONG kind, ULONG value, ULONG_PTR reserved) override { return Code("NotifyBlockChanged2"); }
    STDMETHOD(NotifyExecutionEvent)(ULONG kind, IUnknown* event, ULONG_PTR value) override { return Code("NotifyExecutionEvent"); }
    STDMETHOD(GetLoopControllerFlags)(ULONG* flags) override { return Code("GetLoopControllerFlags"); }
    STDMETHOD(StageReachedPlugin)() override { return Code("StageReachedPlugin"); }
    STDMETHOD(PluginSlot13)(ULONG* value) override { return Code("PluginSlot13"); }
    STDMETHOD(ExportSharedResources)(ULONG reasons) override { return Code("ExportSharedResources"); }
    STDMETHOD(CommitDevices)(ULONG reasons) override { return Code("CommitDevices"); }
    STDMETHOD(InitiateDevices)(ULONG reasons) override { return Code("InitiateDevices"); }
    STDMETHOD(InUseDataUpdated)(BOOL inUseChanged, BOOL outputsChanged) override { return Code("InUseDataUpdated"); }
    STDMETHOD(GetExecutionContext)(ULONG* context) override { return Code("GetExecutionContext"); }
    STDMETHOD(PluginSlot19)(ULONG_PTR value1, ULONG_PTR value2) override { return Code("PluginSlot19"); }
    STDMETHOD(QuerySkipStage)(ULONG stage) override { return Code("QuerySkipStage"); }
    STDMETHOD(StartExecutionCycle)(ULONG reasons) override { return Code("StartExecutionCycle"); }
    STDMETHOD(ResetForRun)(ULONG reasons) override { return Code("ResetForRun"); }
    STDMETHOD(FinishRun)(ULONG value) override { return Code("FinishRun"); }
    STDMETHOD(EndExecutionCycle)(ULONG value) override { return Code("EndExecutionCycle"); }
    STDMETHOD(OnEvent)(ULONG flags) override { return Code("OnEvent"); }
    STDMETHOD(OnExecutionEvent)(IUnknown* event, ULONG flags) override { return Code("OnExecutionEvent"); }
    STDMETHOD(CreateViews)(const GUID* viewType, BOOL makeCurrent, IUnknown** views) override { return Code("CreateViews"); }
    STDMETHOD(SetCurrentViews)(IUnknown* views) override { return Code("SetCurrentViews"); }
    STDMETHOD(GetInputs)(IvxwEData*** inputs, ULONG* count) override { return Code("GetInputs"); }
    STDMETHOD(GetOutputs)(IvxwEData*** outputs, ULONG* count) override { return Code("GetOutputs"); }
    STDMETHOD(GetTypeID)(GUID* type) override { return Code("GetTypeID"); }
    STDMETHOD(GetPackageID)(GUID* package) override { return Code("GetPackageID"); }
    STDMETHOD(GetName)(BSTR* name) override { return Code("GetName"); }
    STDMETHOD(SetName)(BSTR name) override { return Code("SetName"); }
    STDMETHOD(GetLargeIcon)(HICON* icon) override { return Code("GetLargeIcon"); }
    STDMETHOD(GetSmallIcon)(HICON* icon) override { return Code("GetSmallIcon"); }
    STDMETHOD(GetTaskInterface)(IvxwTask** task) override { return Code("GetTaskInterface"); }
    STDMETHOD(HasBlocklets)() override { return Code("HasBlocklets"); }
    STDMETHOD(GetBlockletCount)(ULONG* count) override { return Code("GetBlockletCount"); }
    STDMETHOD(GetBlocklets)(ULONG reserved1, ULONG reserved2, IvxwEBlocklet*** blocklets, ULONG* count) override { return Code("GetBlocklets"); }
    STDMETHOD(GetCurrentBlocklet)(IvxwEBlocklet** blocklet) override { return Code("GetCurrentBlocklet"); }
    STDMETHOD(SetCurrentBlocklet)(IvxwEBlocklet* blocklet, int flag) override { return Code("SetCurrentBlocklet"); }
    STDMETHOD(EnumAllRelatedBlockInfos)(IUnknown* sink) override { return Code("EnumAllRelatedBlockInfos"); }
    STDMETHOD(GetReservedPointer)(ULONG index, void** pointer) override { return Code("GetReservedPointer"); }
    STDMETHOD(GetDisabled)() override { return Code("GetDisabled"); }
    STDMETHOD(SetDisabled)(int disabled) override { return Code("SetDisabled"); }
    STDMETHOD(GetContainer)(IvxwBlockContainer** container) override { return Code("GetContainer"); }
    STDMETHOD(Reserved50)() override { return Code("Reserved50"); }
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo** info) override { return Code("GetPackageInfo"); }
    STDMETHOD(SetLoopControllerUndoable)(IvxwEBlock* controller) override { return Code("SetLoopControllerUndoable"); }
    STDMETHOD(GetLoopController)(IvxwEBlock** controller) override { return Code("GetLoopController"); }
    STDMETHOD(GetRunDependencySources)(ULONG kind, IvxwEBlock*** blocks, ULONG* count) override { return Code("GetRunDependencySources"); }
    STDMETHOD(GetLoopedBlocksArray)(IvxwEBlock*** blocks, ULONG* count) override { return Code("GetLoopedBlocksArray"); }
    STDMETHOD(GetIndex)(LONG* index) override { return Code("GetIndex"); }
    STDMETHOD(IsBefore)(IvxwEBlock* other) override { return Code("IsBefore"); }
    STDMETHOD(GetExecutionStatus)(vxwExecutionStatusInfo* status) override { return Code("GetExecutionStatus"); }
    STDMETHOD(GetBlockInputEnumType)(ULONG index, GUID* type) override { return Code("GetBlockInputEnumType"); }
    STDMETHOD(PassToTask)(ULONG_PTR value, IvxwEBlock* other) override { return Code("PassToTask"); }
    STDMETHOD(AddExecuteDependency)(IvxwEBlock* other, ULONG flag) override { return Code("AddExecuteDependency"); }
    STDMETHOD(RemoveExecuteDependency)(IvxwEBlock* other) override { return Code("RemoveExecuteDependency"); }
    STDMETHOD(SetDefaultDescription)(LPCWSTR text) override { return Code("SetDefaultDescription"); }
    STDMETHOD(GetDescription)(BSTR* text) override { return Code("GetDescription"); }
    STDMETHOD(GetLastLoggedEventInfo)(ULONG* kind, BSTR* message, BSTR* source) override { return Code("GetLastLoggedEventInfo"); }
    STDMETHOD(GetProgrammaticParameters)(ULONG kind, IvxwEProgrammaticParameter*** parameters, ULONG* count) override { return Code("GetProgrammaticParameters"); }
    STDMETHOD(GetProgrammaticParameterByName)(LPCWSTR name, IvxwEProgrammaticParameter** parameter) override { return Code("GetProgrammaticParameterByName"); }
    STDMETHOD(GetExecutionClusterID)(ULONG* id) override { return Code("GetExecutionClusterID"); }
    STDMETHOD(IsLoopControlledBy)(IvxwEBlock* block) override { return Code("IsLoopControlledBy"); }
    STDMETHOD(IsDeleted)() override { return Code("IsDeleted"); }
    STDMETHOD(GetBlockInputTipDescription)(ULONG index, BSTR* text) override { return Code("GetBlockInputTipDescription"); }
    STDMETHOD(SetExecutionDelays)(ULONG preDelay, ULONG postDelay) override { return Code("SetExecutionDelays"); }
    STDMETHOD(GetExecutionDelays)(ULONG* preDelay, ULONG* postDelay) override { return Code("GetExecutionDelays"); }
    STDMETHOD(GetSpareValue)(ULONG* value) override { return Code("GetSpareValue"); }
    STDMETHOD(ClearExecuteDependencies)() override { return Code("ClearExecuteDependencies"); }
    STDMETHOD(GetLoopSubClusterID)(ULONG* id) override { return Code("GetLoopSubClusterID"); }
    STDMETHOD(AddExecutionStageDependency)(ULONG stage, ULONG flag, IvxwExecutionEvent* event) override { return Code("AddExecutionStageDependency"); }
    STDMETHOD(GetStageCompleteExecutionEvent)(ULONG stage, IvxwExecutionEvent** event) override { return Code("GetStageCompleteExecutionEvent"); }
    STDMETHOD(GetExecutionStageDependency)(IUnknown* other, ULONG* stage) override { return Code("GetExecutionStageDependency"); }
    STDMETHOD(SetDescription)(LPCWSTR text, ULONG user) override { return Code("SetDescription"); }
    STDMETHOD(GetBlockMessage)(vxwMsgInfo* message, BOOL* flag) override { return Code("GetBlockMessage"); }
    STDMETHOD(GetInputsOfType)(const GUID* type, ULONG option, IvxwEData*** data, ULONG* count) override { return Code("GetInputsOfType"); }
    STDMETHOD(GetOutputsOfType)(const GUID* type, ULONG option, IvxwEData*** data, ULONG* count) override { return Code("GetOutputsOfType"); }
    STDMETHOD(EnumRelatedBlockInfos)(IUnknown* sink, int flag) override { return Code("EnumRelatedBlockInfos"); }
    STDMETHOD(LockExecution)(ULONG wait, ULONG timeoutMilliseconds) override { return Code("LockExecution"); }
    STDMETHOD(UnlockExecution)() override { return Code("UnlockExecution"); }
    STDMETHOD(SetOverrideStatus)(const vxwExecutionStatusInfo* status) override { return Code("SetOverrideStatus"); }
    STDMETHOD(ClearOverrideStatus)() override { return Code("ClearOverrideStatus"); }
    STDMETHOD(GetWorkAreaInterface)(IUnknown** workArea) override { return Code("GetWorkAreaInterface"); }
    STDMETHOD(EnumInputData)(const void* query, IvxwEnumData** enumerator) override { return Code("EnumInputData"); }
    STDMETHOD(EnumOutputData)(const void* query, IvxwEnumData** enumerator) override { return Code("EnumOutputData"); }
    STDMETHOD(SetUpdateRate)(double rate) override { return Code("SetUpdateRate"); }
    STDMETHOD(GetUpdateRate)(double* rate) override { return Code("GetUpdateRate"); }
    STDMETHOD(GetBlockID)(GUID* id) override { return Code("GetBlockID"); }
    STDMETHOD(GetAutoSelectBlocked)() override { return Code("GetAutoSelectBlocked"); }
    STDMETHOD(GetExtendedClusterID)(ULONG* id) override { return Code("GetExtendedClusterID"); }
    STDMETHOD(GetExecutionResultState)(ULONG* state) override { return Code("GetExecutionResultState"); }
    STDMETHOD(AttachObject)(IUnknown* object) override { return Code("AttachObject"); }
    STDMETHOD(DetachObject)(IUnknown* object) override { return Code("DetachObject"); }
    STDMETHOD(GetAttachedObjects)(IUnknown*** objects, ULONG* count) override { return Code("GetAttachedObjects"); }
    STDMETHOD(FindInputDataByName)(LPCWSTR name, IvxwEData** data) override { return Code("FindInputDataByName"); }
    STDMETHOD(FindOutputDataByKey)(LPCWSTR key, IvxwEData** data) override { return Code("FindOutputDataByKey"); }
    STDMETHOD(GetClusterValue)(ULONGLONG* value) override { return Code("GetClusterValue"); }
    STDMETHOD(GetInputDataEnumerator)(ULONG index, const void* query, IvxwEnumData** enumerator) override { return Code("GetInputDataEnumerator"); }
    STDMETHOD(DoesInputSupportDataGroups)(ULONG index) override { return Code("DoesInputSupportDataGroups"); }
    STDMETHOD(IsJustLoaded)() override { return Code("IsJustLoaded"); }
    STDMETHOD(SetJustLoaded)(int justLoaded) override { return Code("SetJustLoaded"); }
    STDMETHOD(GetStageDependencyBlocks)(IvxwEBlock*** blocks, ULONG* count) override { return Code("GetStageDependencyBlocks"); }
    STDMETHOD(HasNoWaitOnFlaggedBlock)() override { return Code("HasNoWaitOnFlaggedBlock"); }
    STDMETHOD(IsIterationComplete)() override { return Code("IsIterationComplete"); }
    STDMETHOD(Reserved111)() override { return Code("Reserved111"); }
};

// Calls slot `slot` of the interface's vtable with no arguments: every method here ignores its
// arguments, and on the platform's calling convention the missing ones are only unread registers.
template <class I>
HRESULT CallSlot(I* itf, int slot)
{
    using Fn = HRESULT (*)(void*);
    Fn* vtable = *reinterpret_cast<Fn**>(itf);
    return vtable[slot](itf);
}

struct Slot {
    int slot;
    const char* operation;
};

TEST(BlockInterfaceLayout, EBlockChainMatchesTheRegister)
{
    MockBlock block;
    // The IvxwEBlock chain: IvxwBase 3..6, IvxwBlock 7..28, IvxwEBlock..IvxwEBlock10 29..111.
    const Slot slots[] = {
        {3, "SetContainer"},
        {6, "PostCommitToStorage"},
        {9, "UpdateInUseData"},
        {12, "ForwardPluginBlock"},
        {13, "PreExecute"},
        {16, "Cleanup"},
        {19, "CallPluginSlot19"},
        {24, "QueryBlocklet"},
        {26, "AddBlocklet"},
        {28, "NotifyBlockChanged"},
        {29, "CreateViews"},
        {51, "GetPackageInfo"},
        {52, "SetLoopControllerUndoable"},
        {58, "GetExecutionStatus"},
        {70, "IsDeleted"},
        {77, "AddExecutionStageDependency"},
        {84, "EnumRelatedBlockInfos"},
        {94, "GetBlockID"},
        {100, "GetAttachedObjects"},
        {105, "DoesInputSupportDataGroups"},
        {110, "IsIterationComplete"},
        {111, "Reserved111"},
    };
    for (const Slot& s : slots)
        EXPECT_EQ(CallSlot(static_cast<IvxwEBlock10*>(&block), s.slot), Code(s.operation)) << "slot " << s.slot;
    // Each version shares the vtable's head: the first interface reaches the same slots.
    EXPECT_EQ(CallSlot(static_cast<IvxwEBlock*>(&block), 24), Code("QueryBlocklet"));
    EXPECT_EQ(CallSlot(static_cast<IvxwBlock*>(&block), 28), Code("NotifyBlockChanged"));
}

TEST(BlockInterfaceLayout, Block5ChainMatchesTheRegister)
{
    MockBlock block;
    const Slot slots[] = {
        {3, "GetSequencingFlags"},
        {5, "GetExecutionBehaviorFlags"},
        {7, "CancelPendingWaits"},
        {9, "NotifyBlockChanged2"},
        {10, "NotifyExecutionEvent"},
        {11, "GetLoopControllerFlags"},
        {14, "ExportSharedResources"},
        {18, "GetExecutionContext"},
        {21, "StartExecutionCycle"},
        {24, "EndExecutionCycle"},
    };
    for (const Slot& s : slots)
        EXPECT_EQ(CallSlot(static_cast<IvxwBlock5*>(&block), s.slot), Code(s.operation)) << "slot " << s.slot;
}

TEST(BlockInterfaceLayout, BaseAndCallbackChainsMatchTheRegister)
{
    MockBlock block;
    EXPECT_EQ(CallSlot(static_cast<IvxwBase4*>(&block), 3), Code("PostLoadFromStorage2"));
    EXPECT_EQ(CallSlot(static_cast<IvxwBase4*>(&block), 5), Code("GetListCopy"));
    EXPECT_EQ(CallSlot(static_cast<IvxwBase4*>(&block), 8), Code("PassToPluginXml"));
    EXPECT_EQ(CallSlot(static_cast<IvxwExecutionEventCallback2*>(&block), 3), Code("OnEvent"));
    EXPECT_EQ(CallSlot(static_cast<IvxwExecutionEventCallback2*>(&block), 4), Code("OnExecutionEvent"));
}

TEST(BlockInterfaceLayout, InterfaceIdentities)
{
    EXPECT_TRUE(IsEqualGUID(tq::uuidof<IvxwBlock>(), tq::MakeGuid("204900F3-CC29-11D2-805C-006008CA11BF")));
    EXPECT_TRUE(IsEqualGUID(tq::uuidof<IvxwEBlock>(), tq::MakeGuid("A2746EDE-71CA-4AD4-9DF1-59F99543D17F")));
    EXPECT_TRUE(IsEqualGUID(tq::uuidof<IvxwEBlock10>(), tq::MakeGuid("238A4C91-0C7C-4E80-BABC-B44139CED9EA")));
    EXPECT_TRUE(IsEqualGUID(tq::uuidof<IvxwBlock5>(), tq::MakeGuid("496F42B9-3152-4D50-8B41-A63584F1CB01")));
    EXPECT_TRUE(IsEqualGUID(tq::uuidof<IvxwBase3>(), tq::MakeGuid("FACB9950-EA6D-4CE6-B5E9-D0F4B375D8C1")));
    EXPECT_TRUE(IsEqualGUID(tq::uuidof<IvxwBlockContainer>(), tq::MakeGuid("4BEE4DF8-5354-4A59-B8C6-46B7EA443A2E")));
    EXPECT_TRUE(IsEqualGUID(tq::uuidof<IvxwExecutionEventCallback2>(), tq::MakeGuid("04F28BD2-FCC2-4A72-AE49-51634F10057F")));
}

}  // namespace

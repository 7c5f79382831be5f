// The task interface chain on a real task: one sub-object for all twelve IIDs, every operation at
// its place in the table, the wired operations reaching the task, the others not implemented, and
// the lock frame of the transaction operations.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include <PluginInterface/LoggedEvent.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Execution/ExecutionEventQueue.h>
#include <Task/Model/Task.h>
#include <Utility/vxwRecords.h>
#include "kit/fixture.h"

namespace {

// The v-table place of a virtual member function (the Itanium C++ ABI stores 1 + its byte offset).
template <class M>
size_t SlotOf(M member)
{
    struct Raw {
        uintptr_t ptr;
        ptrdiff_t adjust;
    } raw;
    static_assert(sizeof(M) == sizeof(Raw), "a member function pointer is two words");
    std::memcpy(&raw, &member, sizeof raw);
    EXPECT_EQ(raw.ptr & 1u, 1u) << "not a virtual function";
    return (raw.ptr - 1) / sizeof(void*);
}

// The chain's IIDs in the order of the task's interface map.
const char16_t* const kChainIids[] = {
    u"4C670CD3-D4F1-4EDB-B01C-A6D793817FC2", u"0670AFB1-6EEA-49F1-BDCF-6FA23770DCED",
    u"4483A42F-D885-40D8-BB99-8DB23B473E05", u"B7DBB6FC-E854-41EE-93AE-C144C9CA61E6",
    u"20316DE0-B68E-4C07-930B-F70CA7A4EF9C", u"36BF6FEB-9129-4D16-8D03-4A2A3C0FFC23",
    u"2FB0152C-4D50-4505-A9BC-9519B2357BFC", u"82907C15-BF5E-4422-97EF-3F8F2CB3CB2C",
    u"C5D8FB20-08D4-495B-8B1C-F5BCC330219E", u"24099FF8-903D-4F0C-95DF-D8E5B2B1E562",
    u"FBE7A516-BEF2-4F22-911F-9DFFD2569402", u"4DDAA358-4FC0-49BE-977F-8E0F0AD7B8F7",
};

GUID Guid(const char16_t* text)
{
    GUID guid{};
    EXPECT_TRUE(tq::ParseGuid(text, &guid));
    return guid;
}

// A server site that answers the interface the task hands out.
class TestSite : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, Guid(u"E35CA790-DB20-11D2-954B-006097B77FC1")))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    ULONG refs = 1;
};

class TaskInterfaceTest : public tqkit::PluginKitTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        task = tqCreateObject<CvxwTask>();
        task->Release();  // tqCreateObject's reference now belongs to the holder
        // Reached through a middle version, as a plug-in built against it would.
        ASSERT_EQ(task->GetUnknown()->QueryInterface(Guid(kChainIids[6]), reinterpret_cast<void**>(&chain)), S_OK);
    }
    void TearDown() override
    {
        if (chain)
            chain->Release();
        chain = nullptr;
        task = nullptr;
        tqkit::PluginKitTest::TearDown();
    }

    CtqComPtr<CTQComObject<CvxwTask>> task;
    IvxwTask12* chain = nullptr;
};

TEST_F(TaskInterfaceTest, AllTwelveIidsAndIUnknownGiveTheOneSubObject)
{
    IUnknown* identity = nullptr;
    ASSERT_EQ(task->GetUnknown()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(static_cast<void*>(identity), static_cast<void*>(chain));
    identity->Release();
    for (const char16_t* text : kChainIids) {
        void* out = nullptr;
        // Asked of the chain itself and of another interface of the task.
        ASSERT_EQ(chain->QueryInterface(Guid(text), &out), S_OK);
        EXPECT_EQ(out, static_cast<void*>(chain));
        static_cast<IUnknown*>(out)->Release();
        ASSERT_EQ(static_cast<IvxwEngineOwner*>(task.get())->QueryInterface(Guid(text), &out), S_OK);
        EXPECT_EQ(out, static_cast<void*>(chain));
        static_cast<IUnknown*>(out)->Release();
    }
    EXPECT_TRUE(IsEqualGUID(tq::uuidof<IvxwTask>(), Guid(kChainIids[0])));
    EXPECT_TRUE(IsEqualGUID(tq::uuidof<IvxwTask12>(), Guid(kChainIids[11])));
    // The chain counts the task's references and leads back to the task.
    const ULONG before = task->RefCount();
    chain->AddRef();
    EXPECT_EQ(task->RefCount(), before + 1);
    chain->Release();
    EXPECT_EQ(task->RefCount(), before);
    EXPECT_EQ(CvxwTask::FromUnknown(chain).get(), static_cast<CvxwTask*>(task.get()));
}

TEST_F(TaskInterfaceTest, EveryOperationSitsAtItsPlace)
{
#define S(pos, name) {pos, SlotOf(&IvxwTask12::name), #name},
    const struct {
        size_t pos;
        size_t slot;
        const char* name;
    } places[] = {
    S(3, GetTQIM) S(4, GetName) S(5, IsClean) S(6, IsEmpty) S(7, IsLoaded) S(8, StartTransaction) S(9, EndTransaction)
    S(10, AddHold) S(11, SetHoldOwner) S(12, ReleaseHold) S(13, SetName) S(14, ApplyChanges) S(15, EnableApply)
    S(16, NotifyHostChanged) S(17, ValidateForApply) S(18, GetBlockCount) S(19, Read) S(20, Write) S(21, Commit)
    S(22, GetDocumentName) S(23, Print) S(24, GetCurrentBlock) S(25, SetCurrentBlock) S(26, SetCurrentBlocklet)
    S(27, SelectData) S(28, InsertBlock) S(29, InsertBlocklet) S(30, InsertBlockAfterCurrent) S(31, DeleteBlock)
    S(32, DeleteBlocklet) S(33, MoveBlock) S(34, ResetTaskOld) S(35, CopyBlock) S(36, CutBlock) S(37, PasteBlocks)
    S(38, AddListener) S(39, RemoveListener) S(40, SubscribeToData) S(41, UnsubscribeFromData)
    S(42, GetWorkAreaDataOfType) S(43, FindDataOfType) S(44, GetBlockDataOfType) S(45, GetToolInfos) S(46, CreateTool)
    S(47, CreateToolForObject) S(48, DragBlock) S(49, DragBlock2) S(50, FinishDragDropDrop) S(51, CanModifyTask)
    S(52, ExecuteTask) S(53, CancelTaskExecution) S(54, MarkBlockForExecution) S(55, IsExecuting)
    S(56, WaitForExecutionComplete) S(57, SetServerSite) S(58, GetServerSite) S(59, AddBlockMenuItems)
    S(60, Reserved60) S(61, ShowBlockPopupMenu) S(62, GetActiveStyle) S(63, GetActiveStyleID) S(64, SetActiveStyle)
    S(65, GenerateCode) S(66, GetCodeGenerationRecipe) S(67, ReportMsgInfo) S(68, GetCurrentErrorState)
    S(69, ResetErrorState) S(70, CompareSessionItems) S(71, GetSessionItem) S(72, Reserved72)
    S(73, GetPendingHoldCookie) S(74, NotifyHoldOwner) S(75, Reserved75) S(76, Reserved76) S(77, GetRunStatistics)
    S(78, ClearUndoHistory) S(79, GetSelectedData) S(80, SetTQIM) S(81, Revert) S(82, SetModified)
    S(83, ValidateState) S(84, SetLoopController) S(85, RunModifyTaskWizard) S(86, GetActiveModifyWizard)
    S(87, StartTransaction2) S(88, CancelTransaction) S(89, LogEvent) S(90, Reserved90) S(91, ClearLoggedEvents)
    S(92, SetLoggedEventCapacity) S(93, GetLoggedEventCapacity) S(94, GetLoggedEventCount) S(95, GetBlockIndex)
    S(96, GetBlockFromIndex) S(97, IsBlockBefore) S(98, SetLoopAccumulator) S(99, ModifyBlock) S(100, SetInputValue)
    S(101, Reserved101) S(102, GetInputValue) S(103, CreateExternalInput) S(104, ReplaceExternalInput)
    S(105, ReplaceExternalInputByName) S(106, InsertBlockFromStream) S(107, SetCurrentBlocklet2)
    S(108, RunContinuously) S(109, IsContinuous) S(110, StopExecution) S(111, IsStreaming) S(112, Reserved112)
    S(113, ApplyChanges2) S(114, ClearErrorState) S(115, LockViewData) S(116, UnlockViewData) S(117, ResetTask)
    S(118, SetLoopingParameter) S(119, BeginEditExternalInputs) S(120, EndEditExternalInputs) S(121, RequestExtraPass)
    S(122, IsLoading) S(123, Reserved123) S(124, Reserved124) S(125, FinishDragDropDrop2) S(126, FindData)
    S(127, GenerateCode2) S(128, InsertBlockFromStream2) S(129, IsStopRequested) S(130, IsStopping)
    S(131, ApplyChanges3) S(132, GetTaskGuid) S(133, CreateExecutionEvent) S(134, UnregisterObject)
    S(135, RegisterObject) S(136, FindRegisteredObject) S(137, GetNextBlockWithFlags) S(138, GetBlocksWithFlags)
    S(139, CreateTool2) S(140, CreateToolForObject2) S(141, GetActiveTool) S(142, GetTools) S(143, DestroyTool)
    S(144, GetHostFrame) S(145, ValidateForApply2) S(146, DeleteExternalInput) S(147, AddBlockMenuItems2)
    S(148, ProcessCommandLine) S(149, Reserved149) S(150, InsertBlockWithWorkAreaCheck) S(151, GetOfflineDataManager)
    S(152, GetWorkAreaManager) S(153, GetCommandManager) S(154, GetHostItem) S(155, GetSessionManager)
    S(156, FindDataByName) S(157, FindDataById) S(158, EnumData) S(159, CreateExternalInput2) S(160, DragData)
    S(161, ReserveForExecution) S(162, ReleaseReservation) S(163, IsReserved) S(164, CreateTool3)
    S(165, CreateToolForObject3) S(166, WriteBlockForClipboard) S(167, InsertBlockFromStream3) S(168, SendCustomHint)
    S(169, AddListener2) S(170, GetExecuteTime) S(171, SetPlaybackPosition) S(172, EnableApply2) S(173, ApplyChanges4)
    S(174, Reserved174) S(175, StartTransaction3) S(176, StartTransactionWithAction) S(177, Reserved177)
    S(178, FindTool) S(179, ExecuteTask2) S(180, SetAppPersonality) S(181, SetAppPersonalityById)
    S(182, GetAppPersonality) S(183, Reserved183) S(184, FindBlock) S(185, PushLoggedEvent) S(186, GetLoggedEvents)
    S(187, ReorderExternalInputs) S(188, AddRemovePendingText) S(189, GetStatusText) S(190, SetExecutionOption)
    S(191, SetApplySemantics) S(192, PerformActionOnBase) S(193, UpdateBlocksInClusters2) S(194, RefreshTools)
    S(195, ProcessCommandLine2) S(196, Write2) S(197, GetFirstErrorInfo) S(198, SetCallerFlag) S(199, IsCallerFlagSet)
    S(200, GetMinNextIterationTime) S(201, GetMaxPrevIterationTime) S(202, RestoreUILayout)
    S(203, StartTransactionWithAction2) S(204, ReadToolTree) S(205, GetStateFlags) S(206, HasStateText)
    S(207, SetStateText) S(208, ClearStateText) S(209, EnterTextState) S(210, Reserved210)
    S(211, UpdateBlocksInClusters) S(212, ExportXml) S(213, SetRunConfiguration) S(214, GetRunConfiguration)
    S(215, ExecuteTask3) S(216, Reserved216) S(217, Reserved217) S(218, ValidateForApply3) S(219, ReloadUILayout)
    S(220, GetHostExplorerItem) S(221, GetToolInfos2) S(222, DragRecord) S(223, AddBlockAsUserStep)
    S(224, DeleteUserStep) S(225, IsCurrentlyExecuting)
    };
#undef S
    ASSERT_EQ(sizeof places / sizeof places[0], 223u);
    for (size_t i = 0; i < sizeof places / sizeof places[0]; ++i) {
        EXPECT_EQ(places[i].pos, i + 3);
        EXPECT_EQ(places[i].slot, places[i].pos) << places[i].name;
    }
}

// Places without a task method yet, the shared stubs of the reserved places among them: each row
// checks the name's place and calls it through the chain.
TEST_F(TaskInterfaceTest, UnwiredPlacesAnswerNotImplementedAndReservedStubsTheirCodes)
{
    BSTR text = nullptr;
    GUID guid = GUID_NULL;
    ULONG value = 0;
    double time = 0;
    IUnknown* object = nullptr;
    IUnknown** objects = nullptr;
#define R(pos, name, args, result) {pos, SlotOf(&IvxwTask12::name), #name, [&](IvxwTask12* t) { return t->name args; }, result},
    const struct {
        size_t pos;
        size_t slot;
        const char* name;
        std::function<HRESULT(IvxwTask12*)> call;
        HRESULT result;
    } rows[] = {
        R(3, GetTQIM, (nullptr), E_POINTER)  // wired: no record
        R(4, GetName, (&text), S_OK)  // wired: no name yet
        R(7, IsLoaded, (), S_FALSE)  // wired: nothing loaded
        R(10, AddHold, (), S_OK)  // wired
        R(22, GetDocumentName, (nullptr), S_OK)  // wired: nothing asked
        R(23, Print, (), E_NOTIMPL)
        R(51, CanModifyTask, (), S_OK)  // wired
        R(55, IsExecuting, (), S_FALSE)  // wired: the least engine is idle
        R(60, Reserved60, (), S_OK)
        R(63, GetActiveStyleID, (&guid), S_OK)  // wired
        R(72, Reserved72, (), E_NOTIMPL)
        R(76, Reserved76, (), E_FAIL)
        R(90, Reserved90, (), E_NOTIMPL)
        R(99, ModifyBlock, (nullptr, 0, nullptr), E_POINTER)  // wired: a null block
        R(101, Reserved101, (), E_NOTIMPL)
        R(123, Reserved123, (), S_OK)
        R(124, Reserved124, (), S_OK)
        R(142, GetTools, (&guid, &objects, &value), S_OK)  // wired: no tools
        R(153, GetCommandManager, (&object), S_OK)  // wired: the task's command manager
        R(170, GetExecuteTime, (&time), S_OK)  // wired
        R(174, Reserved174, (), E_NOTIMPL)
        R(210, Reserved210, (), E_NOTIMPL)
        R(212, ExportXml, (nullptr), E_POINTER)  // wired: no out pointer
        R(225, IsCurrentlyExecuting, (1), S_FALSE)  // wired
    };
#undef R
    for (const auto& row : rows) {
        EXPECT_EQ(row.slot, row.pos) << row.name;
        EXPECT_EQ(row.call(chain), row.result) << row.name;
    }
    EXPECT_NE(object, nullptr);
    if (object)
        object->Release();
}

TEST_F(TaskInterfaceTest, StateOperationsReachTheTask)
{
    EXPECT_EQ(chain->IsClean(), S_OK);
    EXPECT_EQ(chain->SetModified(), S_OK);
    EXPECT_EQ(chain->IsClean(), S_FALSE);
    EXPECT_TRUE(task->IsModified());
    // Marked once: the host hears of it once (the flag 512 with 0x800 added).
    EXPECT_EQ(chain->SetModified(), S_OK);
    EXPECT_EQ(chain->NotifyHostChanged(0), S_OK);
    EXPECT_EQ(chain->NotifyHostChanged(0x10), S_OK);
    EXPECT_EQ(task->HostNotifications(), (std::vector<DWORD>{0xA00, 0x810}));

    for (const bool on : {true, false}) {
        task->m_Loading = on;
        task->m_Persisting = on;
        EXPECT_EQ(chain->IsLoading(), on ? S_OK : S_FALSE);
        EXPECT_EQ(chain->IsStreaming(), on ? S_OK : S_FALSE);
    }
    GUID guid = GUID_NULL;
    EXPECT_EQ(chain->GetTaskGuid(&guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, task->m_TaskGuid));
    ULONG flags = 0;
    EXPECT_EQ(chain->GetStateFlags(&flags), S_OK);
    EXPECT_EQ(flags, 1u);

    IvxwOfflineDataManager* manager = reinterpret_cast<IvxwOfflineDataManager*>(1);
    EXPECT_EQ(chain->GetOfflineDataManager(&manager), S_OK);
    EXPECT_EQ(static_cast<void*>(manager), static_cast<void*>(static_cast<IvxwOfflineDataManager*>(
                                                task->GetOfflineDataManager())));
    if (manager)
        manager->Release();
    IvxwEData* data = reinterpret_cast<IvxwEData*>(1);
    EXPECT_EQ(chain->FindDataById(&guid, &data), S_FALSE);
    EXPECT_EQ(data, nullptr);

    TestSite site;
    IUnknown* got = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(chain->GetServerSite(&got), S_OK);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(chain->SetServerSite(&site), S_OK);
    EXPECT_EQ(chain->GetServerSite(&got), S_OK);
    EXPECT_EQ(got, &site);
    got->Release();
    EXPECT_EQ(chain->SetServerSite(nullptr), S_OK);
    EXPECT_EQ(site.refs, 1u);
}

TEST_F(TaskInterfaceTest, NullOutPointersOfWiredOperationsGiveEPointer)
{
    const GUID id = GUID_NULL;
    const struct {
        const char* name;
        std::function<HRESULT(IvxwTask12*)> call;
    } rows[] = {
        {"GetTaskGuid", [](IvxwTask12* t) { return t->GetTaskGuid(nullptr); }},
        {"GetStateFlags", [](IvxwTask12* t) { return t->GetStateFlags(nullptr); }},
        {"GetServerSite", [](IvxwTask12* t) { return t->GetServerSite(nullptr); }},
        {"GetActiveStyle", [](IvxwTask12* t) { return t->GetActiveStyle(nullptr); }},
        {"GetOfflineDataManager", [](IvxwTask12* t) { return t->GetOfflineDataManager(nullptr); }},
        {"FindDataById", [&](IvxwTask12* t) { return t->FindDataById(&id, nullptr); }},
        {"CreateExternalInput", [&](IvxwTask12* t) { return t->CreateExternalInput(&id, nullptr, nullptr); }},
        {"CreateExecutionEvent",
         [&](IvxwTask12* t) { return t->CreateExecutionEvent(nullptr, 0, nullptr, nullptr, &id, nullptr); }},
        {"GetLoggedEventCapacity", [](IvxwTask12* t) { return t->GetLoggedEventCapacity(nullptr); }},
        {"GetLoggedEventCount", [](IvxwTask12* t) { return t->GetLoggedEventCount(nullptr); }},
        {"SendCustomHint", [](IvxwTask12* t) { return t->SendCustomHint(nullptr, nullptr, nullptr, nullptr, 0); }},
        {"RegisterObject", [](IvxwTask12* t) { return t->RegisterObject(nullptr); }},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.call(chain), E_POINTER) << row.name;
}

TEST_F(TaskInterfaceTest, TransactionsHoldTheLockUntilTheyEnd)
{
    // A command keeps the lock on this thread until it ends.
    EXPECT_EQ(chain->StartTransaction(INFINITE), S_OK);
    EXPECT_TRUE(task->IsLocked());
    EXPECT_TRUE(task->IsTransactionOpen());
    HRESULT other = S_OK;
    std::thread([&] { other = chain->StartTransaction3(50, nullptr, 1, 1, 0); }).join();
    EXPECT_EQ(other, static_cast<HRESULT>(0x80040101));
    EXPECT_EQ(chain->EndTransaction(0), S_OK);
    EXPECT_FALSE(task->IsLocked());
    EXPECT_FALSE(task->InCommand());
    EXPECT_FALSE(task->IsTransactionOpen());

    // Without the command flag the lock is left at once; the transaction stays open until ended.
    EXPECT_EQ(chain->StartTransaction3(INFINITE, nullptr, 0, 1, 0), S_OK);
    EXPECT_FALSE(task->InCommand());
    EXPECT_TRUE(task->IsTransactionOpen());
    EXPECT_EQ(chain->EndTransaction(1), S_OK);
    EXPECT_FALSE(task->IsTransactionOpen());

    // Kept although empty, it is one undo entry; cancelled, nothing reaches the undo stack.
    EXPECT_EQ(task->GetUndoStack()->GetCount(), 1u);
    EXPECT_EQ(chain->StartTransaction2(INFINITE, nullptr, 1, 1), S_OK);
    EXPECT_EQ(chain->CancelTransaction(), S_OK);
    EXPECT_FALSE(task->InCommand());
    EXPECT_EQ(task->GetUndoStack()->GetCount(), 1u);

    // Nothing open: refused, and the lock is left only once.
    EXPECT_EQ(chain->EndTransaction(0), E_FAIL);
    EXPECT_EQ(chain->CancelTransaction(), E_FAIL);
    EXPECT_FALSE(task->InCommand());
    EXPECT_EQ(chain->ValidateState(), S_OK);
    EXPECT_EQ(chain->ClearUndoHistory(), S_OK);
    EXPECT_FALSE(task->m_ClearUndoHistory);
    EXPECT_FALSE(task->InCommand());
}

TEST_F(TaskInterfaceTest, LoggedEventsRegisteredObjectsAndErrorsReachTheTask)
{
    EXPECT_EQ(chain->SetLoggedEventCapacity(2), S_OK);
    ULONG value = 0;
    EXPECT_EQ(chain->GetLoggedEventCapacity(&value), S_OK);
    EXPECT_EQ(value, 2u);
    for (int i = 0; i < 3; ++i) {
        CtqComPtr<CTQComObject<CvxwLoggedEvent>> event = tqCreateObject<CvxwLoggedEvent>();
        event->Release();
        event->Init(1);
        EXPECT_EQ(chain->PushLoggedEvent(nullptr, event->GetUnknown()), S_OK);
    }
    EXPECT_EQ(chain->GetLoggedEventCount(&value), S_OK);
    EXPECT_EQ(value, 2u);
    ULONG next = 0, reset = 0, count = 0;
    IUnknown** events = nullptr;
    EXPECT_EQ(chain->GetLoggedEvents(&next, &reset, &events, &count), S_OK);
    EXPECT_EQ(count, 2u);
    for (ULONG i = 0; i < count; ++i)
        events[i]->Release();
    CoTaskMemFree(events);
    EXPECT_EQ(chain->ClearLoggedEvents(), S_OK);
    EXPECT_EQ(chain->GetLoggedEventCount(&value), S_OK);
    EXPECT_EQ(value, 0u);

    TestSite object;
    EXPECT_EQ(chain->RegisterObject(&object), S_OK);
    EXPECT_EQ(chain->UnregisterObject(&object), S_OK);
    EXPECT_EQ(chain->UnregisterObject(&object), E_FAIL);
    EXPECT_EQ(object.refs, 1u);
    IUnknown* event = nullptr;
    const GUID id = Guid(u"5D1C7F0A-2B3E-4C5D-8E9F-0A1B2C3D4E5F");
    EXPECT_EQ(chain->CreateExecutionEvent(nullptr, 0, nullptr, nullptr, &id, &event), S_OK);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(chain->UnregisterObject(event), S_OK);
    event->Release();

    const GUID errorId = Guid(u"0C6B7D42-98E1-4F3A-B2C5-7D8E9F0A1B2C");
    vxwExecutionStatusInfo info{40, 5, SysAllocString(u"Probe failed"), 0, nullptr, 1};
    EXPECT_EQ(chain->ReportMsgInfo(&errorId, E_FAIL, &info), S_OK);
    EXPECT_TRUE(IsEqualGUID(task->m_ErrorState->m_ErrorId, errorId));
    EXPECT_EQ(task->m_ErrorState->m_Code, static_cast<uint32_t>(E_FAIL));
    EXPECT_EQ(chain->ResetErrorState(), S_OK);
    EXPECT_EQ(task->m_ErrorState->m_Phase, 0u);
    // The record's holder owns the texts the task stored back into it.
    SysFreeString(info.message);
    SysFreeString(info.source);

    EXPECT_EQ(chain->LockViewData(INFINITE, TRUE), S_OK);
    EXPECT_EQ(task->m_ViewDataWriteNesting, 1);
    EXPECT_EQ(chain->UnlockViewData(), S_OK);
    EXPECT_EQ(task->m_ViewDataWriteNesting, 0);
}

}  // namespace

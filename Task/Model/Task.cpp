#include <Task/Model/Task.h>

#include <algorithm>
#include <cstddef>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>

#include <Task/Core/Language.h>
#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/BlockExecutionStatus.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/ExecutionEventQueue.h>
#include <Task/Hosting/ThreadIdentity.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>
#include <Utility/tqUtilities.h>

namespace {

constexpr UINT kRenameCommandText = 553;
constexpr UINT kRenameActionText = 277;
constexpr DWORD kHostChangeModified = 512;
constexpr DWORD kHostChangeStructure = 0x400;
constexpr DWORD kHostChangeAlways = 0x800;
constexpr HRESULT kLockNotObtained = static_cast<HRESULT>(0x80040101);

uint32_t CurrentThreadID()
{
    uint32_t id = 0;
    vxwGetCurrentThreadID(&id);
    return id;
}

tq::wstring FirstLine(const tq::wstring& text)
{
    const size_t at = text.find(u'\n');
    return at == tq::wstring::npos ? text : text.substr(0, at);
}

tq::wstring BstrText(BSTR text)
{
    return text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Undo stack and error state.

void CvxwActionStack::AddAction(CtqAction* action)
{
    CtqActionStack::AddAction(action);
    m_Task->SetModified();
}

void CvxwActionStack::PerformAction(CtqAction* action, bool redo)
{
    CtqActionStack::PerformAction(action, redo);
    m_Task->SetModified();
}

void CvxwActionStack::Undo()
{
    m_Task->m_InUndoRedo.store(true, std::memory_order_release);
    CtqActionStack::Undo();
    m_Task->m_InUndoRedo.store(false, std::memory_order_release);
}

void CvxwActionStack::Redo()
{
    m_Task->m_InUndoRedo.store(true, std::memory_order_release);
    CtqActionStack::Redo();
    m_Task->m_InUndoRedo.store(false, std::memory_order_release);
}

CvxwTaskError::CvxwTaskError(CvxwTask* task) : m_Task(task)
{
    m_Message = vxwMsgInfo{};
    m_Message.cbSize = sizeof(vxwMsgInfo);
    m_Message.severity = 1;
}

CvxwTaskError::~CvxwTaskError()
{
    vxwClearMsgInfo(&m_Message);
}

void CvxwTaskError::SetErrorState(const GUID* errorId, uint32_t code, uint32_t kind, const tq::wstring& message,
                                  uint64_t /*detail*/, const tq::wstring& caption, uint32_t severity, bool force)
{
    // A stored error stays until it is reset or overwritten by force.
    if (!force && m_Phase != 0)
        return;
    const tq::wstring stored = m_Message.message ? tq::wstring(m_Message.message, SysStringLen(m_Message.message)) : tq::wstring();
    if (m_Phase != 0 && message == stored)
        return;
    const bool streaming = m_Task->IsStreaming() == S_OK;
    const bool loading = m_Task->IsLoading() == S_OK;
    m_Phase = !streaming ? 3 : loading ? 1 : 2;
    tq::wstring shownCaption = caption;
    if (shownCaption.empty()) {
        static const UINT kCaptions[3][2] = {{169, 170}, {171, 172}, {176, 179}};
        if (severity == 1 || severity == 2)
            shownCaption = vxwLoadResourceString(kCaptions[m_Phase - 1][severity - 1]);
        else
            VXW_FAILURE(u"Unknown execution severity");
    }
    m_ErrorId = errorId ? *errorId : GUID_NULL;
    m_Code = code;
    vxwClearMsgInfo(&m_Message);
    tqFillErrorRecord(&m_Message, message.c_str(), kind, shownCaption.c_str(), severity);
    if (loading)
        return;
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_Changed = true;
    hint->m_ErrorStateChanged = true;
    hint->m_ErrorId = m_ErrorId;
    hint->m_ErrorCode = m_Code;
    hint->m_ErrorMessage.kind = m_Message.kind;
    hint->m_ErrorMessage.message = m_Message.message ? SysAllocString(m_Message.message) : nullptr;
    hint->m_ErrorMessage.context = m_Message.context;
    hint->m_ErrorMessage.caption = m_Message.caption ? SysAllocString(m_Message.caption) : nullptr;
    hint->m_ErrorMessage.severity = m_Message.severity;
    m_Task->DispatchUpdateHint(hint);
    // Ending a run on an error of severity 1 comes with the execution engine.
}

HRESULT CvxwTaskError::ResetErrorState(uint32_t phase, const GUID* errorId, uint32_t code)
{
    if (m_Phase == 0 || (phase != 0 && phase != m_Phase) ||
        (errorId && !IsEqualGUID(*errorId, GUID_NULL) && !IsEqualGUID(*errorId, m_ErrorId)) ||
        (code != 0 && code != m_Code))
        return S_OK;
    m_Phase = 0;
    m_ErrorId = GUID_NULL;
    m_Code = 0;
    vxwClearMsgInfo(&m_Message);

    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->m_Changed = true;
    hint->m_ErrorStateChanged = true;
    hint->m_ErrorId = m_ErrorId;
    hint->m_ErrorCode = m_Code;
    hint->m_ErrorMessage.kind = m_Message.kind;
    hint->m_ErrorMessage.context = m_Message.context;
    hint->m_ErrorMessage.severity = m_Message.severity;
    m_Task->DispatchUpdateHint(hint);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Life.

// Answered by the framework's task only; in no plug-in header.
const IID CvxwTask::kSelfIid = {0x6C2F8E51, 0x0D4B, 0x4A37, {0x9E, 0x13, 0xB7, 0x52, 0xC4, 0x08, 0x6A, 0xF9}};

HRESULT CvxwTask::AnswerSelf(void* self, REFIID, void** out, DWORD_PTR)
{
    auto* task = static_cast<CvxwTask*>(self);
    task->GetUnknown()->AddRef();
    *out = task;
    return S_OK;
}

CtqComPtr<CvxwTask> CvxwTask::FromUnknown(IUnknown* object) noexcept
{
    CtqComPtr<CvxwTask> task;
    void* self = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(kSelfIid, &self)) && self)
        task.Attach(static_cast<CvxwTask*>(self));
    return task;
}

CvxwTask::CvxwTask()
{
    m_LockEvent = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    m_ErrorState = new CvxwTaskError(this);
    m_LoggedEventQueue = new CvxwExecutionEventQueue(this);
    m_SymbolTable2 = new CvxwSymbolTable(this, true);
    m_SymbolTable = new CvxwSymbolTable(this, false);
    m_WorkAreaManager = new CvxwWorkAreaManager(this);
    Init(true);
}

CvxwTask::~CvxwTask()
{
    delete m_ErrorState;
    m_ErrorState = nullptr;
    delete m_LoggedEventQueue;
    m_LoggedEventQueue = nullptr;
    delete m_SymbolTable;
    m_SymbolTable = nullptr;
    delete m_SymbolTable2;
    m_SymbolTable2 = nullptr;
}

HRESULT CvxwTask::Init(bool full)
{
    // The style, the managers and the user option of the full initialisation come with them.
    if (!DoModifyEnter(false, true, INFINITE, false, true, true, 0, false))
        VXW_ASSERT_TEXT_(1, u"result", false, u"Failed to lock task during construction.");
    CoCreateGuid(&m_TaskGuid);
    if (!m_UndoStack) {
        m_UndoStack = new CvxwActionStack(this);
        m_UndoStack->SetMaxDepth(25);
    }
    m_CurrentActionStack = m_UndoStack;
    m_UndoStack->Clear();
    if (!m_OfflineDataManager) {
        CTQComObject<CvxwOfflineDataManager>* manager = nullptr;
        if (SUCCEEDED(CTQComObject<CvxwOfflineDataManager>::CreateInstance(&manager)) && manager) {
            manager->AddRef();
            m_OfflineDataManager = manager;
            m_OfflineDataManager->Init(this);
        }
    }
    if (m_Modified.exchange(false))
        NotifyHostChanged(kHostChangeModified);
    DoModifyExit(4, 0, true);
    (void)full;
    return S_OK;
}

void CvxwTask::FinalRelease()
{
    // Nobody else holds a reference: the releasing thread owns the lock without waiting, so that
    // the cleanup passes its ownership checks.
    {
        CtqSingleLock guard(m_LockGuard);
        m_CurrentCommandThread = CurrentThreadID();
    }
    if (m_UndoStack)
        m_UndoStack->Clear();
    m_InvalidDataUsers.clear();
    {
        CtqSingleLock lock(m_TransactionLock);
        m_PendingHints.clear();
    }
    m_CurrentActionStack = m_UndoStack;
    for (TransactionRecord& record : m_TransactionStack)
        delete record.aggregate;
    m_TransactionStack.clear();
    if (m_LockEvent) {
        CloseHandle(m_LockEvent);
        m_LockEvent = INVALID_HANDLE_VALUE;
    }
    delete m_UndoStack;
    m_UndoStack = nullptr;
    m_CurrentActionStack = nullptr;
    SetActiveStyle(nullptr);
    {
        CtqSingleLock lock(m_DeliveryLock);
        m_DeliveryQueue.clear();
    }
    {
        CtqSingleLock lock(m_ChangedElementLock);
        m_ChangedDataElements.clear();
        m_ChangedElements.clear();
        m_ChangedDataIdentities.clear();
        m_ChangedElementIdentities.clear();
    }
    m_TransactionLockedBlocks.clear();
    // The work areas end before the task's own state: their blocks and data still report to it.
    if (m_WorkAreaManager) {
        m_WorkAreaManager->Clear();
        delete m_WorkAreaManager;
        m_WorkAreaManager = nullptr;
    }
    // The offline groups after the work areas, whose active logs they are; their data still
    // report to the task's tables.
    if (m_OfflineDataManager) {
        m_OfflineDataManager->Cleanup();
        static_cast<IvxwOfflineDataManager*>(m_OfflineDataManager)->Release();
        m_OfflineDataManager = nullptr;
    }
    {
        CtqSingleLock lock(m_HostLock);
        m_ServerSite = nullptr;
    }
    // The data of the task's own tables end with it; the tables stay until the destructor.
    if (m_SymbolTable)
        m_SymbolTable->Clear();
    if (m_SymbolTable2)
        m_SymbolTable2->Clear();
    m_InModifyEnterThreads.clear();
    m_ReplacementDataMap.clear();
    {
        CtqSingleLock lock(m_ListenerLock);
        m_HintListeners.clear();
    }
    CtqSingleLock lock(m_TransactionLock);
    m_BatchedHint = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The modification lock.

bool CvxwTask::IsLocked()
{
    const uint32_t id = CurrentThreadID();
    CtqSingleLock guard(m_LockGuard);
    return id != 0 && id == m_CurrentCommandThread;
}

bool CvxwTask::InCommand()
{
    CtqSingleLock guard(m_LockGuard);
    return m_CurrentCommandThread != 0;
}

bool CvxwTask::DoModifyEnter(bool validate, bool resetErrorState, DWORD timeout, bool validateArgument,
                             bool waitForEngine, bool allowReentry, uint64_t /*reserved*/, bool waitFlag)
{
    const uint32_t currentThreadID = CurrentThreadID();
    VXW_ASSERT(currentThreadID, u"Invalid thread ID");
    {
        CtqSingleLock guard(m_LockGuard);
        if (currentThreadID == m_CurrentCommandThread) {
            if (m_CommandCounter.load() == 0 && !allowReentry)
                return false;
            ++m_CurrentCommandCount;
            return true;
        }
        if (m_InModifyEnterThreads.count(currentThreadID)) {
            VXW_FAILURE(u"Same thread in DoCommandModify more than once.");
            return false;
        }
        m_InModifyEnterThreads.insert(currentThreadID);
    }

    // The two-handle wait that also waits for the active engine comes with the work areas; without
    // an engine the lock event is all there is to wait for.
    (void)waitForEngine;
    const DWORD waited = tqWaitWithMessageLoop(&m_LockEvent, 1, timeout, waitFlag);
    const bool obtained = waited == 0;

    {
        CtqSingleLock guard(m_LockGuard);
        VXW_ASSERT(m_InModifyEnterThreads.find(currentThreadID) != m_InModifyEnterThreads.end(),
                   u"Command locking is broken");
        m_InModifyEnterThreads.erase(currentThreadID);
    }
    if (!obtained)
        return false;

    {
        CtqSingleLock guard(m_LockGuard);
        VXW_ASSERT(m_CurrentCommandThread == 0, u"Command locking is broken.");
        VXW_ASSERT(m_CurrentCommandCount == 0, u"Command locking is broken.");
        m_CurrentCommandThread = currentThreadID;
        ++m_CurrentCommandCount;
    }
    VXW_ASSERT(IsLocked() && InCommand(), u"Command locking is broken");

    if (validate) {
        if (DoValidateForApply(validateArgument, nullptr, nullptr, nullptr) != S_OK) {
            VXW_FAILURE(u"Failed to Validate Task for Apploy Change");
            DoModifyExit(0, 0, false);
            return false;
        }
        // The tool manager's notice of the modification comes with the tool manager.
    }
    if (resetErrorState)
        ResetErrorState();
    return true;
}

void CvxwTask::LockTask()
{
    const bool result = DoModifyEnter(false, false, INFINITE, false, false, true, 0, false);
    VXW_ASSERT(result, u"Execution Engine failed to lock task.");
}

HRESULT CvxwTask::DoValidateForApply(bool /*validateArgument*/, IUnknown* /*element*/, IUnknown* /*block*/,
                                     IUnknown* /*modifier*/)
{
    // Applying the current block's pending changes comes with the blocks; without a current block
    // there is nothing to apply.
    return S_OK;
}

CtqComPtr<CvxwUpdateHint> CvxwTask::FlushChangedElements(std::set<CtqComPtr<IUnknown>, vxwComPtrLess>& set,
                                                        bool data)
{
    CtqComPtr<CvxwUpdateHint> hint;
    if (set.empty())
        return hint;
    hint = vxwCreateUpdateHint().get();
    hint->m_Changed = true;
    for (const auto& element : set) {
        if (data)
            hint->SetDataElement(element);
        else
            hint->SetElement(element);
    }
    return hint;
}

bool CvxwTask::DoModifyExit(DWORD executeReasons, DWORD hostFlags, bool notifyEngine)
{
    // Leaving a lock that another thread owns would hand that thread's lock to a third one: the
    // exit is reported and refused.
    if (!IsLocked()) {
        VXW_ASSERT_TEXT_(1, u"InCommand() && IsLocked()", false, u"Command locking is broken.");
        return true;
    }
    {
        CtqSingleLock guard(m_LockGuard);
        if (--m_CurrentCommandCount != 0)
            return true;
        if (m_ClearUndoHistory) {
            m_ClearUndoHistory = false;
            if (m_UndoStack)
                m_UndoStack->Clear();
            if (m_CurrentActionStack)
                m_CurrentActionStack->Clear();
        }
    }
    VXW_ASSERT(m_TransactionLockedBlocks.size() == 0, u"Some blocks are still transaction locked.");
    // The execution-state hint of a single run and the engine's reasons come with the engine;
    // there is none to tell yet.
    (void)executeReasons;
    (void)notifyEngine;

    std::deque<CtqComPtr<CvxwUpdateHint>> local;
    if (m_TransactionCounter.load() == 0) {
        CtqComPtr<CvxwUpdateHint> dataHint;
        CtqComPtr<CvxwUpdateHint> elementHint;
        {
            CtqSingleLock lock(m_ChangedElementLock);
            dataHint = FlushChangedElements(m_ChangedDataElements, true);
            elementHint = FlushChangedElements(m_ChangedElements, false);
            m_ChangedDataElements.clear();
            m_ChangedElements.clear();
            m_ChangedDataIdentities.clear();
            m_ChangedElementIdentities.clear();
        }
        CtqSingleLock lock(m_TransactionLock);
        if (dataHint)
            m_PendingHints.push_back(dataHint);
        if (elementHint)
            m_PendingHints.push_back(elementHint);
        CopyPendingHints(local, m_PendingHints);
        m_PendingHints.clear();
    }

    {
        CtqSingleLock guard(m_LockGuard);
        m_CurrentCommandThread = 0;
        SetEvent(m_LockEvent);
    }
    while (!local.empty()) {
        CtqComPtr<CvxwUpdateHint> hint = std::move(local.front());
        local.pop_front();
        DispatchUpdateHint(hint);
    }
    NotifyHostChanged(hostFlags);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Transactions.

bool CvxwTask::DoStartTransaction(LPCWSTR name, int countsAsCommand, int countsAsTransaction,
                                  CtqAggregateAction* parentAction)
{
    if (countsAsCommand)
        ++m_CommandCounter;
    if ((countsAsCommand || countsAsTransaction) && ++m_TransactionCounter == 1) {
        CtqComPtr<CvxwUpdateHint> batched(vxwCreateUpdateHint().get());
        CtqSingleLock lock(m_TransactionLock);
        m_BatchedHint = std::move(batched);
    }

    auto* aggregate = new CtqAggregateAction(name ? tq::wstring(name) : tq::wstring());
    aggregate->SetDoneFlag(true);
    CtqAggregateAction* parent = nullptr;
    if (parentAction && m_UndoStack->IsLastAction(parentAction)) {
        m_UndoStack->MoveActionsAfter(parentAction, parentAction);
        parent = parentAction;
    }
    size_t depth = 0;
    {
        CtqSingleLock lock(m_TransactionLock);
        m_CurrentActionStack = aggregate;
        m_TransactionStack.push_back({aggregate, parent, countsAsCommand != 0, countsAsTransaction != 0});
        depth = m_TransactionStack.size();
    }
    if (depth == 1) {
        CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        hint->m_Changed = true;
        hint->m_TransactionStart = true;
        SendUpdateHint(hint);
    }
    return true;
}

bool CvxwTask::DoEndTransaction(bool* wasCommand, bool keepEmpty, bool revert)
{
    if (wasCommand)
        *wasCommand = false;
    TransactionRecord record{};
    bool last = false;
    {
        CtqSingleLock lock(m_TransactionLock);
        // Popping an empty stack would destroy the task's bookkeeping: reported and refused.
        if (m_TransactionStack.empty()) {
            VXW_ASSERT_TEXT_(1, u"m_TransactionStack.size()", false, u"No current transaction.");
            return true;
        }
        last = m_TransactionStack.size() == 1;
    }
    if (last) {
        CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
        hint->m_Changed = true;
        hint->m_TransactionEnd = true;
        SendUpdateHint(hint);
    }
    CtqActionStack* enclosing = nullptr;
    {
        CtqSingleLock lock(m_TransactionLock);
        record = m_TransactionStack.back();
        m_TransactionStack.pop_back();
        if (record.parent)
            enclosing = record.parent;
        else if (!m_TransactionStack.empty())
            enclosing = m_TransactionStack.back().aggregate;
        else
            enclosing = m_UndoStack;
    }
    if (!keepEmpty && record.aggregate->IsEmpty()) {
        delete record.aggregate;
    } else if (revert) {
        record.aggregate->UndoAll();
        delete record.aggregate;
    } else {
        enclosing->AddAction(record.aggregate);
    }
    {
        CtqSingleLock lock(m_TransactionLock);
        m_CurrentActionStack = m_TransactionStack.empty() ? static_cast<CtqActionStack*>(m_UndoStack)
                                                          : m_TransactionStack.back().aggregate;
    }
    if (record.countsAsCommand)
        --m_CommandCounter;
    else if (!record.countsAsTransaction)
        return true;
    if (--m_TransactionCounter == 0) {
        CtqComPtr<CvxwUpdateHint> batched;
        {
            CtqSingleLock lock(m_TransactionLock);
            if (m_BatchedHint && m_BatchedHint->m_Changed)
                batched = std::move(m_BatchedHint);
        }
        if (batched)
            DispatchUpdateHint(batched);
    }
    if (wasCommand)
        *wasCommand = record.countsAsCommand;
    return true;
}

CtqComPtr<CvxwUpdateHint> CvxwTask::GetBatchedUpdateHint()
{
    CtqSingleLock lock(m_TransactionLock);
    if (m_BatchedHint)
        return m_BatchedHint;
    return CtqComPtr<CvxwUpdateHint>(vxwCreateUpdateHint().get());
}

bool CvxwTask::StartActionTransaction(const tq::wstring& name)
{
    VXW_ASSERT(!IsInUndoRedo(), u"Can't start a transaction when in undo / redo");
    if (m_ActionTransaction)
        return false;
    m_ActionTransaction = true;
    // The changed-data list that is emptied here comes with the symbol tables.
    DoStartTransaction(name.c_str(), 1, 1, nullptr);
    VXW_ASSERT(m_ReplacementDataMap.size() == 0,
               u"Replacement data map should be empty when starting an action transaction.");
    return true;
}

void CvxwTask::EndActionTransaction(bool markModified)
{
    // Re-evaluating the invalid-data users and offering the changed data to blocks with missing
    // inputs come with the blocks; the users recorded stay recorded until then.
    bool wasCommand = false;
    DoEndTransaction(&wasCommand, false, false);
    m_ActionTransaction = false;
    m_ReplacementDataMap.clear();
    if (markModified)
        SetModified();
    m_PendingHostChangeFlags |= kHostChangeStructure;
}

CtqActionStack* CvxwTask::GetCurrentActionStack()
{
    CtqSingleLock lock(m_TransactionLock);
    VXW_ASSERT(m_CurrentActionStack, u"No current action stack.");
    return m_CurrentActionStack;
}

tq::wstring CvxwTask::GetUndoDescription()
{
    return m_UndoStack ? FirstLine(m_UndoStack->GetUndoName()) : tq::wstring();
}

tq::wstring CvxwTask::GetRedoDescription()
{
    return m_UndoStack ? FirstLine(m_UndoStack->GetRedoName()) : tq::wstring();
}

void CvxwTask::AddInvalidDataUser(IUnknown* element)
{
    if (element)
        m_InvalidDataUsers.insert(CtqComPtr<IUnknown>(element));
}

// ---------------------------------------------------------------------------------------------
// Settings.

void CvxwTask::DoSetDescription(IvxwTaskElement* element, const tq::wstring& text, bool useUserRename)
{
    if (!element)
        return;
    const bool opened = StartActionTransaction(tqLoadString(g_ResourceModule, kRenameCommandText));
    BSTR present = nullptr;
    element->GetElementName(&present);
    const tq::wstring presentText = BstrText(present);
    SysFreeString(present);
    if (presentText != text) {
        auto* doInfo = new ActionSetDescriptionInfo{element, text, useUserRename};
        auto* undoInfo = new ActionSetDescriptionInfo{element, presentText, useUserRename};
        if (useUserRename)
            element->RenameElementByUser(text.c_str());
        else
            element->SetElementName(text.c_str());
        auto* action = new CtqGenericActionPtr<CvxwTask, ActionSetDescriptionInfo>(
            tqLoadString(g_ResourceModule, kRenameActionText), doInfo, undoInfo, this, &CvxwTask::ActionSetDescription);
        action->SetDoneFlag(true);
        GetCurrentActionStack()->AddAction(action);
        SetModified();
    }
    if (opened)
        EndActionTransaction(true);
}

HRESULT CvxwTask::SetDescription(IvxwTaskElement* element, BSTR text)
{
    if (!DoModifyEnter(false, false, INFINITE, false, true, true, 0, false))
        return kLockNotObtained;
    DoSetDescription(element, BstrText(text), true);
    DoModifyExit(0, 0, true);
    return S_OK;
}

void CvxwTask::ActionSetDescription(ActionSetDescriptionInfo& info)
{
    VXW_ASSERT(InCommand(), u"Actions should only be performed in a command.");
    if (info.element) {
        if (info.userRename)
            info.element->RenameElementByUser(info.text.c_str());
        else
            info.element->SetElementName(info.text.c_str());
    }
    SetModified();
}

HRESULT CvxwTask::SetModified()
{
    if (!m_Modified.exchange(true))
        NotifyHostChanged(kHostChangeModified);
    return S_OK;
}

HRESULT CvxwTask::NotifyHostChanged(DWORD flags)
{
    const DWORD all = m_PendingHostChangeFlags.exchange(0) | flags;
    if (all == 0)
        return S_OK;
    CtqSingleLock lock(m_HostLock);
    if (m_HostBatchDepth > 0) {
        m_HostBatchFlags |= all;
        return S_OK;
    }
    // The server site that is told comes with the task interface; until then the notice is kept.
    m_HostNotifications.push_back(all | kHostChangeAlways);
    return S_OK;
}

void CvxwTask::SetServerSite(IUnknown* site)
{
    CtqComPtr<IUnknown> previous;
    CtqSingleLock lock(m_HostLock);
    previous = std::move(m_ServerSite);
    m_ServerSite = site;
}

HRESULT CvxwTask::QueryServerSite(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CtqComPtr<IUnknown> site;
    {
        CtqSingleLock lock(m_HostLock);
        site = m_ServerSite;
    }
    // Asked without the lock: the host may call back into the task.
    if (!site)
        return E_NOINTERFACE;
    const HRESULT hr = site->QueryInterface(iid, out);
    if (FAILED(hr) || !*out) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

std::vector<DWORD> CvxwTask::HostNotifications()
{
    CtqSingleLock lock(m_HostLock);
    return m_HostNotifications;
}

HRESULT CvxwTask::ClearErrorState(uint32_t phase, const GUID* errorId, uint32_t code)
{
    return m_ErrorState ? m_ErrorState->ResetErrorState(phase, errorId, code) : S_OK;
}

// ---------------------------------------------------------------------------------------------
// Hints.

void CopyPendingHints(std::deque<CtqComPtr<CvxwUpdateHint>>& destination,
                      const std::deque<CtqComPtr<CvxwUpdateHint>>& pending)
{
    bool userSteps = false;
    for (const auto& hint : pending) {
        if (hint->IsUserStepsChanged() == S_OK) {
            if (userSteps)
                continue;
            userSteps = true;
        }
        destination.push_back(hint);
    }
}

void CvxwTask::SendUpdateHint(CvxwUpdateHint* hint)
{
    if (!hint)
        return;
    // Dropping a hint meant for another work area than the manager's target comes with the
    // work-area manager.
    bool queue = false;
    {
        CtqSingleLock lock(m_TransactionLock);
        if (hint == m_BatchedHint.get())
            return;
        if (!m_ActionTransaction && m_TransactionStack.empty()) {
            hint->m_Changed = true;
            hint->m_TransactionStart = true;
            hint->m_TransactionEnd = true;
        }
    }
    queue = m_CommandCounter.load() != 0 || IsLocked();
    if (!queue) {
        DispatchUpdateHint(hint);
        return;
    }
    CtqComPtr<CvxwUpdateHint> held(hint);
    CtqSingleLock lock(m_TransactionLock);
    if (!m_TransactionStack.empty()) {
        const TransactionRecord& top = m_TransactionStack.back();
        hint->m_Transaction = reinterpret_cast<uintptr_t>(top.parent ? top.parent : top.aggregate);
    } else {
        hint->m_Transaction = 0;
    }
    // Stamping the active work area comes with the work-area manager.
    m_PendingHints.push_back(std::move(held));
}

void CvxwTask::DispatchUpdateHint(CvxwUpdateHint* hint)
{
    {
        CtqSingleLock lock(m_DeliveryLock);
        if (hint && hint->m_Changed) {
            hint->m_HeldObject = nullptr;
            m_DeliveryQueue.emplace_back(hint);
        }
        if (m_Dispatching != 0)
            return;
        m_Dispatching = 1;
    }
    for (;;) {
        CtqComPtr<CvxwUpdateHint> next;
        {
            // The emptiness test and the end of the loop are one step: a hint appended after the
            // last test would otherwise find the loop still marked running and never be delivered.
            CtqSingleLock lock(m_DeliveryLock);
            if (m_DeliveryQueue.empty()) {
                m_Dispatching = 0;
                return;
            }
            next = std::move(m_DeliveryQueue.front());
            m_DeliveryQueue.pop_front();
        }
        // Until the work-area manager and its listener hub exist, the task's own listeners
        // receive what the hub will pass on.
        std::vector<CtqComPtr<IvxwHintListener>> listeners;
        {
            CtqSingleLock lock(m_ListenerLock);
            listeners = m_HintListeners;
        }
        for (const auto& listener : listeners)
            listener->OnUpdateHint(next);
    }
}

void CvxwTask::AddUniqueElement(std::set<CtqComPtr<IUnknown>, vxwComPtrLess>& set, std::set<IUnknown*>& identities,
                                IUnknown* element)
{
    if (!element)
        return;
    CtqComPtr<IUnknown> identity;
    if (FAILED(element->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity)
        return;
    if (identities.insert(identity.get()).second)
        set.insert(CtqComPtr<IUnknown>(element));
}

void CvxwTask::AddChangedElement(IUnknown* element)
{
    CtqSingleLock lock(m_ChangedElementLock);
    AddUniqueElement(m_ChangedDataElements, m_ChangedDataIdentities, element);
}

void CvxwTask::AddChangedElement2(IUnknown* element)
{
    CtqSingleLock lock(m_ChangedElementLock);
    AddUniqueElement(m_ChangedElements, m_ChangedElementIdentities, element);
}

void CvxwTask::AddHintListener(IvxwHintListener* listener)
{
    if (!listener)
        return;
    CtqSingleLock lock(m_ListenerLock);
    m_HintListeners.emplace_back(listener);
}

void CvxwTask::RemoveHintListener(IvxwHintListener* listener)
{
    CtqSingleLock lock(m_ListenerLock);
    const auto at = std::find_if(m_HintListeners.begin(), m_HintListeners.end(),
                                 [&](const CtqComPtr<IvxwHintListener>& entry) { return entry.get() == listener; });
    if (at != m_HintListeners.end())
        m_HintListeners.erase(at);
}

HRESULT CvxwTask::SendCustomHint(const GUID& notice, BSTR text, IUnknown* object1, IUnknown* object2, int32_t queued)
{
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    hint->SetCustomNotice(notice, text ? tq::wstring(text, SysStringLen(text)) : tq::wstring(), object1, object2);
    if (queued)
        SendUpdateHint(hint);
    else
        DispatchUpdateHint(hint);
    return S_OK;
}

CtqComPtr<IUnknown> CvxwTask::FindExternalInputById(REFGUID id)
{
    return m_SymbolTable2 ? m_SymbolTable2->FindItemById(id) : CtqComPtr<IUnknown>();
}

void CvxwTask::AddExternalInput(REFGUID id, IUnknown* data)
{
    if (m_SymbolTable2 && data)
        m_SymbolTable2->AddItem(id, data);
}

void CvxwTask::RemoveExternalInput(REFGUID id)
{
    if (m_SymbolTable2)
        m_SymbolTable2->RemoveItem(id);
}

bool CvxwTask::IsExternalInputData(IUnknown* data)
{
    return m_SymbolTable2 && m_SymbolTable2->Contains(data);
}

// ---------------------------------------------------------------------------------------------
// Work areas, blocks and errors.

CtqComPtr<IUnknown> CvxwTask::GetActiveWorkArea()
{
    if (!m_WorkAreaManager)
        return CtqComPtr<IUnknown>();
    CtqComPtr<CTQComObject<CvxwWorkArea>> area = m_WorkAreaManager->GetActiveWorkArea();
    return CtqComPtr<IUnknown>(area ? area->GetUnknown() : nullptr);
}

CvxwWorkArea* CvxwTask::GetActiveWorkAreaObject()
{
    if (!m_WorkAreaManager)
        return nullptr;
    return m_WorkAreaManager->GetActiveWorkArea().get();
}

IvxwBlockEngine* CvxwTask::GetActiveExecutionEngine()
{
    CvxwWorkArea* area = GetActiveWorkAreaObject();
    return area ? area->GetBlockEngine() : nullptr;
}

void CvxwTask::TransactionLockBlock(CvxwEBlock* block)
{
    VXW_ASSERT_EXPR(u"IsLocked()", IsLocked(), u"Task not locked");
    VXW_ASSERT_EXPR(u"block", block != nullptr, u"Transaction Lock Block called with NULL block");
    if (!block)
        return;
    const auto it = m_TransactionLockedBlocks.find(block);
    if (it != m_TransactionLockedBlocks.end()) {
        ++it->second;
        return;
    }
    if (!block->IsAsyncBusy()) {
        block->TakeExecutionLock(INFINITE);
    } else {
        // Pending asynchronous work gets its turn between the tries.
        for (uint32_t failed = 0; !block->TakeExecutionLock(250); ++failed)
            block->NotifyExecutionWait(failed);
    }
    m_TransactionLockedBlocks.emplace(block, 1);
}

void CvxwTask::TransactionUnlockBlock(CvxwEBlock* block)
{
    VXW_ASSERT_EXPR(u"IsLocked()", IsLocked(), u"Task not locked");
    const auto it = m_TransactionLockedBlocks.find(block);
    VXW_ASSERT_EXPR(u"it != m_TransactionLockedBlocks.end()", it != m_TransactionLockedBlocks.end(),
                    u"Block not transaction locked");
    if (it == m_TransactionLockedBlocks.end())
        return;
    if (--it->second == 0) {
        block->ReleaseExecutionLock();
        m_TransactionLockedBlocks.erase(it);
    }
}

void CvxwTask::ReportError(const GUID* source, HRESULT code, uint32_t kind, tq::wstring& message, uint64_t detail,
                           tq::wstring& caption, uint32_t captionKind, bool force)
{
    // The active style's rewriting of the texts comes with the styles.
    if (m_ErrorState)
        m_ErrorState->SetErrorState(source, static_cast<uint32_t>(code), kind, message, detail, caption, captionKind,
                                    force);
}

HRESULT CvxwTask::ReportMsgInfo(const GUID* source, HRESULT code, vxwMsgInfo* record)
{
    if (!record)
        return E_POINTER;
    const DWORD size = record->cbSize;
    const bool hasKind = size >= offsetof(vxwMsgInfo, kind) + sizeof(DWORD);
    const bool hasMessage = size >= offsetof(vxwMsgInfo, message) + sizeof(BSTR);
    const bool hasContext = size >= offsetof(vxwMsgInfo, context) + sizeof(DWORD);
    const bool full = size >= kvxwFullRecordSize;
    tq::wstring message = hasMessage ? BstrText(record->message) : tq::wstring();
    tq::wstring caption = full ? BstrText(record->caption) : tq::wstring();
    const uint32_t severity = full ? record->severity : 1;
    ReportError(source, code, hasKind ? record->kind : 0, message, hasContext ? record->context : 0, caption, severity,
                true);
    if (hasMessage) {
        SysFreeString(record->message);
        record->message = SysAllocStringLen(message.data(), static_cast<UINT>(message.size()));
    }
    if (full) {
        SysFreeString(record->caption);
        record->caption = SysAllocStringLen(caption.data(), static_cast<UINT>(caption.size()));
    }
    return S_OK;
}

HRESULT CvxwTask::ReportMsgInfo(const GUID* errorId, HRESULT code, vxwExecutionStatusInfo* info)
{
    if (!info)
        return E_POINTER;
    // One layout: code is the message kind, value the detail, source the caption, kind the
    // severity.
    static_assert(sizeof(vxwExecutionStatusInfo) == sizeof(vxwMsgInfo), "one layout");
    vxwMsgInfo* record = reinterpret_cast<vxwMsgInfo*>(info);
    ReportMsgInfo(errorId, code, record);
    return S_OK;
}

HRESULT CvxwTask::PushLoggedEvent(IUnknown* block, IUnknown* loggedEvent)
{
    if (!block)
        return m_LoggedEventQueue ? m_LoggedEventQueue->Push(loggedEvent) : S_OK;
    if (const CtqComPtr<CvxwEBlock> owner = CvxwEBlock::FromUnknown(block)) {
        CvxwBlockExecutionStatus* status = &owner->m_ExecutionStatus;
        CtqComPtr<IvxwLoggedEvent> event;
        if (loggedEvent)
            loggedEvent->QueryInterface(tq::uuidof<IvxwLoggedEvent>(), reinterpret_cast<void**>(&event));
        status->SetStatusCallback(event);
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// What blocks ask about their data.

CtqComPtr<IUnknown> CvxwTask::LookupDataCache(IUnknown*, IUnknown* data)
{
    if (!data)
        return CtqComPtr<IUnknown>();
    CtqComPtr<IUnknown> identity;
    data->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    CtqSingleLock lock(m_LockGuard);
    const auto it = m_ReplacementDataMap.find(identity.get());
    return it == m_ReplacementDataMap.end() ? CtqComPtr<IUnknown>() : it->second;
}

void CvxwTask::AddDataCache(IUnknown* oldData, IUnknown* replacement)
{
    if (!oldData || !replacement)
        return;
    CtqComPtr<IUnknown> identity;
    oldData->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    CtqComPtr<IUnknown> next;
    replacement->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&next));
    CtqSingleLock lock(m_LockGuard);
    m_ReplacementDataMap[identity.get()] = next;
}

int32_t CvxwTask::GetExternalInputIndex(IUnknown* data)
{
    if (!data || !m_SymbolTable2)
        return -1;
    const std::vector<CtqComPtr<IUnknown>> items = m_SymbolTable2->GetItems();
    for (size_t i = 0; i < items.size(); ++i)
        if (tqIsSameComObject(items[i], data))
            return static_cast<int32_t>(i);
    return -1;
}

CtqComPtr<IUnknown> CvxwTask::GetExternalInputFromIndex(int32_t index)
{
    if (index < 0 || !m_SymbolTable2)
        return CtqComPtr<IUnknown>();
    const std::vector<CtqComPtr<IUnknown>> items = m_SymbolTable2->GetItems();
    return static_cast<size_t>(index) < items.size() ? items[static_cast<size_t>(index)] : CtqComPtr<IUnknown>();
}

CtqComPtr<IUnknown> CvxwTask::FindDataById(REFGUID id)
{
    // The offline data manager is searched between the two once the task has one.
    if (m_WorkAreaManager)
        if (CtqComPtr<IUnknown> found = m_WorkAreaManager->FindData(id))
            return found;
    return FindExternalInputById(id);
}

HRESULT CvxwTask::GetBlockOutputs(const GUID* type, IUnknown* block, IvxwEData*** array, ULONG* count)
{
    if (!array || !count)
        return E_POINTER;
    *array = nullptr;
    *count = 0;
    CtqComPtr<IvxwEBlock> chain;
    if (!block || FAILED(block->QueryInterface(tq::uuidof<IvxwEBlock>(), reinterpret_cast<void**>(&chain))) || !chain)
        return E_INVALIDARG;
    CvxwEBlock* own = dynamic_cast<CvxwEBlock*>(static_cast<IvxwEBlock*>(chain.get()));
    if (!own)
        return E_INVALIDARG;
    std::vector<CtqComPtr<CvxwEData>> outputs;
    {
        CtqSingleLock lock(own->m_BlockLock);
        outputs = own->m_Outputs;
    }
    const GUID wanted = type ? *type : GUID_NULL;
    std::vector<CvxwEData*> found;
    for (const auto& output : outputs) {
        CvxwEData* data = output.get();
        if (data && !IsEqualGUID(wanted, GUID_NULL))
            data = data->FindTypeAliasedData(wanted, true);
        if (data)
            found.push_back(data);
    }
    return CvxwEData::ToInterfaceArray(found, array, count);
}

void CvxwTask::RegisterObject(IUnknown* object)
{
    if (!object)
        return;
    CtqSingleLock lock(m_RegisteredObjectLock);
    for (const auto& entry : m_RegisteredObjects)
        if (tqIsSameComObject(entry, object))
            return;
    m_RegisteredObjects.emplace_back(object);
}

HRESULT CvxwTask::UnregisterObject(IUnknown* object)
{
    CtqComPtr<IUnknown> gone;
    CtqSingleLock lock(m_RegisteredObjectLock);
    for (auto it = m_RegisteredObjects.begin(); it != m_RegisteredObjects.end(); ++it) {
        if (tqIsSameComObject(*it, object)) {
            gone = *it;
            m_RegisteredObjects.erase(it);
            return S_OK;
        }
    }
    return E_FAIL;
}

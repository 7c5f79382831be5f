#include <Task/Model/Task.h>

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>

#include <Task/Core/Language.h>
#include <Task/Data/EData.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Data/ChangedDataList.h>
#include <Task/Data/DataList.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Elements/BlockExecutionStatus.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/ExecutionEventQueue.h>
#include <Task/Hosting/ThreadIdentity.h>
#include <Task/Model/ActionTransaction.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/TaskManager.h>
#include <vxProvider/vxProvider.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Hosts/Include/vxServerSite.h>
#include <Task/Plugins/EAppPersonality.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/EStyleInfo.h>
#include <Utility/VexInstall.h>
#include <Task/Plugins/PluginManager.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>
#include <Utility/tqUtilities.h>

using namespace vxwTaskDetail;

namespace {

// The option group of the task's user options.
const GUID kRunProjectOnLoadGroup = {0x47C113E0, 0x7FF0, 0x4EE6, {0x8E, 0x9B, 0x9F, 0x6F, 0xDA, 0x3C, 0x5D, 0x8A}};

}  // namespace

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
    m_LoggedEventQueue = new CvxwLoggedEventQueue(this);
    m_LockEvent = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    m_ErrorState = new CvxwTaskError(this);
    m_ExternalInputs.reserve(10);
}

HRESULT CvxwTask::FinalConstruct()
{
    // The style and its plug-ins see the task (its interface, its container's task), so they are
    // made once the object is complete.
    // The placeholder style (type GUID_NULL), replaced when a real style is activated or loaded.
    // Made only when a style type answers GUID_NULL: asking for an unregistered type is reported.
    // A task does not make the plug-in manager: its scan would run before the caller installed its
    // plug-ins. Without a manager there is no placeholder style.
    if (CvxwPluginManager* manager = CvxwPluginManager::GetManager(false))
        if (dynamic_cast<CvxwEStyleInfo*>(manager->GetInfoByType(GUID_NULL, true, true)))
            m_ActiveStyle = manager->CreateStyle(this, GUID_NULL, true);
    // Its result is not looked at; a manager that cannot be made fails the creation.
    Init(true);
    return S_OK;
}

CvxwTask::~CvxwTask()
{
    // The registry let go of the task in its last release; its identity record is freed.
    vxwClearTQIM(&m_TQIM);
    m_HoldOwner = nullptr;
    delete m_ErrorState;
    m_ErrorState = nullptr;
    // What FinalRelease left (a task destroyed without its last release).
    delete m_LoggedEventQueue;
    m_LoggedEventQueue = nullptr;
    {
        CvxwChangedDataList* list = m_ChangedDataList;
        m_ChangedDataList = nullptr;
        delete list;
    }
    delete m_SymbolTable;
    m_SymbolTable = nullptr;
    delete m_SymbolTable2;
    m_SymbolTable2 = nullptr;
    if (CvxwCommandManager* commands = m_CommandManager) {
        m_CommandManager = nullptr;
        commands->SetTask(nullptr);
        static_cast<IvxwCommandManager*>(commands)->Release();
    }
    m_ToolManager.RemoveAllTools();
    SetActiveStyle(nullptr);
    // The last task of a library that nobody uses any more takes the process-wide objects down.
    if (CvxwTaskManager* manager = CvxwTaskManager::Instance())
        manager->DoFinalCleanup();
}

HRESULT CvxwTask::Init(bool full)
{
    // Without a plug-in manager the option keeps its default.
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    if (manager) {
        const GUID application = m_ActiveStyle ? m_ActiveStyle->GetApplicationID() : GUID_NULL;
        ULONG value = 1;
        BSTR name = SysAllocString(u"vxwRunProjectOnLoad");
        if (FAILED(manager->GetPreferenceUInt(&application, &kRunProjectOnLoadGroup, name, 1, &value)))
            value = 1;
        SysFreeString(name);
        m_RunProjectOnLoad = value != 0;
    }
    const bool locked = DoModifyEnter(false, true, INFINITE, false, true, true, 0, false);
    if (!locked)
        VXW_ASSERT_TEXT_(1, u"result", false, u"Failed to lock task during construction.");
    // The lock is left on every path, also when a manager cannot be made (thrown as its code).
    struct LockExit {
        CvxwTask* task;
        bool locked;
        ~LockExit()
        {
            if (locked)
                task->DoModifyExit(4, 0, true);
        }
    } exit{this, locked};

    CoCreateGuid(&m_TaskGuid);

    // A new offline data manager every time; the previous one goes after its cleanup.
    {
        CTQComObject<CvxwOfflineDataManager>* made = nullptr;
        const HRESULT hr = CTQComObject<CvxwOfflineDataManager>::CreateInstance(&made);
        if (FAILED(hr) || !made)
            tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
        made->AddRef();
        CvxwOfflineDataManager* previous = m_OfflineDataManager;
        m_OfflineDataManager = made;
        if (previous) {
            previous->Cleanup();
            static_cast<IvxwOfflineDataManager*>(previous)->Release();
        }
        m_OfflineDataManager->Init(this);
    }
    if (!m_WorkAreaManager) {
        CTQComObject<CvxwWorkAreaManager>* made = nullptr;
        const HRESULT hr = CTQComObject<CvxwWorkAreaManager>::CreateInstance(&made);
        if (FAILED(hr) || !made)
            tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
        made->AddRef();
        m_WorkAreaManager = made;
    }
    if (!m_CommandManager) {
        CTQComObject<CvxwCommandManager>* made = nullptr;
        const HRESULT hr = CTQComObject<CvxwCommandManager>::CreateInstance(&made);
        if (FAILED(hr) || !made)
            tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
        made->AddRef();
        m_CommandManager = made;
    }
    if (!m_SymbolTable2)
        m_SymbolTable2 = new CvxwSymbolTable(this, true);
    if (!m_ChangedDataList)
        m_ChangedDataList = new CvxwChangedDataList(this);
    if (!m_SymbolTable)
        m_SymbolTable = new CvxwSymbolTable(this, false);
    m_WorkAreaManager->Init(this);
    m_CommandManager->Init(this);
    if (!m_UndoStack) {
        m_UndoStack = new CvxwActionStack(this);
        m_UndoStack->SetMaxDepth(25);
    }
    m_CurrentActionStack = m_UndoStack;
    m_ApplyNestingCount = 0;

    HRESULT result = S_OK;
    if (full) {
        // Without a registered placeholder type a task may have no style: that is not reported.
        const CtqComPtr<CvxwEStyle> style = GetActiveStyle();
        if (style)
            result = style->InitializeTask(this);
        if (CvxwWorkArea* area = GetActiveWorkAreaObject())
            if (CvxwSessionManager* sessions = area->GetSessionManager())
                sessions->ShutdownItems();
    }
    m_UndoStack->Clear();
    if (m_Modified.exchange(false))
        NotifyHostChanged(kHostChangeModified);
    return result;
}

void CvxwTask::Cleanup(bool first, bool final)
{
    VXW_ASSERT_EXPR(u"IsLocked()", IsLocked(), u"Task not locked");
    VXW_ASSERT_EXPR(u"m_InvalidDataUsers.size() == 0", m_InvalidDataUsers.empty(),
                    u"It seems like we are cleaning up with outstanding actions side effects.");
    m_InvalidDataUsers.clear();
    {
        std::deque<CtqComPtr<CvxwUpdateHint>> pending;
        {
            CtqSingleLock lock(m_TransactionLock);
            pending.swap(m_PendingHints);
        }
        // Released without the lock: a hint's last release may release elements.
    }
    {
        // Elements waiting for their changed hints go with the content they belonged to.
        std::set<CtqComPtr<IUnknown>, vxwComPtrLess> data;
        std::set<CtqComPtr<IUnknown>, vxwComPtrLess> elements;
        {
            CtqSingleLock lock(m_ChangedElementLock);
            data.swap(m_ChangedDataElements);
            elements.swap(m_ChangedElements);
            m_ChangedDataIdentities.clear();
            m_ChangedElementIdentities.clear();
        }
    }
    if (m_LoggedEventQueue)
        m_LoggedEventQueue->Clear();
    m_ToolManager.RemoveAllTools();
    if (m_UndoStack)
        m_UndoStack->Clear();
    m_CurrentActionStack = m_UndoStack;
    if (m_WorkAreaManager)
        m_WorkAreaManager->Cleanup(first, final);
    if (m_OfflineDataManager)
        m_OfflineDataManager->Cleanup();
    // The emptied task is no plug-in's task until the next Init binds it again.
    if (m_CommandManager)
        m_CommandManager->SetTask(nullptr);
}

ULONG CvxwTask::InternalAddRef() noexcept
{
    const ULONG count = CTQComMultiThreadModelNoCS::Increment(&m_lRefs);
    if (count == 1 && m_CommandManager)
        m_CommandManager->SetTask(this);
    return count;
}

ULONG CvxwTask::InternalRelease() noexcept
{
    // The registry decides the last drop; after unload there is no registry left to leave.
    if (CvxwTaskManager* manager = CvxwTaskManager::Instance())
        return manager->ReleaseTask(this, &m_lRefs);
    if (!m_CommandManager)
        return CTQComMultiThreadModelNoCS::Decrement(&m_lRefs);
    return m_CommandManager->ReleaseTaskReference(&m_lRefs);
}

void CvxwTask::FinalRelease()
{
    // The events it made forget it first: plug-ins may keep them past the task.
    DetachExecutionEvents();
    // A run still in progress ends first: it needs the task lock for its last steps, and its
    // blocks and clusters go with the content below.
    if (m_WorkAreaManager)
        m_WorkAreaManager->EndRuns();
    // Nobody else holds a reference: the releasing thread owns the lock without waiting, so that
    // the cleanup passes its ownership checks.
    {
        CtqSingleLock guard(m_LockGuard);
        m_CurrentCommandThread = CurrentThreadID();
    }
    if (m_UndoStack)
        m_UndoStack->Clear();
    Cleanup(false, true);
    // The style's shutdown acts once and passes on to its sub-styles and its plug-in.
    if (const CtqComPtr<CvxwEStyle> style = GetActiveStyle())
        style->ShutdownStyle();
    delete m_LoggedEventQueue;
    m_LoggedEventQueue = nullptr;
    for (TransactionRecord& record : m_TransactionStack)
        delete record.aggregate;
    m_TransactionStack.clear();
    // The data of the task's own tables end with it; the changed-data list goes once the tables
    // that feed it are empty.
    if (m_SymbolTable)
        m_SymbolTable->Clear();
    if (m_SymbolTable2)
        m_SymbolTable2->Clear();
    {
        CvxwChangedDataList* list = m_ChangedDataList;
        m_ChangedDataList = nullptr;
        delete list;
    }
    delete m_SymbolTable;
    m_SymbolTable = nullptr;
    delete m_SymbolTable2;
    m_SymbolTable2 = nullptr;
    // Each external input's final cleanup, in order, then the list goes.
    {
        std::vector<CtqComPtr<CvxwEData>> inputs;
        std::vector<std::pair<GUID, CtqComPtr<IUnknown>>> outside;
        {
            CtqSingleLock lock(m_ExternalInputLock);
            inputs.swap(m_ExternalInputs);
            outside.swap(m_OutsideInputs);
        }
        for (const auto& input : inputs)
            if (input)
                input->Cleanup();
    }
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
        CtqSingleLock lock(m_TransactionLock);
        m_PendingHints.clear();
    }
    {
        CtqSingleLock lock(m_ChangedElementLock);
        m_ChangedDataElements.clear();
        m_ChangedElements.clear();
        m_ChangedDataIdentities.clear();
        m_ChangedElementIdentities.clear();
    }
    m_TransactionLockedBlocks.clear();
    m_InModifyEnterThreads.clear();
    m_ReplacementDataMap.clear();
    {
        CtqSingleLock lock(m_RegisteredObjectLock);
        m_RegisteredObjects.clear();
    }
    {
        // The subscriptions and input values end with the task, not with its last member.
        std::vector<DataWatcherRecord> watchers;
        std::map<tq::wstring, CtqVariant> values;
        {
            CtqSingleLock lock(m_SubscriptionLock);
            watchers.swap(m_DataWatchers);
        }
        {
            CtqSingleLock lock(m_ExternalInputLock);
            values.swap(m_InputValues);
        }
    }
    m_InvalidDataUsers.clear();
    {
        CtqSingleLock lock(m_HostLock);
        m_ServerSite = nullptr;
    }
    // The work areas end before the offline data: their active logs are the manager's groups.
    if (m_WorkAreaManager) {
        m_WorkAreaManager->Clear();
        static_cast<IvxwWorkAreaManager2*>(m_WorkAreaManager)->Release();
        m_WorkAreaManager = nullptr;
    }
    if (m_OfflineDataManager) {
        static_cast<IvxwOfflineDataManager*>(m_OfflineDataManager)->Release();
        m_OfflineDataManager = nullptr;
    }
    SetAppPersonality(nullptr);
    CtqSingleLock lock(m_TransactionLock);
    m_BatchedHint = nullptr;
}

namespace {

// The task interface when the class has it; null while the task interface chain is not a base.
// The chain is the task's interface sub-object; null while the task has none.
template <class T>
auto AsTaskInterface(T* task, int) -> decltype(static_cast<IvxwTask12*>(&task->m_TaskInterface))
{
    return static_cast<IvxwTask12*>(&task->m_TaskInterface);
}

template <class T>
IvxwTask12* AsTaskInterface(T*, long)
{
    return nullptr;
}

}  // namespace

IvxwTask12* CvxwTask::GetTaskInterface()
{
    return AsTaskInterface(this, 0);
}

void CvxwTask::GetTaskTypeID(GUID* id)
{
    if (!id)
        return;
    const CtqComPtr<CvxwEStyle> style = GetActiveStyle();
    *id = style ? style->GetApplicationID() : GUID_NULL;
}

void CvxwTask::NeedToExecute(IUnknown* block, DWORD change, DWORD flag)
{
    CtqComPtr<IUnknown> workArea;
    if (block) {
        CtqComPtr<IvxwTaskElement> element;
        if (SUCCEEDED(block->QueryInterface(tq::uuidof<IvxwTaskElement>(), reinterpret_cast<void**>(&element))) &&
            element) {
            IUnknown* area = nullptr;
            element->GetElementWorkArea(&area);
            workArea.Attach(area);
        }
    } else {
        workArea = GetActiveWorkArea();
    }
    CtqComPtr<IvxwEngineOwner> owner;
    if (workArea)
        workArea->QueryInterface(tq::uuidof<IvxwEngineOwner>(), reinterpret_cast<void**>(&owner));
    IvxwBlockEngine* engine = owner ? owner->GetBlockEngine() : nullptr;
    if (!owner) {
        VXW_ASSERT_EXPR(u"workArea", false, u"No Work Area.");
        return;
    }
    if (engine)
        engine->NeedToExecute(block, change, flag);
}

CvxwEAppPersonality* CvxwTask::GetAppPersonality()
{
    CtqSingleLock lock(m_StyleLock);
    return m_AppPersonalityObject;
}

void CvxwTask::SetAppPersonality(CvxwEAppPersonality* personality)
{
    CtqComPtr<IUnknown> previous;
    CtqSingleLock lock(m_StyleLock);
    previous = std::move(m_AppPersonality);
    m_AppPersonalityObject = personality;
    m_AppPersonality = personality ? static_cast<IvxwEAppPersonality*>(personality) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// What the in-use list and the message boxes ask.

STDMETHODIMP CvxwTask::GetActiveStyleCaption(BSTR* caption)
{
    if (!caption)
        return E_POINTER;
    *caption = nullptr;
    const CtqComPtr<CvxwEStyle> style = GetActiveStyle();
    if (!style)
        return S_FALSE;
    const tq::wstring text = style->GetNameText();
    *caption = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
}

tq::wstring CvxwTask::GetActiveStyleName()
{
    const CtqComPtr<CvxwEStyle> style = GetActiveStyle();
    return style ? style->GetNameText() : tq::wstring();
}

bool CvxwTask::GetActiveStylePackage(GUID* package)
{
    const CtqComPtr<CvxwEStyle> style = GetActiveStyle();
    if (!style || !style->m_TypeInfo)
        return false;
    *package = style->m_TypeInfo->m_Package;
    return true;
}

bool CvxwTask::GetActiveStyleTaskType(GUID* taskType)
{
    const CtqComPtr<CvxwEStyle> style = GetActiveStyle();
    if (!style)
        return false;
    *taskType = style->GetApplicationID();
    return true;
}

void CvxwTask::GetTaskTypeNames(const GUID& taskType, tq::wstring& itemTypeName, tq::wstring& assistantName)
{
    // An unknown type leaves both names as they are.
    vxwGetTaskTypeNames(taskType, itemTypeName, assistantName);
}

HRESULT CvxwTask::SetModified()
{
    if (!m_Modified.exchange(true))
        NotifyHostChanged(kHostChangeModified);
    return S_OK;
}

HRESULT CvxwTask::NotifyHostChanged(DWORD flags, const GUID* view, DWORD viewValue)
{
    const DWORD all = m_PendingHostChangeFlags.exchange(0) | flags;
    if (all == 0)
        return S_OK;
    CtqComPtr<IvxTaskServerSite> site;
    TQIM identity{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, GUID_NULL, 0, nullptr, 0, 0};
    {
        CtqSingleLock lock(m_HostLock);
        if (m_HostBatchDepth > 0) {
            m_HostBatchFlags |= all;
            return S_OK;
        }
        if (m_HostNotifications.size() == kvxwKeptHostNotifications)
            m_HostNotifications.pop_front();
        m_HostNotifications.push_back(all | kHostChangeAlways);
        if (m_ServerSite) {
            m_ServerSite->QueryInterface(tq::uuidof<IvxTaskServerSite>(), reinterpret_cast<void**>(&site));
            // A record that cannot be copied whole is still handed over in what could be.
            if (site)
                CopyExplorerItemInfo(&identity, &m_TQIM);
        }
    }
    // Told outside the task's locks: the host may call back into the task.
    if (site) {
        const GUID none = GUID_NULL;
        site->NotifyTaskChanged(&identity, all | kHostChangeAlways, view ? view : &none, view ? viewValue : 0, 0);
    }
    vxwClearTQIM(&identity);
    return S_OK;
}

void CvxwTask::GetTQIM(TQIM& record)
{
    CtqSingleLock lock(m_HostLock);
    const HRESULT hr = CopyExplorerItemInfo(&record, &m_TQIM);
    if (FAILED(hr))
        tq::ThrowHr(hr);
}

void CvxwTask::SetTQIM(const TQIM& record)
{
    // Copied aside first: a record that cannot be copied leaves the task's identity as it was.
    TQIM copy{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, GUID_NULL, 0, nullptr, 0, 0};
    const HRESULT hr = CopyExplorerItemInfo(&copy, &record);
    if (FAILED(hr)) {
        vxwClearTQIM(&copy);
        tq::ThrowHr(hr);
    }
    CtqSingleLock lock(m_HostLock);
    std::swap(m_TQIM, copy);
    lock.Unlock();
    vxwClearTQIM(&copy);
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
    return std::vector<DWORD>(m_HostNotifications.begin(), m_HostNotifications.end());
}

CtqComPtr<IUnknown> CvxwTask::FindExternalInputById(REFGUID id)
{
    {
        CtqSingleLock lock(m_ExternalInputLock);
        for (const auto& input : m_ExternalInputs)
            if (input && IsEqualGUID(input->m_Id, id))
                return CtqComPtr<IUnknown>(input->GetElementIdentity());
        for (const auto& outside : m_OutsideInputs)
            if (IsEqualGUID(outside.first, id))
                return outside.second;
    }
    // An identity that a load replaced reaches the input through the general table's aliases.
    CvxwEData* found = m_SymbolTable2 ? m_SymbolTable2->FindDataById(id) : nullptr;
    if (found && IsExternalInputData(found->GetElementIdentity()))
        return CtqComPtr<IUnknown>(found->GetElementIdentity());
    return CtqComPtr<IUnknown>();
}

void CvxwTask::AddExternalInput(REFGUID id, IUnknown* data)
{
    if (!data)
        return;
    const CtqComPtr<CvxwEData> input = CvxwEData::FromUnknown(data);
    CtqComPtr<IUnknown> identity;
    if (!input && (FAILED(data->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity))
        return;
    CtqSingleLock lock(m_ExternalInputLock);
    if (input) {
        for (const auto& present : m_ExternalInputs)
            if (present.get() == input.get())
                return;
        m_ExternalInputs.push_back(input);
        return;
    }
    for (const auto& present : m_OutsideInputs)
        if (present.second.get() == identity.get())
            return;
    m_OutsideInputs.emplace_back(id, identity);
}

void CvxwTask::RemoveExternalInput(REFGUID id)
{
    CtqComPtr<IUnknown> removed;
    CtqSingleLock lock(m_ExternalInputLock);
    for (auto it = m_ExternalInputs.begin(); it != m_ExternalInputs.end(); ++it)
        if (*it && IsEqualGUID((*it)->m_Id, id)) {
            removed = (*it)->GetElementIdentity();
            m_ExternalInputs.erase(it);
            break;
        }
    for (auto it = m_OutsideInputs.begin(); !removed && it != m_OutsideInputs.end(); ++it)
        if (IsEqualGUID(it->first, id)) {
            removed = std::move(it->second);
            m_OutsideInputs.erase(it);
            break;
        }
    lock.Unlock();
}

std::vector<CtqComPtr<CvxwEData>> CvxwTask::GetExternalInputs()
{
    CtqSingleLock lock(m_ExternalInputLock);
    return m_ExternalInputs;
}

bool CvxwTask::IsExternalInputData(IUnknown* data)
{
    if (!data)
        return false;
    CtqSingleLock lock(m_ExternalInputLock);
    for (const auto& input : m_ExternalInputs)
        if (input && tqIsSameComObject(input->GetElementIdentity(), data))
            return true;
    for (const auto& outside : m_OutsideInputs)
        if (tqIsSameComObject(outside.second.get(), data))
            return true;
    return false;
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

namespace {

// The data a block has asked for so far in its open in-use bracket.
uint32_t PresentDataCount(CvxwEBlock* block)
{
    CtqSingleLock lock(block->m_BlockLock);
    return static_cast<uint32_t>(block->m_PendingInputData.size());
}

}  // namespace

CtqComPtr<IUnknown> CvxwTask::LookupDataCache(IUnknown* container, IUnknown* data)
{
    const CtqComPtr<CvxwEBlock> block = CvxwEBlock::FromUnknown(container);
    // The count is read before the guard: the block's lock is never taken inside it.
    const uint32_t count = block ? PresentDataCount(block.get()) : 0;
    CtqComPtr<IUnknown> identity;
    if (data)
        data->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    CtqComPtr<CvxwEData> entry;
    {
        CtqSingleLock lock(m_LockGuard);
        // The block being modified asks for the data it is to get in place of its count-th one.
        if (block && m_DataCacheContainer && tqIsSameComObject(m_DataCacheContainer, block->GetElementIdentity()) &&
            m_DataCacheCount == count)
            return m_DataCacheData;
        if (block && block.get() == m_BlockBeingInserted && count < m_InsertionDataList.size())
            entry = m_InsertionDataList[count];
        if (!entry) {
            if (!identity)
                return CtqComPtr<IUnknown>();
            const auto it = m_ReplacementDataMap.find(identity.get());
            return it == m_ReplacementDataMap.end() ? CtqComPtr<IUnknown>() : it->second;
        }
    }
    // A group in the list stands for its first member, unless the block takes groups.
    CvxwEData* answer = entry.get();
    {
        CtqSingleLock lock(entry->m_DataLock);
        if (!entry->m_GroupedData.empty() && entry->m_GroupedData.front())
            answer = entry->m_GroupedData.front().get();
    }
    return CtqComPtr<IUnknown>(answer->GetElementIdentity());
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
    // The walk runs on a copy: it takes the data's locks, which may be held by a caller of
    // IsExternalInputData.
    const std::vector<CtqComPtr<CvxwEData>> inputs = GetExternalInputs();
    const CtqComPtr<CvxwEData> wanted = CvxwEData::FromUnknown(data);
    uint32_t index = 0;
    if (wanted && vxwFindDataIndexInList(inputs, wanted.get(), index) && index <= INT32_MAX)
        return static_cast<int32_t>(index);
    VXW_FAILURE(u"Could not find data.");
    return -1;
}

CtqComPtr<IUnknown> CvxwTask::GetExternalInputFromIndex(int32_t index)
{
    if (index < 0)
        return CtqComPtr<IUnknown>();
    const std::vector<CtqComPtr<CvxwEData>> inputs = GetExternalInputs();
    uint32_t running = static_cast<uint32_t>(index);
    CvxwEData* found = vxwGetDataAtIndexInList(inputs, running);
    return CtqComPtr<IUnknown>(found ? found->GetElementIdentity() : nullptr);
}

CtqComPtr<IUnknown> CvxwTask::FindDataById(REFGUID id)
{
    if (m_WorkAreaManager)
        if (CtqComPtr<IUnknown> found = m_WorkAreaManager->FindData(id))
            return found;
    if (m_OfflineDataManager)
        if (CvxwEData* found = m_OfflineDataManager->FindData(id))
            return CtqComPtr<IUnknown>(found->GetElementIdentity());
    return FindExternalInputById(id);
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

std::vector<CtqComPtr<IUnknown>> CvxwTask::GetRegisteredObjects()
{
    CtqSingleLock lock(m_RegisteredObjectLock);
    return m_RegisteredObjects;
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

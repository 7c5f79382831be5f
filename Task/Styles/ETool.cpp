// The framework tool: binding, the dispatch through the sub-objects, the element operations, the
// tree of sub-tools, the views list and the last release. The persistence is in
// EToolPersistence.cpp.
#include <Task/Styles/ETool.h>

#include <algorithm>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>

#include <Task/Data/ChangedDataList.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/ESubclassInfo.h>
#include <Task/Plugins/EToolInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Execution/ExecutionEngine.h>
#include <Task/Styles/ESessionItem.h>
#include <Task/Styles/EToolViews.h>
#include <Task/Styles/ToolViewsContainer.h>
#include <Task/Styles/ToolManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// A tool was brought forward (the host adds its own 0x800).
constexpr DWORD kToolActivatedChange = 0x8;

// The links between tools (m_ParentTool, m_SubTools) of every task change under this one lock,
// held for the change only: no plug-in code runs under it and no other tool lock is taken with
// it, so a tree cannot deadlock however its tools are reached.
Bramble::CtqCS& ToolTreeLock()
{
    static Bramble::CtqCS lock;
    return lock;
}

}  // namespace

CtqComPtr<IvxwTask> vxwQueryTaskInterface(IUnknown* object)
{
    if (!object)
        tq::ThrowHr(E_FAIL);
    CtqComPtr<IvxwTask> task;
    const HRESULT hr = object->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(&task));
    if (FAILED(hr))
        tq::ThrowHr(hr);
    if (!task)
        tq::ThrowHr(E_NOINTERFACE);
    return task;
}

// Answered by the framework's tools only; in no plug-in header.
const IID CvxwETool::kSelfIid = {0x3F6C1E28, 0x9B47, 0x4D0A, {0x8E, 0x51, 0x27, 0xC4, 0x90, 0x6A, 0xD3, 0x1B}};

HRESULT CvxwETool::AnswerSelf(void* self, REFIID, void** out, DWORD_PTR)
{
    auto* tool = static_cast<CvxwETool*>(self);
    tool->GetUnknown()->AddRef();
    *out = tool;
    return S_OK;
}

HRESULT CvxwETool::AnswerRunNotification(void* self, REFIID, void** out, DWORD_PTR)
{
    auto* tool = static_cast<CvxwETool*>(self);
    tool->GetUnknown()->AddRef();
    *out = static_cast<IvxwRunNotificationItem*>(&tool->m_RunNotificationEntry);
    return S_OK;
}

HRESULT CvxwETool::AnswerFromSubObjects(void* self, REFIID iid, void** out, DWORD_PTR)
{
    // Through each sub-object's inner unknown: its outer interfaces would ask the tool again, and
    // an identity nobody answers would go round for ever.
    auto* tool = static_cast<CvxwETool*>(self);
    for (const SubObjectEntry& entry : tool->m_SubObjects)
        if (entry.Object && entry.Object->QueryInterface(iid, out) == S_OK && *out)
            return S_OK;
    *out = nullptr;
    return E_NOINTERFACE;
}

CtqComPtr<CvxwETool> CvxwETool::FromUnknown(IUnknown* object) noexcept
{
    CtqComPtr<CvxwETool> tool;
    void* self = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(kSelfIid, &self)) && self)
        tool.Attach(static_cast<CvxwETool*>(self));
    return tool;
}

CvxwETool::CvxwETool() = default;

// The views and the tree are not owned: only the containers' storage goes.
CvxwETool::~CvxwETool() = default;

template <class I, class Call>
HRESULT CvxwETool::Dispatch(I* SubObjectEntry::*slot, I* plugin, HRESULT missing, Call&& call)
{
    for (const SubObjectEntry& entry : m_SubObjects) {
        I* sub = entry.*slot;
        if (!sub)
            continue;
        const HRESULT hr = call(sub);
        if (hr != kvxwToolNotHandled)
            return hr;
    }
    return plugin ? call(plugin) : missing;
}

void CvxwETool::Init(IUnknown* pluginObject, CvxwEToolInfo* info, CvxwToolManager* toolManager, CvxwTask* task)
{
    m_ToolManager = toolManager;
    CoCreateGuid(&m_ID);
    // A name of its own among the task's tools of the type: the display name, else the display
    // name with the first free number.
    const tq::wstring display = info ? info->m_Name : tq::wstring();
    const GUID type = info ? info->m_Type : GUID_NULL;
    tq::wstring name = display;
    if (task)
        vxwBuildNameMapFromObject(name, task->GetUnknown(), type, display);
    // The object is the element's from here on (given back in FinalRelease), also when refused;
    // one without IvxwBase is refused by the base.
    InitBase(pluginObject, info, task, name);
    m_PluginTool = vxwAggregatedInterface<IvxwTool>(pluginObject);
    if (!m_PluginTool)
        tq::ThrowHr(E_NOINTERFACE);
    m_PluginTool2 = vxwAggregatedInterface<IvxwTool2>(pluginObject);
    m_PluginTool3 = vxwAggregatedInterface<IvxwTool3>(pluginObject);
    m_PluginBase2 = vxwAggregatedInterface<IvxwBase2>(pluginObject);
    m_PluginBase3 = vxwAggregatedInterface<IvxwBase3>(pluginObject);
    m_PluginBase4 = vxwAggregatedInterface<IvxwBase4>(pluginObject);
    CollectSubObjects();
    RegisterLiveObject();
}

void CvxwETool::CollectSubObjects()
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    if (!manager || !m_Info)
        return;
    std::vector<CvxwESubclassInfo*> registrations;
    manager->GetTypeRegistrations(m_Info->m_Type, registrations);
    for (CvxwESubclassInfo* registration : registrations) {
        IUnknown* object = nullptr;
        if (!registration || FAILED(registration->CreateNew(GetUnknown(), &object, u"")) || !object)
            continue;
        SubObjectEntry entry;
        entry.Object.Attach(object);
        entry.Base4 = vxwAggregatedInterface<IvxwBase4>(object);
        entry.Tool = vxwAggregatedInterface<IvxwTool>(object);
        entry.Tool2 = vxwAggregatedInterface<IvxwTool2>(object);
        entry.Tool3 = vxwAggregatedInterface<IvxwTool3>(object);
        m_SubObjects.push_back(std::move(entry));
    }
}

void CvxwETool::Destroy()
{
    // The sub-tools are taken (counted) before the shutdown lets them go.
    std::vector<CtqComPtr<CvxwETool>> subTools;
    {
        CtqSingleLock lock(ToolTreeLock());
        for (CvxwETool* sub : m_SubTools)
            subTools.emplace_back(sub);
    }
    Shutdown();
    for (const auto& sub : subTools) {
        if (m_ToolManager)
            m_ToolManager->RemoveTool(sub.get());
        // A sub-tool that its removal did not destroy is destroyed here.
        if (!sub->IsShutDown())
            sub->Destroy();
    }
}

void CvxwETool::OnLastRelease() noexcept
{
    // Run once for the element's life with its count held at 1: a plug-in that keeps a reference
    // from its Shutdown keeps the element, and the next last release finds it shut down.
    if (!m_ShutDown.load(std::memory_order_acquire) && m_PluginTool)
        Shutdown();
    // A tool shut down earlier may have been linked again since.
    UnlinkFromTree();
}

void CvxwETool::FinalRelease()
{
    UnlinkFromTree();
    m_PluginTool = nullptr;
    m_PluginTool2 = nullptr;
    m_PluginTool3 = nullptr;
    m_PluginBase2 = nullptr;
    m_PluginBase3 = nullptr;
    m_PluginBase4 = nullptr;
    m_Attached = nullptr;
    m_ViewData = nullptr;
    // The sub-objects go before the plug-in object, in the order they were made.
    std::vector<SubObjectEntry> subObjects;
    subObjects.swap(m_SubObjects);
    subObjects.clear();
    CvxwEBase::FinalRelease();
}

void CvxwETool::UnlinkFromTree() noexcept
{
    CtqSingleLock lock(ToolTreeLock());
    if (m_ParentTool) {
        m_ParentTool->m_SubTools.erase(this);
        m_ParentTool = nullptr;
    }
    for (CvxwETool* sub : m_SubTools)
        if (sub->m_ParentTool == this)
            sub->m_ParentTool = nullptr;
    m_SubTools.clear();
}

CvxwToolManager* CvxwETool::TaskToolManager() const
{
    return m_Task ? &m_Task->GetToolManager() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The element base's class-specific slots

void CvxwETool::NotifyRenamed()
{
    if (m_Task && m_Task->IsLoading() != S_OK)
        m_Task->NotifyHostChanged(0x810);
}

STDMETHODIMP CvxwETool::SetUserName(LPCWSTR name)
{
    m_NameSet.store(1, std::memory_order_release);
    const HRESULT hr = CvxwEBase::SetNameRaw(name);
    NotifyRenamed();
    return hr;
}

STDMETHODIMP CvxwETool::SetNameRaw(LPCWSTR name)
{
    const HRESULT hr = CvxwEBase::SetNameRaw(name);
    NotifyRenamed();
    return hr;
}

STDMETHODIMP CvxwETool::OnElementHook(ULONG hook, IUnknown*)
{
    if (hook == kvxwStreamSnapshot)
        RefreshViews();
    return S_OK;
}

void CvxwETool::RefreshViews()
{
    // Called on the copies, never under the tool lock.
    for (const CtqComPtr<CvxwEToolViews>& views : HoldViews())
        static_cast<IvxwToolViews4*>(views.get())->RefreshView(4);
}

STDMETHODIMP CvxwETool::GetWorkArea(CtqComPtr<IUnknown>& workArea)
{
    if (m_ToolManager && m_ToolManager->m_WorkArea)
        workArea = m_ToolManager->m_WorkArea->GetUnknown();
    else
        workArea = m_Task ? m_Task->GetActiveWorkArea() : CtqComPtr<IUnknown>();
    return S_OK;
}

STDMETHODIMP CvxwETool::GetOwnWorkArea(CtqComPtr<IUnknown>& workArea)
{
    return GetWorkArea(workArea);
}

STDMETHODIMP CvxwETool::SerializePlugin(ItqStream* stream, ULONG flags)
{
    const HRESULT hr = Serialize(stream, flags);
    if (FAILED(hr))
        tq::ThrowHr(hr);
    return hr;
}

STDMETHODIMP CvxwETool::GetPluginDataChunkName(tq::wstring& name, bool inlineMode)
{
    // In the single-stream form the plug-in's data lie in the element's own stream.
    name = inlineMode ? tq::wstring() : tq::wstring(kvxwPluginDataChunk);
    return S_OK;
}

STDMETHODIMP CvxwETool::GetTypeName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = SysAllocString(u"Tool");
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IvxwBase and IvxwTool

STDMETHODIMP CvxwETool::SetContainer(IvxwContainer* container)
{
    return Dispatch(&SubObjectEntry::Tool, m_PluginTool, E_UNEXPECTED,
                    [&](IvxwTool* to) { return to->SetContainer(container); });
}

STDMETHODIMP CvxwETool::Serialize(ItqStream* stream, ULONG flags)
{
    return Dispatch(&SubObjectEntry::Tool, m_PluginTool, E_UNEXPECTED,
                    [&](IvxwTool* to) { return to->Serialize(stream, flags); });
}

STDMETHODIMP CvxwETool::PostLoadFromStorage(ItqStream* stream)
{
    return Dispatch(&SubObjectEntry::Tool, m_PluginTool, E_UNEXPECTED,
                    [&](IvxwTool* to) { return to->PostLoadFromStorage(stream); });
}

STDMETHODIMP CvxwETool::PostCommitToStorage(void* storage)
{
    return Dispatch(&SubObjectEntry::Tool, m_PluginTool, E_UNEXPECTED,
                    [&](IvxwTool* to) { return to->PostCommitToStorage(storage); });
}

STDMETHODIMP CvxwETool::InitTool()
{
    return Dispatch(&SubObjectEntry::Tool, m_PluginTool, E_UNEXPECTED, [](IvxwTool* to) { return to->InitTool(); });
}

STDMETHODIMP CvxwETool::Shutdown()
{
    UnlinkFromTree();
    m_ShutDown.store(1, std::memory_order_release);
    // Every sub-object may hear of it; the plug-in always does, and its answer is the result.
    for (const SubObjectEntry& entry : m_SubObjects)
        if (entry.Tool && entry.Tool->Shutdown() != kvxwToolNotHandled)
            break;
    return m_PluginTool ? m_PluginTool->Shutdown() : E_UNEXPECTED;
}

STDMETHODIMP CvxwETool::CreateDefaultViews(IUnknown*, IUnknown*, IUnknown** inner)
{
    if (inner)
        *inner = nullptr;
    return E_NOTIMPL;
}

// ---------------------------------------------------------------------------------------------
// IvxwETool to IvxwETool4

STDMETHODIMP CvxwETool::GetDefaultView(IUnknown** views)
{
    return GetCustomView(&GUID_NULL, views);
}

STDMETHODIMP CvxwETool::Reserved11()
{
    return S_OK;
}

STDMETHODIMP CvxwETool::GetTypeID(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = m_Info ? m_Info->m_Type : GUID_NULL;
    return m_Info ? S_OK : E_UNEXPECTED;
}

STDMETHODIMP CvxwETool::GetName(BSTR* name)
{
    return CvxwEBase::GetName(name);
}

STDMETHODIMP CvxwETool::GetPackageID(GUID* package)
{
    if (!package)
        return E_POINTER;
    *package = m_Info ? m_Info->m_Package : GUID_NULL;
    return m_Info ? S_OK : E_UNEXPECTED;
}

STDMETHODIMP CvxwETool::GetLargeIcon(HICON* icon)
{
    return GetTypeIcon(icon, m_LargeIconOverride, true);
}

STDMETHODIMP CvxwETool::GetSmallIcon(HICON* icon)
{
    return GetTypeIcon(icon, m_SmallIconOverride, false);
}

STDMETHODIMP CvxwETool::GetTask(IvxwTask** task)
{
    return GetTaskInterface(task);
}

STDMETHODIMP CvxwETool::GetPackageInfo(IvxwPackageInfo** info)
{
    return vxwGetTypePackageInfo(m_Info, info);
}

STDMETHODIMP CvxwETool::Show(ULONG show)
{
    return ShowTool(0, show);
}

STDMETHODIMP CvxwETool::IsActive()
{
    CvxwToolManager* manager = TaskToolManager();
    return manager && manager->IsToolActive(this) ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwETool::Activate()
{
    CvxwToolManager* manager = TaskToolManager();
    if (!manager)
        return S_OK;
    const uint32_t number = manager->ActivateTool(this);
    // The host's tool pane follows the tool by its type and activation number.
    if (m_Task) {
        const GUID type = m_Info ? m_Info->m_Type : GUID_NULL;
        m_Task->NotifyHostChanged(kToolActivatedChange, &type, number);
    }
    return S_OK;
}

STDMETHODIMP CvxwETool::GetCustomView(const GUID* viewType, IUnknown** views)
{
    if (!views)
        return E_POINTER;
    *views = nullptr;
    CtqComPtr<CTQComObject<CvxwEToolViews>> made;
    CtqComPtr<CTQComObject<CvxwToolViewsContainer>> container;
    HRESULT hr = CTQComObject<CvxwEToolViews>::CreateInstance(&made.p);
    if (SUCCEEDED(hr))
        hr = CTQComObject<CvxwToolViewsContainer>::CreateInstance(&container.p);
    if (FAILED(hr) || !made || !container)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    made->AddRef();
    container->AddRef();
    container->Init(m_Task, made.get());
    IUnknown* outer = static_cast<IvxwEToolViews4*>(made.get());
    IUnknown* inner = nullptr;
    const bool typed = viewType && !IsEqualGUID(*viewType, GUID_NULL);
    // The plug-in's answer matters only through the object it hands out.
    if (typed)
        CreateViews(viewType, static_cast<IvxwToolViewsContainer3*>(container.get()), outer, &inner);
    else if (m_PluginTool)
        m_PluginTool->CreateDefaultViews(static_cast<IvxwToolViewsContainer3*>(container.get()), outer, &inner);
    VXW_ASSERT(inner, u"Failed to create the views for the tool.");
    if (!inner) {
        // Nothing is left behind: the unbound views go with the container.
        container->Detach();
        return E_FAIL;
    }
    hr = made->Init(inner, this, container.get(), m_Task);
    IUnknown* out = nullptr;
    if (SUCCEEDED(hr))
        hr = made->QueryInterface(tq::uuidof<IvxwEToolViews>(), reinterpret_cast<void**>(&out));
    if (FAILED(hr) || !out) {
        // The raised code, with no views handed out.
        if (out)
            out->Release();
        return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    {
        CtqSingleLock lock(m_ToolLock);
        m_Views.push_back(made.get());
    }
    // The creation references go with these pointers; the caller's holds the views.
    *views = out;
    return S_OK;
}

STDMETHODIMP CvxwETool::GetWorkAreaInterface(IvxwWorkArea** area)
{
    if (!area)
        return E_POINTER;
    *area = nullptr;
    if (!m_ToolManager || !m_ToolManager->m_WorkArea)
        return S_FALSE;
    m_ToolManager->m_WorkArea->GetUnknown()->QueryInterface(tq::uuidof<IvxwWorkArea>(),
                                                            reinterpret_cast<void**>(area));
    return *area ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwETool::GetInstanceGuid(GUID* instance)
{
    if (!instance)
        return E_POINTER;
    *instance = m_ID;
    return S_OK;
}

STDMETHODIMP CvxwETool::GetViewInterfaces(IUnknown*** views, ULONG* count)
{
    if (!views || !count)
        return E_POINTER;
    *views = nullptr;
    *count = 0;
    std::vector<CtqComPtr<CvxwEToolViews>> held = HoldViews();
    if (held.empty())
        return S_OK;
    auto** array = static_cast<IUnknown**>(CoTaskMemAlloc(held.size() * sizeof(IUnknown*)));
    if (!array)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < held.size(); ++i)
        array[i] = static_cast<IvxwEToolViews4*>(held[i].Detach());
    *views = array;
    *count = static_cast<ULONG>(held.size());
    return S_OK;
}

STDMETHODIMP CvxwETool::ShowTool(ULONG, ULONG show)
{
    if (CvxwToolManager* manager = TaskToolManager())
        manager->ShowTool(this, show != 0);
    return S_OK;
}

STDMETHODIMP CvxwETool::SetHidden(ULONG hidden)
{
    m_Hidden.store(hidden != 0 ? 1 : 0, std::memory_order_release);
    return S_OK;
}

STDMETHODIMP CvxwETool::IsVisible()
{
    return m_Hidden.load(std::memory_order_acquire) ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwETool::AddSubTool(IUnknown* tool)
{
    const CtqComPtr<CvxwETool> sub = FromUnknown(tool);
    if (!sub)
        return S_OK;
    CtqSingleLock lock(ToolTreeLock());
    // No tool may hold itself, directly or through its sub-tools.
    for (CvxwETool* at = this; at; at = at->m_ParentTool)
        if (at == sub.get())
            return E_INVALIDARG;
    if (sub->m_ParentTool && sub->m_ParentTool != this)
        sub->m_ParentTool->m_SubTools.erase(sub.get());
    m_SubTools.insert(sub.get());
    sub->m_ParentTool = this;
    return S_OK;
}

STDMETHODIMP CvxwETool::RemoveSubTool(IUnknown* tool)
{
    const CtqComPtr<CvxwETool> sub = FromUnknown(tool);
    if (!sub)
        return S_OK;
    CtqSingleLock lock(ToolTreeLock());
    if (m_SubTools.erase(sub.get()) != 0 || sub->m_ParentTool == this)
        sub->m_ParentTool = nullptr;
    return S_OK;
}

STDMETHODIMP CvxwETool::GetSubTools(IvxwETool*** tools, ULONG* count)
{
    if (!tools || !count)
        return E_POINTER;
    *tools = nullptr;
    *count = 0;
    CtqSingleLock lock(ToolTreeLock());
    if (m_SubTools.empty())
        return S_OK;
    auto** array = static_cast<IvxwETool**>(CoTaskMemAlloc(m_SubTools.size() * sizeof(IvxwETool*)));
    if (!array)
        return E_OUTOFMEMORY;
    ULONG n = 0;
    for (CvxwETool* sub : m_SubTools) {
        array[n] = static_cast<IvxwETool4*>(sub);
        array[n]->AddRef();
        ++n;
    }
    *tools = array;
    *count = n;
    return S_OK;
}

STDMETHODIMP CvxwETool::GetParentTool(IvxwETool** parent)
{
    if (!parent)
        return E_POINTER;
    CtqSingleLock lock(ToolTreeLock());
    *parent = m_ParentTool ? static_cast<IvxwETool4*>(m_ParentTool) : nullptr;
    if (*parent)
        (*parent)->AddRef();
    return S_OK;
}

STDMETHODIMP CvxwETool::ReplaceSubTool(IUnknown* oldTool, IUnknown* newTool)
{
    RemoveSubTool(oldTool);
    const HRESULT added = AddSubTool(newTool);
    const CtqComPtr<CvxwETool> before = FromUnknown(oldTool);
    const CtqComPtr<CvxwETool> after = FromUnknown(newTool);
    if (before && after) {
        // The old tool is made the active one; the new one keeps its place by its number.
        uint32_t number = 0;
        if (CvxwToolManager* manager = TaskToolManager())
            number = manager->ActivateTool(before.get());
        after->m_ReplacedTool.Type = before->m_Info ? before->m_Info->m_Type : GUID_NULL;
        after->m_ReplacedTool.Activation = number;
    }
    return FAILED(added) ? added : S_OK;
}

STDMETHODIMP CvxwETool::GetReplacedTool(GUID* type, ULONG* activation)
{
    if (!type || !activation)
        return E_POINTER;
    *type = m_ReplacedTool.Type;
    *activation = m_ReplacedTool.Activation;
    return S_OK;
}

STDMETHODIMP CvxwETool::AttachObject(IUnknown* object)
{
    CtqComPtr<IUnknown> previous;
    {
        CtqSingleLock lock(m_ToolLock);
        previous = std::move(m_Attached);
        m_Attached = object;
    }
    // The old object is let go outside the lock: its last release may run anything.
    return S_OK;
}

STDMETHODIMP CvxwETool::GetAttachedObject(IUnknown** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    CtqComPtr<IUnknown> attached;
    {
        CtqSingleLock lock(m_ToolLock);
        attached = m_Attached;
    }
    if (!attached)
        return S_FALSE;
    attached->QueryInterface(IID_IvxwToolAttachedObject, reinterpret_cast<void**>(object));
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IvxwTool2, IvxwTool3

STDMETHODIMP CvxwETool::CreateViews(const GUID* viewType, IUnknown* container, IUnknown* outer, IUnknown** inner)
{
    if (inner)
        *inner = nullptr;
    return Dispatch(&SubObjectEntry::Tool2, m_PluginTool2, E_FAIL,
                    [&](IvxwTool2* to) { return to->CreateViews(viewType, container, outer, inner); });
}

STDMETHODIMP CvxwETool::NotifyPreExecuteQuery(ULONG reasons)
{
    return Dispatch(&SubObjectEntry::Tool2, m_PluginTool2, kvxwToolNotHandled,
                    [&](IvxwTool2* to) { return to->NotifyPreExecuteQuery(reasons); });
}

STDMETHODIMP CvxwETool::NotifyPreExecute(ULONG reasons)
{
    return Dispatch(&SubObjectEntry::Tool2, m_PluginTool2, kvxwToolNotHandled,
                    [&](IvxwTool2* to) { return to->NotifyPreExecute(reasons); });
}

STDMETHODIMP CvxwETool::NotifyExecutePass(ULONG reasons)
{
    return Dispatch(&SubObjectEntry::Tool2, m_PluginTool2, kvxwToolNotHandled,
                    [&](IvxwTool2* to) { return to->NotifyExecutePass(reasons); });
}

STDMETHODIMP CvxwETool::NotifyLoopComplete(ULONG cluster)
{
    return Dispatch(&SubObjectEntry::Tool2, m_PluginTool2, kvxwToolNotHandled,
                    [&](IvxwTool2* to) { return to->NotifyLoopComplete(cluster); });
}

STDMETHODIMP CvxwETool::GetPopupMenu(IUnknown* element, IUnknown** menu)
{
    if (m_PluginTool2)
        return m_PluginTool2->GetPopupMenu(element, menu);
    if (menu)
        *menu = nullptr;
    return S_FALSE;
}

STDMETHODIMP CvxwETool::Reserved16()
{
    return Dispatch(&SubObjectEntry::Tool2, m_PluginTool2, S_OK, [](IvxwTool2* to) { return to->Reserved16(); });
}

STDMETHODIMP CvxwETool::Reserved17()
{
    return Dispatch(&SubObjectEntry::Tool2, m_PluginTool2, S_OK, [](IvxwTool2* to) { return to->Reserved17(); });
}

STDMETHODIMP CvxwETool::Reserved18(void* pointer, ULONG value)
{
    return Dispatch(&SubObjectEntry::Tool2, m_PluginTool2, S_FALSE,
                    [&](IvxwTool2* to) { return to->Reserved18(pointer, value); });
}

// The start and stop of a run are told, never answered: the result is 0 whoever handled them.
STDMETHODIMP CvxwETool::NotifyExecutionStarting(ULONG reasons)
{
    Dispatch(&SubObjectEntry::Tool3, m_PluginTool3, S_OK,
             [&](IvxwTool3* to) { return to->NotifyExecutionStarting(reasons); });
    return S_OK;
}

STDMETHODIMP CvxwETool::Reserved20(ULONG value)
{
    Dispatch(&SubObjectEntry::Tool3, m_PluginTool3, S_OK, [&](IvxwTool3* to) { return to->Reserved20(value); });
    return S_OK;
}

STDMETHODIMP CvxwETool::Reserved21(ULONG value)
{
    Dispatch(&SubObjectEntry::Tool3, m_PluginTool3, S_OK, [&](IvxwTool3* to) { return to->Reserved21(value); });
    return S_OK;
}

STDMETHODIMP CvxwETool::NotifyExecutionStopped(ULONG reasons)
{
    Dispatch(&SubObjectEntry::Tool3, m_PluginTool3, S_OK,
             [&](IvxwTool3* to) { return to->NotifyExecutionStopped(reasons); });
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IvxwBase2 to IvxwBase4: the sub-objects through their IvxwBase4, then the plug-in's interface
// of the version that declares the slot.

void CvxwETool::ResolvePendingSubTools()
{
    std::vector<GUID> pending;
    {
        CtqSingleLock lock(m_ToolLock);
        pending.swap(m_PendingSubToolIDs);
    }
    if (pending.empty())
        return;
    {
        CtqSingleLock lock(ToolTreeLock());
        for (CvxwETool* sub : m_SubTools)
            if (sub->m_ParentTool == this)
                sub->m_ParentTool = nullptr;
        m_SubTools.clear();
    }
    // The manager is asked without any tool lock held: it takes its own.
    for (const GUID& id : pending) {
        if (!m_ToolManager)
            break;
        const CtqComPtr<IUnknown> found = m_ToolManager->FindTool(id);
        if (found)
            AddSubTool(found.get());
    }
}

STDMETHODIMP CvxwETool::PostLoadFromStorage2(ULONG pass, ItqStream* stream, ULONG flags)
{
    ResolvePendingSubTools();
    HRESULT hr = Dispatch(&SubObjectEntry::Base4, static_cast<IvxwBase4*>(nullptr), kvxwToolNotHandled,
                          [&](IvxwBase4* to) { return to->PostLoadFromStorage2(pass, stream, flags); });
    if (hr != kvxwToolNotHandled)
        return hr;
    if (m_PluginBase2)
        return m_PluginBase2->PostLoadFromStorage2(pass, stream, flags);
    // A plug-in without the pass-aware version only knows the first pass.
    if (pass == 0 && m_PluginTool)
        hr = m_PluginTool->PostLoadFromStorage(stream);
    return hr;
}

STDMETHODIMP CvxwETool::PostCommitToStorage(void* storage, ULONG value)
{
    const HRESULT hr = Dispatch(&SubObjectEntry::Base4, static_cast<IvxwBase4*>(nullptr), kvxwToolNotHandled,
                                [&](IvxwBase4* to) { return to->PostCommitToStorage(storage, value); });
    if (hr != kvxwToolNotHandled)
        return hr;
    if (m_PluginBase2)
        return m_PluginBase2->PostCommitToStorage(storage, value);
    return m_PluginTool ? m_PluginTool->PostCommitToStorage(storage) : E_UNEXPECTED;
}

STDMETHODIMP CvxwETool::GetListCopy(IvxwEProgrammaticParameter*** parameters, ULONG* count)
{
    return CvxwEBase::GetListCopy(parameters, count);
}

STDMETHODIMP CvxwETool::NotifyPluginBase3()
{
    const HRESULT hr = Dispatch(&SubObjectEntry::Base4, static_cast<IvxwBase4*>(nullptr), kvxwToolNotHandled,
                                [](IvxwBase4* to) { return to->NotifyPluginBase3(); });
    if (hr == kvxwToolNotHandled && m_PluginBase3)
        m_PluginBase3->NotifyPluginBase3();
    return S_OK;
}

STDMETHODIMP CvxwETool::GetPluginXml(BSTR* xml)
{
    if (xml)
        *xml = nullptr;
    return Dispatch(&SubObjectEntry::Base4, m_PluginBase4, S_FALSE,
                    [&](IvxwBase4* to) { return to->GetPluginXml(xml); });
}

STDMETHODIMP CvxwETool::PassToPluginXml(ULONG_PTR value, ULONG second)
{
    Dispatch(&SubObjectEntry::Base4, m_PluginBase4, S_OK,
             [&](IvxwBase4* to) { return to->PassToPluginXml(value, second); });
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The views list

std::vector<CtqComPtr<IUnknown>> CvxwETool::GetViews()
{
    std::vector<CtqComPtr<IUnknown>> out;
    for (CtqComPtr<CvxwEToolViews>& views : HoldViews()) {
        IUnknown* entry = static_cast<IvxwEToolViews4*>(views.Detach());
        out.emplace_back();
        out.back().Attach(entry);
    }
    return out;
}

std::vector<CtqComPtr<CvxwEToolViews>> CvxwETool::HoldViews()
{
    std::vector<CtqComPtr<CvxwEToolViews>> held;
    CtqSingleLock lock(m_ToolLock);
    held.reserve(m_Views.size());
    for (CvxwEToolViews* views : m_Views) {
        // An entry on its way out is passed over: a plain AddRef would revive it.
        if (views->TryAddRef()) {
            held.emplace_back();
            held.back().Attach(views);
        }
    }
    return held;
}

void CvxwETool::RemoveViewLocked(IUnknown* views)
{
    const auto it = std::find_if(m_Views.begin(), m_Views.end(), [views](CvxwEToolViews* entry) {
        return static_cast<IUnknown*>(static_cast<IvxwEToolViews4*>(entry)) == views;
    });
    if (it != m_Views.end())
        m_Views.erase(it);
}

CtqComPtr<ItqStream> CvxwETool::GetViewData()
{
    CtqSingleLock lock(m_ToolLock);
    return m_ViewData;
}

bool CvxwETool::HasWorkAreaRun()
{
    CvxwWorkArea* area = m_ToolManager && m_ToolManager->m_WorkArea ? m_ToolManager->m_WorkArea
                         : m_Task                                   ? m_Task->GetActiveWorkAreaObject()
                                                                    : nullptr;
    CvxwExecutionEngine* engine = area ? area->GetExecutionEngine() : nullptr;
    return engine && engine->HasRun();
}

void CvxwETool::RemoveView(IUnknown* views)
{
    CtqSingleLock lock(m_ToolLock);
    RemoveViewLocked(views);
}

// ---------------------------------------------------------------------------------------------
// The run's entries, answered from the tool's own notifications

STDMETHODIMP CvxwETool::RunNotificationEntry::NotifyPreExecuteQuery(ULONG reasons)
{
    // Only a failure refuses the run: a tool that did not handle the question lets it start.
    const HRESULT hr = m_Owner->NotifyPreExecuteQuery(reasons);
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CvxwETool::RunNotificationEntry::NotifyBlockPreExecuteQuery(ULONG, IUnknown*)
{
    // Tools are asked about runs, not about single blocks.
    return S_OK;
}

STDMETHODIMP CvxwETool::RunNotificationEntry::NotifyPreExecute(ULONG reasons)
{
    // A tool's failure here does not stop the run's preparation.
    m_Owner->NotifyPreExecute(reasons);
    return S_OK;
}

STDMETHODIMP CvxwETool::RunNotificationEntry::NotifyExecutePass(ULONG reasons)
{
    m_Owner->NotifyExecutePass(reasons);
    return S_OK;
}

STDMETHODIMP CvxwETool::RunNotificationEntry::NotifyExecutionStarting(ULONG reasons)
{
    return m_Owner->NotifyExecutionStarting(reasons);
}

STDMETHODIMP CvxwETool::RunNotificationEntry::NotifyExecutionStopped(ULONG reasons)
{
    return m_Owner->NotifyExecutionStopped(reasons);
}

STDMETHODIMP CvxwETool::RunNotificationEntry::NotifyLoopComplete(ULONG cluster)
{
    m_Owner->NotifyLoopComplete(cluster);
    return S_OK;
}

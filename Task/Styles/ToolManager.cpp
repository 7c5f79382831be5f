#include <Task/Styles/ToolManager.h>

#include <algorithm>

#include <objbase.h>

#include <PluginInterface/vxwInfoInterfaces.h>
#include <PluginInterface/vxwToolInterfaces.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/RunNotificationItem.h>

CvxwToolManager::CvxwToolManager(CvxwTask* task, CvxwWorkArea* workArea) : m_Task(task), m_WorkArea(workArea)
{
    m_ActiveTools.reserve(1);
}

CvxwToolManager::~CvxwToolManager()
{
    RemoveAllTools();
}

bool CvxwToolManager::HasActiveTools()
{
    CtqSingleLock lock(m_Lock);
    return !m_ActiveTools.empty();
}

void CvxwToolManager::RemoveAllTools()
{
    std::map<uint32_t, CtqComPtr<IUnknown>> tools;
    std::vector<CtqComPtr<IUnknown>> active;
    {
        CtqSingleLock lock(m_Lock);
        tools.swap(m_Tools);
        active.swap(m_ActiveTools);
    }
}

void CvxwToolManager::NotifyModifyEnter(CvxwTask*)
{
    // The tools' hand-over of pending edits comes with the tools.
}

size_t CvxwToolManager::GetToolCount()
{
    CtqSingleLock lock(m_Lock);
    return m_Tools.size();
}

bool CvxwToolManager::CreateTool(const GUID&, const vxwToolCreateOptions&, CtqComPtr<IUnknown>& tool)
{
    tool = nullptr;
    return false;
}

bool CvxwToolManager::ShowTool(IUnknown*, bool, bool)
{
    return false;
}

void CvxwToolManager::AnnounceTool(IUnknown*)
{
}

HRESULT CvxwToolManager::GetToolInfos(const GUID* type, IUnknown*** infos, ULONG* count)
{
    if (!infos || !count)
        return E_POINTER;
    *infos = nullptr;
    *count = 0;
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    if (!manager)
        return S_OK;
    IvxwToolInfo** all = nullptr;
    ULONG found = 0;
    const HRESULT listed = manager->GetToolInfos(nullptr, &all, &found);
    if (FAILED(listed))
        return listed;
    if (!type || IsEqualGUID(*type, GUID_NULL)) {
        *infos = reinterpret_cast<IUnknown**>(all);
        *count = found;
        return S_OK;
    }
    // The one descriptor of the type: compared by identity with the manager's descriptor.
    CvxwEBaseInfo* wanted = manager->GetInfoByType(*type, false, true);
    IUnknown* identity = wanted ? static_cast<IvxwBaseInfo*>(wanted) : nullptr;
    ULONG kept = 0;
    for (ULONG i = 0; i < found; ++i) {
        if (identity && all[i] && tqIsSameComObject(all[i], identity))
            all[kept++] = all[i];
        else if (all[i])
            all[i]->Release();
    }
    if (kept == 0) {
        CoTaskMemFree(all);
        return S_OK;
    }
    *infos = reinterpret_cast<IUnknown**>(all);
    *count = kept;
    return S_OK;
}

CtqComPtr<IUnknown> CvxwToolManager::GetActiveTool(ULONG)
{
    CtqSingleLock lock(m_Lock);
    return m_ActiveTools.empty() ? CtqComPtr<IUnknown>() : m_ActiveTools.back();
}

HRESULT CvxwToolManager::GetTools(const GUID* type, IUnknown*** tools, ULONG* count)
{
    if (!tools || !count)
        return E_POINTER;
    *tools = nullptr;
    *count = 0;
    std::vector<CtqComPtr<IUnknown>> held;
    {
        CtqSingleLock lock(m_Lock);
        for (const auto& entry : m_Tools)
            held.push_back(entry.second);
    }
    // A type asks for the tools that answer it as their type (the tools are asked without the
    // lock: a tool's answer is its own code).
    if (type && !IsEqualGUID(*type, GUID_NULL))
        held.erase(std::remove_if(held.begin(), held.end(),
                                  [&](const CtqComPtr<IUnknown>& tool) {
                                      CtqComPtr<IvxwETool> element;
                                      GUID own = GUID_NULL;
                                      return !tool ||
                                             FAILED(tool->QueryInterface(tq::uuidof<IvxwETool>(),
                                                                         reinterpret_cast<void**>(&element))) ||
                                             !element || FAILED(element->GetTypeID(&own)) ||
                                             !IsEqualGUID(own, *type);
                                  }),
                   held.end());
    if (held.empty())
        return S_OK;
    auto** array = static_cast<IUnknown**>(CoTaskMemAlloc(held.size() * sizeof(IUnknown*)));
    if (!array)
        return E_OUTOFMEMORY;
    ULONG n = 0;
    for (auto& tool : held)
        array[n++] = tool.Detach();
    *tools = array;
    *count = n;
    return S_OK;
}

CtqComPtr<IUnknown> CvxwToolManager::FindTool(const GUID& id)
{
    std::vector<CtqComPtr<IUnknown>> held;
    {
        CtqSingleLock lock(m_Lock);
        for (const auto& entry : m_Tools)
            held.push_back(entry.second);
    }
    for (const auto& tool : held) {
        CtqComPtr<IvxwETool> element;
        GUID own = GUID_NULL;
        if (tool && SUCCEEDED(tool->QueryInterface(tq::uuidof<IvxwETool>(), reinterpret_cast<void**>(&element))) &&
            element && SUCCEEDED(element->GetInstanceGuid(&own)) && IsEqualGUID(own, id))
            return tool;
    }
    return nullptr;
}

bool CvxwToolManager::DestroyTool(IUnknown* tool)
{
    CtqComPtr<IUnknown> removed;
    CtqComPtr<IUnknown> deactivated;
    {
        CtqSingleLock lock(m_Lock);
        for (auto it = m_Tools.begin(); it != m_Tools.end(); ++it)
            if (tqIsSameComObject(it->second.get(), tool)) {
                removed = std::move(it->second);
                m_Tools.erase(it);
                break;
            }
        const auto active = std::find_if(m_ActiveTools.begin(), m_ActiveTools.end(),
                                         [&](const CtqComPtr<IUnknown>& held) { return tqIsSameComObject(held.get(), tool); });
        if (active != m_ActiveTools.end()) {
            deactivated = std::move(*active);
            m_ActiveTools.erase(active);
        }
    }
    return removed || deactivated;
}

// ---------------------------------------------------------------------------------------------
// What a run tells the tools.

namespace {

std::vector<CtqComPtr<IvxwRunNotificationItem>> RunToolsOf(CvxwToolManager& manager)
{
    std::map<uint32_t, CtqComPtr<IUnknown>> tools;
    {
        CtqSingleLock lock(manager.m_Lock);
        tools = manager.m_Tools;
    }
    return vxwRunNotificationItems(tools);
}

}  // namespace

HRESULT CvxwToolManager::NotifyPreExecuteQuery(uint32_t reasons)
{
    for (const auto& tool : RunToolsOf(*this))
        if (const HRESULT hr = tool->NotifyPreExecuteQuery(reasons))
            return hr;
    return S_OK;
}

void CvxwToolManager::NotifyPreExecute(uint32_t reasons)
{
    for (const auto& tool : RunToolsOf(*this))
        tool->NotifyPreExecute(reasons);
}

void CvxwToolManager::NotifyExecutePass(uint32_t reasons)
{
    for (const auto& tool : RunToolsOf(*this))
        tool->NotifyExecutePass(reasons);
}

void CvxwToolManager::NotifyExecutionStarting(uint32_t reasons)
{
    for (const auto& tool : RunToolsOf(*this))
        tool->NotifyExecutionStarting(reasons);
}

void CvxwToolManager::NotifyExecutionStopped(uint32_t reasons)
{
    for (const auto& tool : RunToolsOf(*this))
        tool->NotifyExecutionStopped(reasons);
}

void CvxwToolManager::NotifyLoopComplete(uint32_t cluster)
{
    for (const auto& tool : RunToolsOf(*this))
        tool->NotifyLoopComplete(cluster);
}

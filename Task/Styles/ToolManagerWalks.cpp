// The passes of a tool manager over all its tools: what a run tells them, the post-load call, the
// in-use list, the pop-up menu contributions and the hand-over of the views' pending edits.
#include <Task/Styles/ToolManager.h>

#include <type_traits>

#include <PluginInterface/vxwToolInterfaces.h>
#include <Task/Data/OfflinePlayback.h>
#include <Task/Model/ApplyHelper.h>
#include <Task/Plugins/InUseInfoList.h>
#include <Task/Plugins/EToolInfo.h>
#include <Task/Styles/ETool.h>
#include <Task/Styles/RunNotificationItem.h>
#include <Task/Workspace/WorkArea.h>

namespace {

// What a work area's loops reach: the pass of the manager that made it.
class CvxwToolLoopListener : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>, public IvxwLoopCompleteListener {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwToolLoopListener)
        TQ_INTERFACE_ENTRY(IvxwLoopCompleteListener)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(NotifyLoopComplete)(ULONG clusterID) override
    {
        if (m_Manager)
            m_Manager->NotifyLoopComplete(clusterID);
        return S_OK;
    }

    CvxwToolManager* m_Manager = nullptr;
};

CtqComPtr<IvxwRunNotificationItem> RunItemOf(IUnknown* object)
{
    CtqComPtr<IvxwRunNotificationItem> item;
    if (object)
        object->QueryInterface(tq::uuidof<IvxwRunNotificationItem>(), reinterpret_cast<void**>(&item.p));
    return item;
}

}  // namespace

std::vector<CvxwToolManager::PassEntry> CvxwToolManager::Snapshot()
{
    // A flat copy in the map's (key) order: one allocation per pass, one reference per tool.
    std::vector<PassEntry> tools;
    CtqSingleLock lock(m_Lock);
    tools.reserve(m_Tools.size());
    for (const auto& entry : m_Tools)
        tools.push_back(PassEntry{entry.second.Tool, entry.second.Element});
    return tools;
}

// Calls the framework tools through their own operations; an object that is no framework tool is
// told through the run interface when it answers it. The call gets either and answers whether the
// pass goes on.
template <class Call>
void CvxwToolManager::ForEachRunTool(const std::vector<PassEntry>& tools, Call&& call)
{
    for (const PassEntry& entry : tools) {
        if (entry.Element) {
            if (!call(entry.Element))
                return;
        } else if (const CtqComPtr<IvxwRunNotificationItem> item = RunItemOf(entry.Tool.get())) {
            if (!call(item.get()))
                return;
        }
    }
}

HRESULT CvxwToolManager::NotifyPreExecuteQuery(uint32_t reasons)
{
    HRESULT refusal = S_OK;
    ForEachRunTool(Snapshot(), [&](auto* target) {
        const HRESULT hr = target->NotifyPreExecuteQuery(reasons);
        // A tool refuses with a failure (0x40213 is its "not handled"); the run interface's
        // items with any answer but 0.
        if (FAILED(hr) || (!std::is_same<decltype(target), CvxwETool*>::value && hr != S_OK))
            refusal = hr;
        return refusal == S_OK;
    });
    if (refusal != S_OK)
        return refusal;
    // A work area's tools are asked, but cannot refuse the run.
    if (const Delegate delegate = GetDelegate())
        delegate->NotifyPreExecuteQuery(reasons);
    return S_OK;
}

HRESULT CvxwToolManager::NotifyPreExecute(uint32_t reasons)
{
    ForEachRunTool(Snapshot(), [&](auto* target) {
        target->NotifyPreExecute(reasons);
        return true;
    });
    if (const Delegate delegate = GetDelegate())
        delegate->NotifyPreExecute(reasons);
    return S_OK;
}

HRESULT CvxwToolManager::NotifyExecutePass(uint32_t reasons)
{
    ForEachRunTool(Snapshot(), [&](auto* target) {
        target->NotifyExecutePass(reasons);
        return true;
    });
    if (const Delegate delegate = GetDelegate())
        delegate->NotifyExecutePass(reasons);
    return S_OK;
}

HRESULT CvxwToolManager::NotifyLoopComplete(uint32_t cluster)
{
    ForEachRunTool(Snapshot(), [&](auto* target) {
        target->NotifyLoopComplete(cluster);
        return true;
    });
    if (const Delegate delegate = GetDelegate())
        delegate->NotifyLoopComplete(cluster);
    return S_OK;
}

void CvxwToolManager::NotifyExecutionStarting(uint32_t reasons)
{
    if (const Delegate delegate = GetDelegate())
        delegate->NotifyExecutionStarting(reasons);
    ForEachRunTool(Snapshot(), [&](auto* target) {
        target->NotifyExecutionStarting(reasons);
        return true;
    });
}

void CvxwToolManager::NotifyExecutionStopped(uint32_t reasons)
{
    if (const Delegate delegate = GetDelegate())
        delegate->NotifyExecutionStopped(reasons);
    ForEachRunTool(Snapshot(), [&](auto* target) {
        target->NotifyExecutionStopped(reasons);
        return true;
    });
}

HRESULT CvxwToolManager::PostLoadFromStorage(uint32_t pass, ItqStream* stream, uint32_t flags)
{
    HRESULT result = S_OK;
    for (const PassEntry& entry : Snapshot())
        if (entry.Element)
            if (const HRESULT hr = entry.Element->PostLoadFromStorage2(pass, stream, flags))
                result = hr;
    return result;
}

void CvxwToolManager::GetInUseInfo(CvxwInUseInfoList& list)
{
    for (const PassEntry& entry : Snapshot()) {
        const CvxwEToolInfo* info = entry.Element ? dynamic_cast<const CvxwEToolInfo*>(entry.Element->m_Info) : nullptr;
        if (info && info->IsRecordedInUse())
            list.AddInUseInfo(info);
    }
}

void CvxwToolManager::GetPopupMenuContributors(std::vector<CtqComPtr<IUnknown>>& contributors, IUnknown* element)
{
    for (const PassEntry& entry : Snapshot()) {
        IUnknown* menu = nullptr;
        HRESULT hr = S_FALSE;
        if (entry.Element) {
            hr = entry.Element->GetPopupMenu(element, &menu);
        } else {
            // An object that is no framework tool takes part through the contributor interface.
            CtqComPtr<IvxwPopupMenuContributorSource> source;
            if (entry.Tool &&
                SUCCEEDED(entry.Tool->QueryInterface(tq::uuidof<IvxwPopupMenuContributorSource>(),
                                                     reinterpret_cast<void**>(&source.p))) &&
                source)
                hr = source->GetPopupMenuContributor(element, &menu);
        }
        if (hr >= 0 && menu)
            contributors.emplace_back(menu);
        if (menu)
            menu->Release();
    }
    if (const Delegate delegate = GetDelegate())
        delegate->GetPopupMenuContributors(contributors, element);
}

void CvxwToolManager::NotifyModifyEnter(CvxwApplyHelper& helper)
{
    if (const Delegate delegate = GetDelegate())
        delegate->NotifyModifyEnter(helper);
    for (const PassEntry& entry : Snapshot()) {
        if (!entry.Element || !IsToolActive(entry.Element))
            continue;
        const std::vector<CtqComPtr<IUnknown>> views = entry.Element->GetViews();
        if (views.empty())
            continue;
        CtqComPtr<IUnknown> base;
        entry.Tool->QueryInterface(tq::uuidof<IvxwBase>(), reinterpret_cast<void**>(&base.p));
        for (const auto& view : views)
            helper.DoSetView(base.get(), view.get());
    }
}

CtqComPtr<IvxwLoopCompleteListener> CvxwToolManager::CreateLoopCompleteListener()
{
    CTQComObject<CvxwToolLoopListener>* made = nullptr;
    if (FAILED(CTQComObject<CvxwToolLoopListener>::CreateInstance(&made)) || !made)
        return nullptr;
    made->m_Manager = this;
    return CtqComPtr<IvxwLoopCompleteListener>(made);
}

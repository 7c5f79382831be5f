// The style element: binding, the sub-style tree, the type questions and the final release.
#include <Task/Styles/EStyle.h>

#include <algorithm>

#include <objbase.h>
#include <tq/hresult.h>

#include <Task/Plugins/PluginManager.h>
#include <Task/Model/Task.h>
#include <Task/Core/ValidUnknowns.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>
#include <Utility/tqUtilities.h>
#include <Task/Core/StaticTables.h>
#include <winuser.h>

namespace {

constexpr const char16_t* kLastRunStyles = u"Assistant Applications\\LastRunStyles";

// Styles nest as deep as their registered hierarchy; deeper than this is a broken registration.
constexpr size_t kMaxStyleDepth = 64;

// The style types whose sub-styles this thread is creating, outermost first.
std::vector<GUID>& StylesBeingCreated()
{
    thread_local std::vector<GUID> types;
    return types;
}

// The task's interface for its plug-ins, without a reference: the task makes its style while it
// is being built, and the style lives no longer than the task holds it.
IvxwTask* TaskInterface(CvxwTask* task)
{
    return task ? task->GetTaskInterface() : nullptr;
}

}  // namespace

CvxwEStyle::CvxwEStyle() = default;

const GUID& CvxwEStyle::GetTypeGuid() const
{
    return m_TypeInfo ? m_TypeInfo->m_Type : GUID_NULL;
}

GUID CvxwEStyle::GetApplicationID() const
{
    if (m_Parent)
        return m_Parent->GetApplicationID();
    if (!IsEqualGUID(m_ApplicationID, GUID_NULL))
        return m_ApplicationID;
    return GetTypeGuid();
}

void CvxwEStyle::Init(IUnknown* pluginObject, CvxwEStyleInfo* info, CvxwTask* task, const GUID& applicationID)
{
    // The object is the element's from here on, whatever follows; one without IvxwBase is refused
    // by the base.
    InitBase(pluginObject, info, task, tq::wstring());
    m_PluginStyle = vxwAggregatedInterface<IvxwStyle>(pluginObject);
    // A style object must offer its style interface as well.
    if (!m_PluginStyle)
        tq::ThrowHr(E_NOINTERFACE);

    m_TypeInfo = info;
    m_ApplicationID = applicationID;

    // The style last run for its application; a failed write changes nothing.
    vxwWriteUserRegistryString(kLastRunStyles, tq::GuidToString(GetTypeGuid()), tq::GuidToString(m_ApplicationID));

    m_PluginStyle2 = vxwAggregatedInterface<IvxwStyle2>(pluginObject);
    m_PluginStyle3 = vxwAggregatedInterface<IvxwStyle3>(pluginObject);
    m_PluginStyle4 = vxwAggregatedInterface<IvxwStyle4>(pluginObject);
    m_PluginStyle5 = vxwAggregatedInterface<IvxwStyle5>(pluginObject);
    m_PluginStyle6 = vxwAggregatedInterface<IvxwStyle6>(pluginObject);
    m_PluginStyle7 = vxwAggregatedInterface<IvxwStyle7>(pluginObject);
    m_PluginStyle8 = vxwAggregatedInterface<IvxwStyle8>(pluginObject);
    m_PluginStyle9 = vxwAggregatedInterface<IvxwStyle9>(pluginObject);
    m_PluginStyle10 = vxwAggregatedInterface<IvxwStyle10>(pluginObject);
    m_PluginStyle11 = vxwAggregatedInterface<IvxwStyle11>(pluginObject);

    m_PluginStyle->SetTask(TaskInterface(task));

    RegisterLiveObject();

    CreateSubStyles();
}

void CvxwEStyle::CreateSubStyles()
{
    const GUID type = GetTypeGuid();
    if (IsEqualGUID(type, GUID_NULL))
        return;
    CvxwPluginManager* manager = CvxwPluginManager::GetManagerOrConstructing();
    if (!manager)
        return;

    std::vector<GUID>& creating = StylesBeingCreated();
    if (creating.size() >= kMaxStyleDepth) {
        VXW_FAILURE_FMT(u"Failed to get Style: %s", tq::GuidToString(type).c_str());
        return;
    }
    struct Entered {
        explicit Entered(std::vector<GUID>& types, const GUID& type) : types(types) { types.push_back(type); }
        ~Entered() { types.pop_back(); }
        std::vector<GUID>& types;
    } entered(creating, type);

    // The registered style descriptors, taken under the manager's lock; the sub-styles are made
    // without it (their plug-in code runs meanwhile). The listing of the lookup interface takes
    // this walk's place once it is built.
    std::vector<CtqComPtr<IvxwStyleInfo2>> infos;
    {
        CtqSingleLock lock(manager->m_Lock);
        for (CvxwEBaseInfo* entry : manager->m_InfoList) {
            CtqComPtr<IvxwStyleInfo2> styleInfo;
            if (entry && SUCCEEDED(static_cast<IvxwBaseInfo*>(entry)->QueryInterface(&styleInfo)) && styleInfo)
                infos.push_back(std::move(styleInfo));
        }
    }
    for (const CtqComPtr<IvxwStyleInfo2>& styleInfo : infos) {
        GUID parent = GUID_NULL;
        GUID child = GUID_NULL;
        if (FAILED(styleInfo->GetParentStyle(&parent)) || !IsEqualGUID(parent, type))
            continue;
        styleInfo->GetType(&child);
        // A type whose parents lead back to it would make its sub-styles without end.
        if (std::find(creating.begin(), creating.end(), child) != creating.end()) {
            VXW_FAILURE_FMT(u"Failed to get Style: %s", tq::GuidToString(child).c_str());
            continue;
        }
        if (CvxwEStyle* sub = manager->CreateStyle(m_Task, child, false)) {
            m_SubStyles.push_back(sub);
            sub->m_Parent = this;
        }
    }
}

void CvxwEStyle::ReleaseSubStyles()
{
    std::vector<CvxwEStyle*> subs;
    subs.swap(m_SubStyles);
    for (CvxwEStyle* sub : subs) {
        sub->m_Parent = nullptr;
        static_cast<IvxwEStyle7*>(sub)->Release();
    }
}

void CvxwEStyle::OnLastRelease() noexcept
{
    Shutdown();
    ReleaseSubStyles();
}

void CvxwEStyle::FinalRelease()
{
    // A style destroyed without its last release still gives up its sub-styles.
    ReleaseSubStyles();
    m_PluginBase = nullptr;
    m_PluginStyle = nullptr;
    m_PluginStyle2 = nullptr;
    m_PluginStyle3 = nullptr;
    m_PluginStyle4 = nullptr;
    m_PluginStyle5 = nullptr;
    m_PluginStyle6 = nullptr;
    m_PluginStyle7 = nullptr;
    m_PluginStyle8 = nullptr;
    m_PluginStyle9 = nullptr;
    m_PluginStyle10 = nullptr;
    m_PluginStyle11 = nullptr;
    CvxwEBase::FinalRelease();
}

STDMETHODIMP CvxwEStyle::GetPluginDataChunkName(tq::wstring& name, bool)
{
    name = kvxwPluginDataChunk;
    return S_OK;
}

STDMETHODIMP CvxwEStyle::GetTypeName(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = SysAllocString(u"Style");
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IvxwEStyle

HRESULT CvxwEStyle::IsOrContainsStyle(const GUID* type)
{
    if (!type)
        return E_POINTER;
    if (IsEqualGUID(*type, GetTypeGuid()))
        return S_OK;
    for (CvxwEStyle* sub : m_SubStyles)
        if (sub->IsOrContainsStyle(type) == S_OK)
            return S_OK;
    return S_FALSE;
}

HRESULT CvxwEStyle::UsesDataIdentity()
{
    return m_TypeInfo ? static_cast<IvxwStyleInfo*>(m_TypeInfo.get())->QueryStyleFlagB() : S_OK;
}

HRESULT CvxwEStyle::QueryWelcomePage(vxwMsgInfo*)
{
    return S_FALSE;
}

HRESULT CvxwEStyle::QueryPromptBeforeDeletingLogs()
{
    return S_FALSE;
}

uint32_t CvxwEStyle::QueryApplicationStyle()
{
    return 0;
}

HRESULT CvxwEStyle::QueryStyleFeature(const GUID&)
{
    return S_FALSE;
}

HRESULT CvxwEStyle::QueryLaunchWithLastSavedProject()
{
    return S_FALSE;
}

std::vector<CtqComPtr<CvxwEStyle>> CvxwEStyle::GetSubStyleList() const
{
    return std::vector<CtqComPtr<CvxwEStyle>>(m_SubStyles.begin(), m_SubStyles.end());
}

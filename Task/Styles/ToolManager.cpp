/*
 * Keeps the tools of a task or of one work area, together with the list of those that are active
 * and their activation numbers. Tools live in a multimap by type; active entries hold iterators
 * into that map, so an active entry must go before its map entry does. A task-level manager passes
 * on what it does not hold to the active work area's manager through GetDelegate, and that manager
 * passes nothing further. Where both locks are held, the task's comes first. Tool initialisation,
 * destruction, update hints and stored settings follow after the lock is left.
 */
#include <Task/Styles/ToolManager.h>

#include <algorithm>
#include <exception>

#include <objbase.h>
#include <tq/hresult.h>

#include <PluginInterface/vxwInfoInterfaces.h>
#include <PluginInterface/vxwToolInterfaces.h>
#include <Task/Core/Timer.h>
#include <Task/Elements/ItemContainers.h>
#include <Task/Model/Task.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/EToolInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/ETool.h>
#include <Task/Styles/EStyle.h>
#include <Task/Styles/RunNotificationItem.h>
#include <Task/Workspace/WorkArea.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// Every manager of the process draws from it; each manager's own lock does not exclude the
// others, so drawing and raising are single atomic steps.
std::atomic<uint32_t> g_NextToolActivationNumber{0};

// The user-interface settings category of the framework.
constexpr GUID kToolSettingsCategory = {0x47C113E0, 0x7FF0, 0x4EE6, {0x8E, 0x9B, 0x9F, 0x6F, 0xDA, 0x3C, 0x5D, 0x8A}};
constexpr uint32_t kToolsChanged = 0x10;
// Means "no entry" as a result, and "draw a fresh number" when passed to AddActiveTool.
constexpr uint32_t kNoActivationNumber = 0xFFFFFFFF;

// Must give the key under which MakeTool filed the tool, since FindEntry searches that range
// alone. A tool without info counts as GUID_NULL.
GUID TypeOf(const CvxwETool* tool)
{
    return tool && tool->m_Info ? tool->m_Info->m_Type : GUID_NULL;
}

// Null as well when the tool's info is of another kind than a tool info, so callers must test the
// result.
CvxwEToolInfo* ToolInfoOf(const CvxwETool* tool)
{
    return tool ? dynamic_cast<CvxwEToolInfo*>(tool->m_Info) : nullptr;
}

bool IsVisible(CvxwETool* tool)
{
    return tool && tool->m_Hidden.load(std::memory_order_acquire) == 0;
}

// A null filter and GUID_NULL both let every type through.
bool PassesFilter(const GUID& type, const GUID* filter)
{
    return !filter || IsEqualGUID(*filter, GUID_NULL) || IsEqualGUID(type, *filter);
}

// The reference is counted on the tool's own unknown, so the receiver has to give it back there:
// either release it through GetUnknown() or attach that pointer, as the IUnknown overloads below
// do.
void HandOut(CvxwETool* tool, CvxwETool** out)
{
    tool->GetUnknown()->AddRef();
    *out = tool;
}

IUnknown* AsEToolUnknown(CvxwETool* tool)
{
    return static_cast<IvxwETool4*>(tool);
}

}  // namespace

// Returns the value before the increment: with the counter at 5 the caller gets 5 and the next one
// 6.
uint32_t vxwNextToolActivationNumber()
{
    return g_NextToolActivationNumber.fetch_add(1, std::memory_order_relaxed);
}

// Makes sure that later draws lie above the given number: with the counter at 5, raising by 7 sets
// it to 8, while raising by 3 changes nothing. The comparison is signed, so 0xFFFFFFFF counts as
// -1 and does not move a counter standing at 0.
void vxwRaiseToolActivationNumber(uint32_t number)
{
    uint32_t current = g_NextToolActivationNumber.load(std::memory_order_relaxed);
    // A failed exchange reloads current, so the test runs again against the newest value and a
    // higher number set by another thread is not lowered.
    while (static_cast<int32_t>(number) >= static_cast<int32_t>(current) &&
           !g_NextToolActivationNumber.compare_exchange_weak(current, number + 1u, std::memory_order_relaxed)) {
    }
}

uint32_t vxwPeekToolActivationNumber()
{
    return g_NextToolActivationNumber.load(std::memory_order_relaxed);
}

void vxwSetToolActivationNumber(uint32_t value)
{
    g_NextToolActivationNumber.store(value, std::memory_order_relaxed);
}

CvxwToolManager::CvxwToolManager(CvxwTask* task, CvxwWorkArea* workArea)
    : CvxwToolManager(task, workArea, workArea != nullptr)
{
}

// The level is given separately from the pointer, so a manager can be of work-area level without
// having a work area.
CvxwToolManager::CvxwToolManager(CvxwTask* task, CvxwWorkArea* workArea, bool workAreaLevel)
    : m_Task(task), m_WorkArea(workArea), m_WorkAreaLevel(workAreaLevel)
{
    m_ActiveTools.reserve(1);
}

CvxwToolManager::~CvxwToolManager()
{
    RemoveAllTools();
}

// Finds the manager to ask next. The result is empty for a work area's manager, which limits
// forwarding to one step. Area is kept in the result so that the work area, and the manager it
// owns, stays alive while the caller uses it.
CvxwToolManager::Delegate CvxwToolManager::GetDelegate()
{
    Delegate delegate;
    if (!IsTaskLevel() || !m_Task)
        return delegate;
    delegate.Area = m_Task->GetActiveWorkArea();
    if (!delegate.Area)
        return delegate;
    CvxwWorkArea* area = m_Task->GetActiveWorkAreaObject();
    // The active work area is fetched twice and may change in between. Only if both answers are
    // the same object does the held reference protect the manager.
    if (area && area->GetUnknown() == delegate.Area.get()) {
        CvxwToolManager* manager = area->GetToolManager();
        if (manager != this)
            delegate.Manager = manager;
    }
    return delegate;
}

// The caller holds m_Lock and must keep it while using the iterator. A null tool gives end(), like
// one held elsewhere.
CvxwToolManager::ToolMap::iterator CvxwToolManager::FindEntry(CvxwETool* tool)
{
    if (!tool)
        return m_Tools.end();
    const auto range = m_Tools.equal_range(TypeOf(tool));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.Element == tool)
            return it;
    return m_Tools.end();
}

std::vector<CvxwToolManager::ActiveToolEntry>::iterator CvxwToolManager::FindActive(ToolMap::iterator position)
{
    return std::find_if(m_ActiveTools.begin(), m_ActiveTools.end(),
                        [&](const ActiveToolEntry& entry) { return entry.Position == position; });
}

// ---------------------------------------------------------------------------------------------
// Creating, showing and removing.

CtqComPtr<CvxwETool> CvxwToolManager::MakeTool(const GUID& typeID, const char16_t* createReason)
{
    // GetInfoByType can answer with a descriptor of another kind; the cast turns that into the
    // same "no tool info" case as an unknown type.
    CvxwPluginManager* plugins = CvxwPluginManager::GetManager(true);
    CvxwEToolInfo* info = plugins ? dynamic_cast<CvxwEToolInfo*>(plugins->GetInfoByType(typeID, false, false)) : nullptr;
    if (!info) {
        VXW_ASSERT_EXPR_FMT(u"toolInfo", false, u"Could not get tool info: %s", tq::GuidToString(typeID).c_str());
        return nullptr;
    }
    const CvxwScopedTimer timer(u"Creating Tool - " + info->m_Name, 0);
    try {
        CTQComObject<CvxwETool>* made = nullptr;
        HRESULT hr = CTQComObject<CvxwETool>::CreateInstance(&made);
        if (FAILED(hr) || !made)
            tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
        CtqComPtr<CvxwETool> tool(made);
        IUnknown* plugin = nullptr;
        hr = static_cast<IvxwBaseInfo*>(static_cast<CvxwEBaseInfo*>(info))
                 ->CreateNew(tool->GetUnknown(), &plugin, createReason ? createReason : u"");
        if (FAILED(hr) || !plugin) {
            // A plug-in may report failure and still have set the pointer; that reference is
            // dropped before the throw.
            if (plugin)
                plugin->Release();
            tq::ThrowHr(FAILED(hr) ? hr : E_FAIL);
        }
        // A refused plug-in object stays the element's and goes with it.
        tool->Init(plugin, info, this, m_Task);
        CTQComObject<CvxwToolContainer>* container = nullptr;
        hr = CTQComObject<CvxwToolContainer>::CreateInstance(&container);
        if (FAILED(hr) || !container)
            tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
        // Holds the container through Bind and SetContainer, so a throw from either releases it.
        const CtqComPtr<CvxwToolContainer> held(container);
        container->Bind(tool.get(), m_Task);
        hr = tool->SetContainer(static_cast<IvxwContainer*>(container));
        if (FAILED(hr))
            tq::ThrowHr(hr);
        // The map entry is made only after every creation step has succeeded, so a tool that
        // failed half-way is not listed. Tool carries the reference that keeps the plain Element
        // pointer valid.
        ToolRecord record;
        record.Tool = tool->GetUnknown();
        record.CreateReason = createReason ? createReason : u"";
        record.Element = tool.get();
        // A multimap places it behind the tools of its type.
        m_Tools.emplace(typeID, std::move(record));
        // Making or showing a tool of such a type changes what the saved task depends on.
        if (m_Task && info->IsRecordedInUse())
            m_Task->SetModified();
        return tool;
    } catch (HRESULT) {
    } catch (const std::exception&) {
    }
    VXW_FAILURE(u"Failed to create tool.");
    return nullptr;
}

// Tells the task's listeners of a tool made or destroyed. A task-level manager addresses all work
// areas, a work area's manager does not. The tool must still be referenced by the caller, also
// when it has already been destroyed.
void CvxwToolManager::SendToolHint(CvxwETool* tool, bool created)
{
    if (!m_Task || !tool)
        return;
    const CtqComPtr<CTQComObject<CvxwUpdateHint>> hint = vxwCreateUpdateHint();
    if (!hint)
        return;
    hint->m_Changed = true;
    hint->m_ForAllWorkAreas = IsTaskLevel();
    if (created)
        hint->m_CreatedTool = AsEToolUnknown(tool);
    else
        hint->m_DestroyedTool = AsEToolUnknown(tool);
    m_Task->SendUpdateHint(hint.get());
}

// Finds or makes a tool of the type and optionally activates it. Without alwaysNew the first tool
// of the type is reused, even a hidden one. A request that is not shared goes from the task's
// manager to the active work area, and gives null when there is none.
CtqComPtr<CvxwETool> CvxwToolManager::CreateTool(const GUID* typeID, bool shared, bool alwaysNew, bool activate,
                                                 const char16_t* createReason)
{
    if (!typeID)
        return nullptr;
    if (IsTaskLevel() && !shared) {
        const Delegate delegate = GetDelegate();
        return delegate ? delegate->CreateTool(typeID, shared, alwaysNew, activate, createReason) : nullptr;
    }
    CtqComPtr<CvxwETool> result;
    bool created = false;
    {
        // Creation runs plug-in code under the lock, and that code may list the task's tools
        // (a new tool's name is chosen so): a work area's manager takes the task's lock first, so
        // that the two are always taken in the same order.
        Bramble::CtqCS& outer = (!IsTaskLevel() && m_Task) ? m_Task->GetToolManager().m_Lock : m_Lock;
        // In the task's own manager both locks are the same object and are taken twice by one
        // thread, so m_Lock has to be re-entrant.
        CtqSingleLock outerLock(outer);
        CtqSingleLock lock(m_Lock);
        if (!alwaysNew) {
            const auto range = m_Tools.equal_range(*typeID);
            for (auto it = range.first; it != range.second && !result; ++it)
                if (it->second.Element)
                    result = it->second.Element;
        }
        if (!result) {
            result = MakeTool(*typeID, createReason);
            created = result != nullptr;
        }
    }
    // Only the call that made the tool initialises it and, at the end, sends its hint; a reused
    // tool gets neither.
    if (created)
        result->InitTool();
    if (activate && result) {
        bool store = false;
        {
            CtqSingleLock lock(m_Lock);
            // The lock was left for InitTool, so the tool may have been removed meanwhile and has
            // to be looked up again.
            const auto position = FindEntry(result.get());
            if (position != m_Tools.end()) {
                const auto active = FindActive(position);
                if (active == m_ActiveTools.end()) {
                    AddActiveTool(position, true, kNoActivationNumber);
                    store = true;
                } else if (active->Active == 0) {
                    active->Active = 1;
                    m_Task->NotifyHostChanged(kToolsChanged);
                }
            }
        }
        if (store)
            StoreShowToolSetting(*typeID, 1);
    }
    if (created)
        SendToolHint(result.get(), true);
    return result;
}

// Expects m_Lock to be held and the tool to have no active entry yet.
void CvxwToolManager::AddActiveTool(ToolMap::iterator position, bool notify, uint32_t number)
{
    // Hidden tools get no entry. This also keeps entries without an Element out of the list, which
    // GetActiveTool relies on when it hands out the pointer untested.
    if (!IsVisible(position->second.Element))
        return;
    ActiveToolEntry entry;
    entry.Position = position;
    entry.ActivationNumber = number == kNoActivationNumber ? vxwNextToolActivationNumber() : number;
    entry.Active = 1;
    // Entries of one type stay together: behind the last of its type, or at the end.
    bool seen = false;
    auto at = m_ActiveTools.begin();
    // Stops at the first entry of another type after one of the same type. With types A, A, B a
    // new A goes to index 2, before B; a new C finds no match and goes to the end.
    for (; at != m_ActiveTools.end(); ++at) {
        if (IsEqualGUID(at->Position->first, position->first))
            seen = true;
        else if (seen)
            break;
    }
    m_ActiveTools.insert(at, entry);
    if (const CvxwEToolInfo* info = ToolInfoOf(position->second.Element); m_Task && info && info->IsRecordedInUse())
        m_Task->SetModified();
    if (notify && m_Task)
        m_Task->NotifyHostChanged(kToolsChanged);
}

// Hiding only clears Active and keeps the entry, so a tool with number 7 has 7 again when shown
// later. After DeactivateTool, which erases the entry, showing it draws a new number. The result
// is true whether or not anything changed.
bool CvxwToolManager::ShowTool(CvxwETool* tool, bool show)
{
    if (!tool)
        return true;
    bool held = false;
    bool due = false;
    {
        CtqSingleLock lock(m_Lock);
        const auto position = FindEntry(tool);
        if (position != m_Tools.end()) {
            held = true;
            const auto active = FindActive(position);
            // This branch takes every case of showing without an entry, so the next one may read
            // active->Active without testing for the end.
            if (show && active == m_ActiveTools.end()) {
                AddActiveTool(position, true, kNoActivationNumber);
                due = true;
            } else if (show && active->Active == 0) {
                active->Active = 1;
                m_Task->NotifyHostChanged(kToolsChanged);
                due = true;
            } else if (!show && active != m_ActiveTools.end() && active->Active == 1) {
                active->Active = 0;
                m_Task->NotifyHostChanged(kToolsChanged);
                due = true;
            }
        }
    }
    if (!held) {
        if (const Delegate delegate = GetDelegate())
            delegate->ShowTool(tool, show);
        return true;
    }
    // The setting is written only for a real change, and after the lock is left; showing a visible
    // tool again writes nothing.
    if (due)
        StoreShowToolSetting(TypeOf(tool), show ? 1 : 0);
    return true;
}

// Shows the tool and returns its activation number. For a tool held by the work area, ShowTool has
// already forwarded the request; the delegate's own ShowTool then finds it active and changes
// nothing. A tool that is hidden gets no entry and so no number.
uint32_t CvxwToolManager::ActivateTool(CvxwETool* tool)
{
    ShowTool(tool, true);
    {
        CtqSingleLock lock(m_Lock);
        const auto position = FindEntry(tool);
        if (position != m_Tools.end()) {
            const auto active = FindActive(position);
            if (active != m_ActiveTools.end())
                return active->ActivationNumber;
        }
    }
    const Delegate delegate = GetDelegate();
    return delegate ? delegate->ActivateTool(tool) : kNoActivationNumber;
}

bool CvxwToolManager::ShowToolOfType(const GUID* typeID, bool show)
{
    if (!typeID)
        return true;
    // Shown from a copy: showing stores a setting and tells the host, neither under the lock.
    std::vector<CtqComPtr<CvxwETool>> tools;
    {
        CtqSingleLock lock(m_Lock);
        const auto range = m_Tools.equal_range(*typeID);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.Element)
                tools.emplace_back(it->second.Element);
    }
    for (const auto& tool : tools)
        ShowTool(tool.get(), show);
    // Both levels are served: tools of the type in the active work area follow the manager's own.
    const Delegate delegate = GetDelegate();
    return delegate ? delegate->ShowToolOfType(typeID, show) : true;
}

// Takes the tool off the active list and returns the number it had. The tool itself stays in the
// map and can be shown again; no show setting is stored.
uint32_t CvxwToolManager::DeactivateTool(CvxwETool* tool)
{
    {
        CtqSingleLock lock(m_Lock);
        const auto position = FindEntry(tool);
        if (position != m_Tools.end()) {
            const auto active = FindActive(position);
            // The tool belongs to this manager, so there is no point in asking the delegate.
            if (active == m_ActiveTools.end())
                return kNoActivationNumber;
            const uint32_t number = active->ActivationNumber;
            m_ActiveTools.erase(active);
            if (m_Task)
                m_Task->NotifyHostChanged(kToolsChanged);
            return number;
        }
    }
    const Delegate delegate = GetDelegate();
    return delegate ? delegate->DeactivateTool(tool) : kNoActivationNumber;
}

void CvxwToolManager::DestroyTool(CvxwETool* tool)
{
    if (!tool)
        return;
    bool held = false;
    {
        CtqSingleLock lock(m_Lock);
        held = FindEntry(tool) != m_Tools.end();
    }
    if (held)
        RemoveTool(tool);
    else if (const Delegate delegate = GetDelegate())
        delegate->DestroyTool(tool);
}

void CvxwToolManager::RemoveTool(CvxwETool* tool)
{
    // Our own reference: the map's goes with its entry before the tool is destroyed.
    CtqComPtr<CvxwETool> kept;
    {
        CtqSingleLock lock(m_Lock);
        const auto position = FindEntry(tool);
        // A second removal of the same tool ends here, so Destroy and the hint run once.
        if (position == m_Tools.end())
            return;
        kept = tool;
        // The active entry holds an iterator to the map entry and would dangle if the map entry
        // were erased first.
        const auto active = FindActive(position);
        if (active != m_ActiveTools.end()) {
            m_ActiveTools.erase(active);
            if (m_Task)
                m_Task->NotifyHostChanged(kToolsChanged);
        }
        m_Tools.erase(position);
    }
    if (m_Task)
        m_Task->SetModified();
    // Its sub-tools leave through this operation, each with its hint, before the tool's own.
    kept->Destroy();
    SendToolHint(kept.get(), false);
}

// Used at the manager's end: the tools are shut down without hints, host notices or marking the
// task as modified.
void CvxwToolManager::RemoveAllTools()
{
    ToolMap tools;
    {
        CtqSingleLock lock(m_Lock);
        m_ActiveTools.clear();
        // The swap empties the manager before any tool is called, so a tool that calls back during
        // Shutdown finds no entries. The references drop together when the local map goes, after
        // the last Shutdown.
        tools.swap(m_Tools);
    }
    for (const auto& entry : tools)
        if (entry.second.Element)
            entry.second.Element->Shutdown();
}

// Covers this manager's own tools only; the delegate is not asked.
HRESULT CvxwToolManager::RefreshTools()
{
    // Types whose plug-in is gone: their tools leave through RemoveTool, each with its hint. The
    // two locks are taken one after the other, never nested.
    std::vector<std::pair<GUID, CtqComPtr<CvxwETool>>> tools;
    {
        CtqSingleLock lock(m_Lock);
        for (const auto& entry : m_Tools)
            if (entry.second.Element)
                tools.emplace_back(entry.first, entry.second.Element);
    }
    // Without a plug-in manager (the process is ending) nothing is known to be gone.
    CvxwPluginManager* plugins = CvxwPluginManager::GetManager(false);
    if (!plugins)
        return S_OK;
    std::vector<CtqComPtr<CvxwETool>> gone;
    {
        CtqSingleLock lock(plugins->m_Lock);
        for (const auto& tool : tools)
            if (!dynamic_cast<CvxwEToolInfo*>(plugins->GetInfoByType(tool.first, false, false)))
                gone.push_back(tool.second);
    }
    for (const auto& tool : gone)
        RemoveTool(tool.get());
    return S_OK;
}

CtqComPtr<IUnknown> CvxwToolManager::GetWorkArea()
{
    return CtqComPtr<IUnknown>(m_WorkArea ? m_WorkArea->GetUnknown() : nullptr);
}

// Remembers per application whether tools of a type are shown, 1 for shown and 0 for hidden. The
// name is the type's GUID text followed by ":vxwShowTool". Without an active style the setting is
// filed under GUID_NULL.
void CvxwToolManager::StoreShowToolSetting(const GUID& typeID, uint32_t value)
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    if (!manager || !m_Task)
        return;
    const CtqComPtr<CvxwEStyle> style = m_Task->GetActiveStyle();
    const GUID application = style ? style->GetApplicationID() : GUID_NULL;
    const tq::wstring name = tq::GuidToString(typeID) + u":vxwShowTool";
    BSTR setting = SysAllocString(name.c_str());
    manager->SetPreferenceUInt(&application, &kToolSettingsCategory, setting, value);
    SysFreeString(setting);
}

// ---------------------------------------------------------------------------------------------
// Lookups and listings.

void CvxwToolManager::FindTool(const GUID* instanceID, CvxwETool** tool)
{
    if (!instanceID || !tool)
        return;
    CtqSingleLock lock(m_Lock);
    // All current identities are checked before any previous one, so a tool that has the identity
    // now wins over one that once had it.
    for (const auto& entry : m_Tools)
        if (CvxwETool* element = entry.second.Element; element && IsEqualGUID(element->m_ID, *instanceID)) {
            HandOut(element, tool);
            return;
        }
    // The identity a tool had before it was read as a copy.
    if (!IsEqualGUID(*instanceID, GUID_NULL))
        for (const auto& entry : m_Tools)
            if (CvxwETool* element = entry.second.Element;
                element && IsEqualGUID(element->m_PreviousID, *instanceID)) {
                HandOut(element, tool);
                return;
            }
    // Still under this lock: the work area's lock is taken second, in the same order as in
    // CreateTool.
    if (const Delegate delegate = GetDelegate())
        delegate->FindTool(instanceID, tool);
}

// Gives the first visible tool of the type, in order of creation, with this manager's own before
// the work area's. As in FindTool, nothing is written when there is no match.
void CvxwToolManager::FindToolByType(const GUID* typeID, CvxwETool** tool)
{
    if (!typeID || !tool)
        return;
    CtqSingleLock lock(m_Lock);
    const auto range = m_Tools.equal_range(*typeID);
    for (auto it = range.first; it != range.second; ++it)
        if (IsVisible(it->second.Element)) {
            HandOut(it->second.Element, tool);
            return;
        }
    if (const Delegate delegate = GetDelegate())
        delegate->FindToolByType(typeID, tool);
}

bool CvxwToolManager::HasToolOfType(const GUID* typeID)
{
    if (!typeID)
        return false;
    {
        CtqSingleLock lock(m_Lock);
        const auto range = m_Tools.equal_range(*typeID);
        for (auto it = range.first; it != range.second; ++it)
            if (IsVisible(it->second.Element))
                return true;
    }
    const Delegate delegate = GetDelegate();
    return delegate && delegate->HasToolOfType(typeID);
}

// An entry whose Active was cleared by ShowTool does not count. A tool held here is answered here;
// the delegate is asked only about others.
bool CvxwToolManager::IsToolActive(CvxwETool* tool)
{
    CtqSingleLock lock(m_Lock);
    const auto position = FindEntry(tool);
    if (position != m_Tools.end()) {
        const auto active = FindActive(position);
        return active != m_ActiveTools.end() && active->Active == 1;
    }
    const Delegate delegate = GetDelegate();
    return delegate && delegate->IsToolActive(tool);
}

// Searches by number alone, so an entry that is switched off but not erased is found as well.
void CvxwToolManager::GetActiveTool(uint32_t activationNumber, CvxwETool** tool)
{
    if (!tool)
        return;
    {
        CtqSingleLock lock(m_Lock);
        for (const ActiveToolEntry& entry : m_ActiveTools)
            if (entry.ActivationNumber == activationNumber) {
                HandOut(entry.Position->second.Element, tool);
                return;
            }
    }
    if (const Delegate delegate = GetDelegate())
        delegate->GetActiveTool(activationNumber, tool);
}

bool CvxwToolManager::HasActiveTools()
{
    {
        // Switched-off entries count too, unlike in IsToolActive.
        CtqSingleLock lock(m_Lock);
        if (!m_ActiveTools.empty())
            return true;
    }
    const Delegate delegate = GetDelegate();
    return delegate && delegate->HasActiveTools();
}

// The delegate adds its tools first, and a multimap puts equal keys in order of insertion, so
// within one type the work area's tools come before this manager's. The copied records hold
// references, which keeps the tools alive after both locks are left.
void CvxwToolManager::CollectTools(const GUID* filterType, ToolMap& into)
{
    if (const Delegate delegate = GetDelegate())
        delegate->CollectTools(filterType, into);
    CtqSingleLock lock(m_Lock);
    for (const auto& entry : m_Tools)
        if (IsVisible(entry.second.Element) && PassesFilter(entry.first, filterType))
            into.emplace(entry.first, entry.second);
}

// The caller owns the array, to be freed with CoTaskMemFree, and a reference for each non-null
// slot. No tools gives S_OK with a null array and a count of 0.
HRESULT CvxwToolManager::GetTools(const GUID* filterType, IvxwETool*** tools, ULONG* count)
{
    if (!tools || !count)
        return E_POINTER;
    *tools = nullptr;
    *count = 0;
    ToolMap collected;
    CollectTools(filterType, collected);
    if (collected.empty())
        return S_OK;
    auto** array = static_cast<IvxwETool**>(CoTaskMemAlloc(collected.size() * sizeof(IvxwETool*)));
    if (!array)
        return E_OUTOFMEMORY;
    ULONG n = 0;
    for (const auto& entry : collected) {
        // CoTaskMemAlloc does not clear its memory. A tool that lacks the interface leaves a null
        // slot, which still counts.
        array[n] = nullptr;
        entry.second.Tool->QueryInterface(tq::uuidof<IvxwETool>(), reinterpret_cast<void**>(&array[n]));
        ++n;
    }
    *tools = array;
    *count = n;
    return S_OK;
}

// Gathers the tools that are switched on, lie directly under the given parent and suit the current
// modes; a null parent selects tools without one. The references in the list keep the tools alive
// for the caller.
void CvxwToolManager::CollectActiveTools(CvxwETool* parent, uint32_t modeBits,
                                         std::vector<std::pair<CtqComPtr<CvxwETool>, uint32_t>>& into)
{
    // The task's manager holds its lock; the work area's takes its own after it.
    if (const Delegate delegate = GetDelegate())
        delegate->CollectActiveTools(parent, modeBits, into);
    CtqSingleLock lock(m_Lock);
    for (const ActiveToolEntry& entry : m_ActiveTools) {
        CvxwETool* tool = entry.Position->second.Element;
        if (entry.Active != 1 || !tool)
            continue;
        CvxwEToolInfo* info = ToolInfoOf(tool);
        // One common bit is enough: modes 0x3 pass with bits 0x6, which share 0x2, but not with
        // 0x4.
        if (!info || (info->m_Modes & modeBits) == 0)
            continue;
        IvxwETool* parentOf = nullptr;
        tool->GetParentTool(&parentOf);
        const CtqComPtr<CvxwETool> actualParent = CvxwETool::FromUnknown(parentOf);
        // The parent came back with a reference of its own, which is dropped once the element has
        // been obtained from it.
        if (parentOf)
            parentOf->Release();
        if (actualParent.get() != parent)
            continue;
        into.emplace_back(tool, entry.ActivationNumber);
    }
}

HRESULT CvxwToolManager::GetActiveToolInfos(IvxwETool* parentTool, ActiveToolInfo** infos, ULONG* count)
{
    if (!infos || !count)
        return E_POINTER;
    *infos = nullptr;
    *count = 0;
    // Held until the array is filled. CollectActiveTools takes the same lock again on this thread.
    CtqSingleLock lock(m_Lock);
    const CtqComPtr<CvxwETool> parent = CvxwETool::FromUnknown(parentTool);
    // Without a task all bits are set, so any tool with at least one mode bit passes.
    const uint32_t modeBits = m_Task ? m_Task->GetStateFlags() : 0xFFFFFFFFu;
    std::vector<std::pair<CtqComPtr<CvxwETool>, uint32_t>> collected;
    CollectActiveTools(parent.get(), modeBits, collected);
    // An empty list is an allocated empty array.
    const size_t bytes = std::max<size_t>(collected.size(), 1) * sizeof(ActiveToolInfo);
    auto* array = static_cast<ActiveToolInfo*>(CoTaskMemAlloc(bytes));
    if (!array)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < collected.size(); ++i) {
        CvxwETool* tool = collected[i].first.get();
        // Not null here: CollectActiveTools leaves out tools without a tool info.
        CvxwEToolInfo* info = ToolInfoOf(tool);
        ActiveToolInfo& out = array[i];
        out.Size = sizeof(ActiveToolInfo);
        out.ActivationNumber = collected[i].second;
        // Cleared first because the allocated memory is raw, so a call that sets nothing leaves
        // null. What the calls do set passes to the caller.
        out.Name = nullptr;
        tool->GetName(&out.Name);
        out.Icon = nullptr;
        info->GetSmallIcon(&out.Icon);
        out.TypeID = info->m_Type;
        out.RegisteredValue = info->m_ToolKind;
        out.RegisteredID = info->m_ToolKindID;
    }
    *infos = array;
    *count = static_cast<ULONG>(collected.size());
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// What the task interface and the task call by a tool's unknown.

bool CvxwToolManager::CreateTool(const GUID& type, const vxwToolCreateOptions& options, CtqComPtr<IUnknown>& tool)
{
    tool = nullptr;
    const CtqComPtr<CvxwETool> made = CreateTool(&type, options.shared, false, false, nullptr);
    if (!made)
        return false;
    tool = made->GetUnknown();
    return true;
}

// The activate flag is passed on as show, so false hides the tool. False is returned only for an
// object that is no framework tool.
bool CvxwToolManager::ShowTool(IUnknown* tool, bool activate, bool)
{
    const CtqComPtr<CvxwETool> element = CvxwETool::FromUnknown(tool);
    if (!element)
        return false;
    return ShowTool(element.get(), activate);
}

// Calls the tool itself; its entry in the active list and its number are left as they are.
void CvxwToolManager::AnnounceTool(IUnknown* tool)
{
    CtqComPtr<IvxwETool> element;
    if (tool && SUCCEEDED(tool->QueryInterface(tq::uuidof<IvxwETool>(), reinterpret_cast<void**>(&element.p))) &&
        element)
        element->Activate();
}

// Counts this manager's entries alone, hidden tools included and the work area's not.
size_t CvxwToolManager::GetToolCount()
{
    CtqSingleLock lock(m_Lock);
    return m_Tools.size();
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
    // Without a type the plug-in manager's array is passed on whole, with its references.
    if (!type || IsEqualGUID(*type, GUID_NULL)) {
        *infos = reinterpret_cast<IUnknown**>(all);
        *count = found;
        return S_OK;
    }
    // The one descriptor of the type: compared by identity with the manager's descriptor.
    CvxwEBaseInfo* wanted = manager->GetInfoByType(*type, false, true);
    IUnknown* identity = wanted ? static_cast<IvxwBaseInfo*>(wanted) : nullptr;
    ULONG kept = 0;
    // Filters in place: kept never runs ahead of i, so no unread slot is overwritten. With three
    // descriptors and a match at index 1, the first is released, the second moves to slot 0, the
    // third is released, and kept is 1.
    for (ULONG i = 0; i < found; ++i) {
        if (identity && all[i] && tqIsSameComObject(all[i], identity))
            all[kept++] = all[i];
        else if (all[i])
            all[i]->Release();
    }
    if (kept == 0) {
        // Every reference has been released by now, so only the array is left to free.
        CoTaskMemFree(all);
        return S_OK;
    }
    *infos = reinterpret_cast<IUnknown**>(all);
    *count = kept;
    return S_OK;
}

CtqComPtr<IUnknown> CvxwToolManager::GetActiveTool(ULONG activationNumber)
{
    CvxwETool* found = nullptr;
    GetActiveTool(static_cast<uint32_t>(activationNumber), &found);
    CtqComPtr<IUnknown> tool;
    // Attach takes over the reference that HandOut added; plain assignment would add a second one
    // and leak the tool.
    if (found)
        tool.Attach(found->GetUnknown());
    return tool;
}

// IvxwETool pointers are returned as IUnknown pointers in the same array, under the same ownership
// rules.
HRESULT CvxwToolManager::GetTools(const GUID* type, IUnknown*** tools, ULONG* count)
{
    return GetTools(type, reinterpret_cast<IvxwETool***>(tools), count);
}

CtqComPtr<IUnknown> CvxwToolManager::FindTool(const GUID& id)
{
    CvxwETool* found = nullptr;
    FindTool(&id, &found);
    CtqComPtr<IUnknown> tool;
    if (found)
        tool.Attach(found->GetUnknown());
    return tool;
}

// Compares COM identities, so any interface of the tool will do. As the type is not known from an
// IUnknown, the whole map is searched.
bool CvxwToolManager::DestroyTool(IUnknown* tool)
{
    if (!tool)
        return false;
    CvxwETool* element = nullptr;
    // Declared outside the locked block, so the last release of such an object runs after the lock
    // is left.
    CtqComPtr<IUnknown> released;
    {
        CtqSingleLock lock(m_Lock);
        for (auto it = m_Tools.begin(); it != m_Tools.end(); ++it)
            if (tqIsSameComObject(it->second.Tool.get(), tool)) {
                element = it->second.Element;
                if (!element) {
                    // An object that is no framework tool just leaves the map.
                    released = std::move(it->second.Tool);
                    // No active entry can point here, since AddActiveTool refuses records without
                    // an Element.
                    m_Tools.erase(it);
                }
                break;
            }
        if (released)
            return true;
    }
    if (element) {
        // Called after the lock is left, because RemoveTool runs the tool's Destroy and sends
        // hints.
        RemoveTool(element);
        return true;
    }
    const Delegate delegate = GetDelegate();
    return delegate && delegate->DestroyTool(tool);
}

// The session manager: lookup and creation of items, their retirement and shutdown, and its
// interface to plug-ins.
#include <Task/Styles/SessionManager.h>

#include <new>

#include <objbase.h>
#include <tq/hresult.h>

#include <Task/Core/Timer.h>
#include <Task/Elements/ItemContainers.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/ESessionItemInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Utility/vxwDiagnostics.h>

// Keeps session items in a map ordered by type GUID and moves each through three stages: made and
// initialised, listed, then retired and shut down. A request enters through GetSessionItem, which
// looks for a listed item first and turns to the plug-in manager and CreateItem only when none
// serves. Removal runs in two steps, RemoveAllItems filling the retired map and ShutdownItems
// emptying it. The listed map is touched under m_Lock, while plug-in questions such as
// MatchesContext work on referenced copies taken beforehand. The plug-in entry points at the end
// wrap these methods and turn their results into HRESULTs and counted pointers.
CvxwSessionManager::CvxwSessionManager() = default;

CvxwSessionManager::~CvxwSessionManager()
{
    // With both flags set nothing is kept and no item is asked IsNonPersistent.
    RemoveAllItems(true, true);
}

// ---------------------------------------------------------------------------------------------
// Lookup and creation

CtqComPtr<CvxwESessionItem> CvxwSessionManager::GetSessionItem(IUnknown* context, bool createNew, const GUID* typeID,
                                                               bool createIfMissing, bool allowTypeRedirect)
{
    if (!typeID)
        return nullptr;
    // Held to the end: two threads asking for one type never both create an item, and a thread
    // acting for the holder (or the holder from an item's initialisation) re-enters.
    if (!m_CreateLock.Lock(INFINITE))
        return nullptr;
    // Declared only after Lock succeeded, so a refused lock is not unlocked. The destructor
    // releases one level on every way out, including a code thrown by CreateItem.
    struct CreateUnlock {
        CvxwImpersonateCS& lock;
        ~CreateUnlock() { lock.Unlock(); }
    } unlock{m_CreateLock};

    GUID type = *typeID;
    if (context) {
        CtqComPtr<IvxwESessionItemCompare> key;
        if (SUCCEEDED(context->QueryInterface(tq::uuidof<IvxwESessionItemCompare>(), reinterpret_cast<void**>(&key))) &&
            key) {
            // A key that fails to name its type leaves the caller's type in force.
            GUID named = GUID_NULL;
            if (SUCCEEDED(key->GetTypeID(&named)))
                type = named;
        }
    }

    if (!createNew && !context) {
        // The first item of the type serves. No plug-in code is asked, so the look-up stays
        // under the lock and copies nothing: this is the containers' frequent request.
        CtqSingleLock lock(m_Lock);
        // lower_bound gives the oldest item of the type, but with none listed it gives the next
        // greater type or the end, hence the equality test. The returned reference is taken before
        // the lock is released.
        const auto first = m_SessionItems.lower_bound(type);
        if (first != m_SessionItems.end() && IsEqualGUID(first->first, type))
            return first->second;
    } else if (!createNew) {
        // The candidates are copied under the lock and asked without it: MatchesContext is
        // plug-in code, which may ask the manager for another item.
        std::vector<CtqComPtr<CvxwESessionItem>> candidates;
        {
            CtqSingleLock lock(m_Lock);
            const auto range = m_SessionItems.equal_range(type);
            for (auto it = range.first; it != range.second; ++it)
                candidates.push_back(it->second);
        }
        // The copied references keep a candidate alive even if another thread retires it
        // meanwhile. Only S_OK is a match; S_FALSE moves on to the next oldest.
        for (const auto& candidate : candidates)
            if (candidate->MatchesContext(context) == S_OK)
                return candidate;
    }
    if (!createIfMissing)
        return nullptr;

    CvxwPluginManager* plugins = CvxwPluginManager::GetManager(true);
    CvxwEBaseInfo* found = plugins ? plugins->GetInfoByType(type, allowTypeRedirect, allowTypeRedirect) : nullptr;
    // Say the caller passes A and the key names B: the information found is for B, so the call
    // repeats with B, now finds the types equal and goes on to create. The repeat takes a second
    // level of the creation lock, released on its own return. It passes createNew as false, so a
    // listed item of the new type may serve.
    if (found && !IsEqualGUID(found->m_Type, *typeID))
        return GetSessionItem(context, false, &found->m_Type, createIfMissing, allowTypeRedirect);
    // The cast of a null pointer is null, so an absent plug-in manager, an unknown type and a type
    // that is no session item all end in the branch below.
    auto* info = dynamic_cast<CvxwESessionItemInfo*>(found);
    if (!info) {
        VXW_ASSERT_EXPR_FMT(u"info", false, u"Could not get session item info: %s", tq::GuidToString(type).c_str());
        return nullptr;
    }
    const CvxwScopedTimer timer(u"Creating SessionItem - " + tq::GuidToString(type), 0);
    return CreateItem(context, type, info);
}

// Runs with the creation lock held by GetSessionItem. The item is listed last, so other threads
// never find a half-initialised one; a lookup made from within InitSessionItem does not find it
// either.
CtqComPtr<CvxwESessionItem> CvxwSessionManager::CreateItem(IUnknown* context, const GUID& type,
                                                           CvxwESessionItemInfo* info)
{
    CTQComObject<CvxwESessionItem>* made = nullptr;
    HRESULT hr = CTQComObject<CvxwESessionItem>::CreateInstance(&made);
    if (FAILED(hr) || !made)
        tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
    CtqComPtr<CvxwESessionItem> item(made);

    IUnknown* plugin = nullptr;
    hr = static_cast<IvxwBaseInfo*>(static_cast<CvxwEBaseInfo*>(info))->CreateNew(item->GetUnknown(), &plugin, nullptr);
    if (FAILED(hr) || !plugin) {
        // A call that fails may still have handed out an object, whose reference is given back
        // here.
        if (plugin)
            plugin->Release();
        return nullptr;
    }
    try {
        item->Init(plugin, info, m_WorkArea, m_Task);
    } catch (HRESULT) {
        // A plug-in object that cannot be a session item: the element owns it and goes with it.
        return nullptr;
    }

    CTQComObject<CvxwSessionItemContainer>* container = nullptr;
    hr = CTQComObject<CvxwSessionItemContainer>::CreateInstance(&container);
    if (FAILED(hr) || !container)
        tq::ThrowHr(FAILED(hr) ? hr : E_OUTOFMEMORY);
    const CtqComPtr<CvxwSessionItemContainer> held(container);
    container->Bind(item.get(), m_Task);
    item->SetContainer(static_cast<IvxwContainer*>(container));

    if (FAILED(item->InitSessionItem(context)))
        return nullptr;
    {
        CtqSingleLock lock(m_Lock);
        // An equal key is inserted behind those already present, which keeps items of one type in
        // creation order.
        m_SessionItems.emplace(type, item);
    }
    return item;
}

HRESULT CvxwSessionManager::GetSessionItemGuarded(IUnknown* context, bool createNew, const GUID* typeID,
                                                  bool createIfMissing, bool allowTypeRedirect, IUnknown** item)
{
    if (!item)
        return E_POINTER;
    *item = nullptr;
    CtqComPtr<CvxwESessionItem> found;
    try {
        found = GetSessionItem(context, createNew, typeID, createIfMissing, allowTypeRedirect);
    } catch (HRESULT) {
        // The thrown code is not passed on: E_OUTOFMEMORY from CreateItem also arrives as E_FAIL.
        return E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    if (!found)
        return E_FAIL;
    *item = static_cast<IvxwSessionItem*>(static_cast<IvxwESessionItem2*>(found.get()));
    (*item)->AddRef();
    return S_OK;
}

CtqComPtr<CvxwESessionItem> CvxwSessionManager::FindSessionItemByID(const GUID* instanceID)
{
    if (!instanceID)
        return nullptr;
    CtqSingleLock lock(m_Lock);
    // The map is keyed by type, not by instance, so this search is linear.
    for (const auto& entry : m_SessionItems)
        if (IsEqualGUID(entry.second->GetID(), *instanceID))
            return entry.second;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Retirement and shutdown

void CvxwSessionManager::RemoveAllItems(bool removeAll, bool shutDownNow)
{
    ShutdownItems();
    ItemMap taken;
    {
        CtqSingleLock lock(m_Lock);
        // The swap empties the listed map in one short step, so the walk below needs no lock.
        taken.swap(m_SessionItems);
    }
    // IsNonPersistent is plug-in code: asked without the lock.
    ItemMap kept;
    for (auto& entry : taken) {
        // With either flag set the test stops before the plug-in call and the item retires. With
        // both clear, S_OK retires it and S_FALSE keeps it.
        if (!removeAll && !shutDownNow && entry.second->IsNonPersistent() != S_OK)
            kept.emplace(entry.first, std::move(entry.second));
        else
            m_RetiredItems.emplace(entry.first, std::move(entry.second));
    }
    taken.clear();
    if (!kept.empty()) {
        CtqSingleLock lock(m_Lock);
        // Items made meanwhile by another thread stay, after the kept ones of their type.
        for (auto& entry : m_SessionItems)
            kept.emplace(entry.first, std::move(entry.second));
        m_SessionItems.swap(kept);
    }
    if (shutDownNow)
        ShutdownItems();
}

void CvxwSessionManager::ShutdownItems()
{
    ItemMap retired;
    // Emptying the member first means that a nested call made from an item's Shutdown finds
    // nothing left, and no item is told twice.
    retired.swap(m_RetiredItems);
    for (auto& entry : retired) {
        entry.second->Shutdown();
        entry.second = nullptr;
    }
}

CvxwSessionManager::ItemMap CvxwSessionManager::Snapshot()
{
    CtqSingleLock lock(m_Lock);
    // The copy is complete before the lock is released, and its references keep the items alive
    // during the caller's walk.
    return m_SessionItems;
}

std::vector<CtqComPtr<CvxwESessionItem>> CvxwSessionManager::GetItems()
{
    std::vector<CtqComPtr<CvxwESessionItem>> items;
    CtqSingleLock lock(m_Lock);
    items.reserve(m_SessionItems.size());
    for (const auto& entry : m_SessionItems)
        items.push_back(entry.second);
    return items;
}

size_t CvxwSessionManager::GetItemCount()
{
    CtqSingleLock lock(m_Lock);
    return m_SessionItems.size();
}

// ---------------------------------------------------------------------------------------------
// IvxwSessionManager

STDMETHODIMP CvxwSessionManager::GetTask(IUnknown** task)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    // S_OK is also the answer when there is no task or it lacks the interface; the caller has to
    // test the pointer.
    if (m_Task)
        if (IvxwTask12* answer = m_Task->GetTaskInterface())
            answer->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(task));
    return S_OK;
}

STDMETHODIMP CvxwSessionManager::GetSessionItem(IUnknown* context, BOOL createNew, const GUID* type, IUnknown** item)
{
    // Plug-ins always get creation when nothing serves, and never a type redirect.
    return GetSessionItemGuarded(context, createNew != FALSE, type, true, false, item);
}

STDMETHODIMP CvxwSessionManager::GetSessionItems(IUnknown*** items, ULONG* count)
{
    if (!items || !count)
        return E_POINTER;
    *items = nullptr;
    *count = 0;
    // Working from one copy keeps the array size and the count in agreement while other threads
    // list items. The caller releases each pointer and frees the array with CoTaskMemFree; an
    // empty list gives null and 0.
    const std::vector<CtqComPtr<CvxwESessionItem>> listed = GetItems();
    if (listed.empty())
        return S_OK;
    auto* array = static_cast<IUnknown**>(CoTaskMemAlloc(listed.size() * sizeof(IUnknown*)));
    if (!array)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < listed.size(); ++i) {
        array[i] = static_cast<IvxwESessionItem*>(static_cast<IvxwESessionItem2*>(listed[i].get()));
        array[i]->AddRef();
    }
    *items = array;
    *count = static_cast<ULONG>(listed.size());
    return S_OK;
}

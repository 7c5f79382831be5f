// The valid-object registry.
#include <Task/Core/ValidUnknowns.h>
#include <Task/Core/StaticTables.h>

#include <map>
#include <set>

#include <objbase.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>

#include <Utility/vxwDiagnostics.h>

namespace {

// One caller's private cache of objects known to be valid, each with a value. The pointers carry
// no reference; they count as valid only while generation equals the registry's count of removals.
struct CookieCache {
    uint32_t generation = 0;
    std::map<IUnknown*, uint64_t> entries;
};

// Built once and never destroyed: final releases may run while the process ends.
struct Registry {
    Bramble::CtqCS lock;
    std::set<IUnknown*> g_ValidUnknowns;
    uint32_t removals = 0;  // wraps
};

Registry& TheRegistry()
{
    // The initialiser runs once even when several threads arrive first together. Holding a pointer
    // means no destructor is run for the registry at exit.
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

Bramble::CtqCS& vxwGetValidObjectLock()
{
    return TheRegistry().lock;
}

namespace {

// The slot's cache, made when there is none and emptied when a removal made it stale. Under the
// lock.
CookieCache& CacheOf(Registry& r, void** cookie)
{
    auto* cache = static_cast<CookieCache*>(*cookie);
    if (!cache) {
        cache = new CookieCache;
        *cookie = cache;
    }
    // Compared for inequality only, so a wrap from 4294967295 to 0 still counts as a change. A new
    // cache starts at generation 0 and takes the current number here.
    if (cache->generation != r.removals) {
        cache->entries.clear();
        cache->generation = r.removals;
    }
    return *cache;
}

// The address is only compared until it is found in the set, so a pointer to an object already
// gone may be passed. S_FALSE is a success code: callers must test for S_OK, not use SUCCEEDED.
HRESULT IsValidLocked(Registry& r, IUnknown* object, IUnknown** out)
{
    const bool found = r.g_ValidUnknowns.count(object) != 0;
    if (out) {
        *out = found ? object : nullptr;
        // Taken under the registry lock, so that no removal can come between the check and the new
        // reference.
        if (found)
            object->AddRef();
    }
    return found ? S_OK : S_FALSE;
}

}  // namespace

HRESULT vxwLockValidUnknowns(int32_t lock)
{
    // Nonzero enters the lock and 0 leaves it; each entry needs its own leave on the same thread.
    if (lock)
        TheRegistry().lock.Lock();
    else
        TheRegistry().lock.Unlock();
    return S_OK;
}

HRESULT vxwGetAllValidUnkns(IUnknown*** objects, uint32_t* count)
{
    if (!objects || !count)
        return E_POINTER;
    Registry& r = TheRegistry();
    CtqSingleLock guard(r.lock);
    *objects = nullptr;
    *count = 0;
    if (r.g_ValidUnknowns.empty())
        return S_OK;
    auto** array = static_cast<IUnknown**>(CoTaskMemAlloc(r.g_ValidUnknowns.size() * sizeof(IUnknown*)));
    if (!array)
        return E_OUTOFMEMORY;
    size_t i = 0;
    for (IUnknown* object : r.g_ValidUnknowns) {
        IUnknown* unknown = nullptr;
        // A refusing object leaves a null in its place: with three objects of which the second
        // refuses, the count is 3 and the middle element is null. The caller releases the others
        // and frees the array with CoTaskMemFree.
        if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown))))
            unknown = nullptr;
        array[i++] = unknown;
    }
    *objects = array;
    *count = static_cast<uint32_t>(i);
    return S_OK;
}

HRESULT vxwAddValidUnknown(IUnknown* unkn)
{
    if (!unkn) {
        VXW_ASSERT(unkn, u"Invalid unknown being added");
        return S_OK;
    }
    {
        Registry& r = TheRegistry();
        CtqSingleLock guard(r.lock);
        std::set<IUnknown*>& g_ValidUnknowns = r.g_ValidUnknowns;
        VXW_ASSERT(g_ValidUnknowns.find(unkn) == g_ValidUnknowns.end(), u"Unknown is already known");
        g_ValidUnknowns.insert(unkn);
    }
    // Called after the lock is left, so monitors do not run under this function's hold on it.
    vxwNotifyMonitorsObjectAdded(unkn);
    return S_OK;
}

HRESULT vxwRemoveValidUnknown(IUnknown* unkn)
{
    Registry& r = TheRegistry();
    CtqSingleLock guard(r.lock);
    // Makes every cookie cache stale at once without the registry having to know the slots; each
    // empties itself at its next use.
    ++r.removals;
    std::set<IUnknown*>& g_ValidUnknowns = r.g_ValidUnknowns;
    VXW_ASSERT(g_ValidUnknowns.find(unkn) != g_ValidUnknowns.end(), u"Unknown is not known");
    g_ValidUnknowns.erase(unkn);
    return S_OK;
}

HRESULT vxwNotifyValidUnknownRemoved(IUnknown* object)
{
    // Kept apart from vxwRemoveValidUnknown, so the caller chooses when monitors hear of it; the
    // registry is neither read nor changed.
    vxwNotifyMonitorsObjectRemoved(object);
    return S_OK;
}

HRESULT vxwIsValidUnknown(IUnknown* object, IUnknown** out)
{
    Registry& r = TheRegistry();
    CtqSingleLock guard(r.lock);
    return IsValidLocked(r, object, out);
}

HRESULT vxwAddValidUnknownCookie(void** cookie, IUnknown* object, uint64_t value)
{
    if (!cookie)
        return E_POINTER;
    Registry& r = TheRegistry();
    CtqSingleLock guard(r.lock);
    // The set is not consulted, so the object must be registered at this point: lookups report it
    // as valid until the next removal. An object already cached keeps its first value.
    CacheOf(r, cookie).entries.emplace(object, value);
    return S_OK;
}

HRESULT vxwLookupValidUnknownCookie(void** cookie, IUnknown* object, IUnknown** out, uint64_t* value)
{
    if (!cookie)
        return E_POINTER;
    Registry& r = TheRegistry();
    CtqSingleLock guard(r.lock);
    CookieCache& cache = CacheOf(r, cookie);
    const auto it = cache.entries.find(object);
    if (it != cache.entries.end()) {
        if (out) {
            *out = object;
            object->AddRef();
        }
        if (value)
            *value = it->second;
        return S_OK;
    }
    // A miss falls back to the set. S_OK with a value of 0 can therefore mean a valid object that
    // was never cached, and the lookup does not add it.
    if (value)
        *value = 0;
    return IsValidLocked(r, object, out);
}

HRESULT vxwCleanupValidUnknownCookieID(void** cookie)
{
    if (!cookie)
        return E_POINTER;
    Registry& r = TheRegistry();
    CtqSingleLock guard(r.lock);
    // The slot owns its cache, and this is what frees it. An unused slot holds null, which delete
    // accepts, and a later call with the same slot starts a new cache.
    delete static_cast<CookieCache*>(*cookie);
    *cookie = nullptr;
    return S_OK;
}

size_t vxwGetValidUnknownCount()
{
    Registry& r = TheRegistry();
    CtqSingleLock guard(r.lock);
    return r.g_ValidUnknowns.size();
}

// The registry of live drag objects.
#include <Task/Model/DragSources.h>

#include <map>

#include <tqcom/tqlock.h>

namespace {

Bramble::CtqCS& RegistryLock()
{
    static Bramble::CtqCS lock;
    return lock;
}

// Keyed by the address that goes into the drop data.
std::map<const void*, CtqComPtr<IvxwDragSource>>& Registry()
{
    static std::map<const void*, CtqComPtr<IvxwDragSource>> registry;
    return registry;
}

}  // namespace

HRESULT vxwRegisterDragSource(IvxwDragSource* source, const void* address)
{
    if (!source)
        return E_POINTER;
    const void* key = address ? address : static_cast<const void*>(source);
    CtqSingleLock lock(RegistryLock());
    return Registry().emplace(key, CtqComPtr<IvxwDragSource>(source)).second ? S_OK : S_FALSE;
}

HRESULT vxwUnregisterDragSource(IvxwDragSource* source, const void* address)
{
    CtqComPtr<IvxwDragSource> released;
    {
        const void* key = address ? address : static_cast<const void*>(source);
        CtqSingleLock lock(RegistryLock());
        const auto found = Registry().find(key);
        if (found == Registry().end() || found->second.get() != source)
            return S_FALSE;
        released = std::move(found->second);
        Registry().erase(found);
    }
    // The last reference may go here, outside the lock.
    return S_OK;
}

CtqComPtr<IvxwDragSource> vxwFindDragSource(const void* address)
{
    CtqSingleLock lock(RegistryLock());
    const auto found = Registry().find(address);
    return found == Registry().end() ? CtqComPtr<IvxwDragSource>() : found->second;
}

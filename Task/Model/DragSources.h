// The live drag objects of this process. A drag that carries elements of a task puts the address
// of its drag object into the drop data; the drop side uses that address only after it found it
// here, so a value from another process, a stale or a forged one is never dereferenced.
//
// The registry holds a reference on each registered object: a drag object lives at least until it
// is unregistered, and a look-up that finds it hands out a reference taken under the lock.
#pragma once

#include <windows.h>
#include <tqcom/tqcom.h>
#include <tq/interface.h>

class CvxwOfflineDataManager;

// What a drag object offers to a drop: the dragged elements in their order and the offline data
// manager of the task they come from.
TQ_INTERFACE(IvxwDragSource, IUnknown, "5C0E7A2B-93D4-4B61-8F27-D1A6E0B3C948")
{
    STDMETHOD_(ULONG, GetElementCount)() PURE;
    // The elements in a COM task allocator array, each referenced; null and 0 when none.
    STDMETHOD(GetElements)(IUnknown*** elements, ULONG* count) PURE;
    // The source task's offline data manager (no reference: it lives as long as the source's
    // elements), null when the source has none.
    STDMETHOD_(CvxwOfflineDataManager*, GetSourceOfflineDataManager)() PURE;
};

// Enters the drag object under the address its drop data carries (null: the object's own
// address); a reference is kept until it is unregistered. S_FALSE when that address is registered
// already, E_POINTER for null.
VXW_INTERNAL HRESULT vxwRegisterDragSource(IvxwDragSource* source, const void* address = nullptr);
// Takes the object out (by the address it was registered under, null: its own) and drops the
// registry's reference; S_FALSE when it was not registered there.
VXW_INTERNAL HRESULT vxwUnregisterDragSource(IvxwDragSource* source, const void* address = nullptr);
// The registered drag object at that address, referenced; null for any other value. Only the
// value is compared.
VXW_INTERNAL CtqComPtr<IvxwDragSource> vxwFindDragSource(const void* address);

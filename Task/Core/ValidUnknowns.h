// The valid-object registry: live framework objects registered by their IUnknown pointer, so that
// a raw pointer can be asked whether it still denotes a live object and, in the same step, be
// given a counted reference. Callers that check the same pointers again and again may keep a
// cookie: a private cache that stays valid until the next removal from the registry.
//
// Objects that register leave the registry in their final release by one protocol (see
// vxwLockValidUnknowns): the decrement that could reach 0 is made under the registry's lock, so a
// lookup that adds a reference either sees the object alive or not at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>
#include <tqcom/tqexport.h>

// Non-zero takes the registry's lock (a critical section, re-entrant on its thread, waited for
// without limit); zero leaves it once. S_OK.
VXW_EXTERN_C VXW_API HRESULT vxwLockValidUnknowns(int32_t lock);
// Every registered object, asked for IUnknown (one reference each), in address order, in an array
// from the COM task allocator; null and 0 when there is none. S_OK (E_OUTOFMEMORY when the array
// cannot be had).
VXW_EXTERN_C VXW_API HRESULT vxwGetAllValidUnkns(IUnknown*** objects, uint32_t* count);
// Registers the object (its canonical IUnknown) and tells the debug monitors. A null object and an
// object registered already are reported as assertions. S_OK.
VXW_EXTERN_C VXW_API HRESULT vxwAddValidUnknown(IUnknown* object);
// Takes the object out (an unknown one is reported) and invalidates every cookie. Tells no
// monitor: the caller does that with vxwNotifyValidUnknownRemoved once it left the lock. S_OK.
VXW_EXTERN_C VXW_API HRESULT vxwRemoveValidUnknown(IUnknown* object);
VXW_EXTERN_C VXW_API HRESULT vxwNotifyValidUnknownRemoved(IUnknown* object);
// S_OK and, when out is not null, the object with a new reference when it is registered; S_FALSE
// and null otherwise. Only the pointer's value is compared, so any value may be asked about.
VXW_EXTERN_C VXW_API HRESULT vxwIsValidUnknown(IUnknown* object, IUnknown** out);
// Records a value for the object in the caller's cookie (a pointer-sized slot, null until the
// first call; an entry present already keeps its value). S_OK.
VXW_EXTERN_C VXW_API HRESULT vxwAddValidUnknownCookie(void** cookie, IUnknown* object, uint64_t value);
// From the cookie while it is valid (S_OK, the object with a reference and its value), else as
// vxwIsValidUnknown with the value 0.
VXW_EXTERN_C VXW_API HRESULT vxwLookupValidUnknownCookie(void** cookie, IUnknown* object, IUnknown** out,
                                                        uint64_t* value);
// Frees the cookie's cache and sets the slot to null. S_OK.
VXW_EXTERN_C VXW_API HRESULT vxwCleanupValidUnknownCookieID(void** cookie);

// The number of registered objects (the plug-in manager checks it when it is destroyed).
VXW_INTERNAL size_t vxwGetValidUnknownCount();

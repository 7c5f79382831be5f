// The explorer's configuration store, as the framework reaches it: the two getters that the
// store's module "vxs.dll" exports and the configuration interface they hand out. The store
// itself belongs to the explorer; its stand-in lives in Hosts/VexStore.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

struct IvxsObject;

// Property identifiers of store objects: the name (UTF-16 text without a terminator), the style
// (a GUID, 16 bytes) and the task blob (bytes). The blob identifier is also the event code of a
// change of the blob; every property's identifier is the event code of its change.
#define VXS_PROP_NAME 0xB8C0000Bu
#define VXS_PROP_STYLE 0xE0C10015u
#define VXS_PROP_BLOB 0xE2C00012u

// The store's answer for an object or configuration it does not have.
#define VXS_E_NOTFOUND HRESULT_FROM_WIN32(ERROR_NOT_FOUND)

// Addresses. A configuration is known by its address, which is also its own name and the location
// text of its objects. Every address the store makes ends in VXS_ADDRESS_END, so that no address of
// one system contains that of another. The local configuration's address is the local-system
// address; a real-time part of the local system is that address, VXS_REALTIME_MARK, a name and the
// end; an offline store's address contains VXS_OFFLINE_MARK.
#define VXS_ADDRESS_END u"|"
#define VXS_REALTIME_MARK u"::RT::"
#define VXS_OFFLINE_MARK u"VXSOFFLINESTORAGE"

// A configuration of the store. Each configuration object the getters hand out is a client of its
// own, with a 16-byte identifier: its writes are pending and read back through it alone until they
// are readied (the object's Commit) and stored (the configuration's Commit). It also answers
// IvxsStorage.
TQ_INTERFACE(IvxsConfiguration, IUnknown, "EC053A20-F639-48D5-96A0-FEEE5E046FBD")
{
    // 3: the configuration's own name, from the COM task allocator; the caller frees it.
    STDMETHOD(GetName)(LPWSTR* name) PURE;
    // 4: the object with that identity (with a reference); VXS_E_NOTFOUND when there is none.
    STDMETHOD(GetObject)(REFGUID id, IvxsObject** object) PURE;
    // 5: (0, 0) stores every readied change of this client in one transaction and tells the
    // observers of the configuration; changes not readied stay pending.
    STDMETHOD(Commit)(DWORD flags, DWORD reserved) PURE;
    // 6: drops every pending change of this client.
    STDMETHOD(Revert)() PURE;
    // 7: unregisters an observer registered through IvxsStorage on this configuration (the same
    // object); VXS_E_NOTFOUND when it is not. Never waits for a delivery in progress; the observer
    // hears nothing after it.
    STDMETHOD(RemoveObserver)(IUnknown* observer) PURE;
};

// The storage interface of a configuration.
TQ_INTERFACE(IvxsStorage, IUnknown, "764991A6-C499-4885-9F68-8CCB37B202F2")
{
    // 3: registers an observer (it must answer IvxsStorageObserver3) for the committed changes of
    // this configuration under the key {09D6A476-DE90-4503-A500-58F1B673AAFD} (other keys:
    // E_INVALIDARG); flags 0. The identifier is this client's: the one that BeginNotifications
    // carries for the changes this client commits.
    STDMETHOD(RegisterObserver)(DWORD flags, REFGUID key, IUnknown* observer, GUID* identifier) PURE;
};
TQ_DEFINE_GUID(VXS_OBSERVER_KEY, "09D6A476-DE90-4503-A500-58F1B673AAFD");

// A property value of a store object, read through the client that gave it: its pending value, or
// else the stored one. A blob value also answers ILockBytes, whose writes are pending changes of
// that client.
TQ_INTERFACE(IvxsPropertyValue, IUnknown, "AF26524F-93AE-4BD8-B777-7AB725E5925A")
{
    // 3: copies up to capacity bytes into buffer and sets *length to the count copied; with no
    // buffer, *length is the whole length.
    STDMETHOD(Read)(void* buffer, DWORD capacity, DWORD* length) PURE;
};

// The observer of a configuration, one chain of three interfaces. The store calls only the
// batch: BeginNotifications (the committing client's identifier), OnStorageEvents once per changed
// object with the identifiers of its changed properties, EndNotifications; all on the store's
// notifying thread of the process. The other notifications are never sent.
TQ_INTERFACE(IvxsStorageObserver, IUnknown, "FA5DA9F2-2110-4C14-A6B1-4BA1B2AA5001")
{
    STDMETHOD(OnNotification1)(IUnknown* item) PURE;  // 3
    STDMETHOD(OnNotification2)(IUnknown* item) PURE;  // 4
    STDMETHOD(OnNotification3)(IUnknown* item) PURE;  // 5
    STDMETHOD(OnNotification4)(IUnknown* item) PURE;  // 6
    STDMETHOD(OnNotification5)(IUnknown* item) PURE;  // 7
    // 8: the object (valid for the call; add a reference to keep it) and its count event codes;
    // reserved is 0.
    STDMETHOD(OnStorageEvents)(DWORD reserved, IvxsObject* object, ULONG count, const DWORD* codes) PURE;
};
TQ_INTERFACE(IvxsStorageObserver2, IvxsStorageObserver, "684AA426-8B93-4286-9CB4-9958A4296859")
{
    STDMETHOD(OnNotification7)(IUnknown* item) PURE;  // 9
    STDMETHOD(OnNotification8)(IUnknown* item) PURE;  // 10
    STDMETHOD(OnNotification9)(IUnknown* item) PURE;  // 11
};
TQ_INTERFACE(IvxsStorageObserver3, IvxsStorageObserver2, "F3D371D1-9002-4A56-8BAA-C9FEA0B55B96")
{
    // 12: a batch of one commit begins; client is the committing client's identifier.
    STDMETHOD(BeginNotifications)(const GUID* client) PURE;
    // 13: the batch ends.
    STDMETHOD(EndNotifications)() PURE;
};

// The request for a configuration by name (the task manager fills it): 88 bytes, the size, the
// kind 3 for a name, the name, the capacity of a name (2048), and zeros.
struct vxsConfigurationRequest {
    DWORD cbSize;
    DWORD kind;
    LPCWSTR name;
    DWORD nameCapacity;
    DWORD reserved;
    BYTE zero[64];
};
static_assert(sizeof(vxsConfigurationRequest) == 88, "the configuration request is 88 bytes");
static_assert(offsetof(vxsConfigurationRequest, name) == 8 && offsetof(vxsConfigurationRequest, nameCapacity) == 16,
              "configuration request layout");

// "vxsGetConfiguration"(pointer-sized value, 32-bit value, out configuration): with both 0 the
// local configuration. "vxsGetConfigurationEx"(request, out configuration). Each answers a
// failure code, or success with the configuration (with a reference) or without one.
typedef HRESULT (*vxsGetConfigurationProc)(UINT_PTR value, DWORD value32, IvxsConfiguration** configuration);
typedef HRESULT (*vxsGetConfigurationExProc)(const vxsConfigurationRequest* request,
                                             IvxsConfiguration** configuration);

// An object of the store (a task, a folder), read and written through the client (configuration
// object) that gave it. Only the operations the framework calls are named; the others belong to
// the store and keep their places.
#define VXS_RESERVED_SLOT(n) STDMETHOD(Reserved##n)() PURE;
TQ_INTERFACE(IvxsObject, IUnknown, "0B5D6E2A-7C41-4F38-9A1D-3E6B2C8F4A57")
{
    // 3: the object's identity.
    STDMETHOD(GetID)(GUID* id) PURE;
    // 4: the object's container (with a reference); S_FALSE and null at the outermost object.
    STDMETHOD(GetContainer)(IvxsObject** container) PURE;
    // 5: the object's name (its name property, empty without one), from the COM task allocator.
    STDMETHOD(GetName)(LPWSTR* name) PURE;
    // 6: (0) readies this object's pending changes for the configuration's commit.
    STDMETHOD(Commit)(DWORD flags) PURE;
    // 7: drops this object's pending changes, readied or not.
    STDMETHOD(Revert)() PURE;
    // 8: the value of a property (with a reference); S_FALSE and null when it has none.
    STDMETHOD(GetProperty)(DWORD property, IvxsPropertyValue** value) PURE;
    // 9: writes a property (a pending change): size bytes, in the form of VXS_PROP_*.
    STDMETHOD(SetProperty)(DWORD property, const void* data, DWORD size) PURE;
    // 10: the object's class.
    STDMETHOD(GetClass)(GUID* classId) PURE;
    VXS_RESERVED_SLOT(11) VXS_RESERVED_SLOT(12) VXS_RESERVED_SLOT(13) VXS_RESERVED_SLOT(14)
    VXS_RESERVED_SLOT(15) VXS_RESERVED_SLOT(16) VXS_RESERVED_SLOT(17) VXS_RESERVED_SLOT(18)
    VXS_RESERVED_SLOT(19) VXS_RESERVED_SLOT(20) VXS_RESERVED_SLOT(21) VXS_RESERVED_SLOT(22)
    VXS_RESERVED_SLOT(23) VXS_RESERVED_SLOT(24) VXS_RESERVED_SLOT(25) VXS_RESERVED_SLOT(26)
    VXS_RESERVED_SLOT(27) VXS_RESERVED_SLOT(28) VXS_RESERVED_SLOT(29) VXS_RESERVED_SLOT(30)
    VXS_RESERVED_SLOT(31) VXS_RESERVED_SLOT(32) VXS_RESERVED_SLOT(33) VXS_RESERVED_SLOT(34)
    VXS_RESERVED_SLOT(35) VXS_RESERVED_SLOT(36) VXS_RESERVED_SLOT(37) VXS_RESERVED_SLOT(38)
    VXS_RESERVED_SLOT(39) VXS_RESERVED_SLOT(40) VXS_RESERVED_SLOT(41)
    // 42: the explorer's host object of this store object (with a reference), or null.
    STDMETHOD(GetHostObject)(IUnknown** object) PURE;
};
#undef VXS_RESERVED_SLOT

// The explorer item text of a host object: where the item lives (its location text).
TQ_INTERFACE(IvxItemText, IUnknown, "016A1C62-19F1-11D3-BFFD-006097B78002")
{
    // 3: the text, from the COM task allocator; the caller frees it.
    STDMETHOD(GetText)(LPWSTR* text) PURE;
};

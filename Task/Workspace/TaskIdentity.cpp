// The task's identity record built from a store object: its kind (a stored task, or one of an
// offline store), its identity, the path of its containers and the address of its configuration
// (none for the local one).
#include <Task/Workspace/TaskManager.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include <objbase.h>
#include <oleauto.h>
#include <tqcom/tqcomtl.h>

#include <Hosts/Include/vxs.h>
#include <Utility/VexInstall.h>
#include <vxProvider/vxProvider.h>

namespace {

constexpr char16_t kOfflineMark[] = u"VXSOFFLINESTORAGE";
constexpr char16_t kRealTimeMark[] = u"::RT::";
// The deepest container path walked; a deeper one is taken for a damaged store.
constexpr size_t kMaxContainerDepth = 64;

// The local-system address: the own name of the store's local configuration, asked of the store
// library itself once it answers; empty while the store gives none.
tq::wstring LocalSystemAddress()
{
    static std::mutex lock;
    static tq::wstring address;
    std::lock_guard<std::mutex> guard(lock);
    if (!address.empty())
        return address;
    CtqComPtr<IvxsConfiguration> local;
    local.Attach(vxwVxsGetConfigurationStatus(0, 0, nullptr));
    LPWSTR name = nullptr;
    if (local && SUCCEEDED(local->GetName(&name)) && name)
        address = name;
    CoTaskMemFree(name);
    return address;
}

bool Contains(const tq::wstring& text, const tq::wstring& part)
{
    return !part.empty() && text.find(part) != tq::wstring::npos;
}

}  // namespace

HRESULT vxwTQIMFromVXSObject(TQIM* record, IvxsObject* object)
{
    if (!record || !object)
        return E_POINTER;
    if (!IsEqualGUID(record->ItemType, GUID_NULL))
        return S_OK;

    HRESULT hr = S_OK;
    const tq::wstring text = QueryExplorerItemText(object, &hr);
    // A location that cannot be read would name the local configuration for any object.
    if (FAILED(hr))
        return hr;
    const tq::wstring local = LocalSystemAddress();
    const bool offline = Contains(text, kOfflineMark);
    const bool realTime = Contains(text, local.empty() ? tq::wstring() : local + kRealTimeMark);
    const bool localAddress = Contains(text, local);

    // Everything is gathered first: a failing query leaves the record as it was given.
    GUID id = GUID_NULL;
    hr = object->GetID(&id);
    if (FAILED(hr))
        return hr;
    std::vector<GUID> path;
    std::set<GUID> seen{id};
    CtqComPtr<IvxsObject> container;
    hr = object->GetContainer(&container.p);
    while (hr == S_OK && container) {
        GUID containerID = GUID_NULL;
        hr = container->GetID(&containerID);
        if (FAILED(hr))
            return hr;
        // A container met again, or a path deeper than any store keeps, never ends.
        if (!seen.insert(containerID).second || path.size() == kMaxContainerDepth)
            return E_FAIL;
        path.push_back(containerID);
        CtqComPtr<IvxsObject> outer;
        hr = container->GetContainer(&outer.p);
        container = outer;
    }
    if (FAILED(hr))
        return hr;

    GUID* pathCopy = nullptr;
    if (!path.empty()) {
        pathCopy = static_cast<GUID*>(CoTaskMemAlloc(path.size() * sizeof(GUID)));
        if (!pathCopy)
            return E_OUTOFMEMORY;
        std::memcpy(pathCopy, path.data(), path.size() * sizeof(GUID));
    }
    const bool keepsText = offline || !localAddress || realTime;
    BSTR location = nullptr;
    if (!record->Location && keepsText) {
        location = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!location) {
            CoTaskMemFree(pathCopy);
            return E_OUTOFMEMORY;
        }
    }

    record->ItemType = offline ? kvxwOfflineStoredTaskKind : kvxwStoredTaskKind;
    record->ObjectID = id;
    CoTaskMemFree(record->Path);
    record->Path = pathCopy;
    record->PathCount = static_cast<ULONG>(path.size());
    if (location) {
        record->Location = location;
    } else if (record->Location && !keepsText) {
        // The local configuration is always named by a null location.
        SysFreeString(record->Location);
        record->Location = nullptr;
    }
    return S_OK;
}

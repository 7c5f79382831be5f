#include <PluginInterface/ItemOwnership.h>

#include <cstring>
#include <set>

#include <objbase.h>
#include <tq/hresult.h>
#include <PluginInterface/vxwEDataInterfaces.h>

namespace {

// The object's identity: its IUnknown pointer (the pointer itself when it refuses the query). The
// caller holds the object, so the value stays meaningful after the reference is given back.
IUnknown* Identity(IUnknown* object)
{
    IUnknown* unknown = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown))) || !unknown)
        return object;
    unknown->Release();
    return unknown;
}

// The item's direct (topmost false) or topmost owner, with a reference; null without one or
// without an owner query.
CtqComPtr<IUnknown> OwnerOf(IUnknown* item, bool topmost)
{
    // A data element answers the query's IID with its own chain, whose slot 69 is this question
    // (GetDataGroup); it is asked through that chain, the type the object really has.
    CtqComPtr<IvxwEData5> data;
    if (SUCCEEDED(item->QueryInterface(tq::uuidof<IvxwEData5>(), reinterpret_cast<void**>(&data))) && data) {
        IvxwEData* group = nullptr;
        if (FAILED(data->GetDataGroup(topmost ? 1 : 0, &group)) || !group)
            return nullptr;
        CtqComPtr<IUnknown> owner;
        owner.Attach(group);
        return owner;
    }
    CtqComPtr<IvxwItemOwnerQuery> query;
    if (FAILED(item->QueryInterface(IID_IvxwItemOwnerQuery, reinterpret_cast<void**>(&query))) || !query)
        return nullptr;
    CtqComPtr<IUnknown> owner;
    if (FAILED(query->GetItemOwner(topmost ? 1 : 0, &owner)))
        return nullptr;
    return owner;
}

IUnknown** CopyArray(IUnknown* const* source, DWORD count)
{
    if (count == 0)
        return nullptr;
    auto* copy = static_cast<IUnknown**>(CoTaskMemAlloc(sizeof(IUnknown*) * count));
    if (!copy)
        tq::ThrowHr(E_OUTOFMEMORY);
    for (DWORD i = 0; i < count; ++i) {
        copy[i] = source ? source[i] : nullptr;
        if (copy[i])
            copy[i]->AddRef();
    }
    return copy;
}

void FreeArray(IUnknown**& array, DWORD& count)
{
    if (array) {
        for (DWORD i = 0; i < count; ++i)
            if (array[i])
                array[i]->Release();
        CoTaskMemFree(array);
    }
    array = nullptr;
    count = 0;
}

}  // namespace

// ---- ItemSetDescriptor ----------------------------------------------------------------------

void ItemSetDescriptor::Init()
{
    cbSize = sizeof(ItemSetDescriptor);
    std::memset(&id, 0, sizeof id);
    name = nullptr;
    data = nullptr;
    numData = 0;
    groups = nullptr;
    numGroups = 0;
}

void ItemSetDescriptor::Clear()
{
    std::memset(&id, 0, sizeof id);
    SysFreeString(name);
    name = nullptr;
    FreeArray(data, numData);
    FreeArray(groups, numGroups);
}

void ItemSetDescriptor::Assign(const ItemSetDescriptor& source)
{
    if (&source == this)
        return;
    Clear();
    id = source.id;
    if (source.name) {
        name = SysAllocStringLen(source.name, SysStringLen(source.name));
        if (!name)
            tq::ThrowHr(E_OUTOFMEMORY);
    }
    data = CopyArray(source.data, source.numData);
    numData = source.numData;
    groups = CopyArray(source.groups, source.numGroups);
    numGroups = source.numGroups;
}

// ---- Owners ---------------------------------------------------------------------------------

bool IsWithinOwnerChain(IUnknown* item, IUnknown* candidate)
{
    if (!item || !candidate)
        return false;
    IUnknown* const wanted = Identity(candidate);
    std::set<IUnknown*> passed{Identity(item)};
    CtqComPtr<IUnknown> current(item);
    for (;;) {
        CtqComPtr<IUnknown> owner = OwnerOf(current, false);
        if (!owner)
            return false;
        IUnknown* const identity = Identity(owner);
        if (identity == wanted)
            return true;
        // An owner met before: the chain is a cycle and the candidate is not on it.
        if (!passed.insert(identity).second)
            return false;
        current = std::move(owner);
    }
}

void MapItemsByOwner(IUnknown* const* items, DWORD count, vxwItemOwnerMap& map)
{
    if (!items)
        return;
    for (DWORD i = 0; i < count; ++i) {
        IUnknown* item = items[i];
        if (!item)
            continue;
        CtqComPtr<IUnknown> owner = OwnerOf(item, true);
        if (owner) {
            vxwOwnedItems& entry = map[Identity(owner)];
            if (!entry.key)
                entry.key = owner;
            entry.items.emplace_back(item);
        } else {
            vxwOwnedItems& entry = map[Identity(item)];
            if (!entry.key)
                entry.key = item;
            entry.keyIsItem = true;
        }
    }
}

// Sets of items and the ownership of framework items: the item-set record that the offline data
// manager keeps for a batch, whether an object is among the owners of an item, and the grouping of
// items by their topmost owner. Owners are found through the items' owner query
// (IvxwItemOwnerQuery).
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include <windows.h>
#include <oleauto.h>
#include <tqcom/tqcom.h>

#include <PluginInterface/vxwSupportInterfaces.h>

// A named set of two arrays of interface pointers. The arrays come from the COM task allocator
// and every non-null entry holds one reference; the record owns its name and both arrays.
struct VXW_INTERNAL ItemSetDescriptor {
    ItemSetDescriptor() { Init(); }
    ~ItemSetDescriptor() { Clear(); }
    ItemSetDescriptor(const ItemSetDescriptor&) = delete;
    ItemSetDescriptor& operator=(const ItemSetDescriptor&) = delete;

    // Empty, with cbSize 64. Only for a record that holds nothing.
    void Init();
    // Frees the name and both arrays (releasing their entries) and zeroes everything but cbSize.
    void Clear();
    // A deep copy: a new name, new arrays, a new reference on every entry. A record assigned to
    // itself keeps what it holds.
    void Assign(const ItemSetDescriptor& source);

    DWORD cbSize;
    GUID id;
    BSTR name;
    IUnknown** data;
    DWORD numData;
    IUnknown** groups;
    DWORD numGroups;
};
static_assert(sizeof(ItemSetDescriptor) == 64, "the item-set record is 64 bytes");
static_assert(offsetof(ItemSetDescriptor, id) == 4 && offsetof(ItemSetDescriptor, name) == 24 &&
                  offsetof(ItemSetDescriptor, data) == 32 && offsetof(ItemSetDescriptor, numData) == 40 &&
                  offsetof(ItemSetDescriptor, groups) == 48 && offsetof(ItemSetDescriptor, numGroups) == 56,
              "item-set record layout");

// True when candidate is one of the owners of item, walking the direct owners upward; the item
// itself does not count. False for a null argument, for an object that has no owner query, at
// the end of the chain, and when the chain comes back to an object it passed.
VXW_INTERNAL bool IsWithinOwnerChain(IUnknown* item, IUnknown* candidate);

// One group of items with the same topmost owner: the owner (with a reference), whether the owner
// itself is one of the items, and the items it owns (each with a reference), in array order.
struct vxwOwnedItems {
    CtqComPtr<IUnknown> key;
    bool keyIsItem = false;
    std::vector<CtqComPtr<IUnknown>> items;
};
// By the owner's IUnknown pointer value.
typedef std::map<IUnknown*, vxwOwnedItems> vxwItemOwnerMap;

// Adds the non-null items to the map by their topmost owner: an item with an owner joins its
// owner's list, an item without one becomes a key itself (or marks its key).
VXW_INTERNAL void MapItemsByOwner(IUnknown* const* items, DWORD count, vxwItemOwnerMap& map);

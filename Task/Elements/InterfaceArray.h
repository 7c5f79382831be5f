// A list of objects handed out as a task-allocator array of one of their interfaces, each entry
// counted, with its count: the form in which the element and task interfaces give out lists. The
// caller releases every entry and frees the array with CoTaskMemFree.
#pragma once

#include <cstddef>

#include <objbase.h>
#include <tqcom/tqcom.h>

namespace vxwInterfaceArrayDetail {
template <class T>
T* Raw(T* item)
{
    return item;
}
template <class T>
T* Raw(const CtqComPtr<T>& item)
{
    return item.get();
}
}  // namespace vxwInterfaceArrayDetail

// Any container of pointers or CtqComPtr to objects that convert to I*. E_POINTER, and nothing
// written, for a null array or count; null and 0 for an empty list; E_OUTOFMEMORY, with null and
// 0, when task memory cannot be had. A null entry stays null.
template <class I, class List>
HRESULT vxwCopyToInterfaceArray(const List& items, I*** array, ULONG* count)
{
    if (!array || !count)
        return E_POINTER;
    *array = nullptr;
    *count = 0;
    if (items.empty())
        return S_OK;
    auto** out = static_cast<I**>(CoTaskMemAlloc(sizeof(I*) * items.size()));
    if (!out)
        return E_OUTOFMEMORY;
    size_t n = 0;
    for (const auto& item : items) {
        I* entry = vxwInterfaceArrayDetail::Raw(item);
        if (entry)
            entry->AddRef();
        out[n++] = entry;
    }
    *array = out;
    *count = static_cast<ULONG>(n);
    return S_OK;
}

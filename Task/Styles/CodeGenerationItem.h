// What a session item does in a code-generation run. The session manager tells every item that
// answers this interface; an item that does not answer it takes no part. The session items of the
// styles implement it and pass each call on to their plug-in item.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <windows.h>
#include <oleauto.h>
#include <tq/interface.h>
#include <tqcom/tqcom.h>

struct IvxwEBlock;

TQ_INTERFACE(IvxwCodeGenerationItem, IUnknown, "C9F54BFD-2181-4757-A6DA-9E40FAA84BC3")
{
    // The item's code path for the engine (reserved: 0); *path may stay null.
    STDMETHOD(GetCodePath)(const GUID* engine, ULONG reserved, BSTR* path) PURE;           // 3
    // The first and the last phase of a run (6 and 7); no check follows them.
    STDMETHOD(BeginCodeGeneration)(const GUID* engine, IUnknown* target) PURE;              // 4
    STDMETHOD(EndCodeGeneration)(const GUID* engine, IUnknown* target) PURE;                // 5
    // Every other phase the items take part in (8, 9, 21 and 22).
    STDMETHOD(GenerateCode)(ULONG phase, const GUID* engine, IUnknown* target) PURE;        // 6
    // The blocks of one execution cluster in generation order (element interfaces in task
    // memory); the item may reorder them in place. A negative answer stops the walk.
    STDMETHOD(OrderBlocksForCodeGeneration)(IvxwEBlock** blocks, ULONG count) PURE;         // 7
};

// The items of a manager's map that take part in code generation, referenced, in map order.
inline std::vector<CtqComPtr<IvxwCodeGenerationItem>> vxwCodeGenerationItems(
    const std::map<uint32_t, CtqComPtr<IUnknown>>& items)
{
    std::vector<CtqComPtr<IvxwCodeGenerationItem>> out;
    for (const auto& entry : items) {
        CtqComPtr<IvxwCodeGenerationItem> item;
        if (entry.second &&
            SUCCEEDED(entry.second->QueryInterface(tq::uuidof<IvxwCodeGenerationItem>(),
                                                   reinterpret_cast<void**>(&item))) &&
            item)
            out.push_back(item);
    }
    return out;
}

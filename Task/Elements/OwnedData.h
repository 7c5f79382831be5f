// What a block asks of the data it produced when it ends: consumers may keep the data longer
// than the block, so the data forgets it as owner and creator (with its converted and grouped
// data). The data element implements it.
#pragma once

#include <tqcom/tqcom.h>
#include <tq/interface.h>

TQ_INTERFACE(IvxwDataOwnerLinks, IUnknown, "B6E21F43-7C0D-4A95-8E3B-51D90A6C2F87")
{
    // Clears the owner and the creator where they are the block (its identity).
    STDMETHOD(ForgetBlock)(IUnknown* block) PURE;
};

inline void vxwDataForgetBlock(IUnknown* data, IUnknown* block)
{
    IvxwDataOwnerLinks* links = nullptr;
    if (data && SUCCEEDED(data->QueryInterface(tq::uuidof<IvxwDataOwnerLinks>(), reinterpret_cast<void**>(&links))) &&
        links) {
        links->ForgetBlock(block);
        links->Release();
    }
}

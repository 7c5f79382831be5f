// What the task model calls on an element (a block, blocklet, tool or data item): its work area,
// its name text and the two ways of setting it. The element base implements it; until the elements
// exist, anything that stands for one does.
#pragma once

#include <tqcom/tqcom.h>
#include <tq/interface.h>
#include <oleauto.h>

TQ_INTERFACE(IvxwTaskElement, IUnknown, "6E0C2B71-3D84-4F5A-9B27-C41D8A5E0F93")
{
    // The work area the element belongs to, with a reference; S_FALSE and null when none.
    STDMETHOD(GetElementWorkArea)(IUnknown** workArea) PURE;
    // The present name text as a new BSTR.
    STDMETHOD(GetElementName)(BSTR* name) PURE;
    // Stores the text and announces the change; the user form also notes that a person named it.
    STDMETHOD(SetElementName)(LPCWSTR name) PURE;
    STDMETHOD(RenameElementByUser)(LPCWSTR name) PURE;
};

// The element's work area (null when it has none, or when the object is no task element).
inline CtqComPtr<IUnknown> vxwElementWorkArea(IUnknown* element)
{
    CtqComPtr<IUnknown> workArea;
    if (!element)
        return workArea;
    IvxwTaskElement* asElement = nullptr;
    if (SUCCEEDED(element->QueryInterface(tq::uuidof<IvxwTaskElement>(), reinterpret_cast<void**>(&asElement))) &&
        asElement) {
        IUnknown* area = nullptr;
        if (SUCCEEDED(asElement->GetElementWorkArea(&area)) && area)
            workArea.Attach(area);
        asElement->Release();
    }
    return workArea;
}

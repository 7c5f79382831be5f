// The style container: what a plug-in's style object receives (IvxwBase::SetContainer) when its
// style element is made. It has the common container slots; a style has no name, icons, data
// names or data references of its own to offer (E_NOTIMPL there).
#pragma once

#include <Task/Elements/ElementContainer.h>

class VXW_INTERNAL CvxwStyleContainer : public CvxwContainerSlots<IvxwContainer> {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwStyleContainer)
        TQ_INTERFACE_ENTRY(IvxwContainer)
        VXW_CONTAINER_COMMON_ENTRIES()
    TQ_END_INTERFACE_MAP()

    CvxwStyleContainer() : CvxwContainerSlots(Kind::Style) {}
    IUnknown* ContainerIdentity() noexcept override { return GetUnknown(); }
};

// The tool and session-item containers: the common container slots under the kind's own
// identity (neither adds a slot). A session item's container refuses to reference other session
// items.
#pragma once

#include <Task/Elements/ElementContainer.h>

class VXW_INTERNAL CvxwToolContainer : public CvxwContainerSlots<IvxwToolContainer> {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwToolContainer)
        TQ_INTERFACE_ENTRY(IvxwToolContainer)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwContainer, IvxwToolContainer)
        VXW_CONTAINER_COMMON_ENTRIES()
    TQ_END_INTERFACE_MAP()

    CvxwToolContainer() : CvxwContainerSlots(Kind::Tool) {}
    IUnknown* ContainerIdentity() noexcept override { return GetUnknown(); }
};

class VXW_INTERNAL CvxwSessionItemContainer : public CvxwContainerSlots<IvxwSessionItemContainer> {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwSessionItemContainer)
        TQ_INTERFACE_ENTRY(IvxwSessionItemContainer)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwContainer, IvxwSessionItemContainer)
        VXW_CONTAINER_COMMON_ENTRIES()
    TQ_END_INTERFACE_MAP()

    CvxwSessionItemContainer() : CvxwContainerSlots(Kind::SessionItem) {}
    IUnknown* ContainerIdentity() noexcept override { return GetUnknown(); }
};

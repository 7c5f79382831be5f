// The style container: what a plug-in's style object receives (IvxwBase::SetContainer) when its
// style element is made. It has the common container slots; a style has no name, icons, data
// names or data references of its own to offer (E_NOTIMPL there).
//
// The modify-wizard container is the same for a task's modify wizard, which names data but keeps
// no name, icons or data references, and cannot store session items.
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

class VXW_INTERNAL CvxwModifyWizardContainer : public CvxwContainerSlots<IvxwContainer> {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwModifyWizardContainer)
        TQ_INTERFACE_ENTRY(IvxwContainer)
        VXW_CONTAINER_COMMON_ENTRIES()
    TQ_END_INTERFACE_MAP()

    CvxwModifyWizardContainer() : CvxwContainerSlots(Kind::ModifyWizard) {}
    IUnknown* ContainerIdentity() noexcept override { return GetUnknown(); }
};

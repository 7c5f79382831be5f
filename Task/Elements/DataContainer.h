// The data container: what a plug-in's data object is handed to reach the framework: the common
// container slots and the data container chain (offline data events and groups).
#pragma once

#include <Task/Elements/ElementContainer.h>

class CvxwEData;

class VXW_INTERNAL CvxwDataContainer : public CvxwContainerSlots<IvxwDataContainer2> {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwDataContainer)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwDataContainer2, IvxwDataContainer2)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwContainer, IvxwDataContainer2)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwDataContainer, IvxwDataContainer2)
        VXW_CONTAINER_COMMON_ENTRIES()
    TQ_END_INTERFACE_MAP()

    CvxwDataContainer() : CvxwContainerSlots(Kind::Data) {}
    IUnknown* ContainerIdentity() noexcept override { return GetUnknown(); }

    // The data's offline events and groups come with the offline data manager.
    STDMETHOD(PollOfflineDataEvent)() override;
    STDMETHOD(NotifyOfflineGroup)() override;

    CvxwEData* m_Data = nullptr;
};

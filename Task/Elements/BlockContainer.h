// The block container: what a plug-in's block object is handed (IvxwBase::SetContainer) to reach
// the framework. It answers the block container's identity with the container interface.
#pragma once

#include <PluginInterface/vxwBlockInterfaces.h>
#include <Task/Elements/ElementContainer.h>

class VXW_INTERNAL CvxwBlockContainer : public CvxwElementContainer {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwBlockContainer)
        TQ_INTERFACE_ENTRY(IvxwContainer)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBlockContainer, IvxwContainer)
    TQ_END_INTERFACE_MAP()
};

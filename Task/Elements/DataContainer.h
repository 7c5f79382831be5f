// The data container: what a plug-in's data object is handed to reach the framework. Beside the
// element's own slots it names data for the plug-in.
#pragma once

#include <Task/Elements/ElementContainer.h>

class CvxwEData;

class VXW_INTERNAL CvxwDataContainer : public CvxwElementContainer {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwDataContainer)
        TQ_INTERFACE_ENTRY(IvxwContainer)
    TQ_END_INTERFACE_MAP()

    STDMETHOD(GetDataName)(IvxwData* data, BSTR* name) override;

    CvxwEData* m_Data = nullptr;
};
